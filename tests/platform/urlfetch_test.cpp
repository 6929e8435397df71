// The fetch layer without a network: address splitting, the library's use count and the
// requests it refuses before any connection. Transfers are tested with local servers in
// tests/io/download_test.cpp.
#include <gtest/gtest.h>

#include "urlfetch.h"

using namespace rs;

TEST(UrlFetch, SplitUrl) {
    TUrlParts p;
    ASSERT_TRUE(SplitUrl("HTTPS://joe:p%40ss@Example.org:8443/a/b.png?q=1#frag", p));
    EXPECT_EQ(p.Scheme, "https");
    EXPECT_TRUE(p.HasUser);
    EXPECT_TRUE(p.HasPassword);
    EXPECT_EQ(p.User, "joe");
    EXPECT_EQ(p.Password, "p@ss");
    EXPECT_EQ(p.Port, "8443");
    EXPECT_EQ(p.Path, "/a/b.png");
    EXPECT_EQ(p.Url, "https://Example.org:8443/a/b.png?q=1#frag");
    // No login and no login options in the address that is passed on (for http the
    // options are part of the password).
    ASSERT_TRUE(SplitUrl("http://joe:pw;AUTH=x@h.example/", p));
    EXPECT_EQ(p.Password, "pw;AUTH=x");
    EXPECT_EQ(p.Url, "http://h.example/");

    ASSERT_TRUE(SplitUrl("ftp://files.example", p));
    EXPECT_FALSE(p.HasUser);
    EXPECT_EQ(p.Port, "");
    EXPECT_EQ(p.Path, "/");

    for (const char* bad : {"file:///etc/passwd", "gopher://h/x", "scp://h/x", "http://h:99999/x",
                            "http://h:x/x", "not a url", "", "http://"}) {
        EXPECT_FALSE(SplitUrl(bad, p)) << bad;
    }
    EXPECT_FALSE(SplitUrl(std::string("http://h/\0x", 11), p));
}

TEST(UrlFetch, UseCountAndRefusedRequests) {
    TUrlFetchRequest r;
    r.Url = "http://127.0.0.1:9/x";
    // Not started: nothing is attempted.
    if (!UrlFetchReady()) {
        EXPECT_EQ(UrlFetch(r).Error, TUrlFetchError::ufeNotReady);
    }
    ASSERT_TRUE(UrlFetchInit());
    ASSERT_TRUE(UrlFetchInit());
    UrlFetchDone();
    EXPECT_TRUE(UrlFetchReady()); // one user left

    // An address that carries a login is refused: logins travel in the request fields.
    r.Url = "http://joe:secret@127.0.0.1:9/x";
    TUrlFetchReply reply = UrlFetch(r);
    EXPECT_EQ(reply.Error, TUrlFetchError::ufeBadRequest);
    EXPECT_EQ(reply.ErrorText.find("secret"), std::string::npos);
    r.Url = "file:///etc/passwd";
    EXPECT_EQ(UrlFetch(r).Error, TUrlFetchError::ufeBadRequest);

    UrlFetchDone();
    UrlFetchDone(); // one more than started: ignored
    EXPECT_FALSE(UrlFetchReady());
    r.Url = "http://127.0.0.1:9/x";
    EXPECT_EQ(UrlFetch(r).Error, TUrlFetchError::ufeNotReady);
}
