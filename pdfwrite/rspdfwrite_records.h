#pragma once
// The records of PostScript (file type 17) and PDF (18): what the registry, detection and the
// I/O component know of them. They live beside their writers but are a library of their own
// (rs_pdfwrite_records, over io/ and the codecs' start routine only), so that the suites below
// the writers know both formats without linking them. The writers' start (RegisterPDFWriteUnit),
// the PDF engine's (RegisterPdfEngine) and the formats' (RegisterFormatsUnits) join them ahead
// of their routines, which bind to these records (RegisterIOCodec).
namespace rs {

void RegisterPDFWriteRecords();
void UnregisterPDFWriteRecords();
// Joins RegisterPDFWriteRecords/UnregisterPDFWriteRecords to the codecs' records
// (RegisterFormatUnit); when the records are already made (the components started), adds the
// ones missing now. Again does nothing more. Main thread.
void RegisterPDFWriteRecordUnit();

} // namespace rs
