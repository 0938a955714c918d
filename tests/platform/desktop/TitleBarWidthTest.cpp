// Message boxes are made wide enough for their titles: a box whose title is
// longer than its text (the application's name over a one-line message) is
// as wide as the title bar needs, its text where it was; a box already wide
// enough keeps its width.

#include "TestSupport.h"

#include "platform/desktop/TitleBarWidth.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <memory>
#include <vector>

namespace tessaly {
namespace {

struct Shown {
  int width = 0;
  QPoint textAt;  // the message's place in the box
};

struct Case {
  const char* name;
  QString title;  // empty: the application's name is shown
  QString text;
  QMessageBox::Icon icon;
};

Shown show(const Case& c, QMessageBox& box) {
  box.setWindowTitle(c.title);
  box.setIcon(c.icon);
  box.setText(c.text);
  box.setInformativeText(QStringLiteral("YouTube Signin information was cleared."));
  box.addButton(QMessageBox::Ok);
  box.show();
  Shown shown{box.width(), {}};
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    if (label->text() == c.text) shown.textAt = label->mapTo(&box, QPoint());
  }
  return shown;
}

TEST(MessageBoxTitle, ABoxIsWideEnoughForItsTitle) {
  const QString program = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Tessaly Vizarevodori"));
  const Case cases[] = {
      {"the product's name, no icon", "Tessaly Vizarevodori", "Tessaly Vizarevodori", QMessageBox::NoIcon},
      {"the product's name, an icon", "Tessaly Vizarevodori", "Tessaly Vizarevodori", QMessageBox::Warning},
      {"no title of its own", "", "Done.", QMessageBox::Information},
      {"a title longer than any text", "A title far longer than the message it stands over, as a translation makes it",
       "OK", QMessageBox::NoIcon},
      {"a short title over a long text", "Note",
       "A message that runs on well past the width any title bar would ask for, so the box is wide already",
       QMessageBox::NoIcon},
  };
  // As Qt sizes them by themselves.
  std::vector<Shown> plain;
  for (const Case& c : cases) {
    QMessageBox box;
    plain.push_back(show(c, box));
  }

  fitMessageBoxesToTitles();
  const int widest = std::min(QGuiApplication::primaryScreen()->availableGeometry().width() - 480, 1000);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    QMessageBox box;
    const Shown fitted = show(c, box);
    const int needed = std::min(titleBarWidth(shownWindowTitle(&box)), widest);
    EXPECT_EQ(shownWindowTitle(&box), c.title.isEmpty() ? QStringLiteral("Tessaly Vizarevodori") : c.title);
    EXPECT_GE(fitted.width, needed);
    EXPECT_GE(fitted.width, plain[i].width);
    // Widened only as far as the title asks.
    if (plain[i].width >= needed) {
      EXPECT_EQ(fitted.width, plain[i].width);
    }
    EXPECT_EQ(fitted.textAt, plain[i].textAt);
    // Shown again: fitted once, as wide as before.
    box.hide();
    box.show();
    EXPECT_EQ(box.width(), fitted.width);
  }
  // The product's name takes more than the box Qt makes for it alone.
  EXPECT_GT(titleBarWidth(QStringLiteral("Tessaly Vizarevodori")), plain[0].width);
  QCoreApplication::setApplicationName(program);
}

}  // namespace
}  // namespace tessaly
