// The camera RAW decoder module: LibRaw's decoder object behind plain C calls (see
// rscameraraw_module_p.h). Built as a shared object of its own that alone links the library;
// nothing else of ours is linked into it.
#include <libraw/libraw.h>

#include "rscameraraw_module_p.h"

namespace {

LibRaw* DecoderOf(libraw_data_t* D) {
    return static_cast<LibRaw*>(D->parent_class);
}

libraw_data_t* Create(unsigned Flags) {
    try {
        auto* r = new LibRaw(Flags);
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

int OpenBuffer(libraw_data_t* D, const void* Data, size_t Size) {
    try {
        return DecoderOf(D)->open_buffer(const_cast<void*>(Data), Size);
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

const TRsRAWTable kTable = {
    sizeof(TRsRAWTable), Create,   Free,        SetProgressHandler, OpenBuffer,
    GetMemImageFormat,   Unpack,   UnpackThumb, DcrawProcess,       MakeMemImage,
    MakeMemThumb,        ClearMem,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const TRsRAWTable* RsCameraRAWTable() {
    return &kTable;
}
