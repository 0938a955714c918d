/*
 * Checks the share buttons and the movie settings dialog against the project's share options
 * dictionary. The service name stored there decides which size is preselected and which privacy
 * list is offered. OK writes the fields back, hides the dialog and then posts the edit-done
 * notification, while cancel, Escape and the close box leave the dictionary unchanged and post
 * nothing.
 */
#include "views/dialogs/MovieSettingsWndController.h"
#include "views/dialogs/ShareOptionsViewController.h"

#include "DialogTestSupport.h"
#include "model/ModelConstants.h"
#include "views/ViewsConstants.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

class ShareAndMovieSettingsTest : public test::DialogTest {
 protected:
  // Writes only the service name key, so other entries already in the dictionary stay as they are.
  void setService(const char* name) { project->shareOptionsDict().insert(model::kShareServiceName, QString(name)); }
};

// The buttons post their position, 0 to 3 in the order video, YouTube, Facebook, DVD, as the
// object, with empty userInfo.
TEST_F(ShareAndMovieSettingsTest, EachShareButtonPostsItsNumber) {
  ShareOptionsViewController view;
  test::NotificationRecorder clicks(views::kNotifyShareOptionButtonClick);
  for (QPushButton* button : {view.videoButton(), view.youTubeButton(), view.facebookButton(), view.burnDvdButton()})
    QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(clicks.notes.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clicks.notes[i].object.toInt(), i);
    EXPECT_TRUE(clicks.notes[i].userInfo.isEmpty());
  }
}

// Each service preselects its own size. PhotoLibrary picks index 3, "HD - 1080p", and has no
// privacy list, so the privacy pop-up and its label stay hidden. YouTube and Facebook pick index 2
// and fill their own privacy lists.
TEST_F(ShareAndMovieSettingsTest, TheServiceChoosesIconSizeAndPrivacyList) {
  struct Case {
    const char* service;
    int size;
    QStringList privacy;
  } cases[] = {
      {"PhotoLibrary", 3, {}},
      {"YouTube", 2, {"Public", "Unlisted", "Private"}},
      {"Facebook", 2, {"Everyone", "Friends of Friends", "Only Friends", "Only Me"}},
  };
  for (const Case& c : cases) {
    setService(c.service);
    // A fresh window per case reads the service set just before it.
    MovieSettingsWndController window;
    window.show();
    EXPECT_EQ(window.videoSizePopup()->count(), 4) << c.service;
    EXPECT_EQ(window.videoSizePopup()->itemText(3), "HD - 1080p") << c.service;
    EXPECT_EQ(window.videoSizePopup()->currentIndex(), c.size) << c.service;
    QStringList privacy;
    for (int i = 0; i < window.privacyPopup()->count(); ++i) privacy << window.privacyPopup()->itemText(i);
    EXPECT_EQ(privacy, c.privacy) << c.service;
    EXPECT_EQ(window.privacyPopup()->isVisible(), !c.privacy.isEmpty()) << c.service;
    EXPECT_EQ(window.labelPrivacy()->isVisible(), !c.privacy.isEmpty()) << c.service;
    EXPECT_FALSE(window.serviceIcon()->pixmap().isNull()) << c.service;
  }
}

TEST_F(ShareAndMovieSettingsTest, OkWritesTheShareOptionsEndsTheRunAndPosts) {
  setService("YouTube");
  test::NotificationRecorder done(views::kNotifyVideoInfoEditDone);
  MovieSettingsWndController window;
  bool hiddenWhenPosted = false;
  // The observer records whether the window was already hidden when the notification arrived,
  // which fixes the order: hide first, then post.
  ObserverGuard watch(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(
                          views::kNotifyVideoInfoEditDone, [&](const Notification&) { hiddenWhenPosted = !window.isVisible(); }));
  QTimer::singleShot(0, &window, [&] {
    // The title is typed key by key, while the description is set directly; both must reach the
    // dictionary.
    QTest::keyClicks(window.titleTextField(), "Summer");
    window.descriptionTextField()->setPlainText("At the sea");
    window.videoSizePopup()->setCurrentIndex(1);
    window.privacyPopup()->setCurrentIndex(2);
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
  });
  EXPECT_EQ(window.exec(), 1);
  const QVariantMap& options = project->shareOptionsDict();
  EXPECT_EQ(options.value("Title").toString(), "Summer");
  EXPECT_EQ(options.value("Description").toString(), "At the sea");
  // Sizes and privacy are stored as pop-up indexes, not as their texts.
  EXPECT_EQ(options.value("VideoSize").toInt(), 1);
  EXPECT_EQ(options.value("Privacy").toInt(), 2);
  EXPECT_EQ(options.value("ServiceName").toString(), "YouTube");
  ASSERT_EQ(done.notes.size(), 1u);
  EXPECT_FALSE(done.notes[0].object.isValid());
  EXPECT_TRUE(hiddenWhenPosted);
}

TEST_F(ShareAndMovieSettingsTest, OkKeepsEarlierTextsWhenTheFieldsAreEmpty) {
  setService("PhotoLibrary");
  project->shareOptionsDict().insert("Title", "Earlier");
  project->shareOptionsDict().insert("Description", "Kept");
  MovieSettingsWndController window;
  // Called directly on a window that was never shown, with both text fields empty.
  window.OKButtonClicked();
  const QVariantMap& options = project->shareOptionsDict();
  EXPECT_EQ(options.value("Title").toString(), "Earlier");
  EXPECT_EQ(options.value("Description").toString(), "Kept");
  EXPECT_EQ(options.value("VideoSize").toInt(), 3);
  // An empty QComboBox has current index -1, and that value is what gets stored.
  EXPECT_EQ(options.value("Privacy").toInt(), -1);  // a movie file has no privacy list
}

// Each exit must end exec() with 0, store nothing and post nothing.
TEST_F(ShareAndMovieSettingsTest, CancelEscapeAndCloseChangeNothingAndPostNothing) {
  struct Case {
    const char* name;
    std::function<void(MovieSettingsWndController&)> leave;
  } cases[] = {
      {"cancel", [](MovieSettingsWndController& w) { QTest::mouseClick(w.cancelButton(), Qt::LeftButton); }},
      {"escape", [](MovieSettingsWndController& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"close box", [](MovieSettingsWndController& w) { w.close(); }},
  };
  for (const Case& c : cases) {
    setService("Facebook");
    // A copy of the dictionary taken before the window is built, for comparison after exec()
    // returns.
    const QVariantMap before = project->shareOptionsDict();
    test::NotificationRecorder done(views::kNotifyVideoInfoEditDone);
    MovieSettingsWndController window;
    QTimer::singleShot(0, &window, [&] {
      // Text is typed first, so an exit that wrote the fields would show up as a changed Title.
      window.titleTextField()->setText("Not stored");
      c.leave(window);
    });
    EXPECT_EQ(window.exec(), 0) << c.name;
    EXPECT_EQ(project->shareOptionsDict(), before) << c.name;
    EXPECT_TRUE(done.notes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tessaly
