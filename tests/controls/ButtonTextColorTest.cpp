/*
 * Checks that setTextColor changes only a button's title colour, keeping its text and font. An
 * empty button reports the palette's ButtonText colour instead.
 */
#include "controls/ButtonTextColor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>

using namespace tessaly;

TEST(ButtonTextColor, TitleColourIsSetAndReadBack) {
  QPushButton plain("Play");
  EXPECT_FALSE(textColor(&plain).isValid()) << "no colour of its own yet";
  QFont font = plain.font();
  font.setItalic(true);
  plain.setFont(font);
  setTextColor(&plain, Qt::red);
  EXPECT_EQ(textColor(&plain), QColor(Qt::red));
  EXPECT_EQ(plain.text(), "Play");
  EXPECT_TRUE(plain.font().italic());

  // An empty title keeps no colour of its own, so it reads back the application palette.
  QPushButton empty;
  setTextColor(&empty, Qt::blue);
  EXPECT_TRUE(empty.text().isEmpty());
  EXPECT_EQ(textColor(&empty), QGuiApplication::palette().color(QPalette::ButtonText));
}
