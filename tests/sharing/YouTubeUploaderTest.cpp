// The video service's uploader against a loopback fake of the service: the
// upload entry and its headers, a resumable upload to the end with its
// progress in the window, a server error, a cancel part way, the sign-in
// road with and without stored tokens, and the texts and tables.

#include "../gdata/FetcherTestSupport.h"
#include "LockedKeyring.h"
#include "LoopbackServer.h"
#include "UploaderTestSupport.h"

#include "gdata/networking/GDataServiceSettings.h"
#include "gdata/oauth2/HFOAuth2Constants.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/secret/SecretStore.h"
#include "sharing/SharingConstants.h"
#include "sharing/YouTubeUploaderObject.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaly {
namespace {

// The entry the fake returns for a finished upload. It carries the id abc123 in both the Atom id
// and yt:videoid, so a successful upload has a video to point at.
const char* kVideoEntry =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/' "
    "xmlns:yt='http://gdata.youtube.com/schemas/2007'>"
    "<id>tag:youtube.com,2008:video:abc123</id><title>Trip</title>"
    "<media:group><yt:videoid>abc123</yt:videoid></media:group></entry>";

// The path the fake takes resumable uploads on. It lies under the upload root set below, so the
// uploader's initial POST lands here, and the logger matches on it to catch the entry.
constexpr const char* kUploadPath = "/resumable/feeds/api/users/default/uploads";

class YouTubeUploaderTest : public test::UploaderTest {
 protected:
  // One loopback server serves every test in the suite. Its addresses go into the shared service
  // settings, so every request the uploader makes reaches the fake and never the real service.
  static void SetUpTestSuite() {
    server_ = new test::LoopbackServer;
    upload_ = new test::ResumableUploadServer(*server_, kUploadPath);
    // The initial request's body: the upload entry.
    server_->server().set_logger([](const httplib::Request& req, const httplib::Response&) {
      if (req.method == "POST" && req.path == kUploadPath) {
        std::lock_guard lock(entryMutex_);
        entryBody_ = req.body;
      }
    });
    server_->start();
    // The server starts on its own thread. Waiting here keeps the first test from sending before
    // it listens.
    test::waitUntil([] { return server_->server().is_running(); });
    // The settings are shared, so they are copied, changed and set back as a whole. The developer
    // key and client id set here are the ones the header and browser-URL checks below expect.
    GDataServiceSettings settings = GDataServiceSettings::shared();
    settings.youTubeFeedRoot = server_->url("/feeds/");
    settings.youTubeUploadRoot = server_->url("/resumable/feeds/");
    settings.youTubeDeveloperKey = "dev-key";
    settings.clientID = "client-id";
    settings.clientSecret = "client-secret";
    GDataServiceSettings::setShared(settings);
  }
  // Frees the suite's fake server and upload handler after the last test has run.
  static void TearDownTestSuite() {
    delete server_;
    delete upload_;
  }
  void SetUp() override {
    UploaderTest::SetUp();
    // The upload handler is shared across tests, so it is reset before each one. This clears the
    // requests and any error settings a previous test left on it, and the final reply is set
    // again.
    upload_->reset();
    upload_->finalBody = kVideoEntry;
    {
      std::lock_guard lock(entryMutex_);
      entryBody_.clear();
    }
    // The YouTube service is a single shared object, so each test gives it a fresh authorizer and
    // chunk size. The 50000-byte chunks split a 180000-byte movie into four PUTs (three of 50000,
    // one of 30000), which gives the progress bar several readings and lets a cancel fall
    // mid-upload.
    auto service = YouTubeUploaderObject::youTubeService();
    service->setServiceUploadChunkSize(50000);
    service->setAuthorizer(std::make_shared<test::CountingAuthorizer>());
    uploader.awakeFromNib();
    // Alerts are collected in a list instead of being shown, so tests can count and read them.
    uploader.setAlertPresenter([this](const UploadAlert& alert) { alerts.push_back(alert); });
    // Setting the project's service to YouTube is what makes a hand-over go to this uploader.
    // Other services are ignored.
    setService(upload::kServiceYouTube);
  }

  // Returns a copy taken under the lock, since the server thread may still be writing entryBody_.
  static std::string entryBody() {
    std::lock_guard lock(entryMutex_);
    return entryBody_;
  }

  static test::LoopbackServer* server_;
  static test::ResumableUploadServer* upload_;
  static inline std::mutex entryMutex_;
  static inline std::string entryBody_;
  YouTubeUploaderObject uploader;
  std::vector<UploadAlert> alerts;
};
test::LoopbackServer* YouTubeUploaderTest::server_ = nullptr;
test::ResumableUploadServer* YouTubeUploaderTest::upload_ = nullptr;

TEST_F(YouTubeUploaderTest, UploadsTheMovieToTheEndWithItsProgressInTheWindow) {
  const QByteArray movie = writeMovie(180000);
  // The title holds <, > and &, so the check on the entry below can prove they were escaped.
  // Privacy 1 maps to unlisted in the privacy table.
  project->shareOptionsDict().insert("Title", "Trip <to> the sea & back");
  project->shareOptionsDict().insert("Description", "Three days");
  project->shareOptionsDict().insert("Privacy", 1);
  handOver();
  EXPECT_EQ(window->windowTitle(), "Uploading to YouTube");
  EXPECT_FALSE(window->progressBanner()->pixmap().isNull());
  // If the window never ends, the failure prints its last text to show where the upload stopped.
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs)) << windowText().toStdString();
  EXPECT_EQ(windowText(), "Video file has been successfully uploaded to YouTube.");
  EXPECT_EQ(window->buttonCancel()->text(), "OK");
  // Once the upload finishes, the ticket is dropped and the in-progress flag is cleared, so
  // nothing is left to cancel.
  EXPECT_FALSE(uploader.uploadTicket());
  EXPECT_FALSE(uploader.bUploadingInProgress());
  EXPECT_EQ(upload_->received(), movie.toStdString());
  EXPECT_TRUE(uploader.uploadLocationURL().isEmpty());  // nothing left to resume

  // The bar climbed to the end.
  ASSERT_GE(barValues.size(), 3u);
  // Each reading is at least the one before, so the bar never goes backwards.
  for (size_t i = 1; i < barValues.size(); ++i) EXPECT_GE(barValues[i], barValues[i - 1]);
  // The bar runs to 1000, so 1000 means the whole movie was sent.
  EXPECT_EQ(barValues.back(), 1000);

  // The initial request: the service's headers and the entry.
  const auto requests = upload_->requests();
  ASSERT_FALSE(requests.empty());
  const auto& post = requests.front();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.header("X-GData-Key"), "key=dev-key");
  EXPECT_EQ(post.header("GData-Version"), "2.0");
  EXPECT_EQ(post.header("Slug"), "video_1280x720.mp4");
  EXPECT_EQ(post.header("X-Upload-Content-Type"), "video/mp4");
  // The announced length equals the 180000 bytes written, which the resumable upload needs before
  // any PUT.
  EXPECT_EQ(post.header("X-Upload-Content-Length"), "180000");
  // The token comes from the CountingAuthorizer installed in SetUp, so this shows the service
  // signs the initial request.
  EXPECT_EQ(post.header("Authorization"), "Bearer token1");

  const QString xml = QString::fromStdString(entryBody());
  EXPECT_TRUE(xml.contains("Trip &lt;to&gt; the sea &amp; back")) << entryBody();
  EXPECT_TRUE(xml.contains(">Three days<")) << entryBody();
  EXPECT_TRUE(xml.contains("http://gdata.youtube.com/schemas/2007/categories.cat")) << entryBody();
  EXPECT_TRUE(xml.contains(">Entertainment<")) << entryBody();
  EXPECT_TRUE(xml.contains(">hd slideshow, photo movie, slideshow mac hd<")) << entryBody();
  // Privacy 1 gives a list permission of denied and no private flag, which is what unlisted means
  // in the privacy table.
  EXPECT_TRUE(xml.contains("action=\"list\"") && xml.contains("permission=\"denied\"")) << entryBody();
  EXPECT_FALSE(xml.contains("yt:private")) << entryBody();  // unlisted, not private
}

TEST_F(YouTubeUploaderTest, MissingTitleAndDescriptionSendTheDefaultText) {
  writeMovie(1000);
  // Privacy 2 is private in the table, hence the yt:private check below.
  project->shareOptionsDict().insert("Privacy", 2);
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  const QString xml = QString::fromStdString(entryBody());
  // Two matches are expected, one for the missing title and one for the missing description, both
  // filled with the same default text.
  EXPECT_EQ(xml.count("Video created with Tessaly Vizarevodori for Mac"), 2) << entryBody();
  EXPECT_TRUE(xml.contains("yt:private")) << entryBody();
}

TEST_F(YouTubeUploaderTest, ServerErrorsAndAMissingMovieEndTheWindowWithTheError) {
  writeMovie(120000);
  // The first PUT succeeds and the second is answered with 403. The error therefore comes after
  // part of the movie has been sent.
  upload_->errorOnPut = 2;
  upload_->errorStatus = 403;
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  EXPECT_TRUE(windowText().startsWith("Upload Error : HTTP status 403")) << windowText().toStdString();
  EXPECT_EQ(window->buttonCancel()->text(), "Close");
  EXPECT_FALSE(uploader.uploadTicket());

  // No movie at all: said so at once, nothing sent.
  QFile::remove(moviePath());
  upload_->reset();
  handOver();
  // A missing file is found before any request, so the window ends at once without a wait.
  ASSERT_TRUE(windowEnded());
  EXPECT_TRUE(windowText().startsWith("Upload Error : ")) << windowText().toStdString();
  EXPECT_TRUE(windowText().contains(moviePath())) << windowText().toStdString();
  EXPECT_TRUE(upload_->requests().empty());
}

TEST_F(YouTubeUploaderTest, TheWindowsButtonStopsTheUploadAndNothingReportsAfterwards) {
  // At 50000 bytes a chunk, 400000 bytes take eight PUTs. Waiting for two leaves most of the movie
  // unsent when the cancel comes.
  writeMovie(400000);
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return upload_->puts().size() >= 2; }, test::kHangGuardMs));
  // The server's upload address is kept while the upload runs.
  EXPECT_TRUE(uploader.uploadLocationURL().toString().endsWith("/session"));
  window->cancelButtonClicked();
  EXPECT_TRUE(project->bExportProgressCancelButtonClicked());
  EXPECT_FALSE(uploader.uploadTicket());
  // Counted at the moment of cancel, so the check after settling allows at most one more PUT that
  // was already under way.
  const size_t putsAtCancel = upload_->puts().size();
  // The controller lets the window go when its modal run ends.
  window.reset();
  ASSERT_TRUE(settle());
  EXPECT_LE(upload_->puts().size(), putsAtCancel + 1);  // at most the chunk on its way
  EXPECT_LT(upload_->received().size(), 400000u);

  // A cancel with no upload running does nothing.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyCancelEncodingVideo));
  EXPECT_FALSE(uploader.uploadTicket());
}

TEST_F(YouTubeUploaderTest, OtherServicesAndOtherChoicesAreIgnored) {
  writeMovie(1000);
  // The hand-over below goes to Facebook, so the YouTube uploader must send nothing and leave the
  // window empty.
  setService(upload::kServiceFacebook);
  handOver();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(upload_->requests().empty());
  EXPECT_EQ(windowText(), "");

  test::NotificationRecorder signedIn(views::kNotifyUploadSigninSuccess);
  // Only choice 1 starts the YouTube sign-in, as the sign-in tests below show. Every other value,
  // including -1, is ignored and leaves the project's service unchanged.
  for (int choice : {0, 2, 3, 4, -1}) shareChoice(choice);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(signedIn.notes.empty());
  EXPECT_EQ(project->strShareServceType(), upload::kServiceFacebook);
}

TEST_F(YouTubeUploaderTest, SignInUsesStoredTokensAndAfterSignOutAsksAgain) {
  const QString item = youtube::kKeychainItemName;
  auto stored = HFOAuth2Authentication::authenticationWithServiceProvider(kHFOAuth2ServiceProviderGoogle,
                                                                         QUrl("https://accounts.example.test/token"),
                                                                         QString(), "client-id", "client-secret");
  stored->setRefreshToken("stored-rt");
  // Saves a refresh token under the YouTube item, so the first share can sign in from the keyring
  // without a browser.
  ASSERT_TRUE(HFOAuth2WindowController::saveAuthToKeychainForName(item, stored));

  std::vector<QUrl> opened;
  // Records the URL instead of opening a browser, and reports that the open worked.
  uploader.setBrowserOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // The window never waits on the Secret Service.
  std::atomic<int> keychainCalls{0}, keychainCallsOnMain{0};
  // Counts every keyring call and, separately, those made on the main thread. The check below
  // requires all of them to run off it.
  SecretStore::setCallObserverForTesting([&] {
    ++keychainCalls;
    if (Dispatch::isMainThread()) ++keychainCallsOnMain;
  });
  test::NotificationRecorder signedIn(views::kNotifyUploadSigninSuccess);
  shareChoice(1);
  EXPECT_EQ(project->strShareServceType(), upload::kServiceYouTube);
  ASSERT_TRUE(test::waitUntil([&] { return !signedIn.notes.empty(); }));
  ASSERT_EQ(signedIn.notes.size(), 1u);
  // With a stored token, the sign-in finishes without opening the browser.
  EXPECT_TRUE(opened.empty());
  auto auth = std::dynamic_pointer_cast<HFOAuth2Authentication>(YouTubeUploaderObject::youTubeService()->authorizer());
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->refreshToken(), "stored-rt");

  // Signing out removes the item and the service stops signing.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutYoutube));
  EXPECT_FALSE(YouTubeUploaderObject::youTubeService()->authorizer());
  // The preference flag for the item is cleared asynchronously, so the test waits for it.
  ASSERT_TRUE(test::waitUntil(
      [&] { return !UserDefaults::standard().boolForKey(HFOAuth2WindowController::prefsKeyForName(item)); }));

  // The next share opens the browser sign-in; its Cancel is the person's
  // choice and shows no alert.
  shareChoice(1);
  ASSERT_TRUE(test::waitUntil([&] { return !opened.empty(); }));
  // The observer is cleared before the counts are read, so no later keyring call touches these
  // locals after the test ends.
  SecretStore::setCallObserverForTesting({});
  EXPECT_GE(keychainCalls.load(), 2);
  EXPECT_EQ(keychainCallsOnMain.load(), 0);
  ASSERT_EQ(opened.size(), 1u);
  // The client id in the sign-in URL comes from the shared settings set in SetUpTestSuite.
  EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("client_id"), "client-id");
  ASSERT_TRUE(uploader.signInController());
  ASSERT_TRUE(uploader.signInController()->window());
  EXPECT_TRUE(uploader.signInController()->window()->isVisible());
  // Still one sign-in: opening the browser window does not count as signing in.
  EXPECT_EQ(signedIn.notes.size(), 1u);
  QPushButton* cancel = test::signInButton(*uploader.signInController(), "Cancel");
  ASSERT_TRUE(cancel);
  cancel->click();
  EXPECT_TRUE(test::waitUntil([&] { return !uploader.signInController(); }));
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(signedIn.notes.size(), 1u);
}

// A sign-out while the keyring that keeps the sign-in is locked: the stored
// tokens cannot be removed and would sign the person in again once it is
// unlocked. The person is told why, the service signs on as before, and
// the sign-out does not end as a removal; unlocked, it goes through.
TEST_F(YouTubeUploaderTest, ASignOutThatCannotRemoveTheStoredSignInSaysWhyAndKeepsItsSigning) {
  // Puts an item that matches the stored sign-in's schema and attributes into a keyring that stays
  // locked. A sign-out then cannot remove it.
  test::LockedKeyring keyring(kHFOAuth2KeychainSchema,
                              {{"service", youtube::kKeychainItemName}, {"account", kHFOAuth2KeychainAccountName}},
                              "refresh_token=locked-rt");
  // Some machines cannot create a locked keyring; there the test is skipped instead of failed.
  if (!keyring.ok()) GTEST_SKIP() << "no locked keyring can be made here: " << keyring.error().toStdString();
  const auto service = YouTubeUploaderObject::youTubeService();
  // The authorizer is kept so the test can check below that the very same object still signs after
  // the failed sign-out.
  const auto signedWith = service->authorizer();
  ASSERT_TRUE(signedWith);
  test::NotificationRecorder ended(views::kNotifySignoutYoutubeEnded);

  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutYoutube));
  ASSERT_TRUE(test::waitUntil([&] { return !ended.notes.empty(); }, test::kHangGuardMs));
  // The ended notice says nothing was removed, so the sign-out is not treated as done.
  EXPECT_FALSE(ended.notes[0].userInfo.value(views::kKeySignoutRemoved).toBool());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Still signed in to YouTube");
  EXPECT_TRUE(alerts[0].message.startsWith("The sign-in to YouTube kept on this computer could not be removed, so "
                                           "you are still signed in."))
      << alerts[0].message.toStdString();
  EXPECT_TRUE(alerts[0].message.contains("locked keyring")) << alerts[0].message.toStdString();
  EXPECT_EQ(service->authorizer(), signedWith);

  // Once unlocked, the second sign-out removes the item. The authorizer goes, and no second alert
  // is shown.
  ASSERT_TRUE(keyring.unlock());
  NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifySignoutYoutube));
  ASSERT_TRUE(test::waitUntil([&] { return ended.notes.size() == 2; }, test::kHangGuardMs));
  EXPECT_TRUE(ended.notes[1].userInfo.value(views::kKeySignoutRemoved).toBool());
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_FALSE(service->authorizer());
}

// The alert people see when the sign-in cannot finish: a service out of
// reach is named in plain words with what to do, the network library's own
// words behind the details; a cancel in the sign-in window shows none.
TEST_F(YouTubeUploaderTest, ASignInThatCannotReachTheServiceSaysSoAndACancelSaysNothing) {
  // An empty presenter lets the uploader show a real message box, which test::shownAlert finds.
  uploader.setAlertPresenter({});  // the real alert
  // With no stored sign-in, each share goes through the browser and the code exchange.
  ASSERT_TRUE(HFOAuth2WindowController::removeAuthFromKeychainForName(youtube::kKeychainItemName));
  const GDataServiceSettings saved = GDataServiceSettings::shared();
  GDataServiceSettings settings = saved;
  // Only the token exchange points at an address that cannot be reached, so the failure happens
  // after the browser step.
  settings.tokenURL = test::unreachableURL("/token");
  GDataServiceSettings::setShared(settings);
  std::vector<std::thread> browsers;
  // In the first round the browser never returns. The sign-in window therefore stays open to be
  // cancelled.
  bool visitRedirect = false;
  // The "browser" comes back to the redirect with a code when told to.
  uploader.setBrowserOpener([&](const QUrl& url) {
    // Each return runs on its own thread, which is joined before the settings are restored.
    if (visitRedirect) browsers.push_back(test::returnToRedirect(url, "c"));
    return true;
  });

  shareChoice(1);
  ASSERT_TRUE(test::waitUntil([&] {
    return uploader.signInController() && uploader.signInController()->window() &&
           uploader.signInController()->window()->isVisible();
  }));
  QPushButton* cancel = test::signInButton(*uploader.signInController(), "Cancel");
  ASSERT_TRUE(cancel);
  cancel->click();
  ASSERT_TRUE(test::waitUntil([&] { return !uploader.signInController(); }));
  // Lets any alert that was queued appear before the test checks that none was shown.
  QCoreApplication::processEvents();
  EXPECT_FALSE(test::shownAlert()) << "a cancel is no failure";

  visitRedirect = true;
  shareChoice(1);
  // Waits up to 30 seconds, since the attempt to reach the service can take a while to fail.
  ASSERT_TRUE(test::waitUntil([] { return test::shownAlert() != nullptr; }, 30000));
  QMessageBox* alert = test::shownAlert();
  EXPECT_EQ(alert->windowTitle(), "Could not sign in to YouTube");
  EXPECT_EQ(alert->text(), "YouTube could not be reached. Check the internet connection, then share again.");
  EXPECT_FALSE(alert->detailedText().isEmpty()) << "the network library's words";
  // The plain text names no address; technical details go in the detailed text.
  EXPECT_FALSE(alert->text().contains("127.0.0.1"));
  alert->close();
  for (auto& b : browsers) b.join();
  // The settings are shared by the whole suite, so the originals are put back for the tests that
  // follow.
  GDataServiceSettings::setShared(saved);
}

// A sign-in and an upload that fail on the way to the service say the same
// plain words first, and keep the network library's own in the details.
TEST_F(YouTubeUploaderTest, FailuresOnTheWayAreToldInPlainWordsWithTheLibrarysInTheDetails) {
  test::FailingWays failing;
  const GDataServiceSettings saved = GDataServiceSettings::shared();
  std::vector<std::thread> browsers;
  uploader.setBrowserOpener([&](const QUrl& url) {
    browsers.push_back(test::returnToRedirect(url, "c"));
    return true;
  });
  writeMovie(120000);
  for (const auto& way : failing.ways(upload::kServiceYouTube, "http")) {
    SCOPED_TRACE(way.name);
    std::optional<test::FailingWays::ProxyInEnvironment> proxy;
    // The proxy variables are set only for the ways that go through a proxy. They are undone when
    // the optional is destroyed at the end of each round.
    if (way.viaProxy) proxy.emplace(failing);

    // The sign-in's code exchange.
    ASSERT_TRUE(HFOAuth2WindowController::removeAuthFromKeychainForName(youtube::kKeychainItemName));
    GDataServiceSettings settings = saved;
    settings.tokenURL = way.address("/token");
    // The upload root is pointed at the same failing way, so the upload below fails the same way
    // the sign-in did.
    settings.youTubeUploadRoot = way.address("/resumable/feeds/").toString();
    GDataServiceSettings::setShared(settings);
    alerts.clear();
    shareChoice(1);
    ASSERT_TRUE(test::waitUntil([&] { return !alerts.empty(); }, test::kHangGuardMs));
    ASSERT_TRUE(test::waitUntil([&] { return !uploader.signInController(); }));
    EXPECT_EQ(alerts[0].title, "Could not sign in to YouTube");
    EXPECT_TRUE(alerts[0].message.startsWith(way.words)) << alerts[0].message.toStdString();
    EXPECT_TRUE(alerts[0].detail.contains(way.detail)) << alerts[0].detail.toStdString();

    // The upload.
    YouTubeUploaderObject::youTubeService()->setAuthorizer(std::make_shared<test::CountingAuthorizer>());
    handOver();
    ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
    EXPECT_TRUE(windowText().startsWith("Upload Error : " + way.words)) << windowText().toStdString();
    // "Upload Error : " is 15 characters (12 plus " : "). What follows it must match the sign-in
    // alert word for word.
    EXPECT_EQ(windowText().mid(15), alerts[0].message) << "the sign-in's words";
    EXPECT_TRUE(windowDetails().contains(way.detail)) << windowDetails().toStdString();
    EXPECT_TRUE(window->detailsView()->isHidden()) << "until asked for";
    window->detailsButton()->click();
    EXPECT_TRUE(window->detailsView()->isVisible());
    EXPECT_EQ(window->buttonCancel()->text(), "Close");
  }
  for (auto& b : browsers) b.join();
  // Restores the settings before the last case, so that upload reaches the fake again.
  GDataServiceSettings::setShared(saved);
  // A failure that did not happen on the way keeps its own words and
  // offers no details.
  upload_->reset();
  // The very first PUT is answered with 403, an answer from the server rather than a failure on
  // the way.
  upload_->errorOnPut = 1;
  upload_->errorStatus = 403;
  handOver();
  ASSERT_TRUE(test::waitUntil([&] { return windowEnded(); }, test::kHangGuardMs));
  EXPECT_TRUE(windowText().startsWith("Upload Error : HTTP status 403")) << windowText().toStdString();
  // Only failures on the way carry the library's details, so this error offers no details button.
  EXPECT_TRUE(window->detailsButton()->isHidden());
}

TEST(YouTubeUploaderTexts, SizeAndProgressTexts) {
  struct Case {
    qint64 delivered, total;
    const char* text;
  } cases[] = {
      {0, 10485760, "0.00 KB / 10.00 MB"},
      {1048576, 10485760, "1024.00 KB / 10.00 MB"},
      {1048577, 10485760, "1.00 MB / 10.00 MB"},
      {5242880, 10485760, "5.00 MB / 10.00 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(YouTubeUploaderObject::sizeText(c.delivered, c.total), c.text) << c.delivered;
  // 5242880 of 10485760 is exactly half, shown as 50.00%.
  EXPECT_EQ(YouTubeUploaderObject::progressText(5242880, 10485760),
            "Uploading video file to YouTube now.please wait...\n50.00%\n5.00 MB / 10.00 MB\n\n");
  // No total yet: nothing divided by zero.
  EXPECT_EQ(YouTubeUploaderObject::progressText(0, 0), "Uploading video file to YouTube now.please wait...\n0.00%\n0.00 KB / 0.00 MB\n\n");
}

TEST(YouTubeUploaderTexts, PrivacyTable) {
  struct Case {
    int option;
    bool isPrivate;
    const char* permission;
  } cases[] = {{0, false, "allowed"}, {1, false, "denied"}, {2, true, "denied"}, {7, true, "denied"}, {-1, true, "denied"}};
  for (const Case& c : cases) {
    const auto p = YouTubeUploaderObject::privacyForOption(c.option);
    EXPECT_EQ(p.isPrivate, c.isPrivate) << c.option;
    EXPECT_EQ(p.listPermission, c.permission) << c.option;
  }
}

}  // namespace
}  // namespace tessaly
