// libFuzzer target for the codec plug-in adapters: what a plug-in library answers is taken from
// the input and read through the registry's reader (and content test) of a plug-in format.
// The "library" lives in this program (no shared object): its width, height, pixel format,
// declared buffer size, flags and the script of its callback calls come from the first bytes,
// its pixel buffer (a heap block of exactly the rest of the input) from the rest, so a read
// past the buffer is caught by the sanitizer. Nothing may crash, read outside the buffer,
// allocate much or raise (except the system's readers of an encoded file for a format this
// build does not read, as they do for a direct load); a read that stores pixels must have had a declared size
// that covers width x height, and a failed read must leave the caller's bitmap as it was.
//
// Build and run (from the repository root), as every harness here (see CMakeLists.txt):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target plugin_fuzz
//   build/fuzz/tests/fuzz/plugin_fuzz -max_total_time=300 -rss_limit_mb=2048 tests/fuzz/corpus/plugin
// Input layout (little-endian): pixel format (1 byte), width, height, declared size (Int32
// each), flags (1 byte: 1 no buffer, 2 no size, 4 native pixel format, 8 preview, 16
// original size given, 32 content test only, 64 ask for TIFF metadata), callback script
// length n (1 byte) and n script bytes, then the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rscodecs_register.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsformats_records.h"
#include "rsioparams.h"
#include "rspdfwrite_records.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxplugins.h"
#include "rsxplugins_p.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

int32_t GetLE32(const uint8_t* P) {
    return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
                                static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24);
}

// The current input, as the fake library sees it.
struct TFake {
    int32_t Pf = 0, Width = 0, Height = 0, Size = 0, Flags = 0;
    std::vector<uint8_t> Script;
    std::vector<uint8_t> Stream; // what the adapter's stream holds (the buffer bytes too)
    uint8_t* Buffer = nullptr;   // exactly BufferLength bytes on the heap
    int32_t BufferLength = 0;
    int32_t One = 1, Caps = 0x11, Meta = 0;
    // Callbacks handed over by the adapter.
    TRSX_Progress Progress = nullptr;
    TRSX_Read Read = nullptr;
    TRSX_PositionSet PosSet = nullptr;
    TRSX_PositionGet PosGet = nullptr;
    TRSX_Length Length = nullptr;
    TRSX_GetParameter GetParam = nullptr;
    TRSX_SetParameter SetParam = nullptr;
    void* UserData = nullptr;
} gFake;

void* FakeInit(int32_t) {
    return &gFake;
}
void FakeFinalize(void*) {}
void* FakeGetInfo(void*, int32_t Info) {
    TFake& f = gFake;
    switch (Info) {
    case RSX_INFO_WIDTH:
        return &f.Width;
    case RSX_INFO_HEIGHT:
        return &f.Height;
    case RSX_INFO_PIXELFORMAT:
        return &f.Pf;
    case RSX_INFO_BUFFER:
        return (f.Flags & 1) ? nullptr : f.Buffer;
    case RSX_INFO_BUFFERSIZE:
        return (f.Flags & 2) ? nullptr : &f.Size;
    case RSX_INFO_ORIGINALWIDTH:
    case RSX_INFO_ORIGINALHEIGHT:
        return (f.Flags & 16) ? &f.Width : nullptr;
    case RSX_INFO_CAPABILITY:
        return &f.Caps;
    case RSX_INFO_NAME:
        return const_cast<char*>("Fuzz");
    case RSX_INFO_EXTENSIONS:
        return const_cast<char*>("FZZ");
    case RSX_INFO_HASTIFFMETADATA:
        return &f.Meta;
    case RSX_INFO_FORMATCOUNT:
        return &f.One;
    default:
        return nullptr;
    }
}
void FakeSetInfo(void*, int32_t, void*) {}
void FakeSetCallBacks(void*, TRSX_Progress progress, TRSX_Read read, TRSX_Write, TRSX_PositionSet posset,
                      TRSX_PositionGet posget, TRSX_Length length, TRSX_GetParameter getparam,
                      TRSX_SetParameter setparam, void* userData) {
    gFake.Progress = progress;
    gFake.Read = read;
    gFake.PosSet = posset;
    gFake.PosGet = posget;
    gFake.Length = length;
    gFake.GetParam = getparam;
    gFake.SetParam = setparam;
    gFake.UserData = userData;
}

// Runs the callback script: each byte picks a call, its argument from the next byte.
void RunScript() {
    TFake& f = gFake;
    char text[32];
    for (size_t i = 0; i + 1 < f.Script.size(); i += 2) {
        const uint8_t arg = f.Script[i + 1];
        switch (f.Script[i] % 7) {
        case 0: {
            uint8_t buf[64];
            const int32_t n = f.Read(buf, static_cast<int8_t>(arg) % 65, f.UserData);
            if (n < 0 || n > 64)
                Fail();
            break;
        }
        case 1:
            f.PosSet(static_cast<int8_t>(arg) * 3, f.UserData);
            break;
        case 2:
            if (f.PosGet(f.UserData) < 0 && f.Length(f.UserData) >= 0)
                break;
            break;
        case 3: {
            std::memset(text, 'z', sizeof text);
            const int32_t len = arg % 33;
            f.GetParam(arg & 1 ? "TIFF_IMAGEDESCRIPTION" : "WIDTH", text, len, f.UserData);
            for (int32_t k = len; k < static_cast<int32_t>(sizeof text); ++k)
                if (text[k] != 'z')
                    Fail(); // written past the length given
            break;
        }
        case 4: {
            const char value[] = {static_cast<char>(arg), static_cast<char>(arg ^ 0x80), 0};
            f.SetParam(arg & 1 ? "TIFF_IMAGEDESCRIPTION" : "DPIX", value, f.UserData);
            break;
        }
        case 5:
            f.Progress(arg, f.UserData);
            break;
        default:
            f.GetParam(nullptr, nullptr, arg, f.UserData);
            break;
        }
    }
}

void FakeRead(void*, int32_t) {
    RunScript();
}
int32_t FakeWrite(void*) {
    return 0;
}
int32_t FakeTry(void*) {
    RunScript();
    return gFake.Width & 1;
}
void FakeAddParameter(void*, const char*) {}

int32_t Setup() {
    InstallPixelFormatConversion();
    RegisterFormatsRecordUnit();
    RegisterPDFWriteRecordUnit();
    RegisterFormatRecords();
    FillFileFormats();
    TRSXEntryPoints ep;
    ep.RSX_Initialize = FakeInit;
    ep.RSX_Finalize = FakeFinalize;
    ep.RSX_GetInfo = FakeGetInfo;
    ep.RSX_SetInfo = FakeSetInfo;
    ep.RSX_SetCallBacks = FakeSetCallBacks;
    ep.RSX_ExecuteRead = FakeRead;
    ep.RSX_ExecuteWrite = FakeWrite;
    ep.RSX_ExecuteTry = FakeTry;
    ep.RSX_AddParameter = FakeAddParameter;
    const int32_t code = pluginsdetail::AddCodecPluginEntryPoints(ep, "fuzz.so");
    if (code != RSX_FIRST_FILETYPE)
        Fail();
    return code;
}

int64_t NeededBytes(int32_t Pf, int32_t W, int32_t H) {
    static const int32_t bits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48};
    if (Pf < 1 || Pf > 8 || W <= 0 || H <= 0)
        return -1;
    return (static_cast<int64_t>(W) * bits[Pf] + 7) / 8 * H;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const int32_t code = Setup();
    if (Size < 15)
        return 0;
    TFake& f = gFake;
    f.Pf = Data[0] % 10;
    // Sizes kept small so that a successful allocation stays cheap.
    f.Width = GetLE32(Data + 1) % 4097;
    f.Height = GetLE32(Data + 5) % 4097;
    f.Size = GetLE32(Data + 9);
    f.Flags = Data[13];
    f.Meta = (f.Flags & 64) ? 1 : 0;
    const size_t scriptLength = Data[14];
    if (Size < 15 + scriptLength)
        return 0;
    f.Script.assign(Data + 15, Data + 15 + scriptLength);
    const size_t bufferLength = Size - 15 - scriptLength;
    std::vector<uint8_t> heap(Data + 15 + scriptLength, Data + Size);
    f.Buffer = heap.empty() ? nullptr : heap.data();
    f.BufferLength = static_cast<int32_t>(bufferLength);
    // A library may declare less than its buffer holds (the adapter must not trust the image
    // size beyond it) but never more (no one could tell); an encoded file (format 0) is
    // declared with its real length.
    if (f.Pf == 0 || f.Size > static_cast<int32_t>(bufferLength))
        f.Size = static_cast<int32_t>(bufferLength);

    TBytesStream stream(std::vector<uint8_t>(Data, Data + Size));
    try {
        if (f.Flags & 32) {
            stream.SetPosition(3);
            TryPluginStream(stream, code);
            if (stream.Position() != 3)
                Fail();
            return 0;
        }
        TRSBitmap bitmap(2, 2, TRSPixelFormat::rs8g);
        std::memset(bitmap.GetScanLine(0), 9, 2);
        std::memset(bitmap.GetScanLine(1), 9, 2);
        TIOParams params;
        params.SetFileType(code);
        params.SetNativePixelFormat((f.Flags & 4) != 0);
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        const bool preview = (f.Flags & 8) != 0;
        ReadPluginStream(stream, bitmap, params, progress, preview);
        const bool stored = bitmap.Width() != 2 || bitmap.Height() != 2 ||
                            static_cast<uint8_t*>(bitmap.GetScanLine(0))[0] != 9 ||
                            bitmap.PixelFormat() != TRSPixelFormat::rs8g;
        if (preview && stored)
            Fail(); // a preview stores no pixels
        if (!preview && f.Pf != 0 && stored) {
            const int64_t need = NeededBytes(f.Pf, f.Width, f.Height);
            if (aborting || need < 0 || (f.Flags & 3) || f.Size < need ||
                static_cast<int64_t>(bufferLength) < need)
                Fail(); // pixels taken from a buffer that does not cover them
        }
        if (aborting && f.Pf != 0 && stored)
            Fail(); // a failed read left the caller's image changed
    } catch (const ERSException&) {
        // An encoded file (format 0) goes to the system's own readers, which raise for a
        // format this build cannot read (layer files, metafiles ...), as a direct load does.
        if (f.Pf != 0)
            Fail();
    } catch (...) {
        Fail(); // bad answers of a library are no exceptions
    }
    return 0;
}
