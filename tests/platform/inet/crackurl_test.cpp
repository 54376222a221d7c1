#include "platform/inet/wininet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TCracked {
    BOOL ok;
    DWORD error;
    std::string scheme, host, user, password, path, extra;
    INTERNET_SCHEME number;
    INTERNET_PORT port;
};

// Cracks into 260-byte buffers; the extra information only when asked for.
TCracked Crack(const char* url, bool wantExtra, DWORD flags = 0) {
    char scheme[MAX_PATH] = {}, host[MAX_PATH] = {}, user[MAX_PATH] = {};
    char password[MAX_PATH] = {}, path[MAX_PATH] = {}, extra[MAX_PATH] = {};
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.lpszScheme = scheme;
    c.dwSchemeLength = sizeof scheme;
    c.lpszHostName = host;
    c.dwHostNameLength = sizeof host;
    c.lpszUserName = user;
    c.dwUserNameLength = sizeof user;
    c.lpszPassword = password;
    c.dwPasswordLength = sizeof password;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = sizeof path;
    if (wantExtra) {
        c.lpszExtraInfo = extra;
        c.dwExtraInfoLength = sizeof extra;
    }
    SetLastError(0);
    TCracked out{};
    out.ok = InternetCrackUrlA(url, 0, flags, &c);
    out.error = GetLastError();
    out.scheme = scheme;
    out.host = host;
    out.user = user;
    out.password = password;
    out.path = path;
    out.extra = extra;
    out.number = c.nScheme;
    out.port = c.nPort;
    return out;
}

struct TCrackCase {
    const char* url;
    bool wantExtra;
    const char* scheme;
    INTERNET_SCHEME number;
    const char* host;
    INTERNET_PORT port;
    const char* user;
    const char* password;
    const char* path;
    const char* extra;
};

TEST(InternetCrackUrl, SplitsTheParts) {
    const TCrackCase cases[] = {
        {"http://example.com/a/b.html", false, "http", INTERNET_SCHEME_HTTP, "example.com", 80, "",
         "", "/a/b.html", ""},
        // The query and fragment stay on the path unless asked for on their own.
        {"https://127.0.0.1:8443/x?y=1#f", false, "https", INTERNET_SCHEME_HTTPS, "127.0.0.1", 8443,
         "", "", "/x?y=1#f", ""},
        {"https://127.0.0.1:8443/x?y=1#f", true, "https", INTERNET_SCHEME_HTTPS, "127.0.0.1", 8443,
         "", "", "/x", "?y=1#f"},
        {"http://ann:secret@host:81", false, "http", INTERNET_SCHEME_HTTP, "host", 81, "ann",
         "secret", "", ""},
        {"http://[::1]:9000/p", false, "http", INTERNET_SCHEME_HTTP, "::1", 9000, "", "", "/p", ""},
        {"HTTPS://Host/", false, "HTTPS", INTERNET_SCHEME_HTTPS, "Host", 443, "", "", "/", ""},
        {"http://h?only=query", true, "http", INTERNET_SCHEME_HTTP, "h", 80, "", "", "",
         "?only=query"},
        {"ftp://files.test/pub", false, "ftp", INTERNET_SCHEME_FTP, "files.test", 21, "", "",
         "/pub", ""},
    };
    for (const TCrackCase& c : cases) {
        SCOPED_TRACE(c.url);
        const TCracked got = Crack(c.url, c.wantExtra);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.scheme, c.scheme);
        EXPECT_EQ(got.number, c.number);
        EXPECT_EQ(got.host, c.host);
        EXPECT_EQ(got.port, c.port);
        EXPECT_EQ(got.user, c.user);
        EXPECT_EQ(got.password, c.password);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.extra, c.extra);
    }
}

TEST(InternetCrackUrl, RefusesMalformedUrls) {
    const struct {
        const char* url;
        DWORD error;
    } cases[] = {
        {"no scheme here", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {":nothing", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http:/one-slash", ERROR_INTERNET_INVALID_URL},
        {"http:///path", ERROR_INTERNET_INVALID_URL},
        {"http://h:99999/", ERROR_INTERNET_INVALID_URL},
        {"http://h:0/", ERROR_INTERNET_INVALID_URL},
        {"http://h:8x/", ERROR_INTERNET_INVALID_URL},
        {"http://[::1/", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const TCracked got = Crack(c.url, false);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(InternetCrackUrl, ReportsTheSizeABufferNeeds) {
    char host[4] = {};
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.lpszHostName = host;
    c.dwHostNameLength = sizeof host;
    EXPECT_FALSE(InternetCrackUrlA("http://example.com/", 0, 0, &c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(c.dwHostNameLength, 12u); // "example.com" and its NUL
}

TEST(InternetCrackUrl, PointsIntoTheUrlWithoutBuffers) {
    const char* url = "http://example.com:8080/a?b";
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.dwHostNameLength = 1;
    c.dwUrlPathLength = 1;
    c.dwExtraInfoLength = 1;
    ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &c));
    EXPECT_EQ(c.lpszHostName, url + 7);
    EXPECT_EQ(c.dwHostNameLength, 11u);
    EXPECT_EQ(c.lpszUrlPath, url + 23);
    EXPECT_EQ(c.dwUrlPathLength, 2u);
    EXPECT_EQ(c.lpszExtraInfo, url + 25);
    EXPECT_EQ(c.dwExtraInfoLength, 2u);
    EXPECT_EQ(c.lpszScheme, nullptr); // not asked for
}

TEST(InternetCrackUrl, TakesALengthAndDecodesOnRequest) {
    EXPECT_EQ(Crack("http://h/a%20b%zz", false).path, "/a%20b%zz");
    EXPECT_EQ(Crack("http://h/a%20b%zz", false, ICU_DECODE).path, "/a b%zz");

    char path[MAX_PATH] = {};
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = sizeof path;
    ASSERT_TRUE(InternetCrackUrlA("http://h/abc/def", 12, 0, &c));
    EXPECT_STREQ(path, "/abc");
    EXPECT_EQ(c.dwUrlPathLength, 4u);
}

TEST(InternetCrackUrl, RefusesBadArguments) {
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c - 1;
    EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    c.dwStructSize = sizeof c;
    EXPECT_FALSE(InternetCrackUrlA(nullptr, 0, 0, &c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0x1, &c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
