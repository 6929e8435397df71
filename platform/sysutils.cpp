#include "sysutils.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace rs {

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // GNU strerror_r returns the text (possibly a static string, not buf).
    const char* s = ::strerror_r(errorCode, buf, sizeof buf);
    return s ? std::string(s) : std::string("Unknown error ") + std::to_string(errorCode);
}

std::string ExpandFileName(const std::string& fileName) {
    std::string path = fileName;
    if (path.empty() || path[0] != '/') {
        std::vector<char> buf(4096);
        while (::getcwd(buf.data(), buf.size()) == nullptr) {
            if (errno != ERANGE || buf.size() > (1u << 20)) return fileName;
            buf.resize(buf.size() * 2);
        }
        std::string cwd = buf.data();
        path = cwd + (cwd.back() == '/' ? "" : "/") + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    if (out.empty()) out = "/";
    // Keep a trailing slash the caller gave for a folder name.
    if (fileName.size() > 1 && fileName.back() == '/' && out.back() != '/') out += '/';
    return out;
}

} // namespace rs
