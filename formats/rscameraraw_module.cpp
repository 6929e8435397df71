// The camera RAW decoder module: LibRaw's decoder object behind plain C calls (see
// rscameraraw_module_p.h). Built as a shared object of its own that alone links the library;
// nothing else of ours is linked into it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <libraw/libraw.h>
#include <omp.h>

#include "rscameraraw_module_p.h"

namespace {

// The library's input over a caller's source, read in place through a window of recent bytes
// (the parameters are read a few bytes at a time). Positions outside the input are clamped to
// it, as in the library's own memory input.
class TSourceInput : public LibRaw_abstract_datastream {
    static constexpr int64_t kWindow = 64 << 10;
    TRsRAWSource fSource;
    int64_t fPos = 0;
    std::unique_ptr<unsigned char[]> fWindow{new unsigned char[kWindow]};
    int64_t fWindowAt = 0;
    int64_t fWindowBytes = 0;

    // Up to N bytes at the position into Buffer, the position moved past them.
    int64_t Take(void* Buffer, int64_t N) {
        N = std::max<int64_t>(0, std::min(N, fSource.Size - fPos));
        if (N == 0)
            return 0;
        if (fPos < fWindowAt || fPos + N > fWindowAt + fWindowBytes) {
            if (N >= kWindow) {
                const int64_t got = fSource.Read(fSource.Context, fPos, Buffer, N);
                if (got <= 0)
                    return 0;
                fPos += got;
                return got;
            }
            const int64_t got = fSource.Read(fSource.Context, fPos, fWindow.get(), kWindow);
            fWindowAt = fPos;
            fWindowBytes = std::max<int64_t>(got, 0);
            N = std::min(N, fWindowBytes);
        }
        std::memcpy(Buffer, fWindow.get() + (fPos - fWindowAt), static_cast<size_t>(N));
        fPos += N;
        return N;
    }

  public:
    explicit TSourceInput(const TRsRAWSource& Source) : fSource(Source) {}

    int valid() override { return 1; }
    // A read that finds fewer bytes than asked leaves the rest of the buffer zero: the
    // decoder ignores short reads of pixel data (strips placed past the end of the file), and
    // what it did not get must not be whatever the buffer held before.
    int read(void* Buffer, size_t Size, size_t Count) override {
        if (Size == 0 || Count == 0)
            return 0;
        const auto items =
            static_cast<int64_t>(std::min<size_t>(Count, static_cast<size_t>(fSource.Size) / Size));
        const int64_t got = Take(Buffer, items * static_cast<int64_t>(Size));
        if (Count <= std::numeric_limits<size_t>::max() / Size && static_cast<uint64_t>(got) < Size * Count)
            std::memset(static_cast<unsigned char*>(Buffer) + got, 0,
                        Size * Count - static_cast<size_t>(got));
        return static_cast<int>(got / static_cast<int64_t>(Size));
    }
    int seek(INT64 Offset, int Whence) override {
        int64_t base = 0;
        if (Whence == SEEK_CUR)
            base = fPos;
        else if (Whence == SEEK_END)
            base = fSource.Size;
        else if (Whence != SEEK_SET)
            return -1;
        const int64_t room = Offset < 0 ? -base : fSource.Size - base;
        fPos = base + (Offset < 0 ? std::max<int64_t>(Offset, room) : std::min<int64_t>(Offset, room));
        return 0;
    }
    INT64 tell() override { return fPos; }
    INT64 size() override { return fSource.Size; }
    int get_char() override {
        unsigned char c = 0;
        return Take(&c, 1) == 1 ? c : -1;
    }
    char* gets(char* Line, int Room) override {
        if (Room <= 0 || fPos >= fSource.Size)
            return nullptr;
        int n = 0;
        for (int c; n < Room - 1 && (c = get_char()) >= 0;) {
            Line[n++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        Line[n] = 0;
        return Line;
    }
    // One value by Format from the next bytes, then on to the next blank (at most 24 bytes),
    // as the library's memory input does.
    int scanf_one(const char* Format, void* Value) override {
        if (fPos >= fSource.Size)
            return EOF;
        char text[25] = {};
        const int64_t at = fPos;
        Take(text, 24);
        fPos = at;
        const int r = std::sscanf(text, Format, Value);
        if (r > 0)
            for (int i = 1; fPos < fSource.Size; ++i) {
                ++fPos;
                const int c = get_char();
                --fPos;
                if (c <= 0 || c == ' ' || c == '\t' || c == '\n' || i > 24)
                    break;
            }
        return r;
    }
    int eof() override { return fPos >= fSource.Size; }
    void* make_jas_stream() override { return nullptr; }
};

// The library's decoder with what its own interface lacks: releasing the raw samples before
// the decoder goes (through the decoder's own allocator, which would free them again at the
// end).
class TDecoder : public LibRaw {
  public:
    using LibRaw::LibRaw;

    // The input of OpenSource; the library does not own it.
    std::unique_ptr<TSourceInput> fSourceInput;

    void ReleaseRawSamples() {
        libraw_rawdata_t& r = imgdata.rawdata;
        // Some decoders unpack into the working image's own buffer: that one stays.
        if (r.raw_alloc && r.raw_alloc != static_cast<void*>(imgdata.image))
            free(r.raw_alloc);
        r.raw_alloc = nullptr;
        r.raw_image = nullptr;
        r.color4_image = nullptr;
        r.color3_image = nullptr;
        r.float_image = nullptr;
        r.float3_image = nullptr;
        r.float4_image = nullptr;
    }
};

TDecoder* DecoderOf(libraw_data_t* D) {
    return static_cast<TDecoder*>(D->parent_class);
}

libraw_data_t* Create(unsigned Flags) {
    try {
        auto* r = new TDecoder(Flags);
        r->imgdata.parent_class = r;
        return &r->imgdata;
    } catch (...) {
        return nullptr;
    }
}

void Free(libraw_data_t* D) {
    if (D)
        delete DecoderOf(D);
}

void SetProgressHandler(libraw_data_t* D, progress_callback Callback, void* Context) {
    DecoderOf(D)->set_progress_handler(Callback, Context);
}

int OpenSource(libraw_data_t* D, const TRsRAWSource* Source) {
    try {
        TDecoder* r = DecoderOf(D);
        if (!Source || !Source->Read || Source->Size < 0)
            return LIBRAW_IO_ERROR;
        r->recycle();
        r->fSourceInput = std::make_unique<TSourceInput>(*Source);
        return r->open_datastream(r->fSourceInput.get());
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

void GetMemImageFormat(libraw_data_t* D, int* Width, int* Height, int* Colors, int* Bps) {
    DecoderOf(D)->get_mem_image_format(Width, Height, Colors, Bps);
}

int Unpack(libraw_data_t* D) {
    try {
        return DecoderOf(D)->unpack();
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

int UnpackThumb(libraw_data_t* D) {
    try {
        return DecoderOf(D)->unpack_thumb();
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

int DcrawProcess(libraw_data_t* D) {
    try {
        return DecoderOf(D)->dcraw_process();
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

libraw_processed_image_t* MakeMemImage(libraw_data_t* D, int* Error) {
    try {
        return DecoderOf(D)->dcraw_make_mem_image(Error);
    } catch (...) {
        *Error = LIBRAW_UNSPECIFIED_ERROR;
        return nullptr;
    }
}

libraw_processed_image_t* MakeMemThumb(libraw_data_t* D, int* Error) {
    try {
        return DecoderOf(D)->dcraw_make_mem_thumb(Error);
    } catch (...) {
        *Error = LIBRAW_UNSPECIFIED_ERROR;
        return nullptr;
    }
}

void ClearMem(libraw_processed_image_t* Image) {
    LibRaw::dcraw_clear_mem(Image);
}

int CopyMemImage(libraw_data_t* D, void* Scan0, int Stride, int Bgr) {
    try {
        return DecoderOf(D)->copy_mem_image(Scan0, Stride, Bgr);
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

// Only after processing: the working image is all the output needs then.
void ReleaseInput(libraw_data_t* D) {
    TDecoder* r = DecoderOf(D);
    if (!(D->progress_flags & LIBRAW_PROGRESS_CONVERT_RGB))
        return;
    r->recycle_datastream();
    r->ReleaseRawSamples();
}

void SetThreads(int Threads) {
    omp_set_num_threads(std::max(Threads, 1));
}

const TRsRAWTable kTable = {
    .Size = sizeof(TRsRAWTable),
    .Create = Create,
    .Free = Free,
    .SetProgressHandler = SetProgressHandler,
    .OpenSource = OpenSource,
    .GetMemImageFormat = GetMemImageFormat,
    .Unpack = Unpack,
    .UnpackThumb = UnpackThumb,
    .DcrawProcess = DcrawProcess,
    .MakeMemImage = MakeMemImage,
    .MakeMemThumb = MakeMemThumb,
    .ClearMem = ClearMem,
    .CopyMemImage = CopyMemImage,
    .ReleaseInput = ReleaseInput,
    .SetThreads = SetThreads,
};

} // namespace

// The entry returns an untyped pointer: the loader calls every table entry through one type.
extern "C" __attribute__((visibility("default"))) const void* RsCameraRAWTable() {
    return &kTable;
}
