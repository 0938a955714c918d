// Cookie parsing and matching by the usual rules, with public suffixes.

#include "platform/http/HttpCookie.h"
#include "platform/http/HttpCookieStorage.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tessaly;

namespace {

TEST(HttpCookie, AcceptsOrRejectsByDomainPathAndScheme) {
  struct Case {
    const char* what;
    const char* from;
    const char* header;
    bool accepted;
    const char* domain;
    bool hostOnly;
    const char* path;
  };
  const Case cases[] = {
      {"host-only by default", "http://www.example.com/x/y", "a=1", true, "www.example.com", true, "/x"},
      {"root path without folder", "http://www.example.com/page", "a=1", true, "www.example.com", true, "/"},
      {"parent domain", "http://www.example.com/", "a=1; Domain=.Example.com", true, "example.com", false, "/"},
      {"own host as domain", "http://www.example.com/", "a=1; domain=www.example.com", true, "www.example.com", false, "/"},
      {"public suffix", "http://www.example.com/", "a=1; Domain=com", false, "", false, ""},
      {"two-label public suffix", "http://shop.foo.co.uk/", "a=1; Domain=co.uk", false, "", false, ""},
      {"hosted public suffix", "http://me.github.io/", "a=1; Domain=github.io", false, "", false, ""},
      {"public suffix that is the host", "http://github.io/", "a=1; Domain=github.io", true, "github.io", true, "/"},
      {"foreign domain", "http://www.example.com/", "a=1; Domain=other.com", false, "", false, ""},
      {"not on a label boundary", "http://www.example.com/", "a=1; Domain=ample.com", false, "", false, ""},
      {"address host with a domain", "http://10.0.0.1/", "a=1; Domain=0.0.1", false, "", false, ""},
      {"explicit path", "http://h.example/a/b", "a=1; Path=/docs", true, "h.example", true, "/docs"},
      {"relative path ignored", "http://h.example/a/b", "a=1; Path=docs", true, "h.example", true, "/a"},
      {"secure over http", "http://h.example/", "a=1; Secure", false, "", false, ""},
      {"secure over https", "https://h.example/", "a=1; Secure", true, "h.example", true, "/"},
      {"no equals sign", "http://h.example/", "justaname", false, "", false, ""},
      {"empty name", "http://h.example/", "=v", false, "", false, ""},
      {"control character", "http://h.example/", "a=b\x01""c", false, "", false, ""},
  };
  for (const auto& c : cases) {
    const auto cookies = HttpCookie::parse(QString::fromLatin1(c.header), QUrl(c.from));
    ASSERT_EQ(cookies.size(), c.accepted ? 1 : 0) << c.what;
    if (!c.accepted) continue;
    EXPECT_EQ(cookies[0].domain, c.domain) << c.what;
    EXPECT_EQ(cookies[0].hostOnly, c.hostOnly) << c.what;
    EXPECT_EQ(cookies[0].path, c.path) << c.what;
  }
}

TEST(HttpCookie, MatchesHostsAndPathsOnBoundaries) {
  const auto domainCookie = HttpCookie::parse("a=1; Domain=example.com; Path=/docs", QUrl("http://www.example.com/"))[0];
  EXPECT_TRUE(domainCookie.matches(QUrl("http://example.com/docs")));
  EXPECT_TRUE(domainCookie.matches(QUrl("http://deep.sub.example.com/docs/a")));
  EXPECT_TRUE(domainCookie.matches(QUrl("https://www.example.com/docs/")));
  EXPECT_FALSE(domainCookie.matches(QUrl("http://badexample.com/docs")));
  EXPECT_FALSE(domainCookie.matches(QUrl("http://www.example.com/docsx")));
  EXPECT_FALSE(domainCookie.matches(QUrl("http://www.example.com/")));
  const auto hostCookie = HttpCookie::parse("b=2", QUrl("http://www.example.com/"))[0];
  EXPECT_TRUE(hostCookie.matches(QUrl("http://www.example.com/anything")));
  EXPECT_FALSE(hostCookie.matches(QUrl("http://sub.www.example.com/")));
  EXPECT_FALSE(hostCookie.matches(QUrl("http://example.com/")));
  const auto secure = HttpCookie::parse("s=1; Secure", QUrl("https://h.example/"))[0];
  EXPECT_FALSE(secure.matches(QUrl("http://h.example/")));
}

TEST(HttpCookie, ReadsExpiryDatesAndMaxAge) {
  const QDateTime expected(QDate(2037, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
  for (const char* text : {"Fri, 06 Nov 2037 08:49:37 GMT", "Friday, 06-Nov-37 08:49:37 GMT", "Fri Nov  6 08:49:37 2037"})
    EXPECT_EQ(HttpCookie::parseCookieDate(text), expected) << text;
  EXPECT_FALSE(HttpCookie::parseCookieDate("yesterday").isValid());
  EXPECT_FALSE(HttpCookie::parseCookieDate("Fri, 31 Feb 2037 08:49:37 GMT").isValid());

  const QUrl url("http://h.example/");
  EXPECT_TRUE(HttpCookie::parse("a=1; Max-Age=0", url)[0].isExpired());
  EXPECT_TRUE(HttpCookie::parse("a=1; Expires=Thu, 01 Jan 1998 00:00:00 GMT", url)[0].isExpired());
  // Max-Age wins over Expires, whatever their order.
  const auto c = HttpCookie::parse("a=1; Max-Age=3600; Expires=Thu, 01 Jan 1998 00:00:00 GMT", url)[0];
  EXPECT_FALSE(c.isExpired());
  EXPECT_FALSE(c.isSessionCookie());
  EXPECT_TRUE(HttpCookie::parse("a=1", url)[0].isSessionCookie());
}

TEST(HttpCookieStorage, ReplacesDeletesAndOrdersCookies) {
  HttpCookieStorage store;
  const QUrl url("http://h.example/docs/page");
  store.setCookies(HttpCookie::cookiesFromHeaders(
                       [] {
                         HttpHeaders h;
                         h.append("Set-Cookie", "short=1; Path=/");
                         h.append("Set-Cookie", "long=2; Path=/docs");
                         h.append("Set-Cookie", "short=3; Path=/");
                         return h;
                       }(),
                       url),
                   url);
  auto sent = store.cookiesForURL(url);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].headerPair(), "long=2");
  EXPECT_EQ(sent[1].headerPair(), "short=3");
  store.setCookies(HttpCookie::parse("long=x; Path=/docs; Max-Age=0", url), url);
  sent = store.cookiesForURL(url);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].headerPair(), "short=3");
  EXPECT_TRUE(store.cookiesForURL(QUrl("http://other.example/")).isEmpty());
}

}  // namespace
