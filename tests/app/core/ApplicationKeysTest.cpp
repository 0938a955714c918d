// The File menu's keys are the application's: from another of its windows
// (the preferences) they reach the project commands and the quit. The test
// asks which window has the keyboard, so its program runs alone.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "views/dialogs/SlideshowOptionsWndController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <functional>
#include <optional>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

// The File menu's keys are the application's: with the preferences window
// active they reach the project commands, and the quit key ends the
// application (it did nothing until the preferences window was closed).
TEST(ApplicationKeys, TheFileMenuKeysWorkFromThePreferencesWindow) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Keys");
  int newAsked = 0, openAsked = 0;
  // New and Open ask these first; they are counted, and answer "cancelled".
  struct SavedPrompts {
    std::function<std::optional<AppDelegate::NewProjectChoice>(QWidget*)> properties =
        AppDelegate::projectPropertiesPrompt();
    std::function<QString(QWidget*, const QString&)> bundle = AppDelegate::projectBundlePrompt();
    ~SavedPrompts() {
      AppDelegate::projectPropertiesPrompt() = properties;
      AppDelegate::projectBundlePrompt() = bundle;
    }
  } saved;
  AppDelegate::projectPropertiesPrompt() = [&](QWidget*) -> std::optional<AppDelegate::NewProjectChoice> {
    ++newAsked;
    return std::nullopt;
  };
  AppDelegate::projectBundlePrompt() = [&](QWidget*, const QString&) {
    ++openAsked;
    return QString();
  };
  ShownWindow shown;
  QMainWindow* window = shown.delegate.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  shown.controller()->ShowApplicationOptions();
  auto* preferences = window->findChild<SlideshowOptionsWndController*>();
  ASSERT_TRUE(preferences);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences, tessaly::test::hangGuardMs()));
  preferences->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preferences, tessaly::test::hangGuardMs()));

  QTest::keyClick(preferences, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(newAsked, 1);
  QTest::keyClick(preferences, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(openAsked, 1);
  ASSERT_EQ(QApplication::activeWindow(), preferences);
  QTest::keyClick(preferences, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }, test::kHangGuardMs));
}

}  // namespace
}  // namespace tessaly
