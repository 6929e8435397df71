/*
 * Creates a uniquely named folder on construction and deletes it on destruction, so its lifetime
 * is that of the object.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "sysinfo.h"

namespace rs::test {

class TempDir {
  public:
    TempDir() {
        std::string tmpl = GetSystemTempFolder() + "rs_platform_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the string must be writable.
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing from the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace rs::test
