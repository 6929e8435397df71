#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "sysinfo.h"

namespace rs::test {

class TempDir {
  public:
    // A new, empty folder under the system's temporary folder.
    TempDir() : TempDir(GetSystemTempFolder()) {}
    // A new, empty folder in Parent (ending with '/'): for files that must lie in a folder chain
    // nobody else may write, as code this process runs must (the system's temporary folder,
    // which everyone may write, is no such place), the program's folder.
    explicit TempDir(const std::string& Parent) {
        std::string tmpl = Parent + "rs_test_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder without a trailing '/'.
    const std::string& Path() const { return path_; }
    // The folder with a trailing '/'.
    std::string Folder() const { return path_ + "/"; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries now in the folder.
    std::set<std::string> Entries() const {
        std::set<std::string> r;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec))
            r.insert(e.path().filename().string());
        return r;
    }

  private:
    std::string path_;
};

} // namespace rs::test
