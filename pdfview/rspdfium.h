#pragma once
// The PDF engine's binding: the module rspdf.so (poppler and qpdf behind a versioned C table,
// platform/rspdf_module_p.h) is opened at the first use that needs it, once per process,
// under a lock. Every document class calls the engine through this unit only.
#include <cstdint>
#include <string>

namespace rs {

class TStream;

// The file name of the engine's module, which the availability texts name.
const char* PdfEngineFile();

// Makes the engine available once per process; answers whether it is. Appends "PDF ENGINE
// INITIALIZATION..." to the load log while not loaded. With SearchExeFolder, a module that no
// module folder holds is logged as "DLL not found: <first folder>rspdf.so" and gives false
// without an exception. A module that cannot be opened, or one of another build (its table
// of another size or version), raises Exception "File not found: rspdf.so" and leaves
// nothing bound, so a later call tries again. A successful load logs "PDF engine Loaded
// successfully..." and adds rspiPDFium to the settings' ActivePlugIns.
bool LoadPdfiumLibrary(bool SearchExeFolder);
// The availability test every user calls: LoadPdfiumLibrary; its exception passes on with
// RaiseError and gives false otherwise; with RaiseError a missing engine raises ERSException
// "A required library file (rspdf.so) was not found".
bool CheckPdfiumAvailable(bool RaiseError, bool SearchExeFolder = true);
bool PdfiumLoaded();
// "A required library file (rspdf.so) was not found".
std::string PdfEngineMissingText();

// The file name of the light page module (rspdfpage.so): the engine's drawing of pages to
// images without its text, forms and editing, and without the libraries those need, for
// programs that turn PDF pages into images (RegisterPdfPageEngine).
const char* PdfPageEngineFile();
// Answers whether PDF pages can be drawn: the page module bound (adding rspiPDFium to the
// active plug-ins), else CheckPdfiumAvailable(false, SearchExeFolder).
bool CheckPdfPagesAvailable(bool SearchExeFolder = true);

// Installs the engine into the lower libraries: the PDF plug-in test of the settings (so that
// the registry, detection and IsPDFStream find it), the I/O component's page rendering and
// the page count. Nothing is opened until a caller needs the engine.
void RegisterPdfEngine();
// The same for a program that only turns PDF pages into images (the command-line converter):
// the plug-in test, the page rendering and the page count go through the page module when it
// is present (CheckPdfPagesAvailable, TPdfDocument's TPageImagesOnly), else through the whole
// engine. A program calls one of the two: the engine's process-wide parameters are made by the
// module that draws, so the two modules do not draw side by side in one process.
void RegisterPdfPageEngine();

// Tests: forgets the bound tables (the modules stay mapped) and takes rspiPDFium out of the
// active plug-ins, so that the next test loads again.
void ResetPdfiumImportsForTesting();

} // namespace rs
