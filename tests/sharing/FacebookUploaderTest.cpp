// The social service's uploader against a loopback fake of the service: the
// browser sign-in and the profile with the upload limits, a token the
// service no longer accepts, sign-out, the multipart post with its fields and
// the movie, a movie over the limits, refusals, and the texts and tables.

#include "LockedKeyring.h"
#include "LoopbackServer.h"
#include "RawServer.h"
#include "UploaderTestSupport.h"

#include "gdata/json/JSJSON.h"
#include "gdata/oauth2/HFOAuth2Constants.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/secret/SecretStore.h"
#include "sharing/FacebookUploaderObject.h"
#include "sharing/SharingConstants.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaly {
namespace {

struct Answer {
  int status = 200;
  std::string body;
};

// What the fake service saw and what it answers next.
struct FakeState {
  int tokenRequests = 0;
  Answer tokenRefusal{200, ""};  // a status other than 200 refuses the code
  std::vector<std::string> profileAuthorizations;
  std::vector<std::string> profileFields;
  std::deque<Answer> profileAnswers;  // then the default
  Answer defaultProfile{200, R"({"video_upload_limits":{"length":1200,"size":1073741824},"verified":true,"name":"A"})"};
  int videoPosts = 0;
  std::string videoQuery;
  std::string videoContentType;
  httplib::MultipartFormDataMap videoFiles;
  Answer videoAnswer{200, R"({"id":"10150"})"};
};
struct FakeService : FakeState {
  std::mutex mutex;
};

class FacebookUploaderTest : public test::UploaderTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    fake_ = new FakeService;
    server_ = new test::LoopbackServer;
    auto& s = server_->server();
    s.Post("/oauth/access_token", [](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(fake_->mutex);
      const int n = ++fake_->tokenRequests;
      if (fake_->tokenRefusal.status != 200) {
        res.status = fake_->tokenRefusal.status;
        res.set_content(fake_->tokenRefusal.body, "application/json");
        return;
      }
      res.set_content("{\"access_token\":\"tok-" + std::to_string(n) + "\",\"token_type\":\"bearer\",\"expires_in\":3600}",
                      "application/json");
    });
    s.Get("/graph/me", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(fake_->mutex);
      fake_->profileAuthorizations.push_back(req.get_header_value("Authorization"));
      fake_->profileFields.push_back(req.get_param_value("fields"));
      Answer a = fake_->defaultProfile;
      if (!fake_->profileAnswers.empty()) {
        a = fake_->profileAnswers.front();
        fake_->profileAnswers.pop_front();
      }
      res.status = a.status;
      res.set_content(a.body, "application/json");
    });
    s.Post("/video/me/videos", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(fake_->mutex);
      ++fake_->videoPosts;
      fake_->videoQuery = req.target.substr(req.target.find('?') + 1);
      fake_->videoContentType = req.get_header_value("Content-Type");
      fake_->videoFiles = req.files;
      res.status = fake_->videoAnswer.status;
      res.set_content(fake_->videoAnswer.body, "application/json");
    });
    server_->start();
    test::waitUntil([] { return server_->server().is_running(); });
  }
  static void TearDownTestSuite() {
    delete server_;
    delete fake_;
  }

  void SetUp() override {
    UploaderTest::SetUp();
    {
      std::lock_guard lock(fake_->mutex);
      static_cast<FakeState&>(*fake_) = FakeState{};
    }
    auto& defaults = UserDefaults::standard();
    defaults.setObject(facebook::kDefaultsAuthorizationURL, server_->url("/dialog/oauth"));
    defaults.setObject(facebook::kDefaultsTokenURL, server_->url("/oauth/access_token"));
    defaults.setObject(facebook::kDefaultsGraphURL, server_->url("/graph/"));
    defaults.setObject(facebook::kDefaultsGraphVideoURL, server_->url("/video/"));
    FBSignIn::invalidateCachedToken();
    uploader = std::make_unique<FacebookUploaderObject>();
    uploader->awakeFromNib();
    uploader->setAlertPresenter([this](const UploadAlert& alert) { alerts.push_back(alert); });
    // The "browser": records the page and comes back to the redirect with a code.
    uploader->setBrowserOpener([this](const QUrl& url) {
      opened.push_back(url);
      browsers.push_back(test::returnToRedirect(url, "code-" + std::to_string(opened.size())));
      return true;
    });
    setService(upload::kServiceFacebook);
  }
  void TearDown() override {
    for (auto& b : browsers) b.join();
    uploader.reset();
    UploaderTest::TearDown();
  }

  // A share choice 2 until the sign-in success (or the time runs out).
  bool signIn() {
    test::NotificationRecorder signedIn(views::kNotifyUploadSigninSuccess);
    shareChoice(2);
    return test::waitUntil([&] { return !signedIn.notes.empty(); }, test::kHangGuardMs);
  }

  static test::LoopbackServer* server_;
  static FakeService* fake_;
  std::unique_ptr<FacebookUploaderObject> uploader;
  std::vector<QUrl> opened;
  std::vector<std::thread> browsers;
  std::vector<UploadAlert> alerts;
};
test::LoopbackServer* FacebookUploaderTest::server_ = nullptr;
FakeService* FacebookUploaderTest::fake_ = nullptr;

TEST_F(FacebookUploaderTest, SignInReadsTheUploadLimitsAndAnnouncesSuccess) {
  ASSERT_TRUE(signIn());
  EXPECT_EQ(project->strShareServceType(), "Facebook");
  ASSERT_EQ(opened.size(), 1u);
  const QUrlQuery page(opened[0]);
  EXPECT_EQ(opened[0].path(), "/dialog/oauth");
  EXPECT_EQ(page.queryItemValue("client_id"), "517390248861403");
  EXPECT_EQ(page.queryItemValue("scope", QUrl::FullyDecoded),
            "read_stream,publish_stream,offline_access,user_photos,user_videos,video_upload,friends_photos");
  EXPECT_EQ(page.queryItemValue("code_challenge_method"), "S256");
  EXPECT_EQ(QUrl(page.queryItemValue("redirect_uri", QUrl::FullyDecoded)).host(), "127.0.0.1");
  {
    std::lock_guard lock(fake_->mutex);
    EXPECT_EQ(fake_->tokenRequests, 1);
    ASSERT_EQ(fake_->profileAuthorizations.size(), 1u);
    EXPECT_EQ(fake_->profileAuthorizations[0], "Bearer tok-1");
    EXPECT_EQ(fake_->profileFields[0], "video_upload_limits,verified,name");
  }
  const QVariantMap limits = uploader->fbUploadLimit();
  EXPECT_EQ(limits.value("size").toLongLong(), 1073741824);
  EXPECT_EQ(limits.value("length").toInt(), 1200);
  EXPECT_EQ(limits.value("verified").toBool(), true);
  EXPECT_EQ(uploader->fb()->accessToken(), "tok-1");

  // Again: the token is reused; a profile without "verified" stores NO.
  {
    std::lock_guard lock(fake_->mutex);
    fake_->defaultProfile = {200, R"({"name":"A"})"};
  }
  ASSERT_TRUE(signIn());
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(uploader->fbUploadLimit(), (QVariantMap{{"verified", false}}));

  // Answers to other requests change nothing.
  test::NotificationRecorder signedIn(views::kNotifyUploadSigninSuccess);
  uploader->requestResult({{"request", "me/friends"}, {"result", R"({"video_upload_limits":{"size":1}})"}});
  EXPECT_EQ(uploader->fbUploadLimit(), (QVariantMap{{"verified", false}}));
  EXPECT_TRUE(signedIn.notes.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(FacebookUploaderTest, AnExpiredTokenIsForgottenAndTheUserAskedAgainAndSignOutForgetsIt) {
  ASSERT_TRUE(signIn());
  {
    std::lock_guard lock(fake_->mutex);
    fake_->profileAnswers.push_back(
        {400, R"({"error":{"message":"Error validating access token","type":"OAuthException","code":190}})"});
  }
  ASSERT_TRUE(signIn());
  ASSERT_EQ(opened.size(), 2u);  // the browser again, not a silent failure
  {
    std::lock_guard lock(fake_->mutex);
    ASSERT_EQ(fake_->profileAuthorizations.size(), 3u);
    EXPECT_EQ(fake_->profileAuthorizations[1], "Bearer tok-1");
    EXPECT_EQ(fake_->profileAuthorizations[2], "Bearer tok-2");
  }
  EXPECT_EQ(uploader->fb()->accessToken(), "tok-2");
  EXPECT_TRUE(alerts.empty());

  // Sign-out forgets the token in memory and in the Secret Service.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutFacebook));
  EXPECT_EQ(uploader->fb()->accessToken(), "");
  // The Secret Service forgets it on the keychain's queue.
  EXPECT_TRUE(test::waitUntil([] {
    return !HFOAuth2WindowController::authorizeFromKeychainForName(facebook::kKeychainItemName,
                                                                   HFOAuth2Authentication::create());
  }));
  ASSERT_TRUE(signIn());
  EXPECT_EQ(opened.size(), 3u);

  // A profile request that fails for another reason stops with an alert.
  {
    std::lock_guard lock(fake_->mutex);
    fake_->profileAnswers.push_back({500, R"({"error":{"message":"Service temporarily unavailable","code":2}})"});
  }
  test::NotificationRecorder signedIn(views::kNotifyUploadSigninSuccess);
  shareChoice(2);
  ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts[0].title, "Could not sign in to Facebook");
  EXPECT_EQ(alerts[0].message, "Could not read the Facebook account: Service temporarily unavailable");
  EXPECT_TRUE(signedIn.notes.empty());
}

// A sign-out while the keyring that keeps the token is locked: the stored
// token cannot be removed and would sign the person in again once it is
// unlocked. The person is told why and stays signed in; unlocked, the
// sign-out goes through.
TEST_F(FacebookUploaderTest, ASignOutThatCannotRemoveTheStoredTokenSaysWhyAndKeepsIt) {
  ASSERT_TRUE(signIn());
  ASSERT_EQ(uploader->fb()->accessToken(), "tok-1");
  // The sign-in's save of its token goes on the keychain queue: it has
  // landed before the locked item is made, so it cannot meet that keyring.
  bool drained = false;
  HFOAuth2WindowController::onKeychainQueue([] {}, [&] { drained = true; });
  ASSERT_TRUE(test::waitUntil([&] { return drained; }, test::kKeychainAnswerMs))
      << "the keychain queue did not run the sign-in's save";
  test::LockedKeyring keyring(kHFOAuth2KeychainSchema,
                              {{"service", facebook::kKeychainItemName}, {"account", kHFOAuth2KeychainAccountName}},
                              "access_token=locked");
  if (!keyring.ok()) GTEST_SKIP() << "no locked keyring can be made here: " << keyring.error().toStdString();

  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutFacebook));
  ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }, test::kKeychainAnswerMs))
      << "no alert after the sign-out's removal from the locked keyring";
  EXPECT_EQ(alerts[0].title, "Still signed in to Facebook");
  EXPECT_TRUE(alerts[0].message.startsWith("The sign-in to Facebook kept on this computer could not be removed, so "
                                           "you are still signed in."))
      << alerts[0].message.toStdString();
  EXPECT_TRUE(alerts[0].message.contains("locked keyring")) << alerts[0].message.toStdString();
  EXPECT_EQ(uploader->fb()->accessToken(), "tok-1");

  ASSERT_TRUE(keyring.unlock());
  std::optional<bool> removed;
  FBSignIn::signOut([&](bool answer, const QString&) { removed = answer; });
  EXPECT_EQ(uploader->fb()->accessToken(), "");
  ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }, test::kKeychainAnswerMs))
      << "the sign-out from the unlocked keyring did not answer";
  EXPECT_TRUE(*removed);
  EXPECT_EQ(uploader->fb()->accessToken(), "");
  EXPECT_EQ(alerts.size(), 1u);
}

// The window's sign-out road with a stored token in a locked keyring and
// then unlocked: each sign-out's answer says whether the stored token went
// (the preferences window confirms the one that did); only the kept one is
// told as a failure.
TEST_F(FacebookUploaderTest, TheSignOutsAnswerSaysWhetherTheStoredTokenWent) {
  test::LockedKeyring keyring(kHFOAuth2KeychainSchema,
                              {{"service", facebook::kKeychainItemName}, {"account", kHFOAuth2KeychainAccountName}},
                              "access_token=locked");
  if (!keyring.ok()) GTEST_SKIP() << "no locked keyring can be made here: " << keyring.error().toStdString();

  test::NotificationRecorder ended(views::kNotifySignoutFacebookEnded);
  const auto signOut = [&]() -> std::optional<bool> {
    const size_t before = ended.notes.size();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutFacebook));
    if (!test::waitUntil([&] { return ended.notes.size() > before; }, test::kHangGuardMs)) return std::nullopt;
    EXPECT_EQ(ended.notes.size(), before + 1);
    return ended.notes.back().userInfo.value(QString::fromLatin1(views::kKeySignoutRemoved)).toBool();
  };
  EXPECT_EQ(signOut(), std::optional<bool>(false)) << "locked";
  EXPECT_EQ(alerts.size(), 1u);
  ASSERT_TRUE(keyring.unlock());
  EXPECT_EQ(signOut(), std::optional<bool>(true)) << "unlocked";
  EXPECT_EQ(alerts.size(), 1u) << "nothing more to tell as a failure";
}

// A sign-in the service refuses is told, in words that say when the
// application's client itself was refused; where no browser starts the
// window shows the address instead; and no Secret Service call of the road
// (stored token, saving, sign-out) is made on the main thread.
TEST_F(FacebookUploaderTest, SignInFailuresAreToldAndTheKeychainStaysOffTheMainThread) {
  std::atomic<int> keychainCalls{0}, keychainCallsOnMain{0};
  SecretStore::setCallObserverForTesting([&] {
    ++keychainCalls;
    if (Dispatch::isMainThread()) ++keychainCallsOnMain;
  });
  {
    std::lock_guard lock(fake_->mutex);
    fake_->tokenRefusal = {400, R"({"error":{"message":"Error validating application. Invalid application ID.","type":"OAuthException","code":101}})"};
  }
  shareChoice(2);
  ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }, test::kHangGuardMs));
  EXPECT_EQ(alerts[0].title, "Could not sign in to Facebook");
  EXPECT_TRUE(alerts[0].message.contains("trying again does not help")) << alerts[0].message.toStdString();
  EXPECT_TRUE(alerts[0].detail.contains("Invalid application ID")) << alerts[0].detail.toStdString();
  EXPECT_TRUE(alerts[0].detail.contains("not registered")) << alerts[0].detail.toStdString();

  // No browser: the window stays with the address to open by hand; closing
  // it is the person's choice and not reported as a failure.
  uploader->setBrowserOpener([](const QUrl&) { return false; });
  shareChoice(2);
  ASSERT_TRUE(test::waitUntil([&] {
    const auto& controller = uploader->fb()->windowController();
    return controller && controller->addressField() && !controller->addressField()->isHidden();
  }, test::kHangGuardMs));
  const auto controller = uploader->fb()->windowController();
  EXPECT_EQ(QUrl(controller->addressField()->text()).path(), "/dialog/oauth");
  QPushButton* cancel = test::signInButton(*controller, "Cancel");
  ASSERT_TRUE(cancel);
  cancel->click();
  ASSERT_TRUE(test::waitUntil([&] { return !uploader->fb()->isSigningIn(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(alerts.size(), 1u);

  // A sign-in that works is saved, and sign-out removes it, off the main thread.
  {
    std::lock_guard lock(fake_->mutex);
    fake_->tokenRefusal = {};
  }
  uploader->setBrowserOpener([this](const QUrl& url) {
    opened.push_back(url);
    browsers.push_back(test::returnToRedirect(url, "c"));
    return true;
  });
  ASSERT_TRUE(signIn());
  const QString gate = HFOAuth2WindowController::prefsKeyForName(facebook::kKeychainItemName);
  ASSERT_TRUE(test::waitUntil([&] { return UserDefaults::standard().boolForKey(gate); }, test::kHangGuardMs));
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutFacebook));
  ASSERT_TRUE(test::waitUntil([&] { return !UserDefaults::standard().hasKey(gate); }, test::kHangGuardMs));
  SecretStore::setCallObserverForTesting({});
  EXPECT_GE(keychainCalls.load(), 3);
  EXPECT_EQ(keychainCallsOnMain.load(), 0);
}

// A service out of reach, at the token exchange or when the account is read
// after it, is named in plain words with what to do, and the network
// library's own words are the detail.
TEST_F(FacebookUploaderTest, AServiceOutOfReachIsToldInPlainWords) {
  auto& defaults = UserDefaults::standard();
  defaults.setObject(facebook::kDefaultsTokenURL, test::unreachableURL("/oauth/access_token").toString());
  shareChoice(2);
  ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }, 30000));
  defaults.setObject(facebook::kDefaultsTokenURL, server_->url("/oauth/access_token"));
  defaults.setObject(facebook::kDefaultsGraphURL, test::unreachableURL("/graph/").toString());
  ASSERT_TRUE(test::waitUntil([&] { return !uploader->fb()->isSigningIn(); }));
  shareChoice(2);
  ASSERT_TRUE(test::waitUntil([&] { return alerts.size() == 2; }, 30000));
  for (const UploadAlert& alert : alerts) {
    SCOPED_TRACE(alert.detail.toStdString());
    EXPECT_EQ(alert.title, "Could not sign in to Facebook");
    EXPECT_EQ(alert.message, "Facebook could not be reached. Check the internet connection, then share again.");
    EXPECT_FALSE(alert.detail.isEmpty()) << "the network library's own words";
  }
}

// Failures on the way to the service, at the token exchange (the fetcher),
// when the account is read and when the movie is posted (the request
// library): each says the same plain words first, and keeps the network
// library's own in the details.
TEST_F(FacebookUploaderTest, FailuresOnTheWayAreToldInPlainWordsWithTheLibrarysInTheDetails) {
  test::FailingWays failing;
  auto& defaults = UserDefaults::standard();
  writeMovie(300000);
  for (const auto& way : failing.ways(upload::kServiceFacebook, "https")) {
    SCOPED_TRACE(way.name);
    std::optional<test::FailingWays::ProxyInEnvironment> proxy;
    if (way.viaProxy) proxy.emplace(failing);
    const struct {
      const char* step;
      const char* key;
      QString path;
    } steps[] = {{"token exchange", "FacebookTokenURL", "/oauth/access_token"},
                 {"account", "FacebookGraphURL", "/graph/"}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      FBSignIn::invalidateCachedToken();
      defaults.setObject(step.key, way.address(step.path).toString());
      alerts.clear();
      shareChoice(2);
      ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }, test::kHangGuardMs));
      ASSERT_TRUE(test::waitUntil([&] { return !uploader->fb()->isSigningIn(); }));
      defaults.setObject(step.key, server_->url(step.path));
      EXPECT_EQ(alerts[0].title, "Could not sign in to Facebook");
      EXPECT_TRUE(alerts[0].message.startsWith(way.words)) << alerts[0].message.toStdString();
      EXPECT_TRUE(alerts[0].detail.contains(way.detail)) << alerts[0].detail.toStdString();
    }

    // The post, with the token the last sign-in got.
    ASSERT_FALSE(uploader->fb()->accessToken().isEmpty());
    uploader->setFbUploadLimit({{"verified", true}});
    defaults.setObject(facebook::kDefaultsGraphVideoURL, way.address("/video/").toString());
    handOver();
    ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
    defaults.setObject(facebook::kDefaultsGraphVideoURL, server_->url("/video/"));
    EXPECT_TRUE(windowText().startsWith("Upload Failed: " + way.words)) << windowText().toStdString();
    EXPECT_EQ(windowText().mid(15), alerts[0].message) << "the sign-in's words";
    EXPECT_TRUE(windowDetails().contains(way.detail)) << windowDetails().toStdString();
    EXPECT_EQ(window->buttonCancel()->text(), "Close");
  }
  std::lock_guard lock(fake_->mutex);
  EXPECT_EQ(fake_->videoPosts, 0);
}

TEST_F(FacebookUploaderTest, TheUploadPostsTheFormFieldsAndTheMovie) {
  ASSERT_TRUE(signIn());
  const QByteArray movie = writeMovie(300000);
  project->shareOptionsDict().insert("Title", "Trip");
  project->shareOptionsDict().insert("Description", "Three days & nights");
  project->shareOptionsDict().insert("Privacy", 3);
  handOver();
  EXPECT_EQ(window->windowTitle(), "Upload to Facebook");
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  EXPECT_EQ(windowText(), "Video file has been successfully uploaded to Facebook.");
  EXPECT_EQ(window->buttonCancel()->text(), "OK");
  EXPECT_NEAR(uploader->uploadSize(), 300000 / 1048576.0, 1e-6);
  ASSERT_FALSE(barValues.empty());
  EXPECT_EQ(barValues.back(), 1000);

  std::lock_guard lock(fake_->mutex);
  ASSERT_EQ(fake_->videoPosts, 1);
  EXPECT_EQ(fake_->videoQuery, "access_token=tok-1");
  EXPECT_EQ(fake_->videoContentType.rfind("multipart/form-data", 0), 0u) << fake_->videoContentType;
  auto field = [&](const char* name) {
    auto it = fake_->videoFiles.find(name);
    return it == fake_->videoFiles.end() ? httplib::MultipartFormData{} : it->second;
  };
  EXPECT_EQ(field("contentType").content, "video/quicktime");
  EXPECT_EQ(field("title").content, "Trip");
  EXPECT_EQ(field("description").content, "Three days & nights");
  EXPECT_EQ(JSONValue(QString::fromStdString(field("privacy").content)).toMap(),
            (QVariantMap{{"value", "CUSTOM"}, {"friends", "SELF"}}));
  const auto source = field("source");
  EXPECT_EQ(source.filename, "video.mov");
  EXPECT_EQ(source.content_type, "video/quicktime");
  EXPECT_EQ(source.content.size(), static_cast<size_t>(movie.size()));
  EXPECT_TRUE(source.content == movie.toStdString());
}

TEST_F(FacebookUploaderTest, UploadsThatCannotSucceedEndWithAClearMessage) {
  ASSERT_TRUE(signIn());
  writeMovie(300000);

  // Above the account's size limit: refused before anything is sent.
  uploader->setFbUploadLimit({{"size", 100000}, {"length", 1200}, {"verified", true}});
  handOver();
  ASSERT_TRUE(windowEnded());
  EXPECT_EQ(windowText(), "The movie is too large for Facebook: 0.29 MB, and this account may upload at most 0.10 MB.");
  EXPECT_EQ(window->buttonCancel()->text(), "Close");

  // The service refuses the post: a failure, with the service's words.
  uploader->setFbUploadLimit({{"verified", true}});
  {
    std::lock_guard lock(fake_->mutex);
    EXPECT_EQ(fake_->videoPosts, 0);
    fake_->videoAnswer = {400, R"({"error":{"message":"(#353) Missing video file","type":"OAuthException","code":353}})"};
  }
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  EXPECT_EQ(windowText(), "Upload Failed: (#353) Missing video file");
  EXPECT_EQ(uploader->fb()->accessToken(), "tok-1");

  // A token refused during the post is forgotten, so the next share asks again.
  {
    std::lock_guard lock(fake_->mutex);
    fake_->videoAnswer = {401, R"({"error":{"message":"Session has expired","type":"OAuthException","code":190}})"};
  }
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  EXPECT_EQ(windowText(), "Upload Failed: Session has expired");
  EXPECT_EQ(uploader->fb()->accessToken(), "");

  // No token at all, and an address that would send the token in the clear.
  handOver();
  ASSERT_TRUE(windowEnded());
  EXPECT_EQ(windowText(), "Upload Failed: You are not signed in to Facebook. Please share again to sign in.");
  ASSERT_TRUE(signIn());
  UserDefaults::standard().setObject(facebook::kDefaultsGraphVideoURL, "http://graph-video.example.test/");
  handOver();
  ASSERT_TRUE(windowEnded());
  EXPECT_EQ(windowText(), "Upload Failed: The upload address does not use a secure connection.");
  std::lock_guard lock(fake_->mutex);
  EXPECT_EQ(fake_->videoPosts, 2);
}

TEST_F(FacebookUploaderTest, TheWindowsButtonStopsTheUploadQuietly) {
  // A service that takes the body slowly, so the upload is still running
  // when the user presses the button.
  std::atomic<size_t> bodyRead{0};
  std::atomic<bool> closed{false};
  test::RawServer slow([&](test::RawConnection& c) {
    std::string head;
    if (!c.readHead(head)) return;
    char buffer[16384];
    for (;;) {
      const long n = c.readSome(buffer, sizeof buffer);
      if (n <= 0) break;
      bodyRead += static_cast<size_t>(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    closed = true;
  });
  UserDefaults::standard().setObject(facebook::kDefaultsGraphVideoURL,
                                     QStringLiteral("http://127.0.0.1:%1/video/").arg(slow.port()));
  ASSERT_TRUE(signIn());
  const QByteArray movie = writeMovie(8 * 1024 * 1024);
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return !barValues.empty() && barValues.back() > 0; }, test::kHangGuardMs));
  const QString textAtCancel = windowText();
  window->cancelButtonClicked();
  ASSERT_TRUE(test::waitUntil([&] { return closed.load(); }, test::kHangGuardMs));
  ASSERT_TRUE(settle());
  EXPECT_LT(bodyRead.load(), static_cast<size_t>(movie.size()));
  // The cancel is the user's own: no failure text in the closing window.
  EXPECT_TRUE(textAtCancel.startsWith("Uploading video file to Facebook now.please wait...")) << textAtCancel.toStdString();
  EXPECT_FALSE(windowText().startsWith("Upload Failed")) << windowText().toStdString();
  EXPECT_TRUE(alerts.empty());
  // The main window controller lets the window go when its modal run ends.
  window.reset();
  EXPECT_FALSE(uploader->progressWnd().isOpen());
}

TEST_F(FacebookUploaderTest, OtherServicesChoicesAndIdleCancelsAreIgnored) {
  writeMovie(1000);
  setService(upload::kServiceYouTube);
  handOver();
  ASSERT_TRUE(settle());
  EXPECT_EQ(windowText(), "");
  for (int choice : {0, 1, 3, 5}) shareChoice(choice);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(project->strShareServceType(), "YouTube");
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyCancelEncodingVideo));
  std::lock_guard lock(fake_->mutex);
  EXPECT_EQ(fake_->videoPosts, 0);
}

TEST(FacebookUploaderTexts, SizeTextsPrivacyLimitsAndTheUploadAddress) {
  struct SizeCase {
    float fraction, sizeMB;
    const char* text;
  } sizes[] = {{0.5f, 0.5f, "256.00 KB / 0.50 MB"},
               {1.0f, 3.0f, "3.00 MB / 3.00 MB"},
               {0.0f, 3.0f, "0.00 KB / 3.00 MB"},
               {0.5f, 2.0f, "1024.00 KB / 2.00 MB"}};
  for (const SizeCase& c : sizes) EXPECT_EQ(FacebookUploaderObject::sizeText(c.fraction, c.sizeMB), c.text) << c.fraction;
  EXPECT_EQ(FacebookUploaderObject::progressText(0.5f, 0.5f),
            "Uploading video file to Facebook now.please wait...\n50.00%\n256.00 KB / 0.50 MB\n\n");

  struct PrivacyCase {
    int option;
    QVariantMap object;
  } privacy[] = {{0, {{"value", "EVERYONE"}}},
                 {1, {{"value", "FRIENDS_OF_FRIENDS"}}},
                 {2, {{"value", "ALL_FRIENDS"}}},
                 {3, {{"value", "CUSTOM"}, {"friends", "SELF"}}},
                 {-1, {{"value", "CUSTOM"}, {"friends", "SELF"}}},
                 {9, {{"value", "CUSTOM"}, {"friends", "SELF"}}}};
  for (const PrivacyCase& c : privacy)
    EXPECT_EQ(JSONValue(FacebookUploaderObject::privacyJSON(c.option)).toMap(), c.object) << c.option;

  struct LimitCase {
    QVariantMap limits;
    qint64 bytes;
    double seconds;
    bool refused;
  } limits[] = {{{}, 5000000000LL, 100000, false},
                {{{"size", 1000}}, 1000, 0, false},
                {{{"size", 1000}}, 1001, 0, true},
                {{{"length", 600}}, 10, 600.5, true},
                {{{"size", 0}, {"length", 0}}, 10, 10, false}};
  for (const LimitCase& c : limits)
    EXPECT_EQ(!FacebookUploaderObject::limitProblem(c.limits, c.bytes, c.seconds).isEmpty(), c.refused) << c.bytes;
  EXPECT_EQ(FacebookUploaderObject::limitProblem({{"length", 600}}, 10, 700),
            "The movie is too long for Facebook: 700 seconds, and this account may upload at most 600 seconds.");

  // Nothing in the token can change the address.
  const QUrl url = FacebookUploaderObject::uploadURL(QUrl("https://graph-video.example.test/v1/"), "a&b c#d");
  EXPECT_EQ(url.toString(QUrl::FullyEncoded), "https://graph-video.example.test/v1/me/videos?access_token=a%26b%20c%23d");
  EXPECT_EQ(QUrlQuery(url).queryItemValue("access_token", QUrl::FullyDecoded), "a&b c#d");
}

}  // namespace
}  // namespace tessaly
