// Answering server challenges: Basic and Digest, credentials from the
// request, the session, the Secret Service and the owner.

#include "SharingTestSupport.h"

#include "platform/secret/SecretStore.h"
#include "sharing/SharingConstants.h"

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Each test starts with an empty credential session and a cleared server record, so hit counts and
// stored credentials come only from that test.
class HRAuthenticationTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: it clears the proxy environment and makes the first call to
  // SharingServer::shared(), so the server exists before any test asks for its URL.
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    SharingServer::shared();
  }
  void SetUp() override {
    HRHTTPRequest::clearSession();
    server().clear();
  }
  static SharingServer& server() { return SharingServer::shared(); }
  // Leaving user and password empty gives a request with no credentials of its own, so the
  // session, the Secret Service or the owner must supply them.
  static HRHTTPRequest::Ptr request(const QString& path, const QString& user = {}, const QString& password = {}) {
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url(path)));
    r->setUsername(user);
    r->setPassword(password);
    return r;
  }
  // An ASSERT inside this helper ends only the helper, not the calling test, so callers still
  // check the owner's counts afterwards.
  static void run(RecordingOwner& owner, const HRHTTPRequest::Ptr& r) {
    r->setDelegate(&owner);
    r->startAsynchronous();
    ASSERT_TRUE(owner.waitForEnd());
  }
};

TEST_F(HRAuthenticationTest, AnswersBasicThenSendsItAtOnceFromTheSession) {
  RecordingOwner first;
  auto r = request("/basic", "ann", "secret");
  run(first, r);
  ASSERT_EQ(first.finished, 1);
  EXPECT_EQ(r->responseString(), "welcome");
  // The scheme and realm are taken from the challenge the server sent.
  EXPECT_EQ(r->authenticationScheme(), "Basic");
  EXPECT_EQ(r->authenticationRealm(), "tessaly");
  EXPECT_EQ(server().hits("/basic"), 2);  // over plain http nothing is sent before the challenge

  // The session now knows this server: the next request answers at once.
  RecordingOwner second;
  // No credentials are given here, so success can only come from what the first request left in
  // the session.
  auto again = request("/basic");
  run(second, again);
  ASSERT_EQ(second.finished, 1);
  // Two hits from the first request and one from this one: Authorization went out before any
  // challenge.
  EXPECT_EQ(server().hits("/basic"), 3);
  EXPECT_NE(server().last("/basic").header("Authorization"), "<none>");
}

TEST_F(HRAuthenticationTest, RefusedCredentialsFailAndLeaveTheSession) {
  RecordingOwner owner;
  auto r = request("/basic", "ann", "wrong");
  run(owner, r);
  ASSERT_EQ(owner.failed, 1);
  EXPECT_EQ(owner.lastError->code(), HRAuthenticationErrorType);
  EXPECT_EQ(owner.lastError->localizedDescription(), "Authentication needed");
  // Refused credentials are not kept for the next request.
  EXPECT_TRUE(HRHTTPRequest::sessionCredentialsStore().isEmpty());
}

TEST_F(HRAuthenticationTest, AnswersDigest) {
  RecordingOwner owner;
  auto r = request("/digest", "ann", "secret");
  run(owner, r);
  ASSERT_EQ(owner.finished, 1) << owner.lastError->localizedDescription().toStdString();
  EXPECT_EQ(r->responseString(), "digested");
  EXPECT_EQ(r->authenticationScheme(), "Digest");
  // rfind with position 0 is a starts-with test on the header the server last saw.
  EXPECT_EQ(server().last("/digest").header("Authorization").rfind("Digest username=\"ann\"", 0), 0u);

  RecordingOwner wrong;
  // The same user with another password must fail, so the digest answer really depends on the
  // password.
  run(wrong, request("/digest", "ann", "guess"));
  EXPECT_EQ(wrong.failed, 1);
}

TEST_F(HRAuthenticationTest, ChallengesItCannotAnswerFail) {
  RecordingOwner unknown;
  run(unknown, request("/negotiate", "ann", "secret"));
  ASSERT_EQ(unknown.failed, 1);
  // An unsupported scheme gives a different error code from refused credentials.
  EXPECT_EQ(unknown.lastError->code(), HRInternalErrorWhileApplyingCredentialsType);
  EXPECT_EQ(unknown.lastError->localizedDescription(), "Failed to get authentication object from response headers");

  // Credentials belong to the server they were given for, not to the one a
  // redirect leads to.
  RecordingOwner redirected;
  run(redirected, request("/to-other-basic", "ann", "secret"));
  ASSERT_EQ(redirected.failed, 1);
  EXPECT_EQ(redirected.lastError->code(), HRAuthenticationErrorType);
  EXPECT_EQ(server().last("/basic").header("Authorization"), "<none>");
}

// An owner that answers a challenge in one of three ways.
class Answering : public RecordingOwner, public HRAuthenticationDelegate {
 public:
  // With Ignore the callback does nothing and the request is left waiting for an answer.
  enum class Way { Supply, Refuse, Ignore } way = Way::Supply;
  int asked = 0;
  // Supply sets credentials and asks the request to retry with them; Refuse cancels
  // authentication, so the request fails with an authentication error.
  void authenticationNeededForRequest(HRHTTPRequest* r) override {
    ++asked;
    if (way == Way::Supply) {
      r->setUsername("ann");
      r->setPassword("secret");
      r->retryUsingSuppliedCredentials();
    } else if (way == Way::Refuse) {
      r->cancelAuthentication();
    }
  }
};

TEST_F(HRAuthenticationTest, AsksItsOwnerWhoMaySupplyRefuseOrKeepItWaiting) {
  {
    Answering owner;
    auto r = request("/basic");
    run(owner, r);
    EXPECT_EQ(owner.asked, 1);
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(r->responseString(), "welcome");
  }
  // Without this, the credentials supplied in the first block would answer the Refuse block from
  // the session and the owner would never be asked.
  HRHTTPRequest::clearSession();
  {
    Answering owner;
    owner.way = Answering::Way::Refuse;
    run(owner, request("/basic"));
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRAuthenticationErrorType);
  }
  {
    // A request waiting for an owner that never answers can still be cancelled.
    Answering owner;
    owner.way = Answering::Way::Ignore;
    auto r = request("/basic");
    // run() cannot be used here: it waits for an end that never comes without an answer.
    r->setDelegate(&owner);
    r->startAsynchronous();
    // Cancel only once the owner has been asked, so the cancel reaches a request that is waiting
    // for credentials.
    ASSERT_TRUE(waitUntil([&] { return owner.asked == 1; }));
    r->cancel();
    ASSERT_TRUE(owner.waitForEnd());
    EXPECT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRRequestCancelledErrorType);
    // isFinished can turn true after the delegate is told, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return r->isFinished(); }));
  }
}

TEST_F(HRAuthenticationTest, KeepsCredentialsInTheSecretService) {
  const QString host = "127.0.0.1";
  const int port = server().port();
  QString error;
  // Storing a throwaway secret shows whether a Secret Service is reachable; if it is not, the test
  // is skipped rather than failed.
  if (!SecretStore::store("org.tessaly.test.Probe", {{"probe", "1"}}, "probe", "x", &error))
    GTEST_SKIP() << "no Secret Service here: " << error.toStdString();
  SecretStore::remove("org.tessaly.test.Probe", {{"probe", "1"}});
  // Clears credentials left by an earlier run, so the wait below cannot succeed on stale data.
  HRHTTPRequest::removeCredentials(host, port, "http", "tessaly");

  RecordingOwner first;
  auto r = request("/basic", "ann", "secret");
  r->setUseKeychainPersistence(true);
  run(first, r);
  ASSERT_EQ(first.finished, 1);
  // Saved off the network thread: wait for it.
  ASSERT_TRUE(waitUntil([&] { return HRHTTPRequest::savedCredentials(host, port, "http", "tessaly") != nullptr; }));
  EXPECT_EQ(HRHTTPRequest::savedCredentials(host, port, "http", "tessaly")->user, "ann");

  // A new request, with no credentials and no session, finds them there.
  HRHTTPRequest::clearSession();
  RecordingOwner second;
  auto stored = request("/basic");
  stored->setUseKeychainPersistence(true);
  // Session persistence is off, so success depends only on the stored credentials.
  stored->setUseSessionPersistence(false);
  run(second, stored);
  EXPECT_EQ(second.finished, 1);
  // Removes what the test stored and checks that the removal took.
  HRHTTPRequest::removeCredentials(host, port, "http", "tessaly");
  EXPECT_EQ(HRHTTPRequest::savedCredentials(host, port, "http", "tessaly"), nullptr);
}

}  // namespace
