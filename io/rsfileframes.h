#pragma once
// Frames and pages of image files: how many a file holds (GetFileFrameCount, by its
// detected type) and the file-level routines that open a file and run a codec's page or
// frame routine on it (counts, deleting one GIF frame or TIFF page in place).
//
// The routines that need a codec reach it through a hook the codec (or the subsystem that
// owns the format) installs when it starts. Until a hook is installed the routine answers
// what it answers for a file that is not of its type:
//   GetTIFFFileImageCount 0, GetGIFFileFrameCount 0, DeleteGIFFileFrame 0 (nothing kept,
//   the file untouched), DeleteTIFFFilePage 0 (the file untouched); in GetFileFrameCount
//   the media, PDF, DICOM and imaging-component counts 0.
// The icon, cursor and DCX counts come from the content tests (rssignatures.h) and need no
// hook.
//
// The file-level routines open the file read-only (read and write for DeleteTIFFFilePage)
// and raise the file stream's open error for a missing or unreadable file, also while no
// hook is installed. None raises on bad content. GetFileFrameCount of a missing file, or
// of one whose type is not known, is the media count (0 without one).
#include <cstdint>
#include <functional>
#include <string>

#include "classes.h"

namespace rs {

// --- Hooks ------------------------------------------------------------------------------

// GetTIFFImageCount (TIFF codec): the page count of the TIFF at the stream's position, 0
// when its header or first directory cannot be read.
using TRSStreamImageCountProc = std::function<int32_t(TStream& Stream)>;
// DeleteTIFFPage (TIFF codec): removes page Index of the TIFF the stream holds (readable
// and writable) and returns the number of pages kept; 0 and no change for a stream that is
// no TIFF.
using TRSStreamDeletePageProc = std::function<int32_t(TStream& Stream, int32_t Index)>;
// RemoveGIFFrame (GIF codec): the number of frames of the GIF file other than Index (so
// all of them for -1); with Save the file is replaced by the copy without that frame. 0
// and no change for a file that is no GIF.
using TRSRemoveGIFFrameProc = std::function<int32_t(const std::string& FileName, int32_t Index, bool Save)>;
// A frame or page count by file name (video, PDF, DICOM, the imaging component); 0 when
// the file cannot be read.
using TRSFileImageCountProc = std::function<int32_t(const std::string& FileName)>;

void SetTIFFImageCountHook(TRSStreamImageCountProc Proc);
void SetDeleteTIFFPageHook(TRSStreamDeletePageProc Proc);
void SetRemoveGIFFrameHook(TRSRemoveGIFFrameProc Proc);
// The media file's video frame count (the I/O component's OpenMediaFile / CloseMediaFile).
void SetMediaFrameCountHook(TRSFileImageCountProc Proc);
// GetPDFFileImageCount (PDF reading), GetDICOMFileImageCount (DICOM),
// GetWICFileFrameCount (the system's imaging component).
void SetPDFImageCountHook(TRSFileImageCountProc Proc);
void SetDICOMImageCountHook(TRSFileImageCountProc Proc);
void SetWICFrameCountHook(TRSFileImageCountProc Proc);

// --- Counts -----------------------------------------------------------------------------

// The number of frames or pages of a file by its type (DetectFileFormat, mode 2): for a file
// of no known type and a video the media count; else the count of the type's record
// (FormatFrameCount: its frames capability, bounded by the bytes; 1 for a format of one
// image). A record whose codec is not registered (a registry filled without the codecs'
// start) counts by its FrameCount fact through the hooks: TIFF, GIF, ICO, CUR and DCX by the
// routines below, PDF, DICOM and the imaging component's formats by their hooks.
int32_t GetFileFrameCount(const std::string& FileName);

int32_t GetTIFFFileImageCount(const std::string& FileName);
int32_t GetGIFFileFrameCount(const std::string& FileName);
// The page count of a DCX table; 0 when the file is no DCX.
int32_t GetDCXFileImageCount(const std::string& FileName);
// The count of the icon header (unchecked); 0 when there is no header.
int32_t GetICOFileImageCount(const std::string& FileName);
// The count of a cursor file; -1 when the file is no cursor.
int32_t GetCURFileImageCount(const std::string& FileName);

// --- Editing ----------------------------------------------------------------------------

// Removes frame Index of a GIF file in place; returns the number of frames kept.
int32_t DeleteGIFFileFrame(const std::string& FileName, int32_t Index);
// Removes page Index of a TIFF file in place; returns the number of pages kept.
int32_t DeleteTIFFFilePage(const std::string& FileName, int32_t Index);

} // namespace rs
