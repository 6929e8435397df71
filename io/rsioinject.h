#pragma once
// The metadata injectors the I/O component's Inject... members run. The codecs that hold them
// sit floors above this one, so each installs its own when it registers (the JPEG codec the
// IPTC and EXIF ones, the TIFF codec the EXIF one, the DICOM codec the tag one); without one the
// member answers false and touches nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TIOParams;
class TRSDicomTags;
class TRSIPTCInfoList;

// Copies the JPEG from In to Out with the IPTC list (or the parameters' EXIF) as its block.
using TRSJpegIPTCInjector =
    std::function<bool(TStream& In, TStream& Out, const TRSIPTCInfoList& IPTC, TProgressRec& Progress)>;
using TRSJpegEXIFInjector =
    std::function<bool(TStream& In, TStream& Out, TIOParams& Params, TProgressRec& Progress)>;
// The parameters' EXIF into page PageIndex of a TIFF: from the stream In or the file InName,
// to the stream Out or the file OutName (replaced whole).
using TRSTIFFEXIFInjector =
    std::function<bool(TStream* In, TStream* Out, const std::string& InName, TIOParams& Params,
                       int32_t PageIndex, const std::string& OutName)>;
// Rewrites the DICOM file of In into Out with Tags (null: none).
using TRSDICOMTagsInjector = std::function<bool(TStream& In, const TRSDicomTags* Tags, TStream& Out)>;

void SetJpegIPTCInjector(TRSJpegIPTCInjector Injector);
void SetJpegEXIFInjector(TRSJpegEXIFInjector Injector);
void SetTIFFEXIFInjector(TRSTIFFEXIFInjector Injector);
void SetDICOMTagsInjector(TRSDICOMTagsInjector Injector);
TRSJpegIPTCInjector JpegIPTCInjector();
TRSJpegEXIFInjector JpegEXIFInjector();
TRSTIFFEXIFInjector TIFFEXIFInjector();
TRSDICOMTagsInjector DICOMTagsInjector();

} // namespace rs
