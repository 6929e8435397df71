/*
 * Supplies the program's basic helpers for numbers, text, paths and files, and a Format function
 * built on them. Number parsing is centred on the Try functions: the raising and the defaulting
 * variants call them and differ only in how they answer a failure. The file functions report
 * failure through their result, while conversions and Format raise EConvertError. Letter case is
 * folded for ASCII only, without regard to the locale, so the bytes of UTF-8 text pass through
 * unchanged.
 */
#include "sysutils.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "rtlconsts.h"

namespace rs {

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // GNU strerror_r returns the text (possibly a static string, not buf).
    const char* s = ::strerror_r(errorCode, buf, sizeof buf);
    return s ? std::string(s) : std::string("Unknown error ") + std::to_string(errorCode);
}

// Works on the text alone: links are not resolved and the file need not exist. In the folder
// /home/u, "a/../b/./c" becomes "/home/u/b/c", and an empty name becomes the folder itself.
std::string ExpandFileName(const std::string& fileName) {
    std::string path = fileName;
    if (path.empty() || path[0] != '/') {
        std::vector<char> buf(4096);
        while (::getcwd(buf.data(), buf.size()) == nullptr) {
            // ERANGE means the buffer is too small and is answered by doubling it, within a bound.
            // On other errors the name is returned as given, so the result can still be relative.
            if (errno != ERANGE || buf.size() > (1u << 20))
                return fileName;
            buf.resize(buf.size() * 2);
        }
        std::string cwd = buf.data();
        path = cwd + (cwd.back() == '/' ? "" : "/") + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root stays at the root, as in the file system.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    // All components cancelled out, as in "/a/..", which leaves the root.
    if (out.empty())
        out.push_back('/');
    // Keep a trailing slash the caller gave for a folder name.
    if (fileName.size() > 1 && fileName.back() == '/' && out.back() != '/')
        out += '/';
    return out;
}

} // namespace rs

// ======================================================================= numbers and text

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace rs {

namespace {

// Counts every control character as blank, not just space and tab. Without the unsigned cast,
// bytes from 0x80 up would be negative where char is signed, and UTF-8 text would be trimmed away.
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
inline char UpAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char LowAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Parses the integer forms of StrToInt into a 64-bit magnitude and sign.
bool ParseInteger(std::string_view S, bool& neg, bool& hex, uint64_t& mag) {
    // Blanks are skipped in front only: " 12" is a number, "12 " is not, because the digits must
    // reach the end of S.
    size_t i = 0;
    while (i < S.size() && IsBlank(S[i]))
        ++i;
    neg = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+'))
        neg = S[i++] == '-';
    // The sign comes before the prefix, so "-$10" is -16.
    hex = false;
    if (i < S.size() && S[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= S.size())
        return false;
    // For an unsigned target from_chars accepts no sign, so "--5" and "+-5" fail here. A magnitude
    // over 64 bits fails as well.
    auto r = std::from_chars(S.data() + i, S.data() + S.size(), mag, hex ? 16 : 10);
    return r.ec == std::errc() && r.ptr == S.data() + S.size();
}

} // namespace

std::string IntToStr(int64_t Value) {
    return std::to_string(Value);
}

// Digits is a minimum, not a limit: 255 with 4 digits gives "00FF", while 0x12345 with 2 gives all
// of "12345".
std::string IntToHex(uint64_t Value, int32_t Digits) {
    char buf[17];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, 16);
    std::string s(buf, r.ptr);
    for (char& c : s)
        c = UpAscii(c);
    if (Digits > static_cast<int32_t>(s.size()))
        s.insert(0, static_cast<size_t>(Digits) - s.size(), '0');
    return s;
}

bool TryStrToInt64(std::string_view S, int64_t& Value) {
    bool neg, hex;
    uint64_t mag;
    if (!ParseInteger(S, neg, hex, mag))
        return false;
    // Hexadecimal text denotes a bit pattern, so the upper half of the range is allowed:
    // "$FFFFFFFFFFFFFFFF" is -1.
    if (hex) {
        Value = static_cast<int64_t>(neg ? 0 - mag : mag);
        return true;
    }
    // The negative side reaches one further: a magnitude of 2^63 is valid only with a minus sign.
    // Value is left alone on failure.
    if (neg ? mag > uint64_t(1) << 63 : mag > uint64_t(INT64_MAX))
        return false;
    // Negating in unsigned arithmetic is defined even for 2^63, which then converts to INT64_MIN.
    Value = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool TryStrToInt(std::string_view S, int32_t& Value) {
    bool neg, hex;
    uint64_t mag;
    if (!ParseInteger(S, neg, hex, mag))
        return false;
    if (hex) {
        // The pattern must fit 32 bits: "$FFFFFFFF" gives -1, and "$100000000" is refused rather
        // than cut.
        if (mag > 0xFFFFFFFFull)
            return false;
        uint32_t u = static_cast<uint32_t>(mag);
        Value = static_cast<int32_t>(neg ? 0u - u : u);
        return true;
    }
    if (neg ? mag > 0x80000000ull : mag > 0x7FFFFFFFull)
        return false;
    // Negated in 64 bits because 2^31, the magnitude of "-2147483648", does not fit a positive
    // int32_t.
    Value = static_cast<int32_t>(neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag));
    return true;
}

int32_t StrToInt(std::string_view S) {
    int32_t v;
    if (!TryStrToInt(S, v))
        throw EConvertError(SInvalidInteger(S));
    return v;
}

int64_t StrToInt64(std::string_view S) {
    int64_t v;
    if (!TryStrToInt64(S, v))
        throw EConvertError(SInvalidInteger(S));
    return v;
}

// The default also covers numbers out of range, not only text that is no number.
int32_t StrToIntDef(std::string_view S, int32_t Default) {
    int32_t v;
    return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(std::string_view S, int64_t Default) {
    int64_t v;
    return TryStrToInt64(S, v) ? v : Default;
}

std::string FloatToStr(double Value) {
    // 15 digits hide the binary remainder, so 0.1 + 0.2 reads "0.3". In return, the text does not
    // always read back as the same double.
    return FloatToStrG(Value, 15);
}

// Lets to_chars round to Precision significant digits in scientific form, then lays those digits
// out afresh as a plain or an exponent number.
std::string FloatToStrG(double Value, int32_t Precision) {
    if (Precision < 1)
        Precision = 1;
    if (Precision > 17)
        Precision = 17;
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    // Also catches negative zero, which is therefore written without its sign.
    if (Value == 0.0)
        return "0";
    char buf[64];
    // The precision of to_chars counts digits after the point, one fewer than the significant
    // ones. The exponent is read after rounding: 9.99 with 2 digits is "1.0e+01" and comes out as
    // "10".
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, Precision - 1);
    std::string sci(buf, r.ptr); // [-]d.dddddddddddddde[+-]xx
    bool neg = sci[0] == '-';
    if (neg)
        sci.erase(0, 1);
    size_t e = sci.find('e');
    int exp10 = 0;
    const char* ep = sci.data() + e + 1;
    // from_chars does not accept a plus sign.
    if (*ep == '+')
        ++ep;
    std::from_chars(ep, sci.data() + sci.size(), exp10);
    std::string digits;
    for (size_t k = 0; k < e; ++k)
        if (sci[k] != '.')
            digits += sci[k];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = neg ? "-" : "";
    // With 15 digits, 1E15 and 0.00001 ("1E-5") take the exponent form, while 0.0001 is still
    // written out.
    if (exp10 >= Precision || exp10 < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exp10);
    } else if (exp10 < 0) {
        // 0.0012 has the exponent -3 and the digits "12": two zeros go between the point and the
        // digits.
        out += "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
    } else {
        size_t intLen = static_cast<size_t>(exp10) + 1;
        // Zeros dropped above are put back where the whole part needs them: 1500 is "15" with a
        // whole length of 4. For 12.5 the digits "125" are split after 2.
        if (digits.size() <= intLen) {
            out += digits + std::string(intLen - digits.size(), '0');
        } else {
            out += digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    return out;
}

// Takes a comma or a point as the decimal separator and knows no thousands separators: "1,234" is
// 1.234, and "1,234.5" is refused for having two. Blanks at both ends are ignored.
bool TryStrToFloat(std::string_view S, double& Value) {
    std::string t = Trim(S);
    if (t.empty())
        return false;
    bool neg = false;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    std::string body = t.substr(i);
    // from_chars would read a minus sign itself, so a second sign such as in "+-5" has to be
    // stopped here.
    if (body.empty() || body[0] == '+' || body[0] == '-')
        return false;
    if (SameText(body, "INF")) {
        Value = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (SameText(body, "NAN")) {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    int seps = 0;
    // This filter also keeps out the spellings of infinity and NaN that from_chars knows, leaving
    // just the two handled above.
    for (char& c : body) {
        if (c == ',')
            c = '.';
        if (c == '.')
            ++seps;
        else if (!((c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    }
    if (seps > 1)
        return false;
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // The whole text must have been read. This holds for out-of-range numbers too, since
    // from_chars still moves its pointer past them.
    if (r.ptr != body.data() + body.size())
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow 0, as the arithmetic would: decide by the
        // decimal exponent of the first significant digit.
        size_t ePos = body.find_first_of("eE");
        std::string_view mant(body.data(), ePos == std::string::npos ? body.size() : ePos);
        int64_t explicitExp = 0;
        if (ePos != std::string::npos) {
            const char* b = body.data() + ePos + 1;
            const char* end = body.data() + body.size();
            bool eneg = b < end && *b == '-';
            if (b < end && (*b == '-' || *b == '+'))
                ++b;
            auto er = std::from_chars(b, end, explicitExp);
            // An exponent too long for 64 bits becomes a huge one; half the maximum leaves room
            // for adding mag below.
            if (er.ec == std::errc::result_out_of_range)
                explicitExp = INT64_MAX / 2;
            if (eneg)
                explicitExp = -explicitExp;
        }
        size_t dot = mant.find('.');
        if (dot == std::string_view::npos)
            dot = mant.size();
        size_t first = mant.find_first_of("123456789");
        // mag is the power of ten of the first significant digit: 2 for "123.4", -3 for "0.001".
        // Out-of-range values lie so far from 1 that the sign of the total exponent decides:
        // "1e400" gives infinity, "0.001e-400" gives 0.
        int64_t mag =
            first < dot ? static_cast<int64_t>(dot - first) - 1 : -static_cast<int64_t>(first - dot);
        v = explicitExp + mag > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    // The sign is applied last, so infinities and zeros from the range handling get it too; "-0"
    // gives negative zero.
    Value = neg ? -v : v;
    return true;
}

double StrToFloat(std::string_view S) {
    double v;
    if (!TryStrToFloat(S, v))
        throw EConvertError(SInvalidFloat(S));
    return v;
}

double StrToFloatDef(std::string_view S, double Default) {
    double v;
    return TryStrToFloat(S, v) ? v : Default;
}

std::string Trim(std::string_view S) {
    size_t b = 0, e = S.size();
    while (b < e && IsBlank(S[b]))
        ++b;
    while (e > b && IsBlank(S[e - 1]))
        --e;
    return std::string(S.substr(b, e - b));
}

std::string TrimLeft(std::string_view S) {
    size_t b = 0;
    while (b < S.size() && IsBlank(S[b]))
        ++b;
    return std::string(S.substr(b));
}

std::string TrimRight(std::string_view S) {
    size_t e = S.size();
    while (e > 0 && IsBlank(S[e - 1]))
        --e;
    return std::string(S.substr(0, e));
}

std::string UpperCase(std::string_view S) {
    std::string r(S);
    for (char& c : r)
        c = UpAscii(c);
    return r;
}

std::string LowerCase(std::string_view S) {
    std::string r(S);
    for (char& c : r)
        c = LowAscii(c);
    return r;
}

int32_t CompareStr(std::string_view S1, std::string_view S2) {
    int c = S1.compare(S2);
    // Reduces the result to -1, 0 or 1. The comparison is by unsigned bytes, which puts UTF-8 text
    // in code point order.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Folds to upper case, which affects the order of the characters between 'Z' and 'a': "a_" sorts
// after "ab" because '_' is greater than 'B'. When one text begins the other, the shorter comes
// first.
int32_t CompareText(std::string_view S1, std::string_view S2) {
    size_t n = std::min(S1.size(), S2.size());
    for (size_t i = 0; i < n; ++i) {
        auto a = static_cast<unsigned char>(UpAscii(S1[i]));
        auto b = static_cast<unsigned char>(UpAscii(S2[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return S1.size() < S2.size() ? -1 : S1.size() > S2.size() ? 1 : 0;
}

bool SameText(std::string_view S1, std::string_view S2) {
    return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

// ======================================================================= file names and files

std::string ExtractFilePath(std::string_view FileName) {
    size_t p = FileName.rfind(PathDelim);
    // Keeps the delimiter, unlike ExtractFileDir: "/a/b" gives "/a/" here and "/a" there.
    return p == std::string_view::npos ? std::string() : std::string(FileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
    size_t p = FileName.rfind(PathDelim);
    if (p == std::string_view::npos)
        return {};
    // Dropping the delimiter would leave an empty string, which stands for a name without a
    // folder.
    if (p == 0)
        return "/";
    return std::string(FileName.substr(0, p));
}

std::string ExtractFileName(std::string_view FileName) {
    size_t p = FileName.rfind(PathDelim);
    return std::string(p == std::string_view::npos ? FileName : FileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view FileName) {
    size_t slash = FileName.rfind(PathDelim);
    size_t dot = FileName.rfind('.');
    // A dot before the last delimiter belongs to a folder, so "/a.b/c" has no extension. A leading
    // dot does count: all of ".profile" is extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(FileName.substr(dot));
}

// Extension brings its own dot: "a.txt" with ".md" gives "a.md", and an empty one removes the old
// extension. A name without one gets it appended.
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
    std::string ext = ExtractFileExt(FileName);
    return std::string(FileName.substr(0, FileName.size() - ext.size())) + std::string(Extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view S) {
    std::string r(S);
    if (r.empty() || r.back() != PathDelim)
        r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
    std::string r(S);
    // Removes repeated delimiters too, but leaves a single one, so the root remains the root.
    while (r.size() > 1 && r.back() == PathDelim)
        r.pop_back();
    return r;
}

bool FileExists(const std::string& FileName) {
    struct stat st {};
    // True for anything that is not a folder, devices and pipes included. stat follows links, so a
    // link without a target does not exist here.
    return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {
// The first of Name, "stem (2).ext", "stem (3).ext", ... that Taken does not hold.
std::string FirstFreeName(const std::string& Name, const std::function<bool(const std::string&)>& Taken) {
    if (!Taken(Name))
        return Name;
    const size_t dot = Name.rfind('.');
    // A leading dot marks a hidden file rather than an extension, so ".profile" becomes ".profile
    // (2)". Only the last extension is kept at the end: "a.tar.gz" gives "a.tar (2).gz".
    const bool hasExt = dot != std::string::npos && dot != 0 && Name != "..";
    const std::string stem = hasExt ? Name.substr(0, dot) : Name;
    const std::string ext = hasExt ? Name.substr(dot) : std::string();
    for (int64_t n = 2;; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!Taken(candidate))
            return candidate;
    }
}
} // namespace

std::string FreeNameInFolder(const std::string& Folder, const std::string& Name) {
    // An empty Folder stays empty, so the name is looked up in the current folder and not in the
    // root.
    const std::string dir = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
    return FirstFreeName(Name, [&](const std::string& N) {
        struct stat st {};
        // lstat looks at the link itself, so a link without a target still occupies its name. The
        // answer describes the moment of the test; another process can take the name afterwards.
        return ::lstat((dir + N).c_str(), &st) == 0;
    });
}

// Like FreeNameInFolder, but relative to an open folder descriptor, so the search stays in that
// folder even if it is renamed meanwhile.
std::string FreeNameInFolderAt(int Folder, const std::string& Name) {
    return FirstFreeName(Name, [&](const std::string& N) {
        struct stat st {};
        return ::fstatat(Folder, N.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
}

int OpenRegularFile(const std::string& FileName, int& Error) {
    return OpenRegularFileAt(AT_FDCWD, FileName, true, Error);
}

// Returns a descriptor the caller must close, or -1 with the reason in Error. Stat, when given, is
// filled from the open descriptor and so describes the very file that was opened, whatever happens
// to the name later.
int OpenRegularFileAt(int Folder, const std::string& Name, bool FollowLink, int& Error, struct ::stat* Stat) {
    Error = 0;
    int fd;
    do {
        // The type is known only once the file is open, so the open itself must do no harm:
        // O_NONBLOCK keeps it from waiting for the writer of a pipe, and O_NOCTTY keeps a terminal
        // from becoming the controlling one. O_NOFOLLOW concerns only the last component of the
        // name.
        fd = ::openat(Folder, Name.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (FollowLink ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Error = errno;
        return -1;
    }
    struct stat own {};
    struct stat& st = Stat ? *Stat : own;
    if (::fstat(fd, &st) != 0)
        Error = errno;
    else if (!S_ISREG(st.st_mode))
        Error = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
    if (Error != 0) {
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was wanted only for the open, so the caller gets a descriptor in ordinary
    // blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved before close, which may change errno.
        Error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string OpenErrorMessage(int Error) {
    // kErrNotRegularFile is set by OpenRegularFileAt and not by the system, so it gets its own
    // text here.
    return Error == kErrNotRegularFile ? std::string("Not a regular file") : SysErrorMessage(Error);
}

bool DirectoryExists(const std::string& Directory) {
    struct stat st {};
    return !Directory.empty() && ::stat(Directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& Dir) {
    // The process's umask narrows the mode. An existing folder counts as failure, and missing
    // parents are not made.
    return !Dir.empty() && ::mkdir(Dir.c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& Dir) {
    return !Dir.empty() && ::rmdir(Dir.c_str()) == 0;
}

bool ForceDirectories(const std::string& Dir) {
    if (Dir.empty())
        return false;
    // With a trailing delimiter, ExtractFileDir would return the same folder instead of its
    // parent.
    std::string d = ExcludeTrailingPathDelimiter(Dir);
    if (DirectoryExists(d))
        return true;
    std::string parent = ExtractFileDir(d);
    // Parents are made first: for "/a/b/c" with only /a present, the inner call makes /a/b. The
    // recursion ends at an existing folder, at a relative name without a parent, or at the root,
    // which is its own parent.
    if (!parent.empty() && parent != d && !ForceDirectories(parent))
        return false;
    return CreateDir(d) || DirectoryExists(d); // another process may have made it meanwhile
}

bool DeleteFile(const std::string& FileName) {
    // unlink removes a link and not its target, and it does not remove folders.
    return !FileName.empty() && ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
    // An existing file at NewName is replaced in one step. The call fails when the two names lie
    // on different file systems.
    return !OldName.empty() && !NewName.empty() && std::rename(OldName.c_str(), NewName.c_str()) == 0;
}

std::string GetCurrentDir() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

} // namespace rs

// ======================================================================= Format

namespace rs {

namespace {

// Fixed notation rounded half away from zero, as the class library rounds decimal text
// (std::to_chars rounds exact ties to even: 2.5 would give "2", here "3").
std::string FixedText(double v, int prec) {
    // Large enough for the longest case: a sign, 309 digits before the point, the point, and 18 +
    // 80 digits after it. Format limits prec to 18 accordingly.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    if (r.ec != std::errc())
        return "0";
    std::string rounded(buf, r.ptr);
    // Exact ties have a short decimal expansion: print far enough to see every digit.
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec + 80);
    if (r.ec != std::errc())
        return rounded;
    std::string exact(buf, r.ptr);
    size_t dot = exact.find('.');
    // Index of the first digit beyond the precision. For 0.125 with 2 decimals it is the '5', with
    // only zeros after it, so this is a tie. 1.005 is stored slightly below its decimal value, so
    // it is none and gives "1.00".
    size_t tiePos = dot + 1 + static_cast<size_t>(prec);
    if (exact[tiePos] != '5' || exact.find_first_not_of('0', tiePos + 1) != std::string::npos)
        return rounded;
    // A tie: truncate and add one unit in the last place, away from zero.
    std::string t = exact.substr(0, prec == 0 ? dot : tiePos);
    size_t i = t.size();
    bool carry = true;
    // Adds one to the last digit and carries leftwards past the point: "0.12" becomes "0.13", "19"
    // becomes "20".
    while (carry && i-- > 0) {
        if (t[i] == '.')
            continue;
        if (t[i] == '-')
            break;
        if (t[i] == '9') {
            t[i] = '0';
        } else {
            ++t[i];
            carry = false;
        }
    }
    // Every digit was a 9, so the number grows by one place, behind the sign if there is one: -9.5
    // goes from "-9" through "-0" to "-10".
    if (carry)
        t.insert(t[0] == '-' ? 1 : 0, 1, '1');
    return t;
}

std::string WithThousands(const std::string& fixed) {
    size_t start = fixed[0] == '-' ? 1 : 0;
    size_t dot = fixed.find('.');
    if (dot == std::string::npos)
        dot = fixed.size();
    std::string out = fixed.substr(0, start);
    for (size_t i = start; i < dot; ++i) {
        out += fixed[i];
        // Digits still to come before the point; a comma goes in wherever their number is a
        // multiple of three, giving "-1,234,567.50". The decimals are copied unchanged.
        size_t left = dot - i - 1;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    out.append(fixed, dot, std::string::npos);
    return out;
}

// prec counts all significant digits, and the exponent gets a sign and at least three digits:
// 1234.5 with prec 3 gives "1.23E+003".
std::string ScientificText(double v, int prec) {
    if (prec < 1)
        prec = 1;
    if (prec > 18)
        prec = 18;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
    std::string s(buf, r.ptr);
    size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    int exp10 = 0;
    const char* ep = s.data() + e + 1;
    if (*ep == '+')
        ++ep;
    std::from_chars(ep, s.data() + s.size(), exp10);
    std::string ex = std::to_string(exp10 < 0 ? -exp10 : exp10);
    if (ex.size() < 3)
        ex.insert(0, 3 - ex.size(), '0');
    return mant + (exp10 < 0 ? "E-" : "E+") + ex;
}

} // namespace

EInvalidCast::EInvalidCast() : Exception(SInvalidCast()) {}

// Walks Fmt once, copying plain text and replacing each specifier of the form
// %[index:][-][width][.precision]type. A single cursor, next, picks the arguments for values and
// for '*' alike. A malformed specifier, a wrong argument kind or a missing argument raises
// EConvertError; surplus arguments are ignored.
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    const TVarRec* args = Args.begin();
    const size_t argc = Args.size();
    size_t next = 0;
    auto invalid = [&]() -> EConvertError { return EConvertError(SInvalidFormat(Fmt)); };
    auto take = [&]() -> const TVarRec& {
        // This one test also covers an explicit index beyond the list, since the index merely
        // moves the cursor.
        if (next >= argc)
            throw EConvertError(SArgumentMissing(Fmt));
        return args[next++];
    };
    auto readNumber = [&](size_t& i, int& out) -> bool { // digits or '*'
        if (i < Fmt.size() && Fmt[i] == '*') {
            const TVarRec& a = take();
            if (a.Kind() != TVarRec::TKind::vkInteger && a.Kind() != TVarRec::TKind::vkUnsigned)
                throw invalid();
            int64_t v =
                a.Kind() == TVarRec::TKind::vkInteger ? a.AsInteger() : static_cast<int64_t>(a.AsUnsigned());
            // A negative width or precision from an argument becomes 0; it does not switch to left
            // alignment.
            out = static_cast<int>(std::clamp<int64_t>(v, 0, 1 << 20));
            ++i;
            return true;
        }
        size_t b = i;
        int v = 0;
        while (i < Fmt.size() && Fmt[i] >= '0' && Fmt[i] <= '9') {
            // Stops adding digits once the value is large, so v cannot overflow, but still
            // consumes the rest of them.
            if (v < (1 << 20))
                v = v * 10 + (Fmt[i] - '0');
            ++i;
        }
        out = v;
        return i > b;
    };

    std::string out;
    size_t i = 0;
    while (i < Fmt.size()) {
        char c = Fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < Fmt.size() && Fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index ":"]
        size_t save = i;
        int num = 0;
        // A number is an index only if ':' follows; otherwise the position is restored and it is
        // read again as the width. '*' is kept out because reading it would use up an argument.
        // Indices start at 0 and later specifiers continue from there: "%1:s %s" prints the second
        // and third arguments.
        if (i < Fmt.size() && Fmt[i] != '*' && readNumber(i, num) && i < Fmt.size() && Fmt[i] == ':') {
            next = static_cast<size_t>(num);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < Fmt.size() && Fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        readNumber(i, width);
        // -1 means no precision was given and selects the default of each type; a '.' without
        // digits means 0.
        int prec = -1;
        if (i < Fmt.size() && Fmt[i] == '.') {
            ++i;
            int p = 0;
            readNumber(i, p);
            prec = p;
        }
        if (i >= Fmt.size())
            throw invalid();
        char type = static_cast<char>(Fmt[i] | 0x20); // the type letter in either case
        ++i;
        // Taken after width and precision, so the arguments for '*' come before the value: "%*.*f"
        // expects width, precision, number.
        const TVarRec& a = take();
        using K = TVarRec::TKind;
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            bool neg = false;
            uint64_t mag;
            if (a.Kind() == K::vkInteger) {
                neg = a.AsInteger() < 0;
                // Negated as unsigned, which also works for the smallest int64_t.
                mag = neg ? 0 - static_cast<uint64_t>(a.AsInteger()) : static_cast<uint64_t>(a.AsInteger());
                if (type == 'u' && neg) { // the unsigned pattern of the argument's width
                    // A 32-bit -1 prints as 4294967295; without the width test it would print as a
                    // 64-bit pattern.
                    mag = a.Bits() == 32 ? static_cast<uint32_t>(a.AsInteger())
                                         : static_cast<uint64_t>(a.AsInteger());
                    neg = false;
                }
            } else if (a.Kind() == K::vkUnsigned) {
                mag = a.AsUnsigned();
            } else {
                throw invalid();
            }
            text = std::to_string(mag);
            // Precision is the least number of digits. The sign goes on afterwards and is not
            // counted: -42 with ".5" gives "-00042".
            if (prec > static_cast<int>(text.size()))
                text.insert(0, static_cast<size_t>(prec) - text.size(), '0');
            if (neg)
                text.insert(text.begin(), '-');
            break;
        }
        case 'x': {
            uint64_t v;
            // As with 'u', the argument's own width decides, so a 32-bit -1 gives 8 digits and not
            // 16.
            if (a.Kind() == K::vkInteger)
                v = a.Bits() == 32 ? static_cast<uint32_t>(a.AsInteger())
                                   : static_cast<uint64_t>(a.AsInteger());
            else if (a.Kind() == K::vkUnsigned)
                v = a.AsUnsigned();
            else
                throw invalid();
            text = IntToHex(v, prec < 0 ? 0 : prec);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n': {
            double v;
            if (a.Kind() == K::vkFloat)
                v = a.AsFloat();
            else if (a.Kind() == K::vkInteger)
                v = static_cast<double>(a.AsInteger());
            else if (a.Kind() == K::vkUnsigned)
                v = static_cast<double>(a.AsUnsigned());
            else
                throw invalid();
            // These have no digits or exponent for the functions below to work on; ScientificText,
            // for one, looks for an 'e'.
            if (std::isnan(v) || std::isinf(v)) {
                text = FloatToStr(v);
            } else if (type == 'e') {
                text = ScientificText(v, prec < 0 ? 15 : prec);
            } else if (type == 'g') {
                text = FloatToStrG(v, prec < 0 ? 15 : prec);
            } else {
                text = FixedText(v, prec < 0 ? 2 : std::min(prec, 18));
                if (type == 'n')
                    text = WithThousands(text);
            }
            break;
        }
        case 's':
            if (a.Kind() != K::vkString)
                throw invalid();
            text = std::string(a.AsString());
            // For strings the precision is an upper limit, counted in bytes.
            if (prec >= 0 && static_cast<size_t>(prec) < text.size())
                text.resize(static_cast<size_t>(prec));
            break;
        case 'p':
            if (a.Kind() != K::vkPointer)
                throw invalid();
            // Padded to the full pointer size, 16 digits on a 64-bit system.
            text =
                IntToHex(reinterpret_cast<uintptr_t>(a.AsPointer()), static_cast<int32_t>(sizeof(void*) * 2));
            break;
        default:
            throw invalid();
        }
        // The width is a minimum, so longer text is never cut. Padding is always blanks; leading
        // zeros come from the precision.
        if (static_cast<int>(text.size()) < width) {
            std::string pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace rs
