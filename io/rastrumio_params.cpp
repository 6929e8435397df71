// Header-only reads of TIOParams through a private, unattached I/O component (the parameters
// reach the component from here, so that the parameter unit never includes the component).
#include "rastrumio.h"
#include "rsioparams.h"

namespace rs {

namespace {

template <class TReadFn> bool ReadThroughComponent(TIOParams& Params, TReadFn&& Read) {
    TRastrumIO io;
    io.Params().Assign(Params);
    const bool ok = Read(io);
    Params.Assign(io.Params());
    return ok;
}

} // namespace

bool TIOParams::Read(const std::string& FileName, int32_t Format) {
    return ReadThroughComponent(*this, [&](TRastrumIO& io) { return io.ParamsFromFile(FileName, Format); });
}

bool TIOParams::Read(const std::string& FileName, bool bUseExtension) {
    return ReadThroughComponent(*this,
                                [&](TRastrumIO& io) { return io.ParamsFromFile(FileName, bUseExtension); });
}

bool TIOParams::Read(TStream& Stream, int32_t Format) {
    return ReadThroughComponent(*this, [&](TRastrumIO& io) { return io.ParamsFromStream(Stream, Format); });
}

bool TIOParams::Read(const void* Buffer, int64_t BufferSize, int32_t Format) {
    return ReadThroughComponent(
        *this, [&](TRastrumIO& io) { return io.ParamsFromBuffer(Buffer, BufferSize, Format); });
}

} // namespace rs
