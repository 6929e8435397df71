#pragma once
// The class library's object root and exception classes.
#include <exception>
#include <string>
#include <utility>

namespace rs {

// Root of the class hierarchy where the design passes "any object" (a Sender, an owner).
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
class EAbstractError : public Exception { using Exception::Exception; };
class EOutOfMemory : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EInOutError : public Exception { using Exception::Exception; };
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

} // namespace rs
