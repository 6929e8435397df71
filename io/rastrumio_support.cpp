// Where the support of a format lives when a program does not have it (MissingFormatSupport).
#include "rastrumio.h"
#include "rsformats.h"
#include "rsutils_text.h"

namespace rs {

namespace {

// A format whose records or routines come from a library above io/.
struct TRSSupportHome {
    const char* Extensions; // ";"-separated, upper case, each between ";"
    const char* Name;       // as the message names the format
    const char* Component;  // the installed CMake target that holds it
    const char* HowToStart; // what the program does besides linking it
    bool Layers;            // the layer file: its reading needs the view's route too
};

constexpr const char* kStartFormats = "call rs::RegisterFormatsUnits() before the library starts";
constexpr const char* kStartPDFWriters = "call rs::RegisterPDFWriteUnit() before the library starts";
constexpr const char* kStartSVG = "call rs::RegisterSVGWriter() (the I/O component of a TRastrumView does)";
constexpr const char* kStartView = "save through the I/O component of a TRastrumView";

constexpr TRSSupportHome kSupportHomes[] = {
    {";PSD;PSB;", "PSD", "Rastrum::formats", kStartFormats, false},
    {";JP2;J2K;JPC;J2C;", "JPEG 2000", "Rastrum::formats", kStartFormats, false},
    {";DCM;DIC;DICOM;V2;", "DICOM", "Rastrum::formats", kStartFormats, false},
    {";WMF;EMF;", "Metafile", "Rastrum::formats", kStartFormats, false},
    {";PDF;", "PDF", "Rastrum::pdfwrite", kStartPDFWriters, false},
    {";PS;EPS;", "PostScript", "Rastrum::pdfwrite", kStartPDFWriters, false},
    {";SVG;", "SVG", "Rastrum::layers", kStartSVG, false},
    {";RSN;", "Layer file", "Rastrum::view", kStartView, true},
};

} // namespace

std::string MissingFormatSupport(const std::string& FileName, bool ForWriting, bool WithView) {
    try {
        const std::string ext = UpperCase(ExtractFileExtLower(FileName, false));
        if (ext.empty() || !FileFormatsFilled())
            return {};
        const TRSSupportHome* home = nullptr;
        for (const TRSSupportHome& h : kSupportHomes)
            if (std::string(h.Extensions).find(";" + ext + ";") != std::string::npos)
                home = &h;
        if (home == nullptr)
            return {};
        const int32_t code = FileNameToFileType(FileName, false, true);
        bool supported;
        if (ForWriting)
            supported = code > 0 && TRastrumIO::CanWriteFileType(code, WithView);
        else
            supported = code > 0 && (!home->Layers || HasLayerFileRoute());
        if (supported)
            return {};
        return std::string(home->Name) + " support is in " + home->Component + ": link it and " +
               home->HowToStart;
    } catch (...) {
        return {};
    }
}

} // namespace rs
