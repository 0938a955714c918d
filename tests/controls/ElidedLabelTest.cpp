#include "controls/ElidedLabel.h"

#include <gtest/gtest.h>

using namespace tessaly;

// Cut short, the line ends in an ellipsis and keeps its whole text; with
// room, it shows all of it.
TEST(ElidedLabel, ACutLineEndsInAnEllipsisAndKeepsItsText) {
  const QString words = "No sound output could be opened: No sound output device was found.";
  ElidedLabel line;
  line.setText(words);
  line.resize(line.fontMetrics().horizontalAdvance(words) / 3, 20);
  const QString shown = line.shownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(words.startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_EQ(line.text(), words);

  line.resize(line.fontMetrics().horizontalAdvance(words) + 20, 20);
  EXPECT_EQ(line.shownText(), words);
}
