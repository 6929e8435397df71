#pragma once
// Every format's record (the formats library's and the PDF writers' too: link
// rs_formats_records and rs_pdfwrite_records) without the codecs' routines and hooks: the world the io tests
// and the io harnesses are written for (the formats are known, named and detected; a built-in format reads
// and writes only through the stand-in a test installs with RegisterIOCodec).
#include "rscodecs_register.h"
#include "rsexif.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsformats_records.h"
#include "rspdfwrite_records.h"

namespace rs::test {

inline void RegisterFormatRecordsWithoutCodecs() {
    RegisterFormatsRecordUnit();
    RegisterPDFWriteRecordUnit();
    RegisterFormatRecords();
    for (const TRSFormatDescriptor* r : FormatRecords())
        UnregisterIOCodec(r->FileType);
    SetTIFFImageCountHook(nullptr);
    SetDeleteTIFFPageHook(nullptr);
    SetRemoveGIFFrameHook(nullptr);
    SetEXIFThumbnailCodec(nullptr, nullptr);
}

} // namespace rs::test
