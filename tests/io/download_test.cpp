// Downloads against local servers: python3 HTTP and HTTPS servers (tests/data/download)
// on 127.0.0.1, an HTTPS certificate made at run time, and an FTP server when pyftpdlib is
// installed. Nothing reaches beyond this machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "classes.h"
#include "required_tool.h"
#include "rsdownload.h"
#include "rssettings.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

using namespace rs;
using rs::test::FindPython;
using rs::test::FindTool;
using rs::test::RunTool;
using rs::test::TempDir;

namespace download_test {

const std::string kScripts = std::string(RS_TEST_DATA) + "/download/";

// The bytes the test server sends for /data, /chunked and the others: byte i is i*7 % 251.
std::string Pattern(size_t Count) {
    std::string s(Count, '\0');
    for (size_t i = 0; i < Count; ++i)
        s[i] = static_cast<char>((i * 7) % 251);
    return s;
}

std::string StreamText(TMemoryStream& S) {
    return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

std::string ReadFile(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A server process of the test: started with its standard input on a pipe that the test
// holds (the server exits when it closes) and told to die with the test's thread; its first
// line names the port.
class ServerProcess {
  public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { Stop(); }

    // Args[0] must be a full path. True when the server named its port within 20 s.
    bool Start(const std::vector<std::string>& Args, const std::string& StderrFile) {
        return Spawn(Args, StderrFile) && WaitForPort();
    }

    // Starts the process without waiting for it (servers start side by side).
    bool Spawn(const std::vector<std::string>& Args, const std::string& StderrFile) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        std::vector<char*> argv;
        for (const auto& a : Args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = ::open(StderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        return pid_ > 0;
    }

    bool WaitForPort() {
        if (pid_ <= 0)
            return false;
        // Read the first line: "PORT n" from our scripts, "... port n ..." from http.server.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(stdout_, buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t p = lower.find("port ");
        if (p == std::string::npos)
            return false;
        port_ = std::atoi(lower.c_str() + p + 5);
        return port_ > 0;
    }

    void Stop() {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        if (stdout_ >= 0)
            ::close(stdout_);
        stdout_ = -1;
    }

    int Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Everything the suite shares: the folder, the certificate and the servers.
struct Servers {
    std::unique_ptr<TempDir> Dir;
    std::string Python;
    std::string Failure; // why the servers could not start
    std::string CertFile;
    std::string HttpLog;
    std::string HttpsLog;
    std::string ProxyLog;
    ServerProcess Http;
    ServerProcess Https;
    ServerProcess Proxy;
    ServerProcess Static; // python3 -m http.server over Dir/www
    std::string StaticPng;
};

Servers* gServers = nullptr;

class DownloadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gServers = new Servers();
        Servers& s = *gServers;
        s.Python = FindPython("ssl", {"/usr/bin/python3", "python3"});
        const std::string openssl = FindTool("openssl");
        if (s.Python.empty() || openssl.empty()) {
            s.Failure = rs::test::NotInstalled("python3 with ssl or openssl", "python3, openssl");
            return;
        }
        s.Dir = std::make_unique<TempDir>();
        const std::string key = s.Dir->File("key.pem");
        s.CertFile = s.Dir->File("cert.pem");
        if (RunTool({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", key, "-out", s.CertFile, "-days", "2", "-subj", "/CN=127.0.0.1",
                     "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
            s.Failure = "openssl could not make the test certificate";
            return;
        }
        s.HttpLog = s.Dir->File("http.log");
        s.HttpsLog = s.Dir->File("https.log");
        s.ProxyLog = s.Dir->File("proxy.log");
        const std::string script = kScripts + "server.py";
        // A standard server for plain files, with its own content types, beside ours.
        const std::string www = s.Dir->File("www");
        std::filesystem::create_directories(www);
        s.StaticPng = Pattern(3000);
        std::ofstream(www + "/pic.png", std::ios::binary) << s.StaticPng;
        s.Http.Spawn({s.Python, script, "--log", s.HttpLog}, s.Dir->File("http.err"));
        s.Https.Spawn({s.Python, script, "--cert", s.CertFile, "--key", key, "--log", s.HttpsLog},
                      s.Dir->File("https.err"));
        s.Proxy.Spawn({s.Python, script, "--log", s.ProxyLog, "--proxy-login", "puser:pp4ss"},
                      s.Dir->File("proxy.err"));
        s.Static.Spawn({s.Python, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", www},
                       s.Dir->File("static.err"));
        const bool ok =
            s.Http.WaitForPort() && s.Https.WaitForPort() && s.Proxy.WaitForPort() && s.Static.WaitForPort();
        if (!ok)
            s.Failure = "the local test servers did not start";
        BindWinInet();
    }

    static void TearDownTestSuite() {
        UnbindWinInet();
        delete gServers;
        gServers = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(gServers->Failure.empty()) << gServers->Failure; }

    static std::string HttpUrl(const std::string& Route) {
        return "http://127.0.0.1:" + std::to_string(gServers->Http.Port()) + Route;
    }
    static std::string HttpsUrl(const std::string& Route) {
        return "https://127.0.0.1:" + std::to_string(gServers->Https.Port()) + Route;
    }

    // Options with the suite's certificate trusted (or not) and short stall limits.
    static TRSDownloadOptions Options(bool TrustCert = true) {
        TRSDownloadOptions o;
        if (TrustCert)
            o.CAFile = gServers->CertFile;
        o.ConnectTimeout = 10;
        o.LowSpeedTime = 10;
        return o;
    }

    struct Result {
        bool Ok = false;
        std::string Ext;
        std::string Error;
        std::vector<int32_t> Progress;
    };

    static Result Get(const std::string& Url, TStream& Stream, const TRSDownloadOptions& Opts,
                      pboolean Aborting = nullptr, const std::string& Proxy = "",
                      const std::string& ProxyUser = "", const std::string& ProxyPassword = "") {
        Result r;
        r.Ext = "stale";
        r.Ok = DownloadURL(
            Url, Stream, Proxy, ProxyUser, ProxyPassword,
            [&r](TObject*, int32_t per) { r.Progress.push_back(per); }, nullptr, Aborting, r.Ext, Opts,
            &r.Error);
        return r;
    }
};

// ---------------------------------------------------------------------------
// Addresses and extensions (no network).

struct AddressCase {
    const char* Url;
    bool Ok;
    int32_t Kind;
    const char* Host;
    int32_t Port;
    const char* Path;
    const char* User;
    const char* Password;
};

TEST(DownloadAddress, PartsOfTheAddress) {
    const AddressCase cases[] = {
        {"http://host/a.png", true, 1, "host", 80, "/a.png", "", ""},
        {"https://host:8443/x.jpg", true, 2, "host", 8443, "/x.jpg", "", ""},
        {"HTTPS://Host/x", true, 2, "Host", 443, "/x", "", ""},
        {"ftp://user:pw@host/dir/pic.JPG", true, 3, "host", 21, "/dir/pic.JPG", "user", "pw"},
        {"http://user:pw@host:8080/x", true, 1, "host", 8080, "/x", "user", "pw"},
        {"http://u:p%40ss@host/x", true, 1, "host", 80, "/x", "u", "p@ss"},
        {"http://u:@host/x", true, 1, "host", 80, "/x", "u", ""},
        {"http://[::1]:8080/x", true, 1, "[::1]", 8080, "/x", "", ""},
        {"http://host:65535/x?q=1", true, 1, "host", 65535, "/x", "", ""},
        // Refused: no "/" after the host, "@" without a login ":", a port that is not a
        // number in 1..65535, another kind, no host.
        {"http://host", false, 0, "", 0, "", "", ""},
        {"http://user:pw@host", false, 0, "", 0, "", "", ""},
        {"http://user@host/x", false, 0, "", 0, "", "", ""},
        {"http://user@host:8080/x", false, 0, "", 0, "", "", ""},
        {"http://a@b:c@host/x", false, 0, "", 0, "", "", ""},
        {"http://host:abc/x", false, 0, "", 0, "", "", ""},
        {"http://host:/x", false, 0, "", 0, "", "", ""},
        {"http://host:0/x", false, 0, "", 0, "", "", ""},
        {"http://host:65536/x", false, 0, "", 0, "", "", ""},
        {"http://host:8o/x", false, 0, "", 0, "", "", ""},
        {"http://host:-1/x", false, 0, "", 0, "", "", ""},
        {"file:///etc/passwd", false, 0, "", 0, "", "", ""},
        {"gopher://host/x", false, 0, "", 0, "", "", ""},
        {"/home/pic.png", false, 0, "", 0, "", "", ""},
        {"http:///x", false, 0, "", 0, "", "", ""},
        {"http://u:p@/x", false, 0, "", 0, "", "", ""},
        {"http://ho st/x", false, 0, "", 0, "", "", ""},
        {"http://ho%41st/x", false, 0, "", 0, "", "", ""},
        {"http://host\\@evil/x", false, 0, "", 0, "", "", ""},
        {"http://host#@evil/x", false, 0, "", 0, "", "", ""},
        {"http://host?@evil/x", false, 0, "", 0, "", "", ""},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.Url);
        TRSDownloadAddress a;
        ASSERT_EQ(ParseDownloadURL(c.Url, a), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(a.Kind, c.Kind);
        EXPECT_EQ(a.Host, c.Host);
        EXPECT_EQ(a.Port, c.Port);
        EXPECT_EQ(a.Path, c.Path);
        EXPECT_EQ(a.User, c.User);
        EXPECT_EQ(a.Password, c.Password);
        EXPECT_EQ(a.HasLogin, *c.User != '\0');
        // The address that is passed on carries no login.
        EXPECT_EQ(a.Url.find('@'), std::string::npos) << a.Url;
    }
}

TEST(DownloadAddress, AddressPassedOnHasNoLogin) {
    TRSDownloadAddress a;
    ASSERT_TRUE(ParseDownloadURL("ftp://joe:s3cr%3At@files.example/dir/pic.JPG", a));
    EXPECT_EQ(a.Url, "ftp://files.example/dir/pic.JPG");
    EXPECT_EQ(a.Password, "s3cr:t");
    ASSERT_TRUE(ParseDownloadURL("http://joe:pw;AUTH=x@h.example:81/p?q=1#f", a));
    EXPECT_EQ(a.Url.find("pw"), std::string::npos) << a.Url;
    EXPECT_EQ(a.Url.find("AUTH"), std::string::npos) << a.Url;
    EXPECT_EQ(a.Port, 81);
}

TEST(DownloadAddress, FileExtFromContentType) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/png", ".png"},
        {"image/jpeg", ".jpeg"},
        {"image/svg+xml; charset=utf-8", ".svg+xml"},
        {"image/x-portable-pixmap", ".x-portable-pixmap"},
        {"text/html;charset=UTF-8", ".html"},
        {"image/ png", ".png"},
        {"image/.gif", ".gif"},
        {"image/", ""},
        {"png", ""},
        {"", ""},
        {"image/a/../../b", ".a"},
        {"image/\"x\"", ""},
    };
    for (const auto& [type, ext] : cases)
        EXPECT_EQ(FileExtFromContentType(type), ext) << type;
}

TEST(DownloadAddress, FileExtFromFtpPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dir/pic.JPG", "jpg"},           {"/pic.tar.GZ", "gz"}, {"/dir.d/file", ""},
        {"/a.ABCDEFGHIJKL", "abcdefghij"}, {"/file.", ""},        {"/", ""},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(FileExtFromFtpPath(path), ext) << path;
}

TEST(DownloadAddress, RefusedAddressesNeedNoNetworkAndLeaveTheStream) {
    // Also when the library is not bound: the address is refused first.
    for (const char* url :
         {"http://127.0.0.1", "http://user@127.0.0.1/x", "http://127.0.0.1:http/x", "c:/x.png"}) {
        TMemoryStream s;
        s.WriteBuffer("abc", 3);
        std::string ext = "x", err;
        EXPECT_FALSE(
            DownloadURL(url, s, "", "", "", nullptr, nullptr, nullptr, ext, TRSDownloadOptions{}, &err))
            << url;
        EXPECT_EQ(ext, "");
        EXPECT_EQ(s.Size(), 3);
        EXPECT_EQ(err, "Invalid address");
    }
}

// ---------------------------------------------------------------------------
// Transfers.

TEST_F(DownloadTest, ContentTypeGivesTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/png", ".png"},
        {"image/jpeg", ".jpeg"},
        {"none", ""},
        {"textonly", ""},
    };
    for (const auto& [type, ext] : cases) {
        SCOPED_TRACE(type);
        TMemoryStream s;
        const Result r = Get(HttpUrl(std::string("/data?n=1000&type=") + type), s, Options());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Ext, ext);
        EXPECT_EQ(r.Error, "");
        EXPECT_EQ(StreamText(s), Pattern(1000));
    }
}

TEST_F(DownloadTest, StandardServerFile) {
    TMemoryStream s;
    const Result r =
        Get("http://127.0.0.1:" + std::to_string(gServers->Static.Port()) + "/pic.png", s, Options());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Ext, ".png");
    EXPECT_EQ(StreamText(s), gServers->StaticPng);
    // A missing file of the same server.
    TMemoryStream s2;
    EXPECT_FALSE(
        Get("http://127.0.0.1:" + std::to_string(gServers->Static.Port()) + "/none.png", s2, Options()).Ok);
    EXPECT_EQ(s2.Size(), 0);
}

TEST_F(DownloadTest, AppendsAtThePosition) {
    TMemoryStream s;
    s.WriteBuffer("head", 4);
    const Result r = Get(HttpUrl("/data?n=5000"), s, Options());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(StreamText(s), "head" + Pattern(5000));
    EXPECT_EQ(s.Position(), 5004);
}

TEST_F(DownloadTest, ProgressIsTheShareOfTheAnnouncedSize) {
    // The stream already holds data: the percentage counts this download only.
    TMemoryStream s;
    const std::string before(150000, 'x');
    s.WriteBuffer(before.data(), static_cast<int64_t>(before.size()));
    const Result r = Get(HttpUrl("/data?n=200000&type=image/png"), s, Options());
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_GE(r.Progress.size(), 2u);
    for (size_t i = 0; i < r.Progress.size(); ++i) {
        EXPECT_GE(r.Progress[i], 0);
        EXPECT_LE(r.Progress[i], 100);
        if (i > 0) {
            EXPECT_GE(r.Progress[i], r.Progress[i - 1]);
        }
    }
    EXPECT_LT(r.Progress.front(), 100);
    EXPECT_EQ(r.Progress.back(), 100);
    EXPECT_EQ(s.Size(), 350000);
}

TEST_F(DownloadTest, UnknownSizeReportsNoProgress) {
    TMemoryStream s;
    const Result r = Get(HttpUrl("/chunked?n=50000"), s, Options());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.Progress.empty());
    EXPECT_EQ(StreamText(s), Pattern(50000));
}

TEST_F(DownloadTest, ErrorRepliesFailAndLeaveTheStream) {
    for (const char* route :
         {"/status?code=404", "/status?code=500", "/status?code=403", "/status?code=301", "/nothing-here"}) {
        SCOPED_TRACE(route);
        TMemoryStream s;
        s.WriteBuffer("abc", 3);
        const Result r = Get(HttpUrl(route), s, Options());
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Ext, "");
        EXPECT_FALSE(r.Error.empty());
        EXPECT_EQ(StreamText(s), "abc");
        EXPECT_EQ(s.Position(), 3);
    }
    // A success without a body is a success.
    TMemoryStream s;
    EXPECT_TRUE(Get(HttpUrl("/status?code=204"), s, Options()).Ok);
    EXPECT_EQ(s.Size(), 0);
}

TEST_F(DownloadTest, DroppedConnectionFails) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    const Result r = Get(HttpUrl("/drop?n=100000&send=20000"), s, Options());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(StreamText(s), "abc");
    EXPECT_EQ(s.Position(), 3);
}

TEST_F(DownloadTest, NothingListeningFails) {
    const int port = UnusedPort();
    ASSERT_GT(port, 0);
    TMemoryStream s;
    const Result r = Get("http://127.0.0.1:" + std::to_string(port) + "/data?n=10", s, Options());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
}

TEST_F(DownloadTest, OverwritingKeepsOldBytesUntilSuccess) {
    TMemoryStream s;
    s.WriteBuffer("0123456789", 10);
    s.SetPosition(2);
    EXPECT_FALSE(Get(HttpUrl("/drop?n=100000&send=5000"), s, Options()).Ok);
    EXPECT_EQ(StreamText(s), "0123456789");
    EXPECT_EQ(s.Position(), 2);
    ASSERT_TRUE(Get(HttpUrl("/data?n=5"), s, Options()).Ok);
    EXPECT_EQ(StreamText(s), "01" + Pattern(5) + "789");
    EXPECT_EQ(s.Position(), 7);
}

TEST_F(DownloadTest, SelfSignedServerNeedsItsAuthority) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    const Result refused = Get(HttpsUrl("/data?n=100&type=image/png"), s, Options(false));
    EXPECT_FALSE(refused.Ok);
    EXPECT_FALSE(refused.Error.empty());
    EXPECT_EQ(StreamText(s), "abc");
    // Nothing of the request reached the server: the handshake failed first.
    EXPECT_EQ(ReadFile(gServers->HttpsLog).find("GET /data?n=100&"), std::string::npos);

    const Result trusted = Get(HttpsUrl("/data?n=100&type=image/png"), s, Options(true));
    ASSERT_TRUE(trusted.Ok) << trusted.Error;
    EXPECT_EQ(trusted.Ext, ".png");
    EXPECT_EQ(StreamText(s), "abc" + Pattern(100));

    // An authority file that does not exist trusts nothing more.
    TRSDownloadOptions missing = Options(false);
    missing.CAFile = gServers->Dir->File("none.pem");
    TMemoryStream s2;
    EXPECT_FALSE(Get(HttpsUrl("/data?n=100"), s2, missing).Ok);
}

TEST_F(DownloadTest, AuthorityFromTheSettings) {
    TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    const std::string old = settings->DownloadCAFile();
    std::string ext;
    {
        TMemoryStream s;
        settings->SetDownloadCAFile("");
        EXPECT_FALSE(DownloadURL(HttpsUrl("/data?n=10"), s, "", "", "", nullptr, nullptr, nullptr, ext));
    }
    {
        TMemoryStream s;
        settings->SetDownloadCAFile(gServers->CertFile);
        EXPECT_TRUE(DownloadURL(HttpsUrl("/data?n=10&type=image/gif"), s, "", "", "", nullptr, nullptr,
                                nullptr, ext));
        EXPECT_EQ(ext, ".gif");
    }
    settings->SetDownloadCAFile(old);
    EXPECT_EQ(DownloadOptionsFromSettings().MaxSize, int64_t{512} * 1024 * 1024);
}

TEST_F(DownloadTest, RedirectsStaySecure) {
    // https to http: refused.
    {
        TMemoryStream s;
        const Result r = Get(HttpsUrl("/redirect?to=" + HttpUrl("/data%3Fn%3D10")), s, Options());
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(s.Size(), 0);
    }
    // https to https and http to https: followed.
    {
        TMemoryStream s;
        const Result r = Get(HttpsUrl("/redirect?to=/data%3Fn%3D10%26type%3Dimage/png"), s, Options());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Ext, ".png");
        EXPECT_EQ(StreamText(s), Pattern(10));
    }
    {
        TMemoryStream s;
        ASSERT_TRUE(Get(HttpUrl("/redirect?to=" + HttpsUrl("/data%3Fn%3D10")), s, Options()).Ok);
        EXPECT_EQ(StreamText(s), Pattern(10));
    }
    // http to a protocol other than http and https: refused.
    {
        TMemoryStream s;
        EXPECT_FALSE(Get(HttpUrl("/redirect?to=file:///etc/passwd"), s, Options()).Ok);
        EXPECT_EQ(s.Size(), 0);
        EXPECT_FALSE(Get(HttpUrl("/redirect?to=ftp://127.0.0.1/x"), s, Options()).Ok);
    }
    // Endless redirects end.
    {
        TMemoryStream s;
        EXPECT_FALSE(Get(HttpUrl("/loop"), s, Options()).Ok);
    }
}

TEST_F(DownloadTest, AbortFromTheProgressHandlerStopsWithinOneBlock) {
    bool aborting = false;
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    int calls = 0;
    std::string ext, err;
    const bool ok = DownloadURL(
        HttpUrl("/endless?announce=100000000&delay=0.01"), s, "", "", "",
        [&](TObject*, int32_t) {
            ++calls;
            aborting = true;
        },
        nullptr, &aborting, ext, Options(), &err);
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(StreamText(s), "abc");
    EXPECT_EQ(ext, "");
}

TEST_F(DownloadTest, AbortFromAnotherThreadStopsAStalledTransfer) {
    // A trickle without an announced size: no progress is reported, so only the flag
    // can end it (the server would go on for 20 seconds).
    bool aborting = false;
    TMemoryStream s;
    std::thread setter([&aborting] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::atomic_ref<bool>(aborting).store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const Result r = Get(HttpUrl("/endless?delay=0.2&block=10"), s, Options(), &aborting);
    setter.join();
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(s.Size(), 0);
    // Not a speed check: the body would run 20 s if the flag were ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(DownloadTest, AbortFlagAlreadySet) {
    bool aborting = true;
    TMemoryStream s;
    EXPECT_FALSE(Get(HttpUrl("/data?n=10"), s, Options(), &aborting).Ok);
    EXPECT_EQ(s.Size(), 0);
}

TEST_F(DownloadTest, SizeCap) {
    TRSDownloadOptions o = Options();
    o.MaxSize = 1 << 20;
    // Announced too large: refused before the body.
    {
        TMemoryStream s;
        const Result r = Get(HttpUrl("/data?n=1048577"), s, o);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(s.Size(), 0);
    }
    // Exactly the cap: accepted.
    {
        TMemoryStream s;
        ASSERT_TRUE(Get(HttpUrl("/data?n=1048576"), s, o).Ok);
        EXPECT_EQ(s.Size(), 1 << 20);
    }
    // Not announced: stopped when the body passes the cap.
    {
        TMemoryStream s;
        s.WriteBuffer("abc", 3);
        const Result r = Get(HttpUrl("/endless"), s, o);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find("larger"), std::string::npos) << r.Error;
        EXPECT_EQ(StreamText(s), "abc");
    }
}

TEST_F(DownloadTest, StalledServerTimesOut) {
    TRSDownloadOptions o = Options();
    o.LowSpeedTime = 1;
    TMemoryStream s;
    const Result r = Get(HttpUrl("/stall"), s, o);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(s.Size(), 0);
}

// A server that sends a byte a second keeps above the low-speed limit forever: the overall
// time limit cuts it, and the stream keeps what it held. The limit comes from the settings
// (60 seconds unless set).
TEST_F(DownloadTest, TricklingServerIsCutAtTheTimeLimit) {
    EXPECT_EQ(TRSDownloadOptions{}.TotalTimeout, 60);
    const int32_t before = GetGlobalSettings()->DownloadTimeout();
    EXPECT_EQ(before, 60);
    GetGlobalSettings()->SetDownloadTimeout(2);
    TRSDownloadOptions o = DownloadOptionsFromSettings();
    GetGlobalSettings()->SetDownloadTimeout(before);
    EXPECT_EQ(o.TotalTimeout, 2);
    o.CAFile = gServers->CertFile;
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    const auto start = std::chrono::steady_clock::now();
    const Result r = Get(HttpUrl("/endless?delay=1&block=1"), s, o);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(StreamText(s), "abc");
    // Not a speed check: without the limit the trickle would go on for 20 seconds.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(DownloadTest, LoginGoesToTheServerOnly) {
    const std::string secret = "s3cr%3Aet"; // as written in the address
    const std::string plain = "s3cr:et";    // as the server receives it
    const std::string route = "/auth?user=joe&pass=s3cr%3Aet";
    const std::string port = std::to_string(gServers->Http.Port());
    {
        TMemoryStream s;
        const Result r = Get("http://joe:" + secret + "@127.0.0.1:" + port + route, s, Options());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Ext, ".gif");
        EXPECT_EQ(StreamText(s), Pattern(64));
    }
    // A wrong password: a failure whose texts name no password.
    {
        TMemoryStream s;
        const Result r = Get("http://joe:wr0ngpw@127.0.0.1:" + port + route, s, Options());
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error.find("wr0ngpw"), std::string::npos) << r.Error;
        EXPECT_EQ(r.Ext, "");
    }
    // The request line never carries the login; the login travels as Basic credentials.
    const std::string log = ReadFile(gServers->HttpLog);
    EXPECT_EQ(log.find("joe:"), std::string::npos);
    EXPECT_EQ(log.find(plain), std::string::npos);
    EXPECT_NE(log.find("Authorization: Basic"), std::string::npos);
    // A redirect to another host does not take the login along.
    {
        TMemoryStream s;
        const std::string other = "http://localhost:" + port + "/auth%3Fuser%3Djoe%26pass%3Ds3cr%253Aet";
        EXPECT_FALSE(
            Get("http://joe:" + secret + "@127.0.0.1:" + port + "/redirect?to=" + other, s, Options()).Ok);
    }
    // Connection failures name no password either.
    const std::string closed = std::to_string(UnusedPort());
    for (const std::string& url : {"http://joe:" + secret + "@127.0.0.1:" + closed + "/x",
                                   "https://joe:" + secret + "@127.0.0.1:" + port + "/x"}) {
        TMemoryStream s;
        const Result r = Get(url, s, Options());
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Error.empty());
        EXPECT_EQ(r.Error.find("s3cr"), std::string::npos) << r.Error;
    }
}

TEST_F(DownloadTest, ProxyLoginGoesToTheProxyOnly) {
    const std::string proxy = "127.0.0.1:" + std::to_string(gServers->Proxy.Port());
    // The target host does not exist: only the proxy can answer.
    const std::string url = "http://images.invalid/data?n=300&type=image/png";
    {
        TMemoryStream s;
        const Result r = Get(url, s, Options(), nullptr, proxy, "puser", "pp4ss");
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Ext, ".png");
        EXPECT_EQ(StreamText(s), Pattern(300));
    }
    {
        TMemoryStream s;
        const Result r = Get(url, s, Options(), nullptr, proxy, "puser", "wr0ngproxy");
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error.find("wr0ngproxy"), std::string::npos) << r.Error;
    }
    const std::string log = ReadFile(gServers->ProxyLog);
    EXPECT_NE(log.find("Proxy-Authorization: Basic"), std::string::npos);
    // The proxy login never becomes the server login.
    EXPECT_EQ(log.find("\nAuthorization:"), std::string::npos);
}

TEST_F(DownloadTest, EnvironmentProxyIsIgnored) {
    // Without a proxy address the connection is direct, whatever the environment says.
    rs::test::ScopedEnv e1("http_proxy", "http://127.0.0.1:9");
    rs::test::ScopedEnv e2("HTTPS_PROXY", "http://127.0.0.1:9");
    rs::test::ScopedEnv e3("ALL_PROXY", "http://127.0.0.1:9");
    TMemoryStream s;
    EXPECT_TRUE(Get(HttpUrl("/data?n=10"), s, Options()).Ok);
    EXPECT_TRUE(Get(HttpsUrl("/data?n=10"), s, Options()).Ok);
}

TEST_F(DownloadTest, UnboundLibraryFails) {
    UnbindWinInet();
    EXPECT_FALSE(WinInetBound());
    TMemoryStream s;
    const Result r = Get(HttpUrl("/data?n=10"), s, Options());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Downloads are not available");
    BindWinInet();
    BindWinInet(); // binding twice binds once
    EXPECT_TRUE(WinInetBound());
    EXPECT_TRUE(Get(HttpUrl("/data?n=10"), s, Options()).Ok);
}

TEST_F(DownloadTest, UnbindDuringADownloadLetsItFinish) {
    TMemoryStream s;
    std::atomic<bool> started{false};
    std::thread unbinder([&] {
        while (!started.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        UnbindWinInet();
    });
    std::string ext;
    const bool ok = DownloadURL(
        HttpUrl("/endless?announce=400000&delay=0.05&block=20000"), s, "", "", "",
        [&](TObject*, int32_t) { started.store(true); }, nullptr, nullptr, ext, Options());
    unbinder.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.Size(), 400000);
    BindWinInet();
}

TEST_F(DownloadTest, ParallelDownloads) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            TMemoryStream s;
            const int n = 10000 + i * 777;
            if (Get((i % 2 ? HttpsUrl : HttpUrl)("/data?n=" + std::to_string(n)), s, Options()).Ok &&
                StreamText(s) == Pattern(static_cast<size_t>(n)))
                ++good;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 4);
}

// ---------------------------------------------------------------------------
// FTP (needs pyftpdlib).

TEST_F(DownloadTest, Ftp) {
    RS_REQUIRE_PYTHON("pyftpdlib");
    const std::string py = FindPython("pyftpdlib");
    const std::string root = gServers->Dir->File("ftproot");
    std::filesystem::create_directories(root + "/dir");
    const std::string body = Pattern(70000);
    std::ofstream(root + "/dir/pic.JPG", std::ios::binary) << body;
    ServerProcess ftp;
    ASSERT_TRUE(
        ftp.Start({FindTool(py), kScripts + "server.py", "--ftp-root", root, "--ftp-login", "joe:ftp:pw"},
                  gServers->Dir->File("ftp.err")));
    const std::string hostPort = "127.0.0.1:" + std::to_string(ftp.Port());
    {
        TMemoryStream s;
        const Result r = Get("ftp://joe:ftp%3Apw@" + hostPort + "/dir/pic.JPG", s, Options());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Ext, "jpg");
        EXPECT_EQ(StreamText(s), body);
    }
    for (const std::string& url : {"ftp://joe:wr0ngpw@" + hostPort + "/dir/pic.JPG",
                                   "ftp://joe:ftp%3Apw@" + hostPort + "/dir/none.JPG"}) {
        SCOPED_TRACE(url);
        TMemoryStream s;
        s.WriteBuffer("abc", 3);
        const Result r = Get(url, s, Options());
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Ext, "");
        EXPECT_EQ(StreamText(s), "abc");
        EXPECT_EQ(r.Error.find("wr0ngpw"), std::string::npos) << r.Error;
        EXPECT_EQ(r.Error.find("ftp:pw"), std::string::npos) << r.Error;
    }
}

} // namespace download_test
