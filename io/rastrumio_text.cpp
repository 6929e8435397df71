// The text forms of the I/O component: the file forms, and the binding to the writer and
// reader of the text that the formats library installs.
#include <utility>

#include "rastrumio.h"
#include "rsstreams.h"

namespace rs {

namespace {

struct TRSImageTextHandlers {
    TRSImageTextSaver Saver;
    TRSImageTextLoader Loader;
};

TRSImageTextHandlers& ImageTextHandlers() {
    static TRSImageTextHandlers Handlers;
    return Handlers;
}

} // namespace

void SetImageTextHandlers(TRSImageTextSaver Saver, TRSImageTextLoader Loader) {
    ImageTextHandlers() = {std::move(Saver), std::move(Loader)};
}

void TRastrumIO::SaveToText(const std::string& FileName, int32_t ImageFormat, TRSTextFormat TextFormat) {
    CheckAttachedBitmap(true);
    Params().SetFileName(FileName);
    // The text is made in memory: the file is created, and replaces an older one, only
    // when there is something to write.
    TMemoryStream text;
    SaveToText(text, ImageFormat, TextFormat);
    if (fAborting)
        return;
    TRSWideFileStream file(FileName, fmCreate);
    file.WriteBuffer(text.Memory(), text.Size());
    file.Commit();
}

void TRastrumIO::SaveToText(TStream& Stream, int32_t ImageFormat, TRSTextFormat TextFormat) {
    const TRSImageTextSaver& save = ImageTextHandlers().Saver;
    if (!save)
        throw ERSException(SUnsupportedOperation());
    save(*this, Stream, ImageFormat, TextFormat);
}

bool TRastrumIO::LoadFromText(const std::string& FileName, TRSTextFormat TextFormat) {
    CheckAttachedBitmap(false);
    fAborting = true;
    TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromText(file, TextFormat);
}

bool TRastrumIO::LoadFromText(TStream& Stream, TRSTextFormat TextFormat) {
    const TRSImageTextLoader& load = ImageTextHandlers().Loader;
    if (!load)
        throw ERSException(SUnsupportedOperation());
    return load(*this, Stream, TextFormat);
}

} // namespace rs
