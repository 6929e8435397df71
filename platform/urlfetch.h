#pragma once
// Fetching the resource behind an http, https or ftp address: a small layer over the
// transfer library (libcurl) in the shapes the components use. The library's headers stay
// in urlfetch.cpp.
//
// Safety rules every fetch follows (no switch turns them off):
// - only http, https and ftp are spoken, and redirects are followed only to http or https
//   from an http request, only to https from an https request, and at most MaxRedirects
//   times;
// - server certificates and host names are always verified; CAFile adds trusted
//   authorities to the system's;
// - no proxy is taken from the environment: Proxy names it, or the connection is direct;
// - credentials travel only in the request fields, never inside the address, and are
//   scrubbed from every error text;
// - the size cap, the connect timeout and the low-speed limit bound what a peer can make
//   a fetch consume.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rs {

// The library's process-wide state. UrlFetchInit binds it (use-counted: every successful
// call needs one UrlFetchDone). The library itself is loaded (by its soname) and started by
// the first fetch after a binding, so a program that binds at start-up and never downloads
// never maps it; a fetch that finds it missing or refusing to start fails with
// ufeNotReady. The state is released when the last user is gone, including fetches still
// running on other threads, so a UrlFetchDone during a fetch never pulls the library out
// from under it.
bool UrlFetchInit();
void UrlFetchDone();
// True between a successful UrlFetchInit and its last UrlFetchDone.
bool UrlFetchReady();

// An address split by the library's own parser. User and Password are percent-decoded;
// Port is the written port text (empty when none was written); Path is as written
// (percent-encoded, "/" when the address has none). Url is the address without any
// user name, password or login options: the only form that is stored or passed on.
struct TUrlParts {
    std::string Scheme; // lower case
    std::string User;
    std::string Password;
    bool HasUser = false;
    bool HasPassword = false;
    std::string Host;
    std::string Port;
    std::string Path;
    std::string Url;
};

// Splits Url; false when the parser refuses it (bad syntax, a port that is not a number
// in 1..65535, a scheme other than http, https or ftp).
bool SplitUrl(const std::string& Url, TUrlParts& Parts);

enum class TUrlFetchError : uint8_t {
    ufeNone = 0,   // the transfer ran to its end with a success reply
    ufeNotReady,   // UrlFetchInit was not called, or the library is missing or will not start
    ufeBadRequest, // the address or an option was refused before any network work
    ufeConnect,    // the host could not be resolved or reached, or the timeout passed
    ufeTls,        // the secure connection failed (certificate not trusted, wrong host)
    ufeRedirect,   // a redirect to a forbidden protocol, or too many redirects
    ufeHttpStatus, // the server answered with a status other than 2xx
    ufeTooLarge,   // the resource is larger than MaxSize
    ufeAborted,    // OnData or ShouldStop asked to stop
    ufeTimedOut,   // slower than the low-speed limit for too long, or over TotalTimeout
    ufeTransfer,   // the connection dropped or the data ended early
    ufeRefused     // the server refused the login, the access or the file (ftp)
};

struct TUrlFetchRequest {
    // Address without credentials (TUrlParts::Url); its scheme picks the protocol.
    std::string Url;
    // Login for the server; used when HasUser is set.
    std::string User;
    std::string Password;
    bool HasUser = false;
    // Proxy ("host:port" or a proxy address); empty: direct connection.
    std::string Proxy;
    std::string ProxyUser;
    std::string ProxyPassword;
    // A PEM file of certificate authorities trusted in addition to the system's.
    std::string CAFile;
    std::string UserAgent;
    // Bytes of body at most; a larger announced size fails before the body, a longer body
    // fails when the cap is passed. 0 or less: the cap of 512 MiB.
    int64_t MaxSize = 0;
    int32_t ConnectTimeout = 30; // seconds to set up the connection
    int32_t LowSpeedLimit = 1;   // bytes per second ...
    int32_t LowSpeedTime = 60;   // ... below which the transfer ends after this many seconds
    // Seconds the whole transfer may take, however steadily the data arrives (a server that
    // trickles a byte a second passes the low-speed limit); 0 or less: no limit.
    int32_t TotalTimeout = 0;
    int32_t MaxRedirects = 5;
    // Each block of body as it arrives, with the announced body size (-1 when unknown);
    // return false to stop the transfer. Runs on the calling thread; must not throw.
    std::function<bool(const uint8_t* Data, size_t Size, int64_t ContentLength)> OnData;
    // Polled between blocks and while waiting for data (several times a second); true
    // stops the transfer. Must not throw.
    std::function<bool()> ShouldStop;
};

struct TUrlFetchReply {
    TUrlFetchError Error = TUrlFetchError::ufeNotReady;
    int32_t Status = 0;         // last response code (http status or ftp reply), 0 when none
    std::string ContentType;    // as the server sent it, empty when none
    int64_t ContentLength = -1; // announced body size, -1 when unknown
    int64_t Received = 0;       // body bytes handed to OnData
    std::string ErrorText;      // for people; never contains a password
    bool Ok() const { return Error == TUrlFetchError::ufeNone; }
};

constexpr int64_t kUrlFetchDefaultMaxSize = int64_t{512} * 1024 * 1024;

// Runs one transfer on the calling thread. Never throws for network or server trouble; the
// reply says what happened.
TUrlFetchReply UrlFetch(const TUrlFetchRequest& Request);

} // namespace rs
