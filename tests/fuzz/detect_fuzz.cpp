// libFuzzer target for format detection: arbitrary bytes are detected from a start position
// taken from the first byte (with TIFF offsets counted from there or from 0), and every
// content test runs over them. Nothing may raise, read outside the data or allocate much;
// every test must leave the stream where it found it; detection must give a known code and
// the same code when the stream hands out its bytes a few at a time.
//
// Build and run (from the repository root), as every harness here (see CMakeLists.txt):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target detect_fuzz
//   build/fuzz/tests/fuzz/detect_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/detect
// The seeds in corpus/detect are small files of every format the detection knows, each with
// one leading byte (the start position: 0).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "classes.h"
#include "fuzz_check.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsformats_records.h"
#include "rspdfwrite_records.h"
#include "rssettings.h"
#include "rssignatures.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

// Hands out at most Step bytes per read.
class TTrickle : public TBytesStream {
  public:
    TTrickle(std::vector<uint8_t> Data, int64_t Step) : TBytesStream(std::move(Data)), fStep(Step) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        return TBytesStream::Read(Buffer, std::min(Count, fStep));
    }

  private:
    int64_t fStep;
};

bool KnownCode(int32_t Code) {
    static constexpr std::array<int32_t, 33> kCodes{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                    24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 99};
    return std::find(kCodes.begin(), kCodes.end(), Code) != kCodes.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (!FileFormatsFilled()) {
        RegisterFormatsRecordUnit();
        RegisterPDFWriteRecordUnit();
        RegisterFormatRecords();
        FillFileFormats();
    }
    if (Size < 1)
        return 0;
    const uint8_t control = Data[0];
    std::vector<uint8_t> bytes(Data + 1, Data + Size);
    const int64_t start = std::min<int64_t>(control & 0x0F, static_cast<int64_t>(bytes.size()));
    GetGlobalSettings()->SetUseRelativeStreams((control & 0x10) != 0);

    TBytesStream stream(bytes);
    stream.SetPosition(start);
    const int32_t code = DetectStreamFormat(stream);
    if (stream.Position() != start || !KnownCode(code))
        Fail();

    // The format found is one its own content test confirms (a JPEG found further on is
    // confirmed only at the very start); every other code's test leaves the stream alone.
    if (code != 0 && code != 3 && !ContentMatchesFileType(stream, code))
        Fail();
    for (int32_t other :
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 24, 25, 26, 27, 28, 29}) {
        ContentMatchesFileType(stream, other);
        if (stream.Position() != start)
            Fail();
    }

    TTrickle trickle(bytes, 1 + (control >> 5));
    trickle.SetPosition(start);
    if (DetectStreamFormat(trickle) != code || trickle.Position() != start)
        Fail();

    // The same bytes as a file: detection reads a regular file's head once and answers from it
    // (and from the file past it) as it answers for the bytes in memory.
    static const int file = static_cast<int>(::syscall(SYS_memfd_create, "detect", 0));
    if (file >= 0 && ::ftruncate(file, 0) == 0 &&
        ::pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
        THandleStream onFile(file);
        onFile.SetPosition(start);
        if (DetectStreamFormat(onFile) != code || onFile.Position() != start)
            Fail();
    }

    using TTest = bool (*)(TStream&);
    static constexpr TTest kTests[] = {
        IsTIFFStream,
        IsCameraRawTIFF,
        IsHDPhotoStream,
        HasCameraRawSignature,
        IsPNGStream,
        IsDICOMStream,
        IsICOStream,
        IsCURStream,
        [](TStream& s) { return GetICOImageCount(s) > 0; },
        IsTGAStream,
        [](TStream& s) { return IsPXMStream(s, true); },
        [](TStream& s) { return IsPXMStream(s, false); },
        IsJP2Stream,
        IsJ2KStream,
        IsAVIStream,
        IsDCXStream,
        IsWMFStream,
        IsEMFStream,
        IsPSDStream,
        IsRSVStream,
        IsLayerFileStream,
        IsALLStream,
    };
    for (TTest test : kTests) {
        test(stream);
        if (stream.Position() != start)
            Fail();
    }
    const int32_t pages = GetDCXImageCount(stream);
    if (pages < 0 || pages > 1024 || stream.Position() != start)
        Fail();
    const int64_t jpeg = FindJPEGStart(stream, true);
    if (jpeg != -1 && (jpeg < start || jpeg >= start + 150))
        Fail();
    if (stream.Position() != start)
        Fail();
    // The portable-anymap tokens: each is bounded and the reader moves forward.
    for (int i = 0; i < 8; ++i) {
        const int64_t before = stream.Position();
        const std::string token = ReadPXMToken(stream, 64);
        if (token.size() > 65 || (token.empty() && stream.Position() < before))
            Fail();
    }
    return 0;
}
