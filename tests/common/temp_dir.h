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
    TempDir() {
        std::string tmpl = GetSystemTempFolder() + "rs_test_XXXXXX";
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
