/*
 * Describes the vector-object, layer, SVG, video and PDF plug-in formats to the shared format
 * registry, which learns from each record what the format can do, how it is listed and how its
 * content is recognised. A single function builds the records; registering moves them into the
 * registry, and unregistering builds the same list again and uses just the type codes. No state is
 * kept here, so the two calls stay in step as long as both go through that function.
 */
#include "rsioformats.h"

#include <vector>

#include "rsformats.h"
#include "rssignatures.h"

namespace rs {

namespace {

// Designated initializers must follow the declaration order of TRSFormatDescriptor, and a member
// left out keeps its default. SVG sets no CanRead, and the records without Detect (SVG, WMV, MPEG
// and both PDF codes) bring no content test of their own. The two PDF records share name and
// extension and differ by FileType; the Pages one adds the write flags.
std::vector<TRSFormatDescriptor> IOFormatRecords() {
    return {
        {.FileType = ft::RSV,
         .FullName = "Vector Objects File",
         .Extensions = "RSV",
         .CanRead = true,
         .CanWrite = true,
         .LoadRoute = TRSLoadRoute::rslrVectorObjects,
         .NamePatterns = "*.RSV",
         .Place = 230,
         .Detect = {{200, [](TStream& S, int32_t) { return IsRSVStream(S); }}}},
        {.FileType = ft::ALL,
         .FullName = "Vector Advanced File",
         .Extensions = "ALL",
         .CanRead = true,
         .CanWrite = true,
         .LoadRoute = TRSLoadRoute::rslrVectorObjects,
         .NamePatterns = "*.ALL",
         .Place = 240,
         .Detect = {{220, [](TStream& S, int32_t) { return IsALLStream(S); }}}},
        {.FileType = ft::RSN,
         .FullName = "Rastrum Layers",
         .Extensions = "RSN;RASTRUM;LYR",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrLayers,
         .LoadRoute = TRSLoadRoute::rslrLayers,
         .NamePatterns = "*.RSN;*.RASTRUM;*.LYR",
         .Place = 250,
         .Detect = {{210, [](TStream& S, int32_t) { return IsLayerFileStream(S); }}}},
        {.FileType = ft::SVG,
         .FullName = "Scalable Vector Graphics",
         .Extensions = "SVG",
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrSVGDocument,
         .NamePatterns = "*.SVG",
         .Place = 270},
        {.FileType = ft::AVI,
         .FullName = "AVI Video",
         .Extensions = "AVI",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .FrameCount = TRSFrameCount::rsfcMedia,
         .FrameDelay = TRSFrameDelay::rsfdAVI,
         .Place = 320,
         .Detect = {{150, [](TStream& S, int32_t) { return IsAVIStream(S); }}}},
        {.FileType = ft::WMV,
         .FullName = "Windows Media Video",
         .Extensions = "WMV",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .FrameCount = TRSFrameCount::rsfcMedia,
         .FrameDelay = TRSFrameDelay::rsfdMedia,
         .Place = 330},
        {.FileType = ft::MPEG,
         .FullName = "MPEG Video",
         .Extensions = "MPEG;MPG;MPE",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .FrameCount = TRSFrameCount::rsfcMedia,
         .FrameDelay = TRSFrameDelay::rsfdMedia,
         .Place = 340},
        {.FileType = ft::PDFPlugIn,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .Place = 350},
        {.FileType = ft::PDFPlugInPages,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .CanWrite = true,
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .Place = 360},
    };
}

} // namespace

void RegisterIOFormats() {
    // Taken by non-const reference so that the record can be moved; the temporary vector lives
    // until the loop ends.
    for (TRSFormatDescriptor& r : IOFormatRecords())
        RegisterFormatRecord(std::move(r));
}

void UnregisterIOFormats() {
    // Removal goes by type code, so changing a FileType between the two calls would leave the old
    // record registered.
    for (const TRSFormatDescriptor& r : IOFormatRecords())
        UnregisterFormatRecord(r.FileType);
}

} // namespace rs
