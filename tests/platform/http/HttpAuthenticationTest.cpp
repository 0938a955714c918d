// Reading challenges and making answers.

#include "platform/http/HttpAuthentication.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

HttpHeaders challenge(std::initializer_list<const char*> fields, const char* name = "WWW-Authenticate") {
  HttpHeaders h;
  for (const char* f : fields) h.append(name, f);
  return h;
}

TEST(HttpAuthentication, PicksTheStrongestSchemeOffered) {
  struct Case {
    HttpHeaders headers;
    const char* scheme;
    const char* realm;
  };
  const Case cases[] = {
      {challenge({"Basic realm=\"a, b\""}), "Basic", "a, b"},
      {challenge({"Basic realm=\"r1\", Digest realm=\"r2\", nonce=\"n\""}), "Digest", "r2"},
      {challenge({"Digest realm=\"r2\", nonce=\"n\", qop=\"auth\"", "NTLM"}), "NTLM", ""},
      {challenge({"Negotiate, Basic realm=\"x\""}), "Basic", "x"},
  };
  for (const auto& c : cases) {
    auto a = HttpAuthentication::fromResponse(c.headers, false);
    ASSERT_TRUE(a) << c.scheme;
    EXPECT_EQ(a->scheme(), c.scheme);
    EXPECT_EQ(a->realm(), c.realm);
  }
  EXPECT_FALSE(HttpAuthentication::fromResponse(challenge({"Negotiate", "Bearer realm=\"x\""}), false));
  EXPECT_FALSE(HttpAuthentication::fromResponse(challenge({"Basic realm=\"x\""}), true));  // not a proxy challenge
  EXPECT_TRUE(HttpAuthentication::fromResponse(challenge({"Basic realm=\"x\""}, "Proxy-Authenticate"), true));
}

TEST(HttpAuthentication, AnswersAndNoticesRefusal) {
  auto basic = HttpAuthentication::fromResponse(challenge({"Basic realm=\"r\""}), false);
  HttpHeaders out;
  ASSERT_TRUE(basic->apply("Aladdin", "open sesame", {}, "GET", QUrl("http://h/"), out));
  EXPECT_EQ(out.value("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  basic->updateFromResponse(challenge({"Basic realm=\"r\""}));
  EXPECT_EQ(basic->failure(), HttpAuthentication::Failure::BadCredentials);

  auto digest = HttpAuthentication::fromResponse(challenge({"Digest realm=\"r\", nonce=\"n1\", qop=\"auth\""}), false);
  ASSERT_TRUE(digest->apply("u", "p", {}, "GET", QUrl("http://h/dir/index.html?x=1"), out));
  const QString value = out.value("Authorization");
  EXPECT_TRUE(value.contains("uri=\"/dir/index.html?x=1\"")) << value.toStdString();
  EXPECT_TRUE(value.contains("nc=00000001"));
  // A stale nonce is no refusal: the next answer uses the new one.
  digest->updateFromResponse(challenge({"Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=true"}));
  EXPECT_TRUE(digest->isValid());
  ASSERT_TRUE(digest->apply("u", "p", {}, "GET", QUrl("http://h/"), out));
  EXPECT_TRUE(out.value("Authorization").contains("nonce=\"n2\""));

  // Digest algorithms and options this system does not speak are no answer.
  EXPECT_FALSE(HttpAuthentication::fromResponse(challenge({"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"}), false)
                   ->isValid());
}

}  // namespace
