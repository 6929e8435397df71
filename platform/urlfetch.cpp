// Fetching over libcurl: the process-wide library state, the address parser and one
// transfer per call on an easy handle of its own.
#include "urlfetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

#include "systemlib.h"

namespace rs {

namespace {

// ---------------------------------------------------------------------------
// The library is mapped when the first address is parsed or the first download starts, by
// its soname through the system's library search (never a relative path): a program that
// never downloads loads neither it nor its TLS and name-service libraries. Once mapped it
// stays for the life of the process (its global state may keep threads and handlers).

constexpr const char* kCurlSoname = "libcurl.so.4";

struct TCurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_global_cleanup) global_cleanup = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
};

// The entry points, or nullptr when the library or one of its entry points is missing.
const TCurlApi* LoadCurl() {
    return BindSystemLibraryOnce<TCurlApi>(kCurlSoname, [](TSystemLibraryBinder& b, TCurlApi& api) {
        b.Bind(api.global_init, "curl_global_init");
        b.Bind(api.global_cleanup, "curl_global_cleanup");
        b.Bind(api.url, "curl_url");
        b.Bind(api.url_cleanup, "curl_url_cleanup");
        b.Bind(api.url_get, "curl_url_get");
        b.Bind(api.url_set, "curl_url_set");
        b.Bind(api.free, "curl_free");
        b.Bind(api.easy_init, "curl_easy_init");
        b.Bind(api.easy_cleanup, "curl_easy_cleanup");
        b.Bind(api.easy_setopt, "curl_easy_setopt");
        b.Bind(api.easy_getinfo, "curl_easy_getinfo");
        b.Bind(api.easy_perform, "curl_easy_perform");
        b.Bind(api.easy_escape, "curl_easy_escape");
        b.Bind(api.easy_strerror, "curl_easy_strerror");
    });
}

// The entry points where the library is known to be loaded: inside a started state, on a
// handle it made.
const TCurlApi& Lib() {
    return *LoadCurl();
}

// ---------------------------------------------------------------------------
// Process-wide state. UrlFetchInit only counts its users; the library itself is mapped and
// started by the first fetch (a program binds downloads at start-up and most never
// download), and released when neither a binding nor a running fetch needs it any more.

std::mutex gStateLock;
int gBindings = 0;      // successful UrlFetchInit calls not yet matched by UrlFetchDone
int gActiveFetches = 0; // transfers running now
bool gStarted = false;  // the library's global state is set up

void ReleaseIfUnused() {
    if (gStarted && gBindings == 0 && gActiveFetches == 0) {
        Lib().global_cleanup();
        gStarted = false;
    }
}

enum class TFetchStart { Running, NotBound, NoLibrary };

TFetchStart BeginFetch() {
    std::lock_guard<std::mutex> lock(gStateLock);
    if (gBindings == 0)
        return TFetchStart::NotBound;
    if (!gStarted) {
        if (LoadCurl() == nullptr || Lib().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return TFetchStart::NoLibrary;
        gStarted = true;
    }
    ++gActiveFetches;
    return TFetchStart::Running;
}

void EndFetch() {
    std::lock_guard<std::mutex> lock(gStateLock);
    --gActiveFetches;
    ReleaseIfUnused();
}

struct TFetchUse {
    TFetchStart Start;
    TFetchUse() : Start(BeginFetch()) {}
    ~TFetchUse() {
        if (Start == TFetchStart::Running)
            EndFetch();
    }
    TFetchUse(const TFetchUse&) = delete;
    TFetchUse& operator=(const TFetchUse&) = delete;
};

// ---------------------------------------------------------------------------
// Handles and strings of the library, released on every path.

struct TCurlUrlFree {
    void operator()(CURLU* h) const { Lib().url_cleanup(h); }
};
using TCurlUrlPtr = std::unique_ptr<CURLU, TCurlUrlFree>;

struct TCurlEasyFree {
    void operator()(CURL* h) const { Lib().easy_cleanup(h); }
};
using TCurlEasyPtr = std::unique_ptr<CURL, TCurlEasyFree>;

// One part of a parsed address; false when the part is absent or refused.
bool GetUrlPart(CURLU* h, CURLUPart Part, unsigned Flags, std::string& Out) {
    char* s = nullptr;
    if (Lib().url_get(h, Part, &s, Flags) != CURLUE_OK || s == nullptr) {
        Lib().free(s);
        Out.clear();
        return false;
    }
    Out = s;
    Lib().free(s);
    return true;
}

bool IsAllowedScheme(std::string_view Scheme) {
    return Scheme == "http" || Scheme == "https" || Scheme == "ftp";
}

// ---------------------------------------------------------------------------
// Error texts never carry a secret: every password the call knows, as given and in its
// percent-encoded form, is replaced before the text leaves.

void ReplaceAll(std::string& S, const std::string& What, const std::string& With) {
    if (What.empty())
        return;
    size_t p = 0;
    while ((p = S.find(What, p)) != std::string::npos) {
        S.replace(p, What.size(), With);
        p += With.size();
    }
}

// The password inside a proxy address written as scheme://user:password@host.
std::string ProxyAddressPassword(const std::string& Proxy) {
    size_t start = Proxy.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t at = Proxy.rfind('@');
    if (at == std::string::npos || at < start)
        return {};
    const size_t colon = Proxy.find(':', start);
    if (colon == std::string::npos || colon > at)
        return {};
    return Proxy.substr(colon + 1, at - colon - 1);
}

std::string Scrub(std::string Text, CURL* Easy, const TUrlFetchRequest& R) {
    std::vector<std::string> secrets{R.Password, R.ProxyPassword, ProxyAddressPassword(R.Proxy)};
    for (const std::string& secret : secrets) {
        if (secret.empty())
            continue;
        if (Easy != nullptr) {
            char* enc = Lib().easy_escape(Easy, secret.data(), static_cast<int>(secret.size()));
            if (enc != nullptr) {
                ReplaceAll(Text, enc, "***");
                Lib().free(enc);
            }
        }
        ReplaceAll(Text, secret, "***");
    }
    return Text;
}

// ---------------------------------------------------------------------------
// One transfer.

struct TFetchContext {
    const TUrlFetchRequest* Request = nullptr;
    TUrlFetchReply* Reply = nullptr;
    CURL* Easy = nullptr;
    int64_t MaxSize = 0;
    bool TooLarge = false;
    bool Stopped = false;
};

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
    auto* ctx = static_cast<TFetchContext*>(User);
    const size_t n = Size * Count;
    if (n == 0)
        return 0;
    curl_off_t announced = -1;
    if (Lib().easy_getinfo(ctx->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        announced = -1;
    const int64_t length = announced >= 0 ? static_cast<int64_t>(announced) : -1;
    if (n > static_cast<uint64_t>(ctx->MaxSize - ctx->Reply->Received)) {
        ctx->TooLarge = true;
        return 0; // fewer bytes taken than given: the library ends the transfer
    }
    const TUrlFetchRequest& r = *ctx->Request;
    if (r.ShouldStop && r.ShouldStop()) {
        ctx->Stopped = true;
        return 0;
    }
    if (r.OnData && !r.OnData(reinterpret_cast<const uint8_t*>(Data), n, length)) {
        ctx->Stopped = true;
        return 0;
    }
    ctx->Reply->Received += static_cast<int64_t>(n);
    return n;
}

int TransferInfo(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<TFetchContext*>(User);
    const TUrlFetchRequest& r = *ctx->Request;
    if (r.ShouldStop && r.ShouldStop()) {
        ctx->Stopped = true;
        return 1; // ends the transfer with "aborted by callback"
    }
    return 0;
}

TUrlFetchError ErrorOf(CURLcode Code, const TFetchContext& Ctx, long Redirects) {
    switch (Code) {
    case CURLE_OK:
        return TUrlFetchError::ufeNone;
    case CURLE_WRITE_ERROR:
        if (Ctx.TooLarge)
            return TUrlFetchError::ufeTooLarge;
        return Ctx.Stopped ? TUrlFetchError::ufeAborted : TUrlFetchError::ufeTransfer;
    case CURLE_ABORTED_BY_CALLBACK:
        return TUrlFetchError::ufeAborted;
    case CURLE_FILESIZE_EXCEEDED:
        return TUrlFetchError::ufeTooLarge;
    case CURLE_HTTP_RETURNED_ERROR:
        return TUrlFetchError::ufeHttpStatus;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Redirects > 0 ? TUrlFetchError::ufeRedirect : TUrlFetchError::ufeBadRequest;
    case CURLE_TOO_MANY_REDIRECTS:
        return TUrlFetchError::ufeRedirect;
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return TUrlFetchError::ufeBadRequest;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return TUrlFetchError::ufeConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return TUrlFetchError::ufeTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return TUrlFetchError::ufeTls;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return TUrlFetchError::ufeRefused;
    default:
        return TUrlFetchError::ufeTransfer;
    }
}

// Sets every option of the request; false when the library refuses one.
bool SetOptions(CURL* c, const TUrlFetchRequest& R, const TUrlParts& Parts, TFetchContext& Ctx,
                char* ErrorBuffer) {
    bool ok = true;
    auto set = [&](CURLoption Option, auto Value) {
        if (Lib().easy_setopt(c, Option, Value) != CURLE_OK)
            ok = false;
    };
    set(CURLOPT_ERRORBUFFER, ErrorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, R.Url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    const bool web = Parts.Scheme == "http" || Parts.Scheme == "https";
    if (web) {
        // A secure request stays secure across redirects; a plain one may move to either.
        set(CURLOPT_REDIR_PROTOCOLS_STR, Parts.Scheme == "https" ? "https" : "http,https");
        set(CURLOPT_FOLLOWLOCATION, R.MaxRedirects > 0 ? 1L : 0L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(R.MaxRedirects > 0 ? R.MaxRedirects : 0));
        // Error replies are failures and their bodies are not delivered.
        set(CURLOPT_FAILONERROR, 1L);
    }
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!R.CAFile.empty()) {
        // The system's folder of authorities stays in use beside this file.
        set(CURLOPT_CAINFO, R.CAFile.c_str());
        set(CURLOPT_PROXY_CAINFO, R.CAFile.c_str());
    }
    // An empty proxy name means a direct connection, whatever the environment says.
    set(CURLOPT_PROXY, R.Proxy.c_str());
    if (!R.Proxy.empty() && !R.ProxyUser.empty()) {
        set(CURLOPT_PROXYUSERNAME, R.ProxyUser.c_str());
        set(CURLOPT_PROXYPASSWORD, R.ProxyPassword.c_str());
    }
    if (R.HasUser) {
        set(CURLOPT_USERNAME, R.User.c_str());
        set(CURLOPT_PASSWORD, R.Password.c_str());
    }
    if (!R.UserAgent.empty())
        set(CURLOPT_USERAGENT, R.UserAgent.c_str());
    if (R.ConnectTimeout > 0)
        set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(R.ConnectTimeout));
    if (R.LowSpeedLimit > 0 && R.LowSpeedTime > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(R.LowSpeedLimit));
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(R.LowSpeedTime));
        // An ftp server that keeps the control connection silent is as stuck as a slow one.
        set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(R.LowSpeedTime));
    }
    if (R.TotalTimeout > 0)
        set(CURLOPT_TIMEOUT, static_cast<long>(R.TotalTimeout));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Ctx.MaxSize));
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&Ctx));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&Ctx));
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------

bool UrlFetchInit() {
    std::lock_guard<std::mutex> lock(gStateLock);
    ++gBindings;
    return true;
}

void UrlFetchDone() {
    std::lock_guard<std::mutex> lock(gStateLock);
    if (gBindings == 0)
        return;
    --gBindings;
    ReleaseIfUnused();
}

bool UrlFetchReady() {
    std::lock_guard<std::mutex> lock(gStateLock);
    return gBindings > 0;
}

bool SplitUrl(const std::string& Url, TUrlParts& Parts) {
    Parts = TUrlParts{};
    if (Url.find('\0') != std::string::npos || LoadCurl() == nullptr)
        return false;
    TCurlUrlPtr h(Lib().url());
    if (!h || Lib().url_set(h.get(), CURLUPART_URL, Url.c_str(), 0) != CURLUE_OK)
        return false;
    TUrlParts p;
    if (!GetUrlPart(h.get(), CURLUPART_SCHEME, 0, p.Scheme) || !IsAllowedScheme(p.Scheme))
        return false;
    p.HasUser = GetUrlPart(h.get(), CURLUPART_USER, CURLU_URLDECODE, p.User);
    p.HasPassword = GetUrlPart(h.get(), CURLUPART_PASSWORD, CURLU_URLDECODE, p.Password);
    if (!GetUrlPart(h.get(), CURLUPART_HOST, 0, p.Host) || p.Host.empty())
        return false;
    GetUrlPart(h.get(), CURLUPART_PORT, 0, p.Port);
    if (!GetUrlPart(h.get(), CURLUPART_PATH, 0, p.Path))
        p.Path = "/";
    // The address that is stored and passed on carries no login of any kind.
    if (Lib().url_set(h.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        Lib().url_set(h.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        Lib().url_set(h.get(), CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK ||
        !GetUrlPart(h.get(), CURLUPART_URL, 0, p.Url))
        return false;
    Parts = std::move(p);
    return true;
}

TUrlFetchReply UrlFetch(const TUrlFetchRequest& Request) {
    TUrlFetchReply reply;
    TFetchUse use;
    if (use.Start != TFetchStart::Running) {
        reply.Error = TUrlFetchError::ufeNotReady;
        reply.ErrorText = use.Start == TFetchStart::NotBound ? "The transfer library is not started"
                                                             : "The transfer library is not available";
        return reply;
    }
    TUrlParts parts;
    if (!SplitUrl(Request.Url, parts) || parts.HasUser || parts.HasPassword) {
        // Credentials belong in the request fields; an address carrying them is refused
        // rather than sent on.
        reply.Error = TUrlFetchError::ufeBadRequest;
        reply.ErrorText = "Invalid address";
        return reply;
    }
    TCurlEasyPtr easy(Lib().easy_init());
    if (!easy) {
        reply.Error = TUrlFetchError::ufeNotReady;
        reply.ErrorText = "The transfer library is not available";
        return reply;
    }
    TFetchContext ctx;
    ctx.Request = &Request;
    ctx.Reply = &reply;
    ctx.Easy = easy.get();
    ctx.MaxSize = Request.MaxSize > 0 ? Request.MaxSize : kUrlFetchDefaultMaxSize;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!SetOptions(easy.get(), Request, parts, ctx, errorBuffer)) {
        reply.Error = TUrlFetchError::ufeBadRequest;
        reply.ErrorText = "The transfer options were refused";
        return reply;
    }
    const CURLcode rc = Lib().easy_perform(easy.get());

    long status = 0;
    if (Lib().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        reply.Status = static_cast<int32_t>(status);
    char* type = nullptr;
    if (Lib().easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        reply.ContentType = type;
    curl_off_t length = -1;
    if (Lib().easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0)
        reply.ContentLength = static_cast<int64_t>(length);
    long redirects = 0;
    Lib().easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);

    reply.Error = ErrorOf(rc, ctx, redirects);
    const bool web = parts.Scheme == "http" || parts.Scheme == "https";
    if (reply.Error == TUrlFetchError::ufeNone && web && (reply.Status < 200 || reply.Status > 299))
        reply.Error = TUrlFetchError::ufeHttpStatus; // e.g. a redirect without a target
    if (reply.Error == TUrlFetchError::ufeNone)
        return reply;

    std::string text;
    switch (reply.Error) {
    case TUrlFetchError::ufeHttpStatus:
        text = "The server answered with status " + std::to_string(reply.Status);
        break;
    case TUrlFetchError::ufeTooLarge:
        text = "The resource is larger than " + std::to_string(ctx.MaxSize) + " bytes";
        break;
    case TUrlFetchError::ufeAborted:
        text = "The transfer was aborted";
        break;
    default:
        text = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(Lib().easy_strerror(rc));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        break;
    }
    reply.ErrorText = Scrub(std::move(text), easy.get(), Request);
    return reply;
}

} // namespace rs
