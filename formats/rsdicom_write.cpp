// DICOM writing: the file meta group and the data set from a tag list, then the frames
// (native, RLE, JPEG baseline, JPEG 2000), and tag injection keeping a file's image bytes.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <random>

#include "rsalphaflatten.h"
#include "rsdicom.h"
#include "rsdicom_p.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsjpeg2000.h"
#include "rsmessages.h"
#include "rsxbitmaps.h"

namespace rs {

using namespace dicom_detail;
using enum TRSDicomTagType;
using enum TRSPixelFormat;

namespace {

// The transfer syntaxes the writer can produce. kExplicitLE and kBigEndian hold plain samples, the
// other four put each frame into an item of its own. AddDICOMFrame chooses its coder by comparing
// with these strings, so a new one needs a place in IsWrittenSyntax and a branch there; without
// the branch it would fall through to the native rows.
constexpr const char* kExplicitLE = "1.2.840.10008.1.2.1";
constexpr const char* kBigEndian = "1.2.840.10008.1.2.2";
constexpr const char* kRLE = "1.2.840.10008.1.2.5";
constexpr const char* kJPEGBaseline = "1.2.840.10008.1.2.4.50";
constexpr const char* kJ2KLossless = "1.2.840.10008.1.2.4.90";
constexpr const char* kJ2K = "1.2.840.10008.1.2.4.91";

// Bytes of one value to swap for big-endian output (0: none).
int32_t SwapUnit(TRSDicomTagType T) {
    // The unit is the size of one number, not of the whole value: an AT value is a pair of 16-bit
    // numbers, so it swaps by 2. Texts, bytes and unknown types fall to 0 and go out as stored.
    switch (T) {
    case dvAT:
    case dvOW:
    case dvSS:
    case dvUS:
    case dvUSorSS:
        return 2;
    case dvFL:
    case dvOF:
    case dvOL:
    case dvSL:
    case dvUL:
        return 4;
    case dvFD:
    case dvOD:
    case dvOV:
    case dvSV:
    case dvUV:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// State carried from BeginDICOMStream through AddDICOMFrame to EndDICOMStream, which deletes it.
// Lengths are not known in advance, so zeros are written first and the positions kept here let
// them be patched later; the stream must therefore be seekable. Stream and Params are borrowed and
// have to outlive the context.
struct TRSDicomWriteContext {
    TStream* Stream = nullptr;
    TProgressRec Progress;
    int32_t LProgress = -1;
    TIOParams* Params = nullptr;
    int32_t ImagesCount = 0;
    int32_t AddedImages = 0;
    // Holds for the data set alone; WriteTag keeps the file meta group little-endian whatever the
    // syntax.
    bool LittleEndian = true;
    std::string TransferSyntax;
    bool IsCompressed = false;
    int64_t ImageTagLengthPos = 0;
    // Start of the frame offset table, one 32-bit entry per announced frame; set for compressed
    // syntaxes.
    int64_t FrameIndexPos = 0;
    // First byte after the offset table, from which the frame offsets are counted.
    int64_t FirstImagePos = 0;
    // Position of the group length value still to be patched; 0 means none is pending, which is
    // unambiguous because the preamble comes before it.
    int64_t GroupLengthPos = 0;
    // Sum of the frame lengths without padding; EndDICOMStream needs its parity for native data.
    int64_t PixelBytes = 0;

    void W16(uint16_t V, bool Swap) {
        if (Swap)
            V = Swap16(V);
        // The bytes are taken out by shifts, so the result does not depend on the host's byte
        // order: 0x7FE0 goes out as E0 7F, or as 7F E0 with Swap.
        uint8_t b[2] = {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8)};
        Stream->WriteBuffer(b, 2);
    }
    void W32(uint32_t V, bool Swap) {
        if (Swap)
            V = Swap32(V);
        uint8_t b[4] = {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16),
                        static_cast<uint8_t>(V >> 24)};
        Stream->WriteBuffer(b, 4);
    }
    // Writes a 32-bit value at Pos and comes back.
    void Patch32(int64_t Pos, uint32_t V, bool Swap) {
        const int64_t here = Stream->Position();
        Stream->SetPosition(Pos);
        W32(V, Swap);
        Stream->SetPosition(here);
    }
    void WriteTags(const TRSDicomTags& Tags);
    void WriteTag(const TRSDicomTag& T);
    void Progress100(int32_t Row, int32_t Rows, int32_t Base, int32_t Passes) {
        // Maps a row to a share of the whole job. Row 50 of 200 in the second of three passes
        // (Base 33) gives 33 + 25 / 3 = 41. The 64-bit product keeps tall images from overflowing.
        if (Rows > 0)
            DoProgressIfChanged(Progress, Base + static_cast<int32_t>(int64_t{Row} * 100 / Rows) / Passes,
                                LProgress);
    }
};

void TRSDicomWriteContext::WriteTag(const TRSDicomTag& T) {
    const bool meta = T.Group == 0x0002;
    // The first tag outside group 0x0002 ends the meta group, so its length is known now. It
    // counts the bytes after the 4-byte value: with the value at 140 and this tag starting at 340,
    // it is 196. Clearing the position makes the patch happen once.
    if (!meta && GroupLengthPos != 0) {
        Patch32(GroupLengthPos, static_cast<uint32_t>(Stream->Position() - GroupLengthPos - 4), false);
        GroupLengthPos = 0;
    }
    const bool swap = !meta && !LittleEndian;
    W16(T.Group, swap);
    W16(T.Element, swap);
    std::string code = DicomTagTypeToStr(T.DataType);
    TRSDicomTagType vr = T.DataType;
    // A type without a code is written as UN. The type changes together with the text, because the
    // form of the length below depends on it and must agree with the code in the file.
    if (code == "??") {
        code = "UN";
        vr = dvUN;
    }
    // The code text is already chosen; this just settles the length form and swap unit.
    if (vr == dvUSorSS)
        vr = dvSS;
    Stream->WriteBuffer(code.data(), 2);
    const bool longLength = HasLongLength(vr);
    // Long-form types have two reserved bytes between the code and a 32-bit length; the others
    // have a 16-bit length right after the code. The position is kept for sequences, whose length
    // is patched at the end.
    const int64_t lengthPos = Stream->Position() + (longLength ? 2 : 0);
    int64_t len = std::max(0, T.DataLen);
    // Values must have even lengths, and the stored length includes the padding: 5 bytes are
    // announced as 6. A sequence needs no padding, since its parts are even already.
    const bool pad = (len & 1) != 0 && T.Children.empty();
    const int64_t written = len + (pad ? 1 : 0);
    // The test uses the padded length: 65535 bytes become 65536 and are refused, so 65534 is the
    // longest value in the short form.
    if (!longLength && written > 0xFFFF) {
        throw ERSException(SDicomValueTooLong(T.Group, T.Element));
    }
    if (longLength) {
        W16(0, false);
        W32(static_cast<uint32_t>(written), swap);
    } else {
        W16(static_cast<uint16_t>(written), swap);
    }
    if (meta && T.Element == 0x0000)
        GroupLengthPos = Stream->Position();
    if (T.Children.empty()) {
        if (len > 0) {
            const int32_t unit = swap ? SwapUnit(vr) : 0;
            if (unit > 0) {
                // The tag is const and may be written again, so the values are reversed in a copy.
                // With a unit of 2, the bytes 01 02 03 04 become 02 01 04 03; a remainder shorter
                // than one unit stays as it is.
                std::vector<uint8_t> v(T.Data.begin(), T.Data.begin() + len);
                for (size_t i = 0; i + unit <= v.size(); i += static_cast<size_t>(unit))
                    std::reverse(v.begin() + static_cast<std::ptrdiff_t>(i),
                                 v.begin() + static_cast<std::ptrdiff_t>(i) + unit);
                Stream->WriteBuffer(v.data(), len);
            } else {
                Stream->WriteBuffer(T.Data.data(), len);
            }
        }
        if (pad) {
            // Texts are padded with a space, identifiers and binary values with a zero byte.
            const uint8_t p = IsDicomTextType(vr) && vr != dvUI ? ' ' : 0;
            Stream->WriteBuffer(&p, 1);
        }
        return;
    }
    // Each child is a tag list written as one item, whose header has no type code. WriteTags comes
    // back here for nested sequences, and every level keeps its own positions in local variables.
    // An item with a single US value takes 10 bytes, so its length is 10 and the sequence's is 18,
    // with the 8-byte item header.
    const int64_t start = Stream->Position();
    for (const auto& item : T.Children) {
        W16(0xFFFE, swap);
        W16(0xE000, swap);
        const int64_t itemLenPos = Stream->Position();
        W32(0, false);
        WriteTags(*item);
        Patch32(itemLenPos, static_cast<uint32_t>(Stream->Position() - itemLenPos - 4), swap);
    }
    Patch32(lengthPos, static_cast<uint32_t>(Stream->Position() - start), swap);
}

// Tags go out in list order and nothing is sorted here. WriteTag needs the group 0x0002 tags
// first, starting with the group length, or that length would come out wrong.
void TRSDicomWriteContext::WriteTags(const TRSDicomTags& Tags) {
    for (int32_t i = 0; i < Tags.Count(); ++i)
        WriteTag(*Tags.GetTag(i));
}

namespace {

// Ours, under the root of UUID-derived identifiers (no registration needed).
constexpr const char* kImplementationClassUID = "2.25.97152815116904714903053035340607890805";

// A new identifier: 2.25 and a random 128-bit number in decimal.
std::string NewDicomUID() {
    std::random_device rd;
    // Four 32-bit draws fill the 128 bits. The largest value has 39 digits, so the identifier has
    // at most 44 characters, within the 64 that DICOM allows.
    unsigned __int128 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 32) | rd();
    std::string digits;
    // Digits come out lowest first and are put in front. The loop tests at its end so that zero
    // still gives one digit.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return "2.25." + digits;
}

bool IsNativeSyntax(const std::string& S) {
    // Implicit little-endian counts as native too, although PrepareTags does not choose it.
    // Whatever is not listed is treated as compressed, an empty syntax included, so a caller that
    // skips PrepareTags has to set the syntax first.
    return S == "1.2.840.10008.1.2" || S == kExplicitLE || S == kBigEndian;
}

bool IsWrittenSyntax(const std::string& S) {
    return S == kExplicitLE || S == kBigEndian || S == kRLE || S == kJPEGBaseline || S == kJ2KLossless ||
           S == kJ2K;
}

// The tag list made to describe the image (the writer's preparation).
void PrepareTags(TIOParams& P, int32_t ImagesCount, std::string& Syntax) {
    TRSDicomTags& t = *P.DICOM_Tags();
    const uint32_t zero = 0;
    // The group length goes in as zero and is patched by WriteTag once the group has ended.
    t.DeleteTag(0x0002, 0x0000, true);
    t.AddTag(0x0002, 0x0000, dvUL, &zero, 4);
    t.DeleteTag(0x0002, 0x0001, true);
    // The length is passed explicitly because the value begins with a zero byte.
    t.AddTag(0x0002, 0x0001, dvOB, "\x00\x01", 2);
    // The caller asks for a compression through this tag. A syntax the writer cannot produce,
    // implicit little-endian for example, is replaced by explicit little-endian.
    Syntax = TrimText(t.GetTagString(0x0002, 0x0010));
    if (!IsWrittenSyntax(Syntax))
        Syntax = kExplicitLE;
    t.SetTagString(0x0002, 0x0010, Syntax, true);
    // Marks the image as lossy for JPEG baseline and for the JPEG 2000 syntax that permits loss.
    t.SetTagString(0x0028, 0x2110, Syntax == kJPEGBaseline || Syntax == kJ2K ? "01" : "00", true);
    const int32_t spp = P.SamplesPerPixel(), bps = P.BitsPerSample();
    t.SetTagNumeric(0x0028, 0x0002, spp, true);
    std::string pi;
    // Three-sample pictures need 8 bits per sample, grey ones 1, 8 or 16. Other layouts throw
    // before any byte is written, as the tags are prepared ahead of the preamble.
    int32_t bits = 0;
    if (spp == 3 && bps == 8)
        pi = "RGB", bits = 8;
    else if (spp == 1 && (bps == 1 || bps == 8 || bps == 16))
        pi = "MONOCHROME2", bits = bps;
    else
        throw ERSException(SDicomSaveSampleLayout());
    t.SetTagString(0x0028, 0x0004, pi, true);
    // Samples of more than 8 bits travel in words.
    t.SetTagNumeric(0x0028, 0x0100, bits, true);
    t.SetTagNumeric(0x0028, 0x0101, bits, true);
    // The high bit is counted from zero, so 16-bit samples give 15.
    t.SetTagNumeric(0x0028, 0x0102, bits - 1, true);
    // RLE stores colour as separate planes, the other syntaxes pixel by pixel, and this tag has to
    // agree with what AddDICOMFrame writes. It has no meaning for a single sample, so grey images
    // lose it.
    if (spp == 3)
        t.SetTagNumeric(0x0028, 0x0006, Syntax == kRLE ? 1 : 0, true);
    else
        t.DeleteTag(0x0028, 0x0006, true);
    t.SetTagString(0x0028, 0x0008, std::to_string(ImagesCount), true);
    t.SetTagNumeric(0x0028, 0x0011, P.Width(), true);
    t.SetTagNumeric(0x0028, 0x0010, P.Height(), true);
    // Zero declares the samples unsigned.
    t.SetTagNumeric(0x0028, 0x0103, 0, true);
    if (P.DICOM_Range() != TRSDicomRange::rsdrAdjust)
        throw ERSException(SDicomSaveBlackWhiteRange());
    // Window, rescale and palette values left from an earlier image would change how the new
    // samples are shown. Pixel data and item tags go as well, because AddDICOMFrame writes its
    // own.
    for (const auto& [g, e] : {std::pair<uint16_t, uint16_t>{0x0028, 0x1050},
                               {0x0028, 0x1051},
                               {0x0028, 0x1052},
                               {0x0028, 0x1053},
                               {0x0028, 0x1201},
                               {0x0028, 0x1202},
                               {0x0028, 0x1203},
                               {0x7FE0, 0x0010},
                               {0xFFFE, 0xE000},
                               {0xFFFE, 0xE00D},
                               {0xFFFE, 0xE0DD}})
        t.DeleteTag(g, e, true);
    // An object without a class becomes a Secondary Capture image; an existing class and
    // identifier are kept.
    if (t.IndexOf(0x0008, 0x0016) < 0)
        t.SetTagString(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7", true);
    // The file meta group names the object and the program that wrote it.
    if (t.IndexOf(0x0008, 0x0018) < 0)
        t.SetTagString(0x0008, 0x0018, NewDicomUID(), true);
    // These copies must come after the defaults above, so that the meta group and the data set
    // name the same object.
    t.SetTagString(0x0002, 0x0002, TrimText(t.GetTagString(0x0008, 0x0016)), true);
    t.SetTagString(0x0002, 0x0003, TrimText(t.GetTagString(0x0008, 0x0018)), true);
    t.SetTagString(0x0002, 0x0012, kImplementationClassUID, true);
}

// PackBits of one row (runs of 3 to 128 bytes, literals of up to 128) into Out, which holds
// at least PackRowBound(N) bytes; returns the bytes written.
int64_t PackRowBound(int64_t N) {
    // Only literals can make a row grow, by one count byte for up to 128 bytes, while a run of
    // three or more shrinks to two bytes. A row of 300 needs at most 303.
    return N + (N + 127) / 128;
}
// Goes through the row greedily, taking a run where three equal bytes start and a literal
// elsewhere. The bytes 7 7 7 7 1 2 become 253 7 for the run of four, then 1 1 2 for the literal of
// two. Count bytes are 0 to 127 for literals and 129 to 254 for runs, so 128 does not occur.
int64_t PackRow(const uint8_t* Row, int64_t N, uint8_t* Out) {
    uint8_t* o = Out;
    int64_t i = 0;
    while (i < N) {
        int64_t run = 1;
        while (i + run < N && run < 128 && Row[i + run] == Row[i])
            ++run;
        if (run >= 3) {
            *o++ = static_cast<uint8_t>(257 - run);
            *o++ = Row[i];
            i += run;
            continue;
        }
        // A literal up to the next run of three (or 128 bytes, or the row's end).
        int64_t j = i;
        while (j < N && j - i < 128) {
            // A pair stays inside the literal, since a run of two would save nothing and would
            // split the literal.
            if (j + 2 < N && Row[j] == Row[j + 1] && Row[j] == Row[j + 2])
                break;
            ++j;
        }
        if (j == i)
            j = std::min<int64_t>(i + 1, N);
        *o++ = static_cast<uint8_t>(j - i - 1);
        std::memcpy(o, Row + i, static_cast<size_t>(j - i));
        o += j - i;
        i = j;
    }
    return o - Out;
}

} // namespace

// Writes everything that precedes the pixel data and returns a context the caller must hand to
// EndDICOMStream. With Prepare the tag list in Params is rewritten to describe the image; without
// it the list goes out as it stands, which InjectDICOMTags relies on.
TRSDicomWriteContext* BeginDICOMStream(TStream& Stream, TIOParams& Params, int32_t ImagesCount, bool Prepare,
                                       TProgressRec& Progress) {
    auto c = std::make_unique<TRSDicomWriteContext>();
    c->Stream = &Stream;
    c->Progress = Progress;
    c->Params = &Params;
    c->ImagesCount = ImagesCount;
    std::string syntax = TrimText(Params.DICOM_Tags()->GetTagString(0x0002, 0x0010));
    if (Prepare)
        PrepareTags(Params, ImagesCount, syntax);
    c->TransferSyntax = syntax;
    // Both flags must be set before WriteTags, which takes its byte order from LittleEndian.
    c->LittleEndian = syntax != kBigEndian;
    c->IsCompressed = !IsNativeSyntax(syntax);
    const std::string head = std::string(128, '\0') + "DICM";
    Stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    c->WriteTags(*Params.DICOM_Tags());
    // Until here the smart pointer frees the context if a write throws; from now on the caller
    // owns it.
    return c.release();
}

void AddDICOMFrame(TRSDicomWriteContext* C, TRSBitmap* Bitmap, TMemoryStream* EncodedFrame) {
    // The offset table has room for ImagesCount frames, so further ones are ignored. A count of
    // zero makes the call do nothing, which gives a file with tags alone.
    if (!C || C->AddedImages >= C->ImagesCount)
        return;
    TStream& s = *C->Stream;
    const bool swap = !C->LittleEndian;
    // The first frame opens the pixel data element. Its length stays zero until EndDICOMStream
    // knows it.
    if (C->AddedImages == 0) {
        C->W16(0x7FE0, swap);
        C->W16(0x0010, swap);
        const TRSPixelFormat pf = Bitmap ? Bitmap->PixelFormat() : rsNull;
        // Samples of more than 8 bits are words.
        const bool words = !C->IsCompressed && (pf == rs16g || C->Params->BitsPerSample() > 8);
        s.WriteBuffer(words ? "OW" : "OB", 2);
        C->W16(0, false);
        C->ImageTagLengthPos = s.Position();
        C->W32(0, false);
        if (C->IsCompressed) {
            // Compressed data starts with an item holding the offset table, 4 bytes per announced
            // frame: 12 bytes for three frames. The entries are filled in as frames arrive.
            C->W16(0xFFFE, false);
            C->W16(0xE000, false);
            C->W32(static_cast<uint32_t>(C->ImagesCount) * 4, false);
            C->FrameIndexPos = s.Position();
            for (int32_t i = 0; i < C->ImagesCount; ++i)
                C->W32(0, false);
            C->FirstImagePos = s.Position();
        }
    }
    int64_t itemLenPos = 0;
    if (C->IsCompressed) {
        // The offset leads to the frame's item header, so the first is 0. If the first frame has
        // 1001 bytes, the second lies at 8 + 1001 + 1 = 1010.
        C->Patch32(C->FrameIndexPos + 4 * int64_t{C->AddedImages},
                   static_cast<uint32_t>(s.Position() - C->FirstImagePos), false);
        C->W16(0xFFFE, false);
        C->W16(0xE000, false);
        itemLenPos = s.Position();
        C->W32(0, false);
    }
    const int64_t frameStart = s.Position();
    // An encoded frame takes precedence over the bitmap and is copied byte for byte, so it must
    // already be in the context's transfer syntax.
    if (EncodedFrame) {
        EncodedFrame->SetPosition(0);
        s.CopyFrom(*EncodedFrame, EncodedFrame->Size());
    } else if (Bitmap) {
        TRSBitmap& b = *Bitmap;
        const TRSPixelFormat pf = b.PixelFormat();
        const int32_t w = b.Width(), h = b.Height();
        const std::string& ts = C->TransferSyntax;
        if (ts == kJPEGBaseline) {
            // The coder gets fresh parameters, so of the caller's settings just the DICOM quality
            // reaches it. Grey must be requested explicitly, and 16-bit pictures are refused in
            // this syntax.
            TIOParams p;
            p.SetJPEG_Quality(C->Params->DICOM_JPEGQuality());
            if (pf == rs8g)
                p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_GRAYLEV);
            else if (pf != rs24RGB)
                throw ERSException(SDicomSaveFormat());
            WriteJPEGStream(s, b, p, C->Progress);
        } else if (ts == kJ2KLossless || ts == kJ2K) {
            TIOParams p;
            // The lossless syntax fixes the rate at 1.0, whatever rate the caller has set.
            p.SetJ2000_Rate(ts == kJ2KLossless ? 1.0 : C->Params->DICOM_J2000Rate());
            if (pf == rs8g || pf == rs16g) {
                p.SetBitsPerSample(pf == rs8g ? 8 : 16);
                p.SetSamplesPerPixel(1);
                p.SetJ2000_ColorSpace(TIOJ2000ColorSpace::ioJ2000_GRAYLEV);
            } else if (pf != rs24RGB) {
                throw ERSException(SDicomSaveFormat());
            }
            WriteJ2000Stream(s, b, p, 1, C->Progress);
        } else if (ts == kRLE) {
            const int32_t segments = pf == rs1g || pf == rs8g ? 1 : pf == rs16g ? 2 : pf == rs24RGB ? 3 : 0;
            if (segments == 0 || pf == rs1g)
                throw ERSException(SDicomSaveFormat());
            // The RLE header is 64 bytes: the segment count and 15 offsets, the unused ones zero.
            // Offsets count from the header's start, so the first segment is at 64.
            const int64_t header = s.Position();
            C->W32(static_cast<uint32_t>(segments), false);
            for (int i = 0; i < 15; ++i)
                C->W32(0, false);
            // Both buffers serve all rows. Each row is packed by itself, so no run crosses from
            // one row into the next.
            std::vector<uint8_t> row(static_cast<size_t>(w)), out(static_cast<size_t>(PackRowBound(w)));
            for (int32_t seg = 0; seg < segments; ++seg) {
                C->Patch32(header + 4 + 4 * seg, static_cast<uint32_t>(s.Position() - header), false);
                for (int32_t y = 0; y < h; ++y) {
                    const auto* src = static_cast<const uint8_t*>(b.GetScanLine(y));
                    // The segment's byte of each sample: grey bytes as they are, the high
                    // then the low byte of words, red, green, blue of colour pixels.
                    const uint8_t* bytes = src;
                    if (pf == rs16g) {
                        const auto* words = reinterpret_cast<const uint16_t*>(src);
                        // Shifting the value, not picking bytes from memory, gives the high byte
                        // first on any host.
                        const int shift = seg == 0 ? 8 : 0;
                        for (int32_t x = 0; x < w; ++x)
                            row[static_cast<size_t>(x)] = static_cast<uint8_t>(words[x] >> shift);
                        bytes = row.data();
                    } else if (pf == rs24RGB) {
                        // Pixels are stored blue first, so 2 - seg picks red for segment 0, then
                        // green, then blue.
                        for (int32_t x = 0; x < w; ++x)
                            row[static_cast<size_t>(x)] = src[3 * x + 2 - seg];
                        bytes = row.data();
                    }
                    s.WriteBuffer(out.data(), PackRow(bytes, w, out.data()));
                    C->Progress100(y, h, seg * 100 / segments, segments);
                }
            }
        } else {
            // Native rows; one-bit pixels follow each other across rows, the first in the
            // least significant bit.
            if (pf == rs1g) {
                // Rows are not padded, only the whole frame is: 10 by 3 pixels are 30 bits in 4
                // bytes.
                std::vector<uint8_t> bits(static_cast<size_t>((int64_t{w} * h + 7) / 8), 0);
                for (int32_t y = 0; y < h; ++y) {
                    const auto* src = static_cast<const uint8_t*>(b.GetScanLine(y));
                    for (int32_t x = 0; x < w; ++x)
                        if ((src[x >> 3] >> (7 - (x & 7))) & 1) {
                            // The source has its first pixel in the top bit, the file in the
                            // lowest. With a width of 10, the pixel x = 2, y = 1 is number 12 and
                            // lands in byte 1, bit 4.
                            const int64_t i = int64_t{y} * w + x;
                            bits[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(1u << (i & 7));
                        }
                }
                s.WriteBuffer(bits.data(), static_cast<int64_t>(bits.size()));
            } else {
                std::vector<uint8_t> row;
                for (int32_t y = 0; y < h; ++y) {
                    const auto* src = static_cast<const uint8_t*>(b.GetScanLine(y));
                    if (pf == rs8g) {
                        row.assign(src, src + w);
                    } else if (pf == rs16g && swap == (std::endian::native == std::endian::big)) {
                        // Words already in the file's byte order: the row as it stands.
                        s.WriteBuffer(src, int64_t{w} * 2);
                        C->Progress100(y, h, 0, 1);
                        continue;
                    } else if (pf == rs16g) {
                        row.resize(static_cast<size_t>(w) * 2);
                        for (int32_t x = 0; x < w; ++x) {
                            const uint16_t v = reinterpret_cast<const uint16_t*>(src)[x];
                            // 0x1234 is written as 34 12, or as 12 34 for a big-endian file.
                            row[2 * x] = static_cast<uint8_t>(swap ? v >> 8 : v);
                            row[2 * x + 1] = static_cast<uint8_t>(swap ? v : v >> 8);
                        }
                    } else if (pf == rs24RGB) {
                        row.resize(static_cast<size_t>(w) * 3);
                        for (int32_t x = 0; x < w; ++x) {
                            // Turns the bitmap's blue, green, red into the RGB order announced in
                            // the tags.
                            row[3 * x] = src[3 * x + 2];
                            row[3 * x + 1] = src[3 * x + 1];
                            row[3 * x + 2] = src[3 * x];
                        }
                    } else {
                        throw ERSException(SDicomSaveFormat());
                    }
                    s.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
                    C->Progress100(y, h, 0, 1);
                }
            }
        }
    }
    const int64_t frameLen = s.Position() - frameStart;
    if (C->IsCompressed) {
        // Items need even lengths, so the zero byte is counted in the item's length, but not in
        // PixelBytes.
        if (frameLen & 1) {
            const uint8_t z = 0;
            s.WriteBuffer(&z, 1);
        }
        C->Patch32(itemLenPos, static_cast<uint32_t>(s.Position() - itemLenPos - 4), false);
    }
    C->PixelBytes += frameLen;
    ++C->AddedImages;
}

// Closes the pixel data and deletes the context on every path, so each context is passed here
// exactly once, also after a failed frame.
void EndDICOMStream(TRSDicomWriteContext* C) {
    if (!C)
        return;
    std::unique_ptr<TRSDicomWriteContext> owned(C);
    // Without a frame no pixel data element was opened, so there is nothing to close.
    if (C->AddedImages == 0)
        return;
    TStream& s = *C->Stream;
    if (C->IsCompressed) {
        // Compressed pixel data ends with a delimiter item, and its element length is set to all
        // ones, meaning undefined.
        C->W16(0xFFFE, false);
        C->W16(0xE0DD, false);
        C->W32(0, false);
        C->Patch32(C->ImageTagLengthPos, 0xFFFFFFFFu, false);
    } else {
        // Values have even lengths: odd native data takes a zero byte.
        if (C->PixelBytes & 1) {
            // Native frames follow each other without gaps, so the total decides: two frames of 5
            // bytes need no padding, a single one does.
            const uint8_t z = 0;
            s.WriteBuffer(&z, 1);
        }
        C->Patch32(C->ImageTagLengthPos, static_cast<uint32_t>(s.Position() - C->ImageTagLengthPos - 4),
                   !C->LittleEndian);
    }
}

// Reads the input's tags and its encoded frame, builds a new list from Tags and the input's image
// description, then writes both without recoding the pixels. Returns false on an aborted read,
// before anything is written.
bool InjectDICOMTags(TStream& InputStream, const TRSDicomTags* Tags, TStream& OutputStream) {
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    TDicomReadContext rc(InputStream, prog);
    rc.ReadHeader();
    TIOParams in;
    rc.ReadTags(in);
    TRSBitmap b;
    TMemoryStream encoded;
    rc.GetImage(b, in, false, &encoded);
    // A file without pixel data fails as an image, but its tags can still be injected.
    const bool hasImage = rc.ImagePos != -1 || rc.ThumbPos != -1;
    // The abort flag counts only when there is an image, since a file without pixel data also
    // fails in GetImage.
    if (aborting && hasImage)
        return false;
    if (rc.FrameCount > 1)
        throw ERSException(SDicomInjectMultiFrame());
    if (hasImage && encoded.Size() == 0)
        throw ERSException(SDicomImageUnreadable());
    TIOParams out;
    TRSDicomTags& t = *out.DICOM_Tags();
    t.Clear();
    if (Tags)
        t.Assign(Tags);
    const uint32_t zero = 0;
    t.DeleteTag(0x0002, 0x0000, true);
    t.AddTag(0x0002, 0x0000, dvUL, &zero, 4);
    t.DeleteTag(0x0002, 0x0001, true);
    t.AddTag(0x0002, 0x0001, dvOB, "\x00\x01", 2);
    // These tags describe how the image bytes are to be read, so they are taken from the input
    // after Tags has been assigned. Values from the caller could contradict the bytes that are
    // copied.
    const std::pair<uint16_t, uint16_t> copied[] = {
        {0x0002, 0x0010}, {0x0028, 0x2110}, {0x0028, 0x0002}, {0x0028, 0x0004}, {0x0028, 0x0100},
        {0x0028, 0x0101}, {0x0028, 0x0102}, {0x0028, 0x0006}, {0x0028, 0x0008}, {0x0028, 0x0011},
        {0x0028, 0x0010}, {0x0028, 0x0103}, {0x0028, 0x1050}, {0x0028, 0x1051}, {0x0028, 0x1052},
        {0x0028, 0x1053}, {0x0028, 0x1101}, {0x0028, 0x1102}, {0x0028, 0x1103}, {0x0028, 0x1201},
        {0x0028, 0x1202}, {0x0028, 0x1203}, {0x7FE0, 0x0010}, {0x0008, 0x0016}, {0xFFFE, 0xE000},
        {0xFFFE, 0xE00D}, {0xFFFE, 0xE0DD}};
    for (const auto& [g, e] : copied)
        t.CopyTag(*in.DICOM_Tags(), g, e);
    // The output always carries explicit representations: an implicit input (or one without
    // a syntax) says so.
    const std::string inSyntax = TrimText(t.GetTagString(0x0002, 0x0010));
    // WriteTag puts a type code into each tag, so the implicit syntax would misdescribe the
    // output. The pixel bytes are unaffected, as both syntaxes are little-endian.
    if (inSyntax.empty() || inSyntax == "1.2.840.10008.1.2")
        t.SetTagString(0x0002, 0x0010, kExplicitLE, true);
    if (!hasImage && t.IndexOf(0x0040, 0xA730) < 0)
        throw ERSException(SDicomTagOnlyNeedsContent());
    // A big-endian input's values stay as they are stored: so does its syntax.
    out.SetBitsPerSample(rc.BitsAllocated);
    TProgressRec wprog;
    TRSDicomWriteContext* w = BeginDICOMStream(OutputStream, out, hasImage ? 1 : 0, false, wprog);
    try {
        if (hasImage)
            AddDICOMFrame(w, nullptr, &encoded);
    } catch (...) {
        EndDICOMStream(w);
        throw;
    }
    EndDICOMStream(w);
    return true;
}

void WriteDICOMStream(TStream& Stream, TRSBitmap& Picture, TIOParams& Params, TProgressRec& Progress) {
    const TRSPixelFormat pf = Picture.PixelFormat();
    if (pf != rs1g && pf != rs8g && pf != rs16g && pf != rs24RGB)
        throw ERSException(SDicomSaveFormat());
    // DICOM pictures have no transparency: the picture goes over white (in its own layout).
    std::unique_ptr<TRSBitmap> flat;
    // flat owns the flattened copy if one is made, so it must live until the frame is written.
    TRSBitmap* opaque = FlattenedOntoWhite(Picture, flat);
    if (!opaque) {
        SetAbort(Progress);
        return;
    }
    TRSBitmap& Bitmap = *opaque;
    // PrepareTags reads the sample layout and size from Params, so they are set before
    // BeginDICOMStream.
    Params.SetBitsPerSample(pf == rs1g ? 1 : pf == rs16g ? 16 : 8);
    Params.SetSamplesPerPixel(pf == rs24RGB ? 3 : 1);
    Params.SetWidth(Bitmap.Width());
    Params.SetHeight(Bitmap.Height());
    // With zero frames the tags are still prepared and written, and AddDICOMFrame returns at once.
    const int32_t frames = Params.DICOM_ContainsImage() ? 1 : 0;
    TRSDicomWriteContext* w = BeginDICOMStream(Stream, Params, frames, true, Progress);
    try {
        AddDICOMFrame(w, &Bitmap, nullptr);
    } catch (...) {
        EndDICOMStream(w);
        throw;
    }
    EndDICOMStream(w);
}

} // namespace rs
