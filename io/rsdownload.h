#pragma once
// Image download: copies the resource behind an http, https or ftp address into a stream,
// for loading images from the network (the I/O component downloads into a memory stream,
// then detects the format from the content).
//
// The transfer runs over the platform's fetch layer (urlfetch.h), whose process-wide state
// the bitmap unit's start binds (BindWinInet) and its stop releases (UnbindWinInet).
//
// A download is safe against the network and the server:
// - certificates and host names are verified; DownloadCAFile of the global settings (or
//   TRSDownloadOptions::CAFile) adds trusted authorities, nothing turns checking off;
// - redirects stay on https when the request was https, follow at most a few hops, and
//   speak only http, https and ftp;
// - a resource larger than the size cap, a stalled connection, an error reply (status 400
//   and up, or anything but 2xx), a dropped connection and an abort are failures;
// - a failure leaves the stream as it was (size and position);
// - a user name and password written in the address go to the server only as login data:
//   the address that is passed on has them removed, and no error text, FileExt or log
//   carries a password. The proxy password is only passed through, never stored.
#include <cstdint>
#include <string>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

// Binds the transfer library for downloads when it is not bound yet; without it
// DownloadURL returns false. The bitmap unit's start routine calls it.
void BindWinInet();
// Releases what BindWinInet bound (nothing when nothing is bound). The bitmap unit's stop
// routine calls it. Downloads still running finish on their own.
void UnbindWinInet();
// True while the transfer library is bound.
bool WinInetBound();

// Limits and trust of one download.
struct TRSDownloadOptions {
    // Largest body accepted, in bytes; 0 or less: 512 MiB.
    int64_t MaxSize = int64_t{512} * 1024 * 1024;
    // A PEM file of certificate authorities trusted in addition to the system's.
    std::string CAFile;
    int32_t ConnectTimeout = 30; // seconds to set up the connection
    int32_t LowSpeedLimit = 1;   // bytes per second ...
    int32_t LowSpeedTime = 60;   // ... below which the download fails after this many seconds
    // Seconds the whole download may take (DownloadTimeout); 0 or less: no limit.
    int32_t TotalTimeout = 60;
    int32_t MaxRedirects = 5; // http and https redirects followed at most
};

// The options of the global settings: DownloadMaxSize, DownloadTimeout and DownloadCAFile, the other
// fields at their defaults.
TRSDownloadOptions DownloadOptionsFromSettings();

// An address taken apart. Kind is GetURLType's: 1 http, 2 https, 3 ftp. Port is the
// written port or the scheme's (80, 443, 21). Path is as written, from its "/" on. User and
// Password (percent-decoded) are present when HasLogin; Url is the address without them.
struct TRSDownloadAddress {
    int32_t Kind = 0;
    std::string Host;
    int32_t Port = 0;
    std::string Path;
    bool HasLogin = false;
    std::string User;
    std::string Password;
    std::string Url;
};

// Takes URL apart; false for an address of another kind, one without "/" after the host,
// one whose "@" has no ":" in the login before it ("user:password@host"), one with a port
// that is not a number in 1..65535, and one the address parser refuses.
bool ParseDownloadURL(const std::string& URL, TRSDownloadAddress& Address);

// The extension a reply's content type suggests: the subtype with a "." in front
// ("image/png" gives ".png", "image/jpeg; q=1" gives ".jpeg"); empty when the type has no
// "/" or no subtype. Parameters and anything that is not a media-type character end it.
std::string FileExtFromContentType(const std::string& ContentType);

// The extension of an ftp path: lower case, without its dot, at most 10 characters
// ("/dir/pic.JPG" gives "jpg"); empty when the last path segment has none.
std::string FileExtFromFtpPath(const std::string& Path);

// Downloads the resource behind URL (http, https or ftp) into Stream at its position.
// OnProgress (when set) gets the percentage of the announced size after each block
// (nothing when the size is not announced); the download stops within one block when
// *Aborting (when given) becomes true, from the progress handler or another thread.
// FileExt receives the extension the reply suggests (FileExtFromContentType for http and
// https, FileExtFromFtpPath for ftp; empty on failure). Proxy: ProxyAddress ("host:port"),
// empty for a direct connection; ProxyUser and ProxyPassword log in to the proxy only.
// True when the whole resource arrived with a success reply; false otherwise, with Stream
// as it was. The options are those of the global settings.
bool DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                 const std::string& ProxyUser, const std::string& ProxyPassword,
                 const TRSProgressEvent& OnProgress, TObject* Sender, pboolean Aborting,
                 std::string& FileExt);

// The same with explicit options; ErrorText (when given) receives why a download failed,
// or is cleared on success. The text names no password.
bool DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                 const std::string& ProxyUser, const std::string& ProxyPassword,
                 const TRSProgressEvent& OnProgress, TObject* Sender, pboolean Aborting, std::string& FileExt,
                 const TRSDownloadOptions& Options, std::string* ErrorText = nullptr);

} // namespace rs
