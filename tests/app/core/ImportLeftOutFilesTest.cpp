// Files an import leaves out: whichever road brings a batch of files (a drop
// on the timeline, the photo buttons' open panel), every file that does not
// become a slide or a song is named in the message with its reason, and
// every photo the import reads is added.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

QString writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

// The alert of `title` among the recorded ones ("title|message"), or "".
QString alertOf(const QStringList& alerts, const char* title) {
  for (const QString& alert : alerts) {
    if (alert.startsWith(QString::fromLatin1(title) + "|")) return alert.mid(int(qstrlen(title)) + 1);
  }
  return {};
}

// True when `message` has a line "<name>: <reason>" with a reason.
bool namesWithReason(const QString& message, const QString& name) {
  for (const QString& line : message.split('\n')) {
    if (line.startsWith(name + ": ") && line.size() > name.size() + 2) return true;
  }
  return false;
}

QStringList originalNames(const QList<SlideItemPtr>& slides) {
  QStringList names;
  for (const SlideItemPtr& slide : slides) names << QFileInfo(slide->strOriginalFileName()).fileName();
  return names;
}

class ImportLeftOutFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    project = test::openFreshProject("LeftOut");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
    controller = shown.controller();
    timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
    ASSERT_TRUE(timeline);
  }

  // The files the person picked, as the desktop's file manager drops them
  // on the timeline, past its last slide.
  void dropOnTimeline(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QWidget* target = timeline->viewport();
    const QPoint at(target->width() - 5, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  void clickButton(const QString& text) {
    for (auto* button : shown.delegate.window()->findChildren<QPushButton*>()) {
      if (button->text() == text && button->isVisible()) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }

  bool waitForImports() {
    return test::waitUntil([&] { return !controller->isImporting() && !controller->isAddingMusic(); }, 60000) &&
           test::drainMainQueue();
  }

  QString folder;
  std::shared_ptr<SlideshowProject> project;
  ShownWindow shown;
  SlideshowMainObject* controller = nullptr;
  TimelineScrollView* timeline = nullptr;
};

TEST_F(ImportLeftOutFilesTest, EveryFileLeftOutIsNamedWithItsReasonOnEveryRoad) {
  PromptRecorder prompts;
  // A photo, a JPEG under the "jpe" extension the photo panel offers, a
  // drawing, a damaged photo and a text file.
  const QString good = test::writePhoto(folder + "/good.jpg", {320, 240});
  const QString jpe = folder + "/also.jpe";
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(jpe, "JPEG"));
  const QString drawing = writeText(folder + "/drawing.svg",
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                                    "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>\n");
  const QString broken = test::writeBrokenPhoto(folder + "/broken.jpg");
  const QString notes = writeText(folder + "/notes.txt", "Only words.\n");
  const QString song = writeText(folder + "/hum.mp3", "not a song\n");
  const QStringList photos{good, jpe, drawing, broken, notes};

  const struct {
    const char* road;
    std::function<void()> bring;
    bool withSong;
  } roads[] = {
      {"dropped on the timeline", [&] { dropOnTimeline(QStringList(photos) << song); }, true},
      {"chosen in the Append Photos panel",
       [&] {
         prompts.files = photos;
         clickButton("Append Photos");
       },
       false},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    prompts.alerts.clear();
    const qsizetype before = project->slideshowArray().size();
    road.bring();
    ASSERT_TRUE(waitForImports());

    EXPECT_EQ(originalNames(project->slideshowArray().mid(before)), QStringList({"good.jpg", "also.jpe"}));
    const QString photoMessage = alertOf(prompts.alerts, app::kTextAddPhotoFailedTitle);
    for (const char* name : {"drawing.svg", "broken.jpg", "notes.txt"})
      EXPECT_TRUE(namesWithReason(photoMessage, name)) << name << " in\n" << photoMessage.toStdString();
    if (road.withSong) {
      EXPECT_TRUE(namesWithReason(alertOf(prompts.alerts, app::kTextSongsNotAdded), "hum.mp3"))
          << prompts.alerts.join("\n").toStdString();
    }
    EXPECT_EQ(prompts.alerts.size(), road.withSong ? 2 : 1) << prompts.alerts.join("\n").toStdString();
  }
}

// The real open panel of Add Photos, as a person uses it: names typed
// together in its name field, one of a kind its type filter hides. Every
// file the import leaves out is named with its reason; the photo is added.
TEST_F(ImportLeftOutFilesTest, NamesTypedTogetherInTheOpenPanelAreAllAnswered) {
  const auto openPanel = ShellPrompts::shared().openFiles;
  PromptRecorder prompts;
  ShellPrompts::shared().openFiles = openPanel;
  test::writePhoto(folder + "/good.jpg", {320, 240});
  writeText(folder + "/x.jpg", "Only words.\n");
  writeText(folder + "/zero.jpg", "");
  QFile whole(test::writePhoto(folder + "/whole.jpg", {320, 240}));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  writeText(folder + "/truncated.jpg", whole.read(whole.size() / 3));
  writeText(folder + "/drawing.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
            "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>\n");

  // The panel is modal: it is driven from inside its own event loop. The
  // person goes to the folder, waits for its list, types and presses Enter.
  // A check that fails in there closes the panel on its way out, so the run
  // fails with its words rather than waiting on the open panel for ever.
  bool typed = false;
  QMetaObject::invokeMethod(
      timeline,
      [&] {
        QPointer<QFileDialog> panel;
        const auto closeUnlessTyped = qScopeGuard([&] {
          if (!typed && panel) panel->reject();
        });
        ASSERT_TRUE(test::waitUntil([&] {
          panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
          return panel && panel->isVisible();
        }));
        panel->setDirectory(folder);
        auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(list && field);
        // The photos' filter shows the five .jpg files.
        ASSERT_TRUE(test::waitUntil([&] { return list->model()->rowCount(list->rootIndex()) == 5; }));
        // The panel has the keyboard before anything is typed: while its
        // name field lacks the focus, the panel writes the list's selection
        // over the field at each change, so names typed into a panel that is
        // not yet active (a loaded machine) came out as another text and the
        // Enter opened nothing.
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel, test::hangGuardMs()));
        field->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        const QString names = R"("good.jpg" "x.jpg" "zero.jpg" "truncated.jpg" "drawing.svg")";
        QTest::keyClicks(field, names);
        ASSERT_EQ(field->text(), names);
        QTest::keyClick(field, Qt::Key_Return);
        typed = true;
      },
      Qt::QueuedConnection);
  // A panel the Enter left open is closed by the hang guard, so the run
  // fails naming it rather than waiting on the panel for ever.
  QTimer panelGuard;
  panelGuard.setSingleShot(true);
  QObject::connect(&panelGuard, &QTimer::timeout, [&] {
    if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "the open panel stayed open after the Enter, its name field holding \""
                    << panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString() << "\"";
      panel->reject();
    }
  });
  panelGuard.start(test::hangGuardMs());
  clickButton("Add Photos");
  ASSERT_TRUE(typed);
  ASSERT_TRUE(waitForImports());

  EXPECT_EQ(originalNames(project->slideshowArray()), QStringList{"good.jpg"});
  const QString message = alertOf(prompts.alerts, app::kTextAddPhotoFailedTitle);
  for (const char* name : {"x.jpg", "zero.jpg", "truncated.jpg", "drawing.svg"})
    EXPECT_TRUE(namesWithReason(message, name)) << name << " in\n" << message.toStdString();
  EXPECT_EQ(prompts.alerts.size(), 1) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
