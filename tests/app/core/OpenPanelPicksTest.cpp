// The names typed in an open panel's name field, as the paths the panel
// answers.

#include "app/OpenPanelPicks.h"

#include <gtest/gtest.h>

#include <QDir>

namespace tessaly {
namespace {

TEST(OpenPanelPicks, TypedNamesBecomePathsInThePanelsFolder) {
  const QString home = QDir::homePath();
  const struct {
    const char* text;
    QStringList paths;
  } rows[] = {
      {R"("x.jpg" "zero.jpg" "drawing.svg")", {"/pics/x.jpg", "/pics/zero.jpg", "/pics/drawing.svg"}},
      {R"("my photo.jpg""b.jpg")", {"/pics/my photo.jpg", "/pics/b.jpg"}},
      {"  one photo.jpg ", {"/pics/one photo.jpg"}},
      {R"("/elsewhere/a.jpg" "../up.jpg" "a.jpg" "a.jpg")", {"/elsewhere/a.jpg", "/up.jpg", "/pics/a.jpg"}},
      {R"("~/b.jpg" "" ")", {home + "/b.jpg"}},
      {"", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(typedFileNames(QString::fromUtf8(row.text), "/pics"), row.paths);
  }
}

}  // namespace
}  // namespace tessaly
