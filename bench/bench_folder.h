#pragma once
// A private folder for a benchmark's files, removed with everything in it when the object
// goes. Light on purpose (no image library): the folder and file benchmarks include it alone.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rs::bench {

class TBenchFolder {
  public:
    // Where a benchmark's bulk files go: $TMPDIR when set, else /var/tmp (on disk, not in
    // memory: thousands of photos would not fit).
    static std::string DiskBase() {
        const char* t = std::getenv("TMPDIR");
        return t && *t ? std::string(t) : std::string("/var/tmp");
    }
    // Where small files go: /dev/shm when there is one (the reads and writes stay in memory),
    // else the system's temporary folder.
    static std::string MemoryBase() {
        std::error_code ec;
        return std::filesystem::is_directory("/dev/shm", ec)
                   ? std::string("/dev/shm")
                   : std::filesystem::temp_directory_path(ec).string();
    }

    // A new, empty folder Base/Name_XXXXXX; Path() is empty when it could not be made.
    TBenchFolder(const std::string& Base, const std::string& Name) {
        std::string tmpl = Base + "/" + Name + "_XXXXXX";
        if (::mkdtemp(tmpl.data()) != nullptr)
            fPath = tmpl;
    }
    ~TBenchFolder() {
        std::error_code ec;
        if (!fPath.empty())
            std::filesystem::remove_all(fPath, ec);
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    // The folder without a trailing '/' (empty when it could not be made).
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& Name) const { return fPath + "/" + Name; }

  private:
    std::string fPath;
};

} // namespace rs::bench
