// The records of PostScript and PDF.
#include "rspdfwrite_records.h"

#include <vector>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rspdfpagecount.h"
#include "rssignatures.h"

namespace rs {

namespace {

int32_t PDFPageCount(TStream& Stream) {
    return GetPDFPageCount(Stream, "");
}

// PostScript is written only; PDF is read through the PDF engine (a page at the load size)
// and written by this library. Both save 24-bit pages and take many images.
std::vector<TRSFormatDescriptor> PDFWriteRecords() {
    std::vector<TRSFormatDescriptor> r = {
        {.FileType = ft::PS,
         .FullName = "PostScript",
         .Extensions = "PS;EPS",
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrCodec,
         .FileConvert = TRSSaveConvert::scTo24,
         .StreamConvert = TRSSaveConvert::scTo24,
         .AdaptCode = ft::PS,
         .MultiImageWrite = true,
         .NamePatterns = "*.PS;*.EPS",
         .Place = 180},
        {.FileType = ft::PDF,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrCodec,
         .FileConvert = TRSSaveConvert::scTo24,
         .StreamConvert = TRSSaveConvert::scTo24,
         .AdaptCode = ft::PDF,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .LoadRoute = TRSLoadRoute::rslrPDF,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .NamePatterns = "*.PDF;*.PDFA;*.EPDF",
         .Place = 190,
         // Before the camera-raw test, which opens the raw decoder's module to ask it: the
         // signature alone tells a PDF, and a PDF is then read without that module mapped.
         .Detect = {{265, [](TStream& S, int32_t) { return IsPDFStream(S); }}}},
    };
    // A document's pages are its frames, counted without its writer (PDFPageCount).
    r[1].Codec.Frames.Count = PDFPageCount;
    // A page goes to a writer of rows as the engine draws it (ReadPDFRows).
    r[1].Codec.ReadRows = ReadPDFRows;
    return r;
}

} // namespace

void RegisterPDFWriteRecords() {
    for (TRSFormatDescriptor& r : PDFWriteRecords())
        RegisterFormatRecord(std::move(r));
}

void UnregisterPDFWriteRecords() {
    for (const TRSFormatDescriptor& r : PDFWriteRecords())
        UnregisterFormatRecord(r.FileType);
}

void RegisterPDFWriteRecordUnit() {
    RegisterFormatUnit(RegisterPDFWriteRecords, UnregisterPDFWriteRecords);
    // Records made already: the missing ones now (one that is there keeps the routines bound
    // to it).
    if (FileFormatsFilled())
        for (TRSFormatDescriptor& r : PDFWriteRecords())
            if (!FormatRecord(r.FileType))
                RegisterFormatRecord(std::move(r));
}

} // namespace rs
