#pragma once
// Our imaging layer: the formats that another platform's imaging service reads and writes,
// each through one backend of ours. HD Photo / JPEG XR (file type 29, read and written,
// codecs/rsjxr.cpp), DDS textures (32, read and written, codecs/rsdds.cpp), HEIC/HEIF
// (33, read, codecs/rsheif.cpp), WebP still and animated (34, read, codecs/rswebp.cpp),
// and under 99 only AVIF (through the HEIF backend) while the WICFileTypes setting lists
// ".avif". Camera RAW and the core formats stay with their own codecs.
//
// A file is read whole into memory (a pipe staged as it arrives); every backend checks
// the header its library gives with CheckImageHeader and keeps the decode within
// max(64 MiB, 1024 x the file's bytes) before it allocates. Pixel formats: colour comes as
// rs24RGB, colour with alpha as rs24RGB with the alpha channel, with NativePixelFormat as
// rs32RGB whose fourth bytes hold the alpha too; more than 8 bits per sample with
// NativePixelFormat as rs48RGB (grey as rs8g). The parameters get the frame count, the
// codec's name, the frame size as OriginalWidth/Height and, with GetMetaData, the EXIF,
// XMP and ICC data of the frame; the decoders turn the pixels upright themselves, so the
// EXIF orientation reads 1.
#include <cstdint>
#include <string>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// Reads frame Params.ImageIndex() of the file at the stream's position (FileType 0: any
// of the layer's formats; otherwise only that one). Bad data, refused sizes and a frame
// index outside the file set the abort flag.
void ReadImagingLayerStream(TStream& Stream, int32_t FileType, TRSBitmap& Bitmap, TIOParams& Params,
                            TProgressRec& Progress, bool Preview);
// Writes Bitmap as FileType (29 or 32; any other sets the abort flag).
void WriteImagingLayerStream(TStream& Stream, int32_t FileType, TRSBitmap& Bitmap, TIOParams& Params,
                             TProgressRec& Progress);

// Whether one of the layer's decoders takes the stream as FileType (99: AVIF, when
// listed). The position is restored.
bool IsImagingLayerStream(TStream& Stream, int32_t FileType);
// The frame count of the file at the stream's position (0: none of the layer's formats).
int32_t GetImagingLayerFrameCount(TStream& Stream);
int32_t GetImagingLayerFileFrameCount(const std::string& FileName);

// The frame count of whatever image file the stream holds at its position, as the codecs
// read it (the system imaging component's count on a desktop that has one): the count of the
// detected format's record (FormatFrameCount: TIFF pages, GIF frames, icon and cursor
// entries, DCX pages, PDF pages, DICOM frames, the imaging layer's frames), 1 for any other
// format; 0 for content no record detects, and for video, whose frames are counted by file
// name only. Never more than one per 8 bytes after the position, which is restored; never
// raises.
int32_t GetWICStreamFrameCount(TStream& Stream);
// The same for a file (DICOM and video counted too); 0 when it cannot be read.
int32_t GetWICFileFrameCount(const std::string& FileName);

// Binds the layer's routines to codes 29, 32, 33, 34 and 99, installs its probe
// (SetImagingComponentProbe) and frame counts (SetWICFrameCountHook); the codecs' start
// calls it before the registry is filled.
void RegisterImagingLayer();
void UnregisterImagingLayer();

} // namespace rs
