/*
 * Converts rows of pixels between colour spaces with a pair of ICC profiles and reads a few texts
 * out of a profile's raw bytes. Each way of loading ends in LoadBytes, which clears the object,
 * takes the bytes, opens the profile and parses its header and tag table. Transform widens a row
 * to records of four 16-bit words, runs the colour transform on them and packs the result in the
 * output layout; Apply and ConvertBitmap call it row by row. The source profile keeps one
 * transform under fLock, and AcquireTransform reuses it while the layouts, options and destination
 * content stay the same. Load both profiles before converting.
 */
#include "rsxicc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "classes.h"
#include "colormgmt.h"
#include "rsmessages.h"
#include "rsxbitmaps.h"
#include "rsxicc_data_p.h"
#include "zcompress.h"

namespace rs {

namespace {

// Ids start at 1 because AcquireTransform uses 0 for a missing destination. A profile takes a new
// id when it is made and at each Clear, so a cached transform is recognised as stale even when the
// destination is the same object with other bytes.
std::atomic<uint64_t> gNextContentId{1};

// Sizes the byte table in CMSColorSpaceBytes and bounds ValidLayout. The assertion breaks the
// build when the enumeration grows past rscmsYCBCR, a reminder to extend that table and the
// switches on layouts.
constexpr int32_t kLayoutCount = 10;
static_assert(static_cast<int32_t>(TRSCMSColorSpace::rscmsYCBCR) + 1 == kLayoutCount);

bool ValidLayout(int32_t f) {
    return f >= 0 && f < kLayoutCount;
}

// Names the word format of the records, not of the rows: ReadRecords has already widened bytes,
// put BGR into RGB order and swapped the _SE words, so several layouts share one type here.
TCMSPixelType LayoutPixelType(TRSCMSColorSpace f) {
    using enum TRSCMSColorSpace;
    switch (f) {
    case rscmsCMYK:
    case rscmsCMYK6:
        return TCMSPixelType::CMYK16;
    case rscmsCIELab:
        return TCMSPixelType::Lab16;
    case rscmsGray8:
    case rscmsGray16:
        return TCMSPixelType::Gray16;
    case rscmsYCBCR:
        return TCMSPixelType::YCbCr16;
    default:
        return TCMSPixelType::RGB16;
    }
}

// Numbers in an ICC profile are big-endian. The bytes are widened to unsigned before shifting,
// since a set top bit shifted in a signed int would be trouble.
uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t LoadNativeWord(const uint8_t* p) {
    // Copied byte by byte because a row pointer plus an offset need not be aligned for a 16-bit
    // read.
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

void StoreWord(uint8_t* p, uint16_t w) {
    std::memcpy(p, &w, 2);
}

uint16_t SwapWord(uint16_t w) {
    return static_cast<uint16_t>((w >> 8) | (w << 8));
}

// Signed L*a*b* byte to its word: value x 257 + 32639, kept inside 0..65535 (-128 would
// fall below zero and wrap to a large positive word).
uint16_t LabWord(uint8_t b) {
    // A byte of 0 gives 32639 (0x7F7F) and 127 gives 65278. For -128 the sum is -257, which is
    // clamped to 0, so LabByte later returns it as -127.
    return static_cast<uint16_t>(std::clamp(static_cast<int8_t>(b) * 257 + 32639, 0, 65535));
}

// High byte of a Lab word minus 127 as a signed byte (128 is kept at 127, it would wrap).
uint8_t LabByte(uint16_t w) {
    // Undoes LabWord: 32639 has high byte 127 and gives 0, 65278 has 254 and gives 127. Only high
    // byte 255 reaches the limit.
    return static_cast<uint8_t>(static_cast<int8_t>(std::min((w >> 8) - 127, 127)));
}

// One row of pixels into colour records of four words each.
void ReadRecords(TRSCMSColorSpace f, const uint8_t* in, uint16_t* w, int32_t n) {
    using enum TRSCMSColorSpace;
    // The record step is four words whatever the layout. Words a layout does not set, such as the
    // last three for grey, keep the zeros that Transform put there.
    for (int32_t i = 0; i < n; ++i, w += 4) {
        switch (f) {
        case rscmsRGB:
        case rscmsYCBCR:
            // Multiplying by 257 repeats the byte in both halves of the word, so 0x80 becomes
            // 0x8080 and 255 becomes exactly 65535. WriteRecords gets the same byte back by taking
            // the high half.
            w[0] = in[0] * 257;
            w[1] = in[1] * 257;
            w[2] = in[2] * 257;
            in += 3;
            break;
        case rscmsBGR:
            w[0] = in[2] * 257;
            w[1] = in[1] * 257;
            w[2] = in[0] * 257;
            in += 3;
            break;
        case rscmsCMYK:
            // This layout is inverted in the records: a byte of 0 becomes 65535 and 255 becomes 0.
            // WriteRecords flips the high byte with 0xFF, so 10 is held as 245 x 257 and comes
            // back as 10.
            for (int c = 0; c < 4; ++c)
                w[c] = static_cast<uint16_t>(65535 - in[c] * 257);
            in += 4;
            break;
        case rscmsCMYK6:
            // Six bytes per pixel of which the first four are read, here without the inversion
            // that rscmsCMYK gets.
            for (int c = 0; c < 4; ++c)
                w[c] = static_cast<uint16_t>(in[c] * 257);
            in += 6;
            break;
        case rscmsCIELab:
            w[0] = in[0] * 257;
            w[1] = LabWord(in[1]);
            w[2] = LabWord(in[2]);
            in += 3;
            break;
        case rscmsGray8:
            w[0] = in[0] * 257;
            in += 1;
            break;
        case rscmsGray16:
            w[0] = LoadNativeWord(in);
            in += 2;
            break;
        case rscmsRGB48:
            for (int c = 0; c < 3; ++c)
                w[c] = LoadNativeWord(in + 2 * c);
            in += 6;
            break;
        case rscmsRGB48_SE:
            for (int c = 0; c < 3; ++c)
                w[c] = SwapWord(LoadNativeWord(in + 2 * c));
            in += 6;
            break;
        }
    }
}

// Reverse of ReadRecords; the two must agree on byte order, inversion and step for each layout,
// and the steps must match CMSColorSpaceBytes. Words going to 8 bits are cut to their high byte,
// not rounded.
void WriteRecords(TRSCMSColorSpace f, const uint16_t* w, uint8_t* out, int32_t n) {
    using enum TRSCMSColorSpace;
    for (int32_t i = 0; i < n; ++i, w += 4) {
        switch (f) {
        case rscmsRGB:
        case rscmsYCBCR:
            out[0] = w[0] >> 8;
            out[1] = w[1] >> 8;
            out[2] = w[2] >> 8;
            out += 3;
            break;
        case rscmsBGR:
            out[0] = w[2] >> 8;
            out[1] = w[1] >> 8;
            out[2] = w[0] >> 8;
            out += 3;
            break;
        case rscmsCMYK:
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>((w[c] >> 8) ^ 0xFF);
            out += 4;
            break;
        case rscmsCMYK6:
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(w[c] >> 8);
            // The two channels that the four-word record has no place for are written as zero, so
            // no old row content remains in them.
            out[4] = out[5] = 0;
            out += 6;
            break;
        case rscmsCIELab:
            out[0] = w[0] >> 8;
            out[1] = LabByte(w[1]);
            out[2] = LabByte(w[2]);
            out += 3;
            break;
        case rscmsGray8:
            out[0] = w[0] >> 8;
            out += 1;
            break;
        case rscmsGray16:
            StoreWord(out, w[0]);
            out += 2;
            break;
        case rscmsRGB48:
            for (int c = 0; c < 3; ++c)
                StoreWord(out + 2 * c, w[c]);
            out += 6;
            break;
        case rscmsRGB48_SE:
            for (int c = 0; c < 3; ++c)
                StoreWord(out + 2 * c, SwapWord(w[c]));
            out += 6;
            break;
        }
    }
}

// Layout of the pixels of a bitmap format that ConvertBitmap accepts, or -1.
int32_t FormatLayout(TRSPixelFormat pf) {
    // The value comes from the pixel layout table, so a format becomes convertible there and not
    // here. ConvertBitmap treats a negative value as a refusal.
    return PixelLayout(pf).CMSLayout;
}

// The pixel format whose rows hold a layout, for an empty destination of Apply.
TRSPixelFormat LayoutFormat(int32_t f) {
    using enum TRSCMSColorSpace;
    switch (static_cast<TRSCMSColorSpace>(f)) {
    case rscmsBGR:
    case rscmsRGB:
    case rscmsYCBCR:
        return TRSPixelFormat::rs24RGB;
    case rscmsCMYK:
        return TRSPixelFormat::rsCMYK;
    case rscmsCIELab:
        return TRSPixelFormat::rsCIELab;
    case rscmsGray8:
        return TRSPixelFormat::rs8g;
    case rscmsGray16:
        return TRSPixelFormat::rs16g;
    // What remains are the six-byte layouts, rscmsCMYK6 included, which all fit the rows of a
    // 48-bit image.
    default:
        return TRSPixelFormat::rs48RGB;
    }
}

bool RowHolds(TRSBaseBitmap* b, int32_t Format) {
    // Guards the row loops of Apply against running past a row: 100 pixels of a six-byte layout
    // need 600 bytes, so a row of 300 is refused. The product is taken in 64 bits so that a wide
    // image cannot overflow it.
    return static_cast<int64_t>(CMSColorSpaceBytes(Format)) * b->Width() <= b->GetRowLen();
}

} // namespace

// ---------------------------------------------------------------------------

bool LoadWindowsICM() {
    return true;
}

int32_t IfThenInt(bool Condition, int32_t ATrue, int32_t AFalse) {
    // As a plain function it gets both values already evaluated, so neither argument may depend on
    // the condition being met.
    return Condition ? ATrue : AFalse;
}

double IfThenDouble(bool Condition, double ATrue, double AFalse) {
    return Condition ? ATrue : AFalse;
}

int32_t CMSColorSpaceBytes(int32_t Format) {
    // Indexed by the enumerator's value, so the order must follow TRSCMSColorSpace. An unknown
    // layout gives 0, which RowHolds would accept for any row; Apply therefore checks ValidLayout
    // first.
    static constexpr int32_t bytes[kLayoutCount] = {3, 3, 4, 6, 3, 1, 2, 6, 6, 3};
    return ValidLayout(Format) ? bytes[Format] : 0;
}

TRSICC::TRSICC(bool /*UseLCMS*/) : fContentId(gNextContentId++) {}

TRSICC::~TRSICC() = default;

void TRSICC::Clear() {
    {
        // The lock covers the cached transform and its key alone. The profile, bytes and texts
        // below change outside it, so an object must not be cleared or loaded while another thread
        // starts a conversion with it.
        std::lock_guard<std::mutex> lock(fLock);
        fTransform.reset();
        fInputFormat = fOutputFormat = fIntent = fFlags = 0;
        fDestinationId = 0;
    }
    // The opened profile goes before the bytes it was opened from, so it does not outlive them.
    fProfile.reset();
    fRaw.clear();
    fRaw.shrink_to_fit();
    fApplied = false;
    fCopyright.clear();
    fDescription.clear();
    fInputColorSpace.clear();
    fOutputColorSpace.clear();
    // Other profiles may hold a transform made with this one as destination. They cannot be told
    // directly; the new id makes their next AcquireTransform miss its cache.
    fContentId = gNextContentId++;
}

// Taking the vector by value gives the call its own bytes before Clear empties fRaw, and lets
// callers with a temporary move it in.
void TRSICC::LoadBytes(std::vector<uint8_t> bytes) {
    Clear();
    fRaw = std::move(bytes);
    OpenProfile();
}

void TRSICC::OpenProfile() {
    if (!fRaw.empty())
        fProfile = TCMSProfile::OpenFromMemory(fRaw.data(), fRaw.size());
    // Runs even when the profile did not open: the texts are parsed from the raw bytes, and
    // without bytes they are simply emptied.
    ReadProfileInfo();
}

void TRSICC::ReadProfileInfo() {
    fCopyright.clear();
    fDescription.clear();
    fInputColorSpace.clear();
    fOutputColorSpace.clear();
    const size_t len = fRaw.size();
    // The ICC header is 128 bytes long. With 129 to 131 bytes the two colour spaces are still
    // read, but the tag count that follows is not complete.
    if (len <= 128)
        return;
    const uint8_t* p = fRaw.data();
    // Bytes 16 to 19 hold the signature of the profile's data colour space and bytes 20 to 23 that
    // of its connection space. Both keep their padding blanks, as in "RGB ", which CheckTransform
    // relies on.
    fInputColorSpace.assign(reinterpret_cast<const char*>(p + 16), 4);
    fOutputColorSpace.assign(reinterpret_cast<const char*>(p + 20), 4);
    if (len < 132)
        return;
    const int32_t count = static_cast<int32_t>(BE32(p + 128));
    // A count with the top bit set turns negative in the cast and is refused with the oversized
    // ones, which bounds the loop on damaged data.
    if (count < 0 || count > 1000)
        return;
    // Zero-terminated text from byte 'from' of the profile, when it ends inside the bytes and
    // is shorter than 1000 characters.
    auto text = [&](size_t from, std::string& dst) {
        // Offsets are checked against the length before the caller adds 8 or 12, so the start may
        // still lie past the end.
        if (from >= len)
            return;
        const void* end = std::memchr(p + from, 0, len - from);
        if (!end)
            return;
        const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (p + from));
        if (n < 1000)
            dst.assign(reinterpret_cast<const char*>(p + from), n);
    };
    for (int32_t i = 0; i < count; ++i) {
        // Each table entry is 12 bytes: signature, offset and size, four bytes each. Entry 2, for
        // example, starts at 132 + 24 = 156.
        const size_t e = 132 + static_cast<size_t>(i) * 12;
        if (e + 12 > len)
            break;
        const int32_t offset = static_cast<int32_t>(BE32(p + e + 4));
        const int32_t size = static_cast<int32_t>(BE32(p + e + 8));
        // A bad entry ends the scan, but texts found in earlier entries are kept. An overlong tag
        // below is merely skipped.
        if (offset < 0 || size < 0 || static_cast<size_t>(offset) > len || static_cast<size_t>(size) > len)
            break;
        if (size >= 1000)
            continue;
        // A text tag has 8 bytes of type and reserved space before its characters; a description
        // tag has a further 4-byte character count, hence 12.
        if (std::memcmp(p + e, "cprt", 4) == 0)
            text(static_cast<size_t>(offset) + 8, fCopyright);
        else if (std::memcmp(p + e, "desc", 4) == 0)
            text(static_cast<size_t>(offset) + 12, fDescription);
    }
}

void TRSICC::LoadFromBuffer(const void* buffer, int32_t bufferlen) {
    if (!buffer || bufferlen <= 0) {
        Clear();
        return;
    }
    const auto* b = static_cast<const uint8_t*>(buffer);
    LoadBytes(std::vector<uint8_t>(b, b + bufferlen));
}

void TRSICC::LoadFromStream(TStream& Stream, bool StandardICC) {
    // Emptied before anything is read, so a read error leaves an empty profile instead of the
    // former one.
    Clear();
    const int64_t left = std::max<int64_t>(Stream.Size() - Stream.Position(), 0);
    int64_t n = left;
    if (!StandardICC) {
        uint8_t le[4];
        Stream.ReadBuffer(le, 4);
        // Without StandardICC a little-endian 32-bit length comes before the profile. A value of
        // 0x80000000 or more turns negative here and is refused below.
        n = static_cast<int32_t>(uint32_t(le[0]) | (uint32_t(le[1]) << 8) | (uint32_t(le[2]) << 16) |
                                 (uint32_t(le[3]) << 24));
        // left was measured before the prefix was read, so its 4 bytes are taken off: with 104
        // bytes left, a length of 100 passes and 101 raises. The check comes before the buffer is
        // allocated.
        if (n < 0 || n > left - 4)
            throw EReadError(SReadError());
    }
    if (n > 0x7FFFFFFF)
        throw EReadError(SReadError());
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n > 0)
        Stream.ReadBuffer(bytes.data(), n);
    LoadBytes(std::move(bytes));
}

// Mirrors LoadFromStream, so the same StandardICC value must be used for both. An empty profile is
// stored as a zero length in the prefixed form and as nothing at all in the standard one.
void TRSICC::SaveToStream(TStream& Stream, bool StandardICC) const {
    if (!StandardICC) {
        const uint32_t n = static_cast<uint32_t>(fRaw.size());
        const uint8_t le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        Stream.WriteBuffer(le, 4);
    }
    if (!fRaw.empty())
        Stream.WriteBuffer(fRaw.data(), static_cast<int64_t>(fRaw.size()));
}

void TRSICC::LoadFromFile(const std::string& FileName) {
    TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(fs, true);
}

void TRSICC::Assign(const TRSICC* source) {
    // Returning early keeps the content id and the cached transform, which a reload would discard.
    if (source == this)
        return;
    if (source && !source->fRaw.empty())
        LoadBytes(source->fRaw);
    else
        Clear();
}

void TRSICC::Assign_sRGBProfile() {
    LoadBytes(std::vector<uint8_t>(iccdata::sRGB, iccdata::sRGB + iccdata::sRGB_Size));
}

void TRSICC::Assign_AdobeRGB1998() {
    LoadBytes(
        std::vector<uint8_t>(iccdata::AdobeRGB1998, iccdata::AdobeRGB1998 + iccdata::AdobeRGB1998_Size));
}

void TRSICC::Assign_CMYKProfile() {
    std::vector<uint8_t> bytes;
    // This profile is stored compressed, unlike the two above. If unpacking fails the object ends
    // up empty, and conversions with it return false.
    if (ZDecompress(iccdata::CMYKPacked, iccdata::CMYKPacked_Size, iccdata::CMYK_Size, bytes))
        LoadBytes(std::move(bytes));
    else
        Clear();
}

void TRSICC::Assign_LabProfile(double, double, double) {
    Clear();
}
void TRSICC::Assign_LabProfileFromTemp(int32_t) {
    Clear();
}
void TRSICC::Assign_LabProfileD50() {
    Clear();
}
void TRSICC::Assign_XYZProfile() {
    Clear();
}

bool TRSICC::CheckTransform(int32_t InputFormat) const {
    // Without a parsed header there is nothing to compare, so the layout is accepted.
    if (fInputColorSpace.empty())
        return true;
    if (!ValidLayout(InputFormat))
        return false;
    using enum TRSCMSColorSpace;
    // Signatures are four characters including blanks, and case counts: "YCbr" has a small b.
    const char* sig = "RGB ";
    switch (static_cast<TRSCMSColorSpace>(InputFormat)) {
    case rscmsCMYK:
    case rscmsCMYK6:
        sig = "CMYK";
        break;
    case rscmsCIELab:
        sig = "Lab ";
        break;
    case rscmsGray8:
    case rscmsGray16:
        sig = "GRAY";
        break;
    case rscmsYCBCR:
        sig = "YCbr";
        break;
    default:
        break;
    }
    // Compares with the profile's data colour space only; the bitmap and the destination profile
    // play no part.
    return fInputColorSpace == sig;
}

bool TRSICC::CheckTransform(TRSCMSColorSpace InputFormat) const {
    return CheckTransform(static_cast<int32_t>(InputFormat));
}

bool TRSICC::IsTransforming() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fTransform != nullptr;
}

const TCMSTransform* TRSICC::MSTransform() const {
    std::lock_guard<std::mutex> lock(fLock);
    // The plain pointer carries no reference. It is good until the transform is freed, the profile
    // cleared or a conversion with other settings replaces it; code that converts should hold the
    // shared pointer from AcquireTransform.
    return fTransform.get();
}

std::shared_ptr<const TCMSTransform> TRSICC::AcquireTransform(const TRSICC* Destination, int32_t InputFormat,
                                                              int32_t OutputFormat, int32_t Intent,
                                                              int32_t Flags) {
    const uint64_t destId = Destination ? Destination->fContentId : 0;
    std::lock_guard<std::mutex> lock(fLock);
    // All parts of the key must match. With a null destination the id is 0, which no stored
    // transform has, so such a call falls through and gets null.
    if (fTransform && InputFormat == fInputFormat && OutputFormat == fOutputFormat && Intent == fIntent &&
        Flags == fFlags && destId == fDestinationId)
        return fTransform;
    // The old transform is dropped before the arguments are checked, so a refused request also
    // empties the cache.
    FreeTransformLocked();
    if (!fProfile || !Destination || !Destination->fProfile || !ValidLayout(InputFormat) ||
        !ValidLayout(OutputFormat))
        return nullptr;
    // Made while the lock is held: threads that start converting together wait for the one
    // transform instead of each making (and then throwing away) its own.
    fTransform = TCMSTransform::Create(
        *fProfile, LayoutPixelType(static_cast<TRSCMSColorSpace>(InputFormat)), *Destination->fProfile,
        LayoutPixelType(static_cast<TRSCMSColorSpace>(OutputFormat)), TCMSIntent::Perceptual);
    // The key is stored even if creation gave null; that does no harm, because the test above
    // needs a transform too and the next call tries again.
    fInputFormat = InputFormat;
    fOutputFormat = OutputFormat;
    fIntent = Intent;
    fFlags = Flags;
    fDestinationId = destId;
    return fTransform;
}

bool TRSICC::InitTransform(const TRSICC* Destination, int32_t InputFormat, int32_t OutputFormat,
                           int32_t Intent, int32_t Flags) {
    return AcquireTransform(Destination, InputFormat, OutputFormat, Intent, Flags) != nullptr;
}

// The caller must hold fLock. AcquireTransform uses this form because std::mutex is not recursive
// and FreeTransform would lock it a second time.
void TRSICC::FreeTransformLocked() {
    if (fTransform) {
        // A thread still converting with it keeps its own reference.
        fTransform.reset();
        // Set only when there was a transform to drop; Clear puts it back to false.
        fApplied = true;
    }
}

void TRSICC::FreeTransform() {
    std::lock_guard<std::mutex> lock(fLock);
    FreeTransformLocked();
}

bool TRSICC::Transform(const TRSICC* Destination, int32_t InputFormat, int32_t OutputFormat, int32_t Intent,
                       int32_t Flags, const void* InputBuffer, void* OutputBuffer, int32_t ImageWidth) {
    const std::shared_ptr<const TCMSTransform> t =
        AcquireTransform(Destination, InputFormat, OutputFormat, Intent, Flags);
    if (!t)
        return false;
    // Checked after the transform is obtained, so a width of 0 tells whether the pair of profiles
    // and layouts can be converted at all, without any buffers.
    if (ImageWidth <= 0)
        return true;
    if (!InputBuffer || !OutputBuffer)
        return false;
    // Per-thread records: the transform itself keeps no per-call state.
    thread_local std::vector<uint16_t> words;
    // Refilled with zeros for each row because the buffer still holds the previous one and not
    // each layout sets all four words. The memory itself is reused.
    words.assign(static_cast<size_t>(ImageWidth) * 4, 0);
    ReadRecords(static_cast<TRSCMSColorSpace>(InputFormat), static_cast<const uint8_t*>(InputBuffer),
                words.data(), ImageWidth);
    // Works in place on the records and outside the lock, so threads can convert rows at the same
    // time. The whole input row has been read by now, which is why InputBuffer and OutputBuffer
    // may be the same row even when the pixel sizes differ.
    t->Translate(words.data(), words.data(), ImageWidth);
    WriteRecords(static_cast<TRSCMSColorSpace>(OutputFormat), words.data(),
                 static_cast<uint8_t*>(OutputBuffer), ImageWidth);
    return true;
}

bool TRSICC::Apply(TRSBaseBitmap* SourceBitmap, int32_t SourceFormat, TRSBaseBitmap* DestinationBitmap,
                   int32_t DestinationFormat, const TRSICC* DestinationProfile, int32_t Intent,
                   int32_t Flags) {
    if (!SourceBitmap || !DestinationBitmap || !ValidLayout(SourceFormat) || !ValidLayout(DestinationFormat))
        return false;
    const int32_t w = SourceBitmap->Width(), h = SourceBitmap->Height();
    if (w <= 0 || h <= 0)
        return false;
    // A destination of another size is allocated anew in its own pixel format, or in the one
    // LayoutFormat picks if it has none. The source is left out, as allocating it would lose the
    // pixels to be converted.
    if (DestinationBitmap != SourceBitmap &&
        (DestinationBitmap->Width() != w || DestinationBitmap->Height() != h)) {
        TRSPixelFormat pf = DestinationBitmap->PixelFormat();
        if (pf == TRSPixelFormat::rsNull)
            pf = LayoutFormat(DestinationFormat);
        if (!DestinationBitmap->Allocate(w, h, pf))
            return false;
    }
    if (!RowHolds(SourceBitmap, SourceFormat) || !RowHolds(DestinationBitmap, DestinationFormat))
        return false;
    for (int32_t row = 0; row < h; ++row) {
        const void* in = SourceBitmap->GetScanLine(row);
        void* out = DestinationBitmap->GetScanLine(row);
        if (!in || !out)
            return false;
        // The first row makes the transform and later rows find it cached; it stays cached after
        // Apply. A failure here leaves the rows already written as they are.
        if (!Transform(DestinationProfile, SourceFormat, DestinationFormat, Intent, Flags, in, out, w))
            return false;
    }
    return true;
}

bool TRSICC::Apply2(TRSBaseBitmap* Bitmap, int32_t SourceFormat, int32_t DestinationFormat,
                    const TRSICC* DestinationProfile, int32_t Intent, int32_t Flags) {
    // Source and destination are the same rows, so the bitmap keeps its pixel format and its rows
    // must be long enough for both layouts.
    return Apply(Bitmap, SourceFormat, Bitmap, DestinationFormat, DestinationProfile, Intent, Flags);
}

bool TRSICC::ConvertBitmap(TRSBaseBitmap* Bitmap, TRSPixelFormat DestPixelFormat, const TRSICC* DestProfile) {
    if (!Bitmap)
        return false;
    const int32_t inFormat = FormatLayout(Bitmap->PixelFormat());
    const int32_t outFormat = FormatLayout(DestPixelFormat);
    if (inFormat < 0 || outFormat < 0)
        return false;
    bool ok = false;
    {
        // The result is built in a separate image, so on failure the bitmap keeps its pixels and
        // format. This also allows a change of format, which Apply2 does not make.
        TRSBitmap converted(Bitmap->Width(), Bitmap->Height(), DestPixelFormat);
        if (!converted.IsEmpty()) {
            ok = true;
            for (int32_t row = 0; ok && row < Bitmap->Height(); ++row) {
                const void* in = Bitmap->GetScanLine(row);
                ok = in && Transform(DestProfile, inFormat, outFormat, 0, 0, in, converted.GetScanLine(row),
                                     Bitmap->Width());
            }
            // Taking over the image may clear this very profile (a bitmap's own profile is
            // cleared with its pixels): nothing of this object is used after it but the
            // transform below.
            if (ok)
                Bitmap->AssignImage(&converted);
        }
    }
    // Unlike Apply, the transform is not kept for a next call. If taking over the image has
    // already cleared this profile, there is none left and this does nothing.
    FreeTransform();
    return ok;
}

// ---------------------------------------------------------------------------
// What a bitmap does with the profiles it holds (rsxbitmaps.h).

TRSICC* TRSHeld<TRSICC>::Create(bool sRGB) {
    // Held by a unique_ptr until the end so that an exception while loading sRGB does not leak it.
    // The caller then owns the pointer and gives it back through Free.
    auto p = std::make_unique<TRSICC>();
    if (sRGB)
        p->Assign_sRGBProfile();
    return p.release();
}

void TRSHeld<TRSICC>::Free(TRSICC* Profile) noexcept {
    delete Profile;
}

void TRSHeld<TRSICC>::Copy(TRSICC& Dest, const TRSICC* Source) {
    // A null or empty Source clears Dest, as Assign does.
    Dest.Assign(Source);
}

void TRSHeld<TRSICC>::Clear(TRSICC& Profile) {
    Profile.Clear();
}

} // namespace rs
