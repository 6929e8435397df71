// A codec plug-in library for the tests of the plug-in interface (plugins_test.cpp).
//
// Its format ("RSXT"): the magic, width and height (Int32, little-endian), the pixel format
// (one byte, the interface's ordinal 1..8), one reserved byte, a comment (UInt16 length and
// the bytes), then the rows in the interface's layout (packed to whole bytes, R, G, B
// order, 16-bit words big-endian). An envelope ("RSXE" and any bytes) is read as a complete
// encoded file: the library hands its bytes back with pixel format 0.
//
// The comment travels as the parameter TIFF_IMAGEDESCRIPTION: set on reading, asked on
// writing. Switches, read from the environment at each call:
//   RS_TESTCODEC_VERSION    the version reported (default "6.0.1.0"); "none": no answer
//   RS_TESTCODEC_FORMATS    the number of formats reported (default 1)
//   RS_TESTCODEC_CAPS       the capability bits of every format (default 0x11)
//   RS_TESTCODEC_LIE        "size": a buffer size one byte short; "dims": a height 1000
//                           rows taller than the buffer; "nosize": no buffer size
//   RS_TESTCODEC_ECHO       hand back the whole stream as an encoded file (pixel format 0)
//   RS_TESTCODEC_WRITEFAIL  RSX_ExecuteWrite reports failure without writing
//   RS_TESTCODEC_SLOW       ExecuteRead waits 20 ms (to let calls overlap)
//   RS_TESTCODEC_PARAMBUF   the buffer size used to ask for the comment (default 256)
//   RS_TESTCODEC_TIFFMETA   ask the system to read the file's TIFF-structured metadata
//   RS_TESTCODEC_MARKER     a file the library's start-up code creates when it is opened
// testcodec_max_concurrency reports the most ExecuteRead calls seen running at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef void (*Progress_t)(int32_t, void*);
typedef int32_t (*Read_t)(void*, int32_t, void*);
typedef int32_t (*Write_t)(void*, int32_t, void*);
typedef void (*PosSet_t)(int32_t, void*);
typedef int32_t (*PosGet_t)(void*);
typedef int32_t (*Length_t)(void*);
typedef int32_t (*GetParam_t)(const char*, char*, int32_t, void*);
typedef void (*SetParam_t)(const char*, const char*, void*);

struct THandle {
    int32_t Format = 0;
    // Callbacks.
    Progress_t Progress = nullptr;
    Read_t Read = nullptr;
    Write_t Write = nullptr;
    PosSet_t PosSet = nullptr;
    PosGet_t PosGet = nullptr;
    Length_t Length = nullptr;
    GetParam_t GetParam = nullptr;
    SetParam_t SetParam = nullptr;
    void* UserData = nullptr;
    // Image.
    int32_t Width = 0, Height = 0, PixelFormat = 0, BufferSize = 0;
    std::vector<uint8_t> Buffer;    // what a read produced
    const uint8_t* Given = nullptr; // what a write was given
    // Text answers (kept alive for the handle's life).
    std::string Name, Extensions;
    int32_t Capability = 0x11, FormatCount = 1, TIFFMeta = 0;
};

std::atomic<int32_t> gActive{0}, gMaxActive{0};

const char* Env(const char* Name) {
    return std::getenv(Name);
}
int32_t EnvInt(const char* Name, int32_t Default) {
    const char* v = Env(Name);
    return v ? static_cast<int32_t>(std::strtol(v, nullptr, 0)) : Default;
}
bool EnvIs(const char* Name, const char* Value) {
    const char* v = Env(Name);
    return v && std::strcmp(v, Value) == 0;
}

int32_t BitsPerPixel(int32_t Pf) {
    static const int32_t bits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48};
    return Pf >= 1 && Pf <= 8 ? bits[Pf] : 0;
}
int64_t RowBytes(int32_t Width, int32_t Pf) {
    return (static_cast<int64_t>(Width) * BitsPerPixel(Pf) + 7) / 8;
}

bool ReadAll(THandle& H, void* Buffer, int32_t Count) {
    return H.Read(Buffer, Count, H.UserData) == Count;
}
int32_t LE32(const uint8_t* P) {
    return static_cast<int32_t>(P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24);
}
void PutLE32(std::vector<uint8_t>& D, int32_t V) {
    for (int i = 0; i < 4; ++i)
        D.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
}

// Reads the rest of the stream from the current position.
void ReadRest(THandle& H) {
    const int32_t length = H.Length(H.UserData), pos = H.PosGet(H.UserData);
    if (length - pos <= 0)
        return;
    H.Buffer.resize(static_cast<size_t>(length - pos));
    if (!ReadAll(H, H.Buffer.data(), length - pos)) {
        H.Buffer.clear();
        return;
    }
    H.PixelFormat = 0;
    H.BufferSize = length - pos;
}

void DoRead(THandle& H, bool ParamsOnly) {
    if (EnvIs("RS_TESTCODEC_ECHO", "1")) {
        H.PosSet(0, H.UserData);
        ReadRest(H);
        return;
    }
    uint8_t head[16];
    if (!ReadAll(H, head, 4))
        return;
    if (std::memcmp(head, "RSXE", 4) == 0) {
        if (!ParamsOnly)
            ReadRest(H);
        return;
    }
    if (std::memcmp(head, "RSXT", 4) != 0 || !ReadAll(H, head + 4, 12))
        return;
    H.Width = LE32(head + 4);
    H.Height = LE32(head + 8);
    H.PixelFormat = head[12];
    const int32_t commentLength = head[14] | head[15] << 8;
    std::string comment(static_cast<size_t>(commentLength), '\0');
    if (commentLength > 0 && !ReadAll(H, comment.data(), commentLength))
        return;
    H.SetParam("TIFF_IMAGEDESCRIPTION", comment.c_str(), H.UserData);
    H.Progress(0, H.UserData);
    if (ParamsOnly)
        return;
    const int64_t need = RowBytes(H.Width, H.PixelFormat) * H.Height;
    if (need <= 0 || need > (1 << 26))
        return;
    H.Buffer.resize(static_cast<size_t>(need));
    if (!ReadAll(H, H.Buffer.data(), static_cast<int32_t>(need))) {
        H.Buffer.clear();
        return;
    }
    H.BufferSize = static_cast<int32_t>(need);
    if (EnvIs("RS_TESTCODEC_LIE", "size"))
        H.BufferSize -= 1;
    if (EnvIs("RS_TESTCODEC_LIE", "dims"))
        H.Height += 1000;
    H.Progress(100, H.UserData);
}

int32_t DoWrite(THandle& H) {
    if (EnvIs("RS_TESTCODEC_WRITEFAIL", "1") || !H.Given)
        return 0;
    const int64_t need = RowBytes(H.Width, H.PixelFormat) * H.Height;
    if (need <= 0 || need != H.BufferSize)
        return 0;
    std::vector<char> comment(static_cast<size_t>(EnvInt("RS_TESTCODEC_PARAMBUF", 256)) + 1, '\x7f');
    const int32_t full = H.GetParam("TIFF_IMAGEDESCRIPTION", comment.data(),
                                    static_cast<int32_t>(comment.size()) - 1, H.UserData);
    if (comment.back() != '\x7f' || full < 0)
        return 0; // the system wrote past the size it was given, or gave nothing
    const std::string text(comment.data(), strnlen(comment.data(), comment.size() - 1));
    std::vector<uint8_t> out{'R', 'S', 'X', 'T'};
    PutLE32(out, H.Width);
    PutLE32(out, H.Height);
    out.push_back(static_cast<uint8_t>(H.PixelFormat));
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), H.Given, H.Given + need);
    H.Progress(100, H.UserData);
    return H.Write(out.data(), static_cast<int32_t>(out.size()), H.UserData) ==
                   static_cast<int32_t>(out.size())
               ? 1
               : 0;
}

} // namespace

// Start-up code: runs when the library is opened, before any entry point is looked up.
__attribute__((constructor)) void TestCodecStarts() {
    if (const char* marker = std::getenv("RS_TESTCODEC_MARKER"))
        if (FILE* f = std::fopen(marker, "w"))
            std::fclose(f);
}

extern "C" {

__attribute__((visibility("default"))) const char* RSX_GetVersion(void) {
    const char* v = Env("RS_TESTCODEC_VERSION");
    if (v && std::strcmp(v, "none") == 0)
        return nullptr;
    return v ? v : "6.0.1.0";
}

__attribute__((visibility("default"))) void* RSX_Initialize(int32_t format) {
    auto* h = new THandle;
    h->Format = format;
    h->FormatCount = EnvInt("RS_TESTCODEC_FORMATS", 1);
    h->Capability = EnvInt("RS_TESTCODEC_CAPS", 0x11);
    h->TIFFMeta = EnvInt("RS_TESTCODEC_TIFFMETA", 0);
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(format));
    h->Name = std::string("Test Codec ") + number;
    h->Extensions = format == 0 ? std::string("RSXT;RSXE") : std::string("RSX") + number;
    return h;
}

__attribute__((visibility("default"))) void RSX_Finalize(void* handle) {
    delete static_cast<THandle*>(handle);
}

__attribute__((visibility("default"))) void* RSX_GetInfo(void* handle, int32_t info) {
    auto* h = static_cast<THandle*>(handle);
    switch (info) {
    case 0:
        return &h->Width;
    case 1:
        return &h->Height;
    case 2:
        return &h->PixelFormat;
    case 4:
        return h->Buffer.empty() ? nullptr : h->Buffer.data();
    case 6:
        return EnvIs("RS_TESTCODEC_LIE", "nosize") ? nullptr : &h->BufferSize;
    case 257:
        return &h->Capability;
    case 258:
        return h->Name.data();
    case 259:
        return h->Extensions.data();
    case 260:
        return &h->TIFFMeta;
    case 261:
        return &h->FormatCount;
    default:
        return nullptr;
    }
}

__attribute__((visibility("default"))) void RSX_SetInfo(void* handle, int32_t info, void* value) {
    auto* h = static_cast<THandle*>(handle);
    switch (info) {
    case 0:
        std::memcpy(&h->Width, value, 4);
        break;
    case 1:
        std::memcpy(&h->Height, value, 4);
        break;
    case 2:
        std::memcpy(&h->PixelFormat, value, 4);
        break;
    case 4:
        h->Given = static_cast<const uint8_t*>(value);
        break;
    case 6:
        std::memcpy(&h->BufferSize, value, 4);
        break;
    default:
        break;
    }
}

__attribute__((visibility("default"))) void
RSX_SetCallBacks(void* handle, Progress_t progressfun, Read_t readfun, Write_t writefun, PosSet_t posset,
                 PosGet_t posget, Length_t lenfun, GetParam_t getparam, SetParam_t setparam, void* userData) {
    auto* h = static_cast<THandle*>(handle);
    h->Progress = progressfun;
    h->Read = readfun;
    h->Write = writefun;
    h->PosSet = posset;
    h->PosGet = posget;
    h->Length = lenfun;
    h->GetParam = getparam;
    h->SetParam = setparam;
    h->UserData = userData;
}

__attribute__((visibility("default"))) void RSX_ExecuteRead(void* handle, int32_t parametersOnly) {
    const int32_t now = ++gActive;
    int32_t seen = gMaxActive.load();
    while (now > seen && !gMaxActive.compare_exchange_weak(seen, now)) {
    }
    if (EnvIs("RS_TESTCODEC_SLOW", "1"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DoRead(*static_cast<THandle*>(handle), parametersOnly != 0);
    --gActive;
}

__attribute__((visibility("default"))) int32_t RSX_ExecuteWrite(void* handle) {
    return DoWrite(*static_cast<THandle*>(handle));
}

__attribute__((visibility("default"))) int32_t RSX_ExecuteTry(void* handle) {
    auto* h = static_cast<THandle*>(handle);
    uint8_t magic[4];
    if (!ReadAll(*h, magic, 4))
        return 0;
    return std::memcmp(magic, "RSXT", 4) == 0 || std::memcmp(magic, "RSXE", 4) == 0 ? 1 : 0;
}

__attribute__((visibility("default"))) void RSX_AddParameter(void*, const char*) {}

__attribute__((visibility("default"))) void RSX_UseCDECL(void) {}

__attribute__((visibility("default"))) int32_t testcodec_max_concurrency(int32_t Reset) {
    const int32_t r = gMaxActive.load();
    if (Reset)
        gMaxActive = 0;
    return r;
}

} // extern "C"
