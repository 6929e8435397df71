#pragma once
// Helpers of the I/O component tests: a tiny image format ("TESTIMG") registered in the
// file-format registry as a plug-in format and installable as the codec of built-in codes,
// a view double that records what the component asks of it, and a fixture that sets all of
// it up and takes it down again.
//
// TESTIMG: "TESTIMG" and a zero byte, Int32 width, Int32 height (little-endian), one byte
// pixel format ordinal, then the rows top first, each with the row's used bytes only
// (CalcRowLength (width, bits, 8)), then for rs8p the 256 palette entries (b, g, r).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "classes.h"
#include "component.h"
#include "file_util.h"
#include "graphics.h"
#include "rastrumio.h"
#include "registry_scope.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"

namespace rs::test {

constexpr int32_t kTestFormat = 4097;
inline const char kTestMagic[8] = {'T', 'E', 'S', 'T', 'I', 'M', 'G', 0};

// What the test reader and writer saw or are told to do. Reset by the fixture.
struct TTestCodecState {
    // Reader.
    int32_t Reads = 0;
    int64_t ReadStart = -1;      // stream position where the last read began
    bool ReadIsResource = false; // IOParams.IsResource during the last read
    bool ReadPreview = false;
    int64_t DataLength = -2; // args of the last read through the codec table
    bool TranslateBase = true;
    bool IgnoreAlpha = false;
    int32_t PageCount = 1; // what the codec reports as page count
    bool GiveMask = false; // the reader returns a mask: left half 0, right 255
    // Writer.
    int32_t Writes = 0;
    TRSPixelFormat WrittenFormat = TRSPixelFormat::rsNull;
    bool WrittenMask = false;
    bool WrittenInsert = false;
    int32_t FailAfterRows = -1;          // raise EWriteError after that many rows
    int32_t AbortAfterRows = -1;         // set the abort flag after that many rows
    std::function<void()> AfterFirstRow; // called once after the first row
};

inline TTestCodecState& CodecState() {
    static TTestCodecState s;
    return s;
}

inline int64_t TestRowBytes(const TRSBitmap& B) {
    return CalcRowLength(B.Width(), PixelFormatToBitsPerPixel(B.PixelFormat()), 8);
}

inline void PutLE32(std::vector<uint8_t>& v, int32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
}

inline void TestWrite(TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress) {
    (void)P;
    TTestCodecState& st = CodecState();
    ++st.Writes;
    st.WrittenFormat = B.PixelFormat();
    std::vector<uint8_t> head(kTestMagic, kTestMagic + 8);
    PutLE32(head, B.Width());
    PutLE32(head, B.Height());
    head.push_back(static_cast<uint8_t>(B.PixelFormat()));
    S.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    const int64_t n = TestRowBytes(B);
    for (int32_t y = 0; y < B.Height(); ++y) {
        if (y == st.FailAfterRows)
            throw EWriteError("Stream write error");
        if (y == st.AbortAfterRows && Progress.Aborting)
            *Progress.Aborting = true;
        if (Progress.Aborting && *Progress.Aborting)
            return;
        S.WriteBuffer(B.GetScanLine(y), n);
        if (y == 0 && st.AfterFirstRow)
            st.AfterFirstRow();
    }
    if (B.PixelFormat() == TRSPixelFormat::rs8p) {
        for (int i = 0; i < 256; ++i) {
            const TRGB c = B.GetPalette(i);
            S.WriteBuffer(&c, 3);
        }
    }
    DoProgress(Progress, 100);
}

inline void TestRead(TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview) {
    TTestCodecState& st = CodecState();
    ++st.Reads;
    st.ReadStart = S.Position();
    st.ReadIsResource = P.IsResource();
    st.ReadPreview = Preview;
    auto fail = [&] {
        if (Progress.Aborting)
            *Progress.Aborting = true;
    };
    uint8_t head[17];
    if (S.Read(head, 17) != 17 || std::memcmp(head, kTestMagic, 8) != 0)
        return fail();
    auto le32 = [&](int o) {
        return static_cast<int32_t>(head[o] | head[o + 1] << 8 | head[o + 2] << 16 |
                                    static_cast<uint32_t>(head[o + 3]) << 24);
    };
    const int32_t w = le32(8), h = le32(12);
    const auto pf = static_cast<TRSPixelFormat>(head[16]);
    if (w <= 0 || h <= 0 || head[16] == 0 || head[16] > 10)
        return fail();
    const int64_t n = CalcRowLength(w, PixelFormatToBitsPerPixel(pf), 8);
    if (n * h > S.Size() - S.Position())
        return fail();
    P.SetWidth(w);
    P.SetHeight(h);
    if (Preview)
        return;
    if (!B.Allocate(w, h, pf))
        return fail();
    for (int32_t y = 0; y < h; ++y) {
        if (S.Read(B.GetScanLine(y), n) != n)
            return fail();
        if (!DoProgress(Progress, (y + 1) * 100 / h))
            return;
    }
    if (pf == TRSPixelFormat::rs8p) {
        for (int i = 0; i < 256; ++i) {
            TRGB c;
            if (S.Read(&c, 3) != 3)
                return fail();
            B.SetPalette(i, c);
        }
    }
}

inline bool TestTry(TStream& S, int32_t) {
    const int64_t pos = S.Position();
    uint8_t m[8] = {};
    const bool ok = S.Read(m, 8) == 8 && std::memcmp(m, kTestMagic, 8) == 0;
    S.SetPosition(pos);
    return ok;
}

// The test format as the codec of a built-in code (TIFF, JPEG, PCX ...).
inline TRSIOCodec TestCodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview,
                TRSCodecReadArgs& Args) {
        TTestCodecState& st = CodecState();
        st.DataLength = Args.DataLength;
        st.TranslateBase = Args.TranslateBase;
        st.IgnoreAlpha = Args.IgnoreAlpha;
        TestRead(S, B, P, Progress, Preview);
        Args.PageCount = st.PageCount;
        if (st.GiveMask && !Preview && B.Width() > 0) {
            Args.AlphaMask = std::make_unique<TRSMask>();
            Args.AlphaMask->AllocateBits(B.Width(), B.Height(), 8, true);
            for (int32_t y = 0; y < B.Height(); ++y) {
                auto* row = static_cast<uint8_t*>(Args.AlphaMask->GetScanLine(y));
                for (int32_t x = 0; x < B.Width(); ++x)
                    row[x] = x < B.Width() / 2 ? 0 : 255;
            }
        }
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, TRSCodecWriteArgs& Args) {
        CodecState().WrittenMask = Args.AlphaChannel != nullptr;
        CodecState().WrittenInsert = Args.Insert;
        if (Args.Insert)
            S.Seek(0, TSeekOrigin::soEnd); // appends a page
        TestWrite(S, B, P, Progress);
        Args.PageCount = 2;
    };
    c.DeletePage = [](TStream&, int32_t) { return true; };
    return c;
}

// A test image: w x h rs24RGB with distinct colours (no byte 0xFF, so no JPEG start is found).
inline std::unique_ptr<TRSBitmap> MakeTestBitmap(int32_t w = 7, int32_t h = 5,
                                                 TRSPixelFormat pf = TRSPixelFormat::rs24RGB) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(w, h, pf);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        const int64_t n = TestRowBytes(*b);
        for (int64_t i = 0; i < n; ++i)
            row[i] = static_cast<uint8_t>((i * 7 + y * 31 + 3) % 200);
    }
    return b;
}

// The used bytes of every row (top first) and, for rs8p, the palette.
inline std::vector<uint8_t> PixelBytes(TRSBitmap& B) {
    std::vector<uint8_t> v;
    const int64_t n = TestRowBytes(B);
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), r, r + n);
    }
    return v;
}

// The bytes of the TESTIMG form of a bitmap.
inline std::vector<uint8_t> TestImageBytes(TRSBitmap& B) {
    TBytesStream s;
    TProgressRec p;
    TIOParams params;
    const TTestCodecState saved = CodecState();
    TestWrite(s, B, params, p);
    CodecState() = saved;
    return s.TakeBytes();
}

// A view that records what the I/O component asks of it. Layers hold image bitmaps, or
// nullptr for a layer without image (a shape layer).
class TViewDouble : public TComponent, public IRSIOView {
  public:
    TViewDouble() { Layers.push_back(std::make_unique<TRSBitmap>()); }
    ~TViewDouble() override {
        FireChange(TRSChangeType::rsctDestroying);
        BeforeDestruction();
    }

    std::vector<std::unique_ptr<TRSBitmap>> Layers;
    int32_t Current = 0;
    bool ImageView = true;
    bool MultiView = false;
    bool Parent = true;
    bool Loading = false;
    TBitmap* Legacy = nullptr; // a legacy view keeps its image here (Layers empty)
    TColor Back = 0x00FFFFFF;
    bool ModifiedFlag = true;
    TRSTask Task = TRSTask::rstUnknown;
    std::vector<std::string> Log;

    int32_t Registrations() const { return static_cast<int32_t>(fRegs.size()); }
    void FireChange(TRSChangeType Change) {
        auto regs = fRegs;
        for (auto& [id, cb] : regs)
            cb(this, Change);
    }

    TComponent* ViewComponent() override { return this; }
    TRSBitmap* GetRSBitmap() override {
        return Current >= 0 && Current < static_cast<int32_t>(Layers.size()) ? Layers[Current].get()
                                                                             : nullptr;
    }
    TBitmap* GetBitmap() override { return Legacy; }
    TColor Background() const override { return Back; }
    void SetBackground(TColor Value) override { Back = Value; }
    bool IsMultiImageView() const override { return MultiView; }
    bool HasParentWindow() const override { return Parent; }
    void* RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) override {
        const intptr_t id = fNextId++;
        fRegs[id] = std::move(Callback);
        return reinterpret_cast<void*>(id);
    }
    void RemoveBitmapChangeEvent(void* Handle) override { fRegs.erase(reinterpret_cast<intptr_t>(Handle)); }
    void IOUpdate() override { Log.push_back("IOUpdate"); }
    void ImageEdited() override { Log.push_back("ImageEdited"); }
    void ImageChange(int32_t ChangeSource) override {
        Log.push_back("ImageChange " + std::to_string(ChangeSource));
    }
    void PostIONotice(TRSIOViewNotice Notice, int32_t Param) override {
        Log.push_back("Notice " + std::to_string(static_cast<int>(Notice)) + " " + std::to_string(Param));
    }
    bool IsImageView() const override { return ImageView; }
    bool AsyncLoading() const override { return Loading; }
    void WaitForImageReady() override { Log.push_back("WaitForImageReady"); }
    bool IsRSBitmapValid() override { return GetRSBitmap() != nullptr; }
    int32_t LayersCurrent() const override { return Current; }
    void SetLayersCurrent(int32_t Index) override {
        if (Index == Current)
            return;
        Current = Index;
        FireChange(TRSChangeType::rsctGeneral);
    }
    int32_t LayersCount() const override { return static_cast<int32_t>(Layers.size()); }
    void SetProgressTask(TRSTask T) override { Task = T; }
    void SetModified(bool Value) override { ModifiedFlag = Value; }
    void FireImageLoaded(TObject* Sender) override {
        Log.push_back(std::string("ImageLoaded") + (dynamic_cast<TRastrumIO*>(Sender) ? " io" : ""));
    }

  private:
    std::map<intptr_t, TRSBitmapChangeEvent> fRegs;
    intptr_t fNextId = 1;
};

// Registry with the test format, pixel-format conversion, the bitmap hooks; the test
// codec is not installed for built-in codes unless a test asks (InstallTestCodec).
class RastrumIOFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallPixelFormatConversion();
        RegisterRastrumIOForBitmaps();
    }
    void SetUp() override {
        fRegistry = std::make_unique<TRegistryScope>();
        RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(
            kTestFormat, "Test Image", "TIMG", false, TPreviewParams{}, &TestRead, &TestWrite, &TestTry));
        CodecState() = TTestCodecState{};
    }
    void TearDown() override {
        for (int32_t code : fCodecs)
            UnregisterIOCodec(code);
        fRegistry.reset();
        CodecState() = TTestCodecState{};
    }
    void InstallTestCodec(int32_t Code) {
        RegisterIOCodec(Code, TestCodec());
        fCodecs.push_back(Code);
    }
    // The TESTIMG form of B as file Name of the test's folder; returns its full name.
    std::string MakeFile(const std::string& Name, TRSBitmap& B) {
        const std::string f = fDir.File(Name);
        WriteAll(f, TestImageBytes(B));
        return f;
    }
    TempDir fDir;

  private:
    std::unique_ptr<TRegistryScope> fRegistry;
    std::vector<int32_t> fCodecs;
};

} // namespace rs::test
