#pragma once
// A DVD menu template that draws its own pictures: the DVD subsystem's
// DVDMenuItem. The DVD-menu settings manager makes every template as one of
// these once installDVDMenuTemplateFactory() has run.
//
// buildMenuImages() draws, from the open project's slides and the template's
// entry (positions in a 960 x 540 picture, y counted down from the top):
// - N background pictures "<Contents>/menu_bk_<i>.png" (N = 8 with at least
//   8 slides, 5 with at least 5, else 3): slide i's photo filling the
//   "AlbumPhoto" area in its own shape (cut to the area, never stretched),
//   the template's "background_image" over the whole
//   picture, the DVD title and subtitle and the play button;
// - the three button-state pictures (normal, highlighted, selected) at DVD
//   size (720 x 480 NTSC, 720 x 576 PAL) in the private temporary folder,
//   each reduced to four colours by pngquant ("<name>-fs8.png" beside it);
// - the button rectangles in DVD pixels (stateButtonRectArray()).
// The button pictures and rectangles lie where the streams put the 960 x 540
// picture in the DVD frame (dvd/DVDPictureArea.h: the whole frame at 16:9,
// letterboxed at 4:3), so the highlights sit on the menu's buttons.
// A show with fewer slides than pictures uses its slides in turn; a show
// without slides gets pictures without a photo.
//
// Main thread (pngquant runs as a child process and is waited for); needs a
// QGuiApplication for the text.

#include "model/DVDMenuItem.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

namespace tessaly {

class DVDMenuTemplateItem : public DVDMenuItem {
 public:
  enum State { Normal = 0, Highlighted = 1, Selected = 2 };
  static constexpr int kMenuWidth = 960;
  static constexpr int kMenuHeight = 540;

  bool buildMenuImages() override;
  // imagesArray() is empty (and lastError() says why) when it failed.
  void buildMenuImagesForPreview() override;
  // Why the last build failed; empty after a success.
  QString lastError() const { return lastError_; }

  // The background pictures a build writes for the open project
  // ("<Contents>/menu_bk_<i>.png", i from 1); empty without a project.
  static QStringList backgroundPicturePaths();
  // The button-state pictures a build writes and their four-colour copies.
  static QStringList statePictureFiles();

  // Draws background picture `index` (slide index % slides) to `path` as PNG.
  bool BuildImage(int index, const QString& path);
  // Draws, scales, saves and reduces one button-state picture.
  bool createStateImage(int state);
  // The template's "ButtonRectArray" in DVD pixels for the project's TV system.
  void createButtonRectArray();

  // ---- Rules, as plain functions ----
  // Background pictures for a show of `slideCount` slides: 8, 5 or 3.
  static int menuImageCount(int slideCount);
  // One "ButtonRectArray" entry in DVD pixels, mapped from 960 x 540 into
  // the picture's area of the DVD frame (dvdPictureArea): x and width scaled
  // by 720 / 960, y and height by the area's height / 540, each cut to an
  // integer, y and height then lowered to even numbers, y moved down by the
  // area's top.
  static QRectF buttonRectInDVDPixels(const QVariantMap& entry, bool pal, bool aspect16x9);
  // "RRGGBB", optionally after "#", as an opaque colour; black when empty.
  static QColor colorFromHexRGB(const QString& text);
  // The state picture's path in the private temporary folder, and the
  // path of its four-colour reduction.
  static QString statePicturePath(int state);
  static QString quantizedPath(const QString& pngPath);
  // Runs pngquant on a PNG file and waits; false (with *error) when the tool
  // is missing or fails, or its result is not there.
  static bool run_pngquant(const QString& path, QString* error = nullptr);

 private:
  void drawText(QImage& image, const char* key, const QString& text) const;
  void drawPlayButton(QImage& image) const;
  QString templateFile(const QString& name) const;

  QString lastError_;
};

// Makes the DVD-menu settings manager create its templates as
// DVDMenuTemplateItem (call once at start-up, before the templates load).
void installDVDMenuTemplateFactory();

}  // namespace tessaly
