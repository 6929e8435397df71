// The bitmap's file reading and writing (TRSBitmap::Read, Write) through a temporary I/O
// component bound to the bitmap, installed into the bitmap library by
// RegisterRastrumIOForBitmaps.
#include <memory>

#include "rastrumio.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// An image view that owns the bitmap is refreshed after a read.
void RefreshOwnerView(TRSBitmap& Bitmap) {
    // The cast gives null both for a bitmap without an owner and for an owner that is no I/O view,
    // so a free-standing bitmap simply passes through here.
    auto* view = dynamic_cast<IRSIOView*>(Bitmap.RS_Owner());
    if (view && view->IsImageView()) {
        view->IOUpdate();
        view->ImageChange(2);
    }
}

std::unique_ptr<TRastrumIO> ReaderFor(TRSBitmap& Bitmap, TIOParams* IOParams, bool WithWicFastLoading) {
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Bitmap);
    io->SetAutoAdjustDPI(GetGlobalSettings()->AutoAdjustDPI());
    if (IOParams)
        io->Params().Assign(*IOParams);
    // Only the file and stream reads pass true; a memory block is read with the component's own
    // setting, whatever the bitmap's WicFastLoading says.
    if (WithWicFastLoading)
        io->SetWicFastLoading(Bitmap.WicFastLoading());
    io->OnProgress = Bitmap.OnProgress;
    return io;
}

// Ends a read: the parameters read go back to the caller's, the component goes, the
// owner view is refreshed.
bool FinishRead(TRSBitmap& Bitmap, std::unique_ptr<TRastrumIO> IO, TIOParams* IOParams) {
    if (IOParams)
        IOParams->Assign(IO->Params());
    // The load methods' own results are ignored by the callers; this flag alone decides success.
    // It must be read before the reset below destroys the component that holds it.
    const bool ok = !IO->Aborting();
    IO.reset();
    RefreshOwnerView(Bitmap);
    return ok;
}

bool ReadFile(TRSBitmap& Bitmap, const std::string& FileName, TIOParams* IOParams, bool bCheckUnknown) {
    std::unique_ptr<TRastrumIO> io = ReaderFor(Bitmap, IOParams, true);
    io->LoadFromFile(FileName, bCheckUnknown);
    Bitmap.SetFilename(FileName);
    // The type is taken from the component after the load, so it is the format recorded by the
    // read. FinishRead takes ownership of the component, hence this line must stay above it.
    Bitmap.SetFileType(io->Params().FileType());
    return FinishRead(Bitmap, std::move(io), IOParams);
}

bool ReadStream(TRSBitmap& Bitmap, TStream& Stream, int32_t FileType, TIOParams* IOParams) {
    std::unique_ptr<TRastrumIO> io = ReaderFor(Bitmap, IOParams, true);
    if (Bitmap.RS_IsResource())
        io->Params().SetIsResource(true);
    io->LoadFromStream(Stream, FileType);
    return FinishRead(Bitmap, std::move(io), IOParams);
}

bool ReadBuffer(TRSBitmap& Bitmap, const void* Buffer, int64_t BufferSize, int32_t FileType,
                TIOParams* IOParams) {
    std::unique_ptr<TRastrumIO> io = ReaderFor(Bitmap, IOParams, false);
    io->LoadFromBuffer(Buffer, BufferSize, FileType);
    return FinishRead(Bitmap, std::move(io), IOParams);
}

std::unique_ptr<TRastrumIO> WriterFor(TRSBitmap& Bitmap, TIOParams* IOParams) {
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Bitmap);
    // A caller's parameters are used as they stand, even where they differ from the bitmap. Only
    // without them are bits per sample and samples per pixel derived from the bitmap's pixel
    // format.
    if (IOParams)
        io->Params().Assign(*IOParams);
    else
        io->Params().UpdateBPSAndSPP(Bitmap.PixelFormat());
    io->OnProgress = Bitmap.OnProgress;
    return io;
}

bool WriteFile(TRSBitmap& Bitmap, const std::string& FileName, int32_t FileType, TIOParams* IOParams) {
    std::unique_ptr<TRastrumIO> io = WriterFor(Bitmap, IOParams);
    io->SaveToFile(FileName, FileType);
    Bitmap.SetFilename(FileName);
    Bitmap.SetFileType(io->Params().FileType());
    // SaveToFile returns nothing and reports a refusal, such as an empty name, through the abort
    // flag. The name and type above are set on the bitmap in that case too.
    return !io->Aborting();
}

bool WriteStream(TRSBitmap& Bitmap, TStream& Stream, int32_t FileType, TIOParams* IOParams) {
    std::unique_ptr<TRastrumIO> io = WriterFor(Bitmap, IOParams);
    io->SaveToStream(Stream, FileType);
    return !io->Aborting();
}

} // namespace

void RegisterRastrumIOForBitmaps() {
    RegisterIOParamsForBitmaps();
    TRSBitmapIOHooks hooks;
    // The bitmap library reaches these functions only through the pointers, so their signatures
    // must match the hook types exactly.
    hooks.ReadFile = &ReadFile;
    hooks.ReadStream = &ReadStream;
    hooks.ReadBuffer = &ReadBuffer;
    hooks.WriteFile = &WriteFile;
    hooks.WriteStream = &WriteStream;
    SetBitmapIOHooks(hooks);
}

} // namespace rs
