// The timeline's cells draw thumbnails decoded off the window's thread
// through the decode route and kept by the view's ThumbnailStore: a plain
// cell until the answer comes, the picture once it has, a new picture after
// the file is rewritten and the rewrite told (a turn), no file read while
// drawing, and nothing of a crafted thumbnail decoded in the application's
// own process.

#include "TimelineTestSupport.h"

#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/decode/IsolatedDecoding.h"
#include "views/ThumbnailStore.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Hang guards only: the tests wait for the store's answers.
constexpr int kAnswerGuardMs = 60000;
constexpr int kHelperAnswerGuardMs = 180000;

class TimelineThumbnails : public TimelineFixture {
 protected:
  QImage draw() {
    QImage image(timeline.contentView()->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    timeline.contentView()->render(&image);
    return image;
  }
  // The colour at a point of slide `index`'s thumbnail part, given as
  // fractions of the part from its top left.
  QColor thumbColour(const QImage& image, int index, double fx, double fy) const {
    const QRectF cell = project->slideshowArray()[index]->timelineRect();
    const QRectF thumb =
        timeline.contentView()->documentToView(TimelineGeometry::cellParts(cell).thumb);
    return image.pixelColor(static_cast<int>(thumb.x() + fx * thumb.width()),
                            static_cast<int>(thumb.y() + fy * thumb.height()));
  }
  ThumbnailStore& store() const { return timeline.contentView()->thumbnails(); }
  bool answered() {
    return waitUntil([this] { return store().pending() == 0; }, kAnswerGuardMs);
  }
  static bool isRed(const QColor& c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
  static bool isBlue(const QColor& c) { return c.blue() > 180 && c.red() < 80 && c.green() < 80; }
};

// A picture of the thumbnails' size, its top half red and its bottom half blue.
QImage redOverBlue() {
  QImage picture(80, 70, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QPainter(&picture).fillRect(0, 0, 80, 35, Qt::red);
  return picture;
}

// Peak resident memory of this process in KiB, after resetting it where the
// kernel lets a process do so (else the peak so far, which bounds the growth
// all the same).
qint64 residentPeakKiB(bool reset) {
  if (reset) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// A 66-byte PNG: a 1 x 1 header, then a compressed text chunk whose length
// field claims 1 GiB, cut off after 25 bytes of it.
QByteArray craftedPng() {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  const auto chunk = [&png](const char* type, const QByteArray& data, quint32 claimed) {
    char length[4];
    qToBigEndian(claimed, length);
    png.append(length, 4).append(type, 4).append(data);
  };
  QByteArray header(13, '\0');
  header[3] = 1;  // width 1
  header[7] = 1;  // height 1
  header[8] = 8;  // 8 bits, greyscale
  chunk("IHDR", header, 13);
  png.append("\x3a\x7e\x9b\x55", 4);  // its checksum, so a reader goes on to the next chunk
  chunk("zTXt", QByteArray("Comment\0\0\x78\x9c", 11) + QByteArray(14, '\x01'), 1u << 30);
  return png;
}

TEST_F(TimelineThumbnails, ACellIsPlainUntilItsThumbnailIsAnsweredAndATurnRemakesIt) {
  const QString contents = freshDir("thumbnail-turn");
  project->setStrMacProjectBundleContentsPath(contents);
  // The slide's three pictures, so a turn rewrites them all.
  for (const char* name : {"picture.jpg", "thumb_1.00.jpg", "background.jpg"})
    ASSERT_TRUE(redOverBlue().save(contents + "/" + name, "JPEG", 95));
  const SlideItemPtr slide = project->slideshowArray()[1];
  slide->setFileName("picture.jpg");
  slide->setStrThumbFileName("thumb_1.00.jpg");
  slide->setBackgroudImageFileName("background.jpg");

  // Drawing asks; the answer comes as an event, after this drawing.
  QImage image = draw();
  EXPECT_FALSE(isRed(thumbColour(image, 1, 0.5, 0.25))) << "a thumbnail before its answer";
  ASSERT_TRUE(answered());
  image = draw();
  EXPECT_TRUE(isRed(thumbColour(image, 1, 0.5, 0.25)));
  EXPECT_TRUE(isBlue(thumbColour(image, 1, 0.5, 0.75)));
  EXPECT_EQ(store().pending(), 0) << "an answered thumbnail asked again";

  // A quarter turn rewrites the thumbnail file and tells the store, which
  // asks for it once; the drawings meanwhile ask nothing. The halves become
  // left and right, whichever way round.
  const quint64 asksBefore = store().asksMade();
  QString error;
  ASSERT_TRUE(slide->rotateSlideItem(-90, &error)) << error.toStdString();
  draw();
  ASSERT_TRUE(answered());
  image = draw();
  EXPECT_EQ(store().asksMade(), asksBefore + 1);
  const QColor left = thumbColour(image, 1, 0.25, 0.5);
  const QColor right = thumbColour(image, 1, 0.75, 0.5);
  EXPECT_TRUE((isRed(left) && isBlue(right)) || (isBlue(left) && isRed(right)))
      << left.name().toStdString() << " " << right.name().toStdString();
  EXPECT_TRUE(isRed(thumbColour(image, 1, 0.25, 0.2)) == isRed(thumbColour(image, 1, 0.25, 0.8)))
      << "the turned thumbnail's column is one colour";
}

// A picture of the thumbnails' size, its top half blue and its bottom half red.
QImage blueOverRed() { return redOverBlue().mirrored(false, true); }

bool writeOver(const QImage& picture, const QString& path) {
  QFile::remove(path);
  return picture.save(path, "JPEG", 95);
}

TEST_F(TimelineThumbnails, DrawingReadsNoFileAndTheNoticeOfARewriteAsksForItOnce) {
  const QString contents = freshDir("thumbnail-notice");
  project->setStrMacProjectBundleContentsPath(contents);
  const SlideItemPtr slide = project->slideshowArray()[2];
  slide->setStrThumbFileName("thumb_2.00.jpg");
  const QString path = slide->strThumbFileName();
  ASSERT_TRUE(writeOver(redOverBlue(), path));
  draw();
  ASSERT_TRUE(answered());
  const quint64 asks = store().asksMade();

  // Written anew with nobody told: drawing never looks at the file.
  ASSERT_TRUE(writeOver(blueOverRed(), path));
  for (int i = 0; i < 3; ++i) {
    const QImage image = draw();
    EXPECT_TRUE(isRed(thumbColour(image, 2, 0.5, 0.25))) << "drawing " << i;
  }
  EXPECT_EQ(store().asksMade(), asks);
  EXPECT_EQ(store().pending(), 0);

  // Told, it asks once; told again of the same content, it asks nothing.
  NotificationCenter::defaultCenter().post(model::kNotifySlidePicturesChanged, QStringList{path});
  EXPECT_EQ(store().asksMade(), asks + 1);
  ASSERT_TRUE(answered());
  QImage image = draw();
  EXPECT_TRUE(isBlue(thumbColour(image, 2, 0.5, 0.25)));
  EXPECT_TRUE(isRed(thumbColour(image, 2, 0.5, 0.75)));
  NotificationCenter::defaultCenter().post(model::kNotifySlidePicturesChanged, QStringList{path});
  EXPECT_EQ(store().asksMade(), asks + 1);

  // A thumbnail drawn before it is written (an import lists its slide
  // first) is plain without an ask, and asked for once the notice comes.
  const SlideItemPtr listed = project->slideshowArray()[3];
  listed->setStrThumbFileName("thumb_3.00.jpg");
  image = draw();
  EXPECT_EQ(store().asksMade(), asks + 1);
  EXPECT_FALSE(isRed(thumbColour(image, 3, 0.5, 0.25)));
  ASSERT_TRUE(writeOver(redOverBlue(), listed->strThumbFileName()));
  NotificationCenter::defaultCenter().post(model::kNotifySlidePicturesChanged,
                                           QStringList{listed->strThumbFileName()});
  ASSERT_TRUE(answered());
  image = draw();
  EXPECT_TRUE(isRed(thumbColour(image, 3, 0.5, 0.25)));
  EXPECT_EQ(store().asksMade(), asks + 2);

  // Another project open: what was held goes, and its files are asked anew.
  NotificationCenter::defaultCenter().post(model::kNotifySlidePicturesChanged);
  EXPECT_EQ(store().heldBytes(), 0);
  image = draw();
  EXPECT_FALSE(isRed(thumbColour(image, 3, 0.5, 0.25)));
  EXPECT_EQ(store().asksMade(), asks + 4);
}

// Asks still queued or being decoded as the store goes: it goes at once with
// its worker, and no answer reaches it after.
TEST(ThumbnailStoreEnd, AStoreGoingWithAsksOnTheirWayTakesNoAnswer) {
  const QString folder = freshDir("thumbnail-store-end");
  QStringList paths;
  for (int i = 0; i < 6; ++i) {
    paths << folder + QString::asprintf("/thumb_%d.jpg", i);
    ASSERT_TRUE(redOverBlue().save(paths.last(), "JPEG", 95));
  }
  {
    ThumbnailStore store(160);
    for (const QString& path : paths) EXPECT_TRUE(store.picture(path).isNull());
    EXPECT_EQ(store.pending(), paths.size());
  }
  EXPECT_TRUE(drainMainQueue());
}

TEST_F(TimelineThumbnails, CraftedThumbnailsInABundleCostTheApplicationNothing) {
  // Decoded as the application decodes: in bounded helper processes.
  IsolatedDecoding isolated;
  const QString contents = freshDir("thumbnail-crafted");
  project->setStrMacProjectBundleContentsPath(contents);
  const QByteArray crafted = craftedPng();
  ASSERT_EQ(crafted.size(), 66);
  for (int i = 0; i < 3; ++i) {
    const QString name = QString::asprintf(model::kSlideThumbNameFormat, 1000.0 + i);
    QFile file(contents + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(crafted) == crafted.size());
    file.close();
    project->slideshowArray()[i]->setStrThumbFileName(name);
  }
  project->setNTimelineStyle(0);

  const qint64 before = residentPeakKiB(true);
  ASSERT_GT(before, 0);
  draw();
  project->setNTimelineStyle(1);  // the ruler's tiles draw the same thumbnails
  draw();
  ASSERT_TRUE(waitUntil([this] { return store().pending() == 0; }, kHelperAnswerGuardMs));
  const QImage image = draw();
  const qint64 after = residentPeakKiB(false);
  // Nothing of the files was decoded here: the peak moved by what drawing
  // takes, far below what reading such a file in process costs.
  EXPECT_LT(after - before, 64 * 1024) << "peak before " << before << " KiB, after " << after << " KiB";
  EXPECT_FALSE(image.isNull());
}

}  // namespace
