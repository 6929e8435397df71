// Image download from a URL over the platform's fetch layer.
#include "rsdownload.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "rssettings.h"
#include "rsutils_text.h"
#include "sysutils.h"
#include "urlfetch.h"

namespace rs {

namespace {

// The agent name every request sends.
constexpr const char* kUserAgent = "Mozilla/4.*";

std::mutex gBindLock;
bool gBound = false;

// The abort flag may be set by another thread while a download runs.
bool FlagSet(pboolean Flag) {
    return Flag != nullptr && std::atomic_ref<bool>(*Flag).load(std::memory_order_relaxed);
}

// Characters of a media-type subtype (RFC 6838 restricted names).
bool IsMediaTypeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '#' || c == '$' || c == '&' || c == '-' || c == '^' || c == '_' || c == '.' || c == '+';
}

bool AllDigits(const std::string& S) {
    if (S.empty())
        return false;
    for (char c : S)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The written port of a host part ("host", "host:8080", "[::1]:8080"): false when a port
// is written but is not a number in 1..65535. Port stays 0 when none is written.
bool WrittenPort(const std::string& HostPart, int32_t& Port) {
    Port = 0;
    size_t colon;
    if (!HostPart.empty() && HostPart.front() == '[') {
        const size_t close = HostPart.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 == HostPart.size())
            return true;
        if (HostPart[close + 1] != ':')
            return false;
        colon = close + 1;
    } else {
        colon = HostPart.find(':');
        if (colon == std::string::npos)
            return true;
    }
    const std::string text = HostPart.substr(colon + 1);
    if (!AllDigits(text) || text.size() > 5)
        return false;
    const int32_t value = std::stoi(text);
    if (value < 1 || value > 65535)
        return false;
    Port = value;
    return true;
}

int32_t DefaultPort(int32_t Kind) {
    return Kind == 1 ? 80 : Kind == 2 ? 443 : 21;
}

void SetError(std::string* ErrorText, const std::string& Text) {
    if (ErrorText != nullptr)
        *ErrorText = Text;
}

// Puts Stream back to the size and position it had before the download (as far as the
// stream lets itself be shortened).
void RollBack(TStream& Stream, int64_t StartPosition, int64_t StartSize) {
    if (StartPosition < 0 || StartSize < 0)
        return;
    try {
        if (Stream.Size() != StartSize)
            Stream.SetSize(StartSize);
        Stream.SetPosition(StartPosition);
    } catch (...) {
        // A stream that cannot be shortened keeps what it holds; the result is false anyway.
    }
}

} // namespace

// ---------------------------------------------------------------------------

void BindWinInet() {
    std::lock_guard<std::mutex> lock(gBindLock);
    if (!gBound)
        gBound = UrlFetchInit();
}

void UnbindWinInet() {
    std::lock_guard<std::mutex> lock(gBindLock);
    if (gBound) {
        UrlFetchDone();
        gBound = false;
    }
}

bool WinInetBound() {
    std::lock_guard<std::mutex> lock(gBindLock);
    return gBound;
}

TRSDownloadOptions DownloadOptionsFromSettings() {
    TRSDownloadOptions o;
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    if (s != nullptr) {
        if (s->DownloadMaxSize() > 0)
            o.MaxSize = s->DownloadMaxSize();
        o.TotalTimeout = s->DownloadTimeout();
        o.CAFile = s->DownloadCAFile();
    }
    return o;
}

bool ParseDownloadURL(const std::string& URL, TRSDownloadAddress& Address) {
    Address = TRSDownloadAddress{};
    const int32_t kind = GetURLType(URL);
    if (kind == 0)
        return false;
    const size_t prefix = kind == 1 ? 7 : kind == 2 ? 8 : 6;
    const std::string rest = URL.substr(prefix);
    // The host must be followed by a path.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    std::string hostPart = rest.substr(0, slash);
    // A login is "user:password@"; an "@" without a ":" before it is refused.
    const size_t at = hostPart.find('@');
    if (at != std::string::npos) {
        if (hostPart.find(':') >= at)
            return false;
        hostPart = hostPart.substr(at + 1);
    }
    int32_t port = 0;
    if (!WrittenPort(hostPart, port))
        return false;
    const std::string host = hostPart.substr(0, port != 0 ? hostPart.rfind(':') : hostPart.size());
    TUrlParts parts;
    if (host.empty() || !SplitUrl(URL, parts))
        return false;
    // The host checked here must be the one the address parser connects to.
    if (LowerCase(parts.Host) != LowerCase(host))
        return false;
    Address.Kind = kind;
    Address.Host = parts.Host;
    Address.Port = port != 0 ? port : DefaultPort(kind);
    Address.Path = parts.Path;
    Address.HasLogin = parts.HasUser || parts.HasPassword;
    Address.User = parts.User;
    Address.Password = parts.Password;
    Address.Url = parts.Url;
    return true;
}

std::string FileExtFromContentType(const std::string& ContentType) {
    const size_t slash = ContentType.find('/');
    if (slash == std::string::npos)
        return {};
    size_t p = slash + 1;
    while (p < ContentType.size() && (ContentType[p] == ' ' || ContentType[p] == '\t'))
        ++p;
    size_t end = p;
    while (end < ContentType.size() && IsMediaTypeChar(ContentType[end]))
        ++end;
    std::string ext = ContentType.substr(p, end - p);
    if (!ext.empty() && ext.front() != '.')
        ext.insert(ext.begin(), '.');
    return ext;
}

std::string FileExtFromFtpPath(const std::string& Path) {
    std::string ext = ExtractFileExt(Path); // ".JPG", from the last segment only
    if (ext.empty())
        return {};
    return LowerCase(ext.substr(1, 10));
}

bool DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                 const std::string& ProxyUser, const std::string& ProxyPassword,
                 const TRSProgressEvent& OnProgress, TObject* Sender, pboolean Aborting,
                 std::string& FileExt) {
    return DownloadURL(URL, Stream, ProxyAddress, ProxyUser, ProxyPassword, OnProgress, Sender, Aborting,
                       FileExt, DownloadOptionsFromSettings());
}

bool DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                 const std::string& ProxyUser, const std::string& ProxyPassword,
                 const TRSProgressEvent& OnProgress, TObject* Sender, pboolean Aborting, std::string& FileExt,
                 const TRSDownloadOptions& Options, std::string* ErrorText) {
    FileExt.clear();
    SetError(ErrorText, {});
    TRSDownloadAddress address;
    if (!ParseDownloadURL(URL, address)) {
        SetError(ErrorText, "Invalid address");
        return false;
    }
    if (!WinInetBound()) {
        SetError(ErrorText, "Downloads are not available");
        return false;
    }

    // Data goes straight to Stream when it is appended at the end, so that a failure only
    // has to cut it off again. Written over existing bytes, it waits in memory until the
    // whole resource has arrived, so that a failure leaves those bytes untouched.
    int64_t startPosition = -1;
    int64_t startSize = -1;
    try {
        startPosition = Stream.Position();
        startSize = Stream.Size();
    } catch (...) {
        startPosition = startSize = -1;
    }
    std::unique_ptr<TMemoryStream> staging;
    if (startPosition >= 0 && startPosition < startSize)
        staging = std::make_unique<TMemoryStream>();
    TStream& target = staging ? *staging : Stream;

    bool writeFailed = false;
    int64_t received = 0;
    TUrlFetchRequest request;
    request.Url = address.Url;
    request.HasUser = address.HasLogin;
    request.User = address.User;
    request.Password = address.Password;
    request.Proxy = ProxyAddress;
    request.ProxyUser = ProxyUser;
    request.ProxyPassword = ProxyPassword;
    request.CAFile = Options.CAFile;
    request.UserAgent = kUserAgent;
    request.MaxSize = Options.MaxSize;
    request.ConnectTimeout = Options.ConnectTimeout;
    request.LowSpeedLimit = Options.LowSpeedLimit;
    request.LowSpeedTime = Options.LowSpeedTime;
    request.TotalTimeout = Options.TotalTimeout;
    request.MaxRedirects = Options.MaxRedirects;
    request.ShouldStop = [Aborting] { return FlagSet(Aborting); };
    request.OnData = [&](const uint8_t* Data, size_t Size, int64_t ContentLength) {
        try {
            if (target.Write(Data, static_cast<int64_t>(Size)) != static_cast<int64_t>(Size)) {
                writeFailed = true;
                return false;
            }
        } catch (...) {
            writeFailed = true;
            return false;
        }
        received += static_cast<int64_t>(Size);
        if (OnProgress && ContentLength > 0) {
            // The share of this download in the announced size (not of whatever the stream
            // held before).
            double per =
                std::trunc(static_cast<double>(received) * (100.0 / static_cast<double>(ContentLength)));
            per = per < 0 ? 0 : per > 100 ? 100 : per;
            try {
                OnProgress(Sender, static_cast<int32_t>(per));
            } catch (...) {
                // A failing progress handler does not end the download; its abort flag does.
            }
        }
        return !FlagSet(Aborting);
    };

    const TUrlFetchReply reply = UrlFetch(request);
    if (writeFailed || !reply.Ok()) {
        if (!staging)
            RollBack(Stream, startPosition, startSize);
        SetError(ErrorText, writeFailed ? std::string("The stream refused the data") : reply.ErrorText);
        return false;
    }
    if (staging) {
        try {
            Stream.WriteBuffer(staging->Memory(), staging->Size());
        } catch (...) {
            RollBack(Stream, startPosition, startSize);
            SetError(ErrorText, "The stream refused the data");
            return false;
        }
    }
    FileExt =
        address.Kind == 3 ? FileExtFromFtpPath(address.Path) : FileExtFromContentType(reply.ContentType);
    return true;
}

} // namespace rs
