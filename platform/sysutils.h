#pragma once
// The class library's object root, exception classes and the general string, number and
// file-name routines. Number text never depends on the C locale: "." is the decimal
// separator written, and "." or "," are accepted when reading.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

struct stat; // <sys/stat.h>

namespace rs {

// Root of the class hierarchy where the library passes "any object" (a Sender, an owner).
class TObject {
  public:
    virtual ~TObject() = default;
};

// The class library's general exception: a message, nothing else.
class Exception : public std::exception {
  public:
    explicit Exception(std::string msg) : fMessage(std::move(msg)) {}
    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const { return fMessage; }

  private:
    std::string fMessage;
};

// Families of the class library's exceptions that the components raise or catch.
class EAbstractError : public Exception {
    using Exception::Exception;
};
class EOutOfMemory : public Exception {
    using Exception::Exception;
};
class EConvertError : public Exception {
    using Exception::Exception;
};
class EListError : public Exception {
    using Exception::Exception;
};
class EInOutError : public Exception {
    using Exception::Exception;
};
// A failed checked cast ("Invalid class typecast").
class EInvalidCast : public Exception {
  public:
    EInvalidCast(); // "Invalid class typecast"
    using Exception::Exception;
};
// An operating-system call failed; ErrorCode() is the errno value.
class EOSError : public Exception {
  public:
    EOSError(std::string msg, int errorCode) : Exception(std::move(msg)), fErrorCode(errorCode) {}
    int ErrorCode() const { return fErrorCode; }

  private:
    int fErrorCode;
};

// The system's message text for an errno value ("No such file or directory").
std::string SysErrorMessage(int errorCode);

// Absolute form of a file name: a relative name is taken from the current folder, and
// "." and ".." components and doubled slashes are removed lexically (symbolic links are
// not resolved, the file need not exist).
std::string ExpandFileName(const std::string& fileName);

// ---- numbers and text

std::string IntToStr(int64_t Value);
// Upper-case hexadecimal, zero-padded to at least Digits digits.
std::string IntToHex(uint64_t Value, int32_t Digits);

// Strict integer text: optional leading blanks, a sign, then decimal digits or a
// hexadecimal number with "$" or "0x"; nothing may follow. Hexadecimal text up to
// $FFFFFFFF (32-bit) or $FFFFFFFFFFFFFFFF (64-bit) wraps to negative values.
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);
// StrToInt raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view S);
int64_t StrToInt64(std::string_view S);
bool TryStrToInt(std::string_view S, int32_t& Value);
bool TryStrToInt64(std::string_view S, int64_t& Value);
int32_t StrToIntDef(std::string_view S, int32_t Default);
int64_t StrToInt64Def(std::string_view S, int64_t Default);

// The general number form with 15 significant digits: "0.1", "-12.5", "1E20",
// "1.5E-5" (scientific below 0.0001 and from 1E15), "NAN", "INF", "-INF". The
// decimal separator is always "." whatever the C locale (file writers rely on it).
std::string FloatToStr(double Value);
// The same general form with 1 to 17 significant digits (scientific from 1E<Precision>).
std::string FloatToStrG(double Value, int32_t Precision);
// Decimal text with "." or "," as separator, optional exponent, blanks around allowed;
// "INF", "-INF" and "NAN" are accepted. StrToFloat raises EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view S);
bool TryStrToFloat(std::string_view S, double& Value);
double StrToFloatDef(std::string_view S, double Default);

// One argument of Format: an integer, a floating value, a string (or character) or a
// pointer. Strings are referenced, not copied: pass them within the Format call.
class TVarRec {
  public:
    enum class TKind : uint8_t { vkInteger, vkUnsigned, vkFloat, vkString, vkPointer };
    TVarRec(int V) : fKind(TKind::vkInteger), fInt(V), fBits(32) {}
    TVarRec(long V) : fKind(TKind::vkInteger), fInt(V), fBits(sizeof(long) * 8) {}
    TVarRec(long long V) : fKind(TKind::vkInteger), fInt(V), fBits(64) {}
    TVarRec(short V) : fKind(TKind::vkInteger), fInt(V), fBits(32) {}
    TVarRec(signed char V) : fKind(TKind::vkInteger), fInt(V), fBits(32) {}
    TVarRec(unsigned V) : fKind(TKind::vkUnsigned), fUInt(V), fBits(32) {}
    TVarRec(unsigned long V) : fKind(TKind::vkUnsigned), fUInt(V), fBits(sizeof(long) * 8) {}
    TVarRec(unsigned long long V) : fKind(TKind::vkUnsigned), fUInt(V), fBits(64) {}
    TVarRec(unsigned short V) : fKind(TKind::vkUnsigned), fUInt(V), fBits(32) {}
    TVarRec(unsigned char V) : fKind(TKind::vkUnsigned), fUInt(V), fBits(32) {}
    TVarRec(double V) : fKind(TKind::vkFloat), fFloat(V) {}
    TVarRec(float V) : fKind(TKind::vkFloat), fFloat(V) {}
    TVarRec(char V) : fKind(TKind::vkString), fChar(V) { fStr = std::string_view(&fChar, 1); }
    TVarRec(const char* V) : fKind(TKind::vkString), fStr(V ? V : "") {}
    TVarRec(const std::string& V) : fKind(TKind::vkString), fStr(V) {}
    TVarRec(std::string_view V) : fKind(TKind::vkString), fStr(V) {}
    TVarRec(const void* V) : fKind(TKind::vkPointer), fPtr(V) {}
    TVarRec(bool) = delete; // no Boolean conversion in format strings
    TVarRec(const TVarRec& o)
        : fKind(o.fKind), fInt(o.fInt), fUInt(o.fUInt), fFloat(o.fFloat), fPtr(o.fPtr), fBits(o.fBits),
          fChar(o.fChar), fStr(o.fStr) {
        if (fStr.data() == &o.fChar)
            fStr = std::string_view(&fChar, 1);
    }
    TVarRec& operator=(const TVarRec&) = delete;

    TKind Kind() const { return fKind; }
    int64_t AsInteger() const { return fInt; }
    uint64_t AsUnsigned() const { return fUInt; }
    double AsFloat() const { return fFloat; }
    std::string_view AsString() const { return fStr; }
    const void* AsPointer() const { return fPtr; }
    int Bits() const { return fBits; }

  private:
    TKind fKind;
    int64_t fInt = 0;
    uint64_t fUInt = 0;
    double fFloat = 0;
    const void* fPtr = nullptr;
    int fBits = 64;
    char fChar = 0;
    std::string_view fStr;
};

// The class library's Format: "%" [index ":"] ["-"] [width] ["." precision] type, width
// and precision possibly "*" (taken from the arguments), "%%" for a percent sign. Types:
// d (integer; precision = minimum digits), u (unsigned), x (upper-case hexadecimal; a
// negative 32-bit integer shows its 32-bit pattern), e (scientific, precision = significant
// digits, default 15, exponent "E+003" style), f (fixed, default 2 decimals), g (general,
// default 15 digits), n (fixed with "," thousands separators), p (pointer), s (string;
// precision = maximum characters). The decimal separator is always ".".
// Raises EConvertError "Format '<fmt>' invalid or incompatible with argument" for a bad
// specifier or an argument of the wrong kind, and "No argument for format '<fmt>'" when
// the arguments run out.
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);

// Blanks are the characters up to and including space.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);
// ASCII letters only; other bytes (UTF-8 included) are unchanged.
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
// <0, 0, >0 by bytes; CompareText folds ASCII letters first.
int32_t CompareStr(std::string_view S1, std::string_view S2);
int32_t CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);

// ---- file names and files (paths separated by '/')

constexpr char PathDelim = '/';

// Folder part including the final '/' ("" when there is none).
std::string ExtractFilePath(std::string_view FileName);
// Folder part without the final '/' (except for the root "/").
std::string ExtractFileDir(std::string_view FileName);
std::string ExtractFileName(std::string_view FileName);
// Extension with its dot, from the last dot of the name part; "" when there is none.
std::string ExtractFileExt(std::string_view FileName);
// Replaces (or adds, or with "" removes) the extension.
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);

// True for an existing entry that is not a folder (links are followed).
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Directory);
// The error OpenRegularFile gives for an entry that is neither a regular file nor a folder (a
// FIFO, a socket, a device); it is no errno value.
constexpr int kErrNotRegularFile = -1;
// Opens FileName (links followed) for reading when it is a regular file. The open itself never
// waits (a FIFO without a writer, a device that blocks), the opened descriptor is checked, not
// the name, and reads on it block again as usual. Returns the descriptor (close-on-exec), or -1
// with Error set: the errno value, EISDIR for a folder, kErrNotRegularFile for the rest.
int OpenRegularFile(const std::string& FileName, int& Error);
// The same for the entry Name of the open folder Folder (AT_FDCWD: the current folder),
// following a link there only with FollowLink (else a link fails with ELOOP); Stat, when given,
// receives the opened file's status.
int OpenRegularFileAt(int Folder, const std::string& Name, bool FollowLink, int& Error,
                      struct ::stat* Stat = nullptr);
// The text of an error of OpenRegularFile: "Not a regular file", else SysErrorMessage.
std::string OpenErrorMessage(int Error);
// Creates the folder and any missing parents (mode 0777 less the umask); true when it exists afterwards.
bool ForceDirectories(const std::string& Dir);
bool CreateDir(const std::string& Dir);
bool RemoveDir(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
// The first of Name, "stem (2).ext", "stem (3).ext", ... that Folder does not hold (an entry of
// any kind counts, a dangling link too). The extension is from the last "." on, unless that
// is the name's first character.
std::string FreeNameInFolder(const std::string& Folder, const std::string& Name);
// The same for the open folder Folder.
std::string FreeNameInFolderAt(int Folder, const std::string& Name);
std::string GetCurrentDir();

} // namespace rs
