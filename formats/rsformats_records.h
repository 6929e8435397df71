#pragma once
// The records of the formats this library reads and writes (DICOM, the metafiles, JPEG 2000,
// camera RAW, layered documents): what the registry, detection and the I/O component know of
// them. They are a library of their own (rs_formats_records, over io/ and the codecs' start
// routine only), so that the suites below the formats know every format without linking the
// format libraries. The formats' start (RegisterFormatsUnits) joins them ahead of its codec
// units, which bind their routines to these records (RegisterIOCodec).
namespace rs {

void RegisterFormatsRecords();
void UnregisterFormatsRecords();
// Joins RegisterFormatsRecords/UnregisterFormatsRecords to the codecs' records
// (RegisterFormatUnit); again does nothing. Main thread, before the components start.
void RegisterFormatsRecordUnit();

} // namespace rs
