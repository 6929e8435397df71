#pragma once
// A private desktop for the tests of desktop thumbnails: the user's folders inside a test's
// temporary folder, a folder of its own programs first on PATH, and the files they use.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_util.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace rs::test {

// HOME, XDG_CACHE_HOME and XDG_DATA_HOME inside Dir (home/, cache/, data/ with its thumbnailers
// folder), and Dir/bin (made) before the PATH the test had. The system's MIME database stays in
// use (XDG_DATA_DIRS is not changed).
class TThumbnailDesktop {
  public:
    explicit TThumbnailDesktop(const TempDir& Dir)
        : fDir(Dir), fHome("HOME", Made(Dir.File("home")).c_str()),
          fCache("XDG_CACHE_HOME", Dir.File("cache").c_str()),
          fData("XDG_DATA_HOME", Dir.File("data").c_str()),
          fPath("PATH", (Made(Dir.File("bin")) + ":" + UsualPath()).c_str()) {
        std::filesystem::create_directories(Dir.File("data/thumbnailers"));
    }
    // The PATH before this desktop.
    static std::string UsualPath() {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }
    // Writes a program (0755) named Name into bin/; its full path.
    std::string Program(const std::string& Name, const std::string& Text) const {
        const std::string file = fDir.File("bin/" + Name);
        WriteAll(file, Text);
        ::chmod(file.c_str(), 0755);
        return file;
    }
    // Writes a thumbnailer entry data/thumbnailers/Name.thumbnailer.
    void Thumbnailer(const std::string& Name, const std::string& Exec, const std::string& MimeTypes) const {
        WriteAll(fDir.File("data/thumbnailers/" + Name + ".thumbnailer"),
                 "[Thumbnailer Entry]\nExec=" + Exec + "\nMimeType=" + MimeTypes + "\n");
    }

  private:
    static std::string Made(const std::string& Folder) {
        std::filesystem::create_directories(Folder);
        return Folder;
    }
    const TempDir& fDir;
    ScopedEnv fHome, fCache, fData, fPath;
};

// Base64 of Bytes, for a program that carries a file of its own.
inline std::string Base64(const std::string& Bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < Bytes.size(); i += 3) {
        uint32_t v = 0;
        const size_t n = std::min<size_t>(3, Bytes.size() - i);
        for (size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<uint8_t>(Bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
        if (out.size() % 77 == 76)
            out += '\n';
    }
    return out + "\n";
}

// A picture of one colour (TColor) in the format of the name's extension; its bytes.
inline std::string WriteColourPicture(const std::string& Name, uint32_t Color, int32_t Width = 64,
                                      int32_t Height = 48) {
    TRSBitmap b(Width, Height, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(Color));
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    io.SaveToFile(Name, 0);
    io.SetAttachedRSBitmap(nullptr);
    return ReadAll(Name);
}

} // namespace rs::test
