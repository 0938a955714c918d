// Slide items: defaults, the random pan/zoom table, stored names, copies and
// the archive keys.

#include "model/ModelConstants.h"
#include "model/RandomSource.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/PropertyList.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include "PeakResident.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace tessaly {
namespace {

using namespace model;

TEST(SlideItemTest, Defaults) {
  SlideItem item;
  EXPECT_FLOAT_EQ(item.fSecPhotoDuration(), 4.0f);
  EXPECT_FLOAT_EQ(item.fSecTransitionDuration(), 2.0f);
  EXPECT_EQ(item.itemType(), SlideItem::kItemTypePhoto);
  EXPECT_GE(item.nSlideEffect(), 0);
  EXPECT_LE(item.nSlideEffect(), 3);
  const QVariantMap caption = item.textInfo();
  EXPECT_EQ(caption.value(kFontName).toString(), "Vandera");
  EXPECT_EQ(caption.value(kFontSize).toInt(), 80);
  EXPECT_EQ(caption.value(kFontColor).value<QColor>(), QColor::fromRgbF(0, 1, 0));
  EXPECT_FALSE(caption.contains(kFontText));
  EXPECT_EQ(item.subtitleFontInfo().value(kFontUsage).toString(), "Subtitle");
  EXPECT_TRUE(item.transitionInfo().isEmpty());
  EXPECT_FALSE(item.bPanZoomCustomized());
  EXPECT_FALSE(item.bCustomDurationFlag());
}

TEST(SlideItemTest, RandomPanZoomTable) {
  const QPointF a(0.1, 0), b(0, 0.1), o(0, 0);
  const double big = double(1.2f), small = double(0.8f);
  const struct {
    QPointF start, end;
    double zoomStart, zoomEnd;
  } table[8] = {{a, o, big, small}, {b, o, big, small}, {a, o, small, big}, {b, o, small, big},
                {o, a, small, big}, {o, b, small, big}, {o, a, big, small}, {o, b, big, small}};
  for (quint32 p = 0; p < 8; ++p) {
    // First draw: the effect number (mod 4); second: the pattern (mod 8).
    ScopedRandomSource pinned(std::make_shared<FixedRandomSource>(std::vector<quint32>{7 + p, 16 + p}));
    SlideItem item;
    EXPECT_EQ(item.nSlideEffect(), qint32((7 + p) % 4)) << p;
    EXPECT_EQ(item.panStartPoint(), table[p].start) << p;
    EXPECT_EQ(item.panEndPoint(), table[p].end) << p;
    EXPECT_DOUBLE_EQ(item.zoomStart(), table[p].zoomStart) << p;
    EXPECT_DOUBLE_EQ(item.zoomEnd(), table[p].zoomEnd) << p;
  }
}

TEST(SlideItemTest, NamesKeepTheLastComponentAndJoinTheOpenProjectsContents) {
  SlideItem item;
  SlideshowProject::retainProject(nullptr);
  item.setFileName("/Users/someone/Movies/Old.TessalyProject/Contents/qmr_1.50.jpg");
  EXPECT_EQ(item.fileName(), "");  // no open project: no full path to answer

  auto project = std::make_shared<SlideshowProject>();
  project->setStrMacProjectBundleContentsPath("/bundle/Contents");
  SlideshowProject::retainProject(project);
  EXPECT_EQ(item.fileName(), "/bundle/Contents/qmr_1.50.jpg");
  const struct {
    const char* given;
    const char* answered;
  } rows[] = {{"thumb_2.00.jpg", "/bundle/Contents/thumb_2.00.jpg"},
              {"../../etc/passwd", "/bundle/Contents/passwd"},
              {"..", ""},
              {"a/.", ""},
              {"", ""}};
  for (const auto& row : rows) {
    item.setStrThumbFileName(row.given);
    EXPECT_EQ(item.strThumbFileName(), row.answered) << row.given;
  }
  item.setBackgroudImageFileName("/elsewhere/qmr_bk_1.jpg");
  EXPECT_EQ(item.backgroudImageFileName(), "/bundle/Contents/qmr_bk_1.jpg");
  EXPECT_FALSE(item.iSItemReady());
  SlideshowProject::retainProject(nullptr);
}

TEST(SlideItemTest, ACopyInAFolderKeepsItsFolderWhateverProjectOpens) {
  SlideItem item;
  item.setFileName("qmr_1.jpg");
  item.setStrThumbFileName("thumb_1.jpg");
  item.setBackgroudImageFileName("qmr_bk_1.jpg");
  const SlideItemPtr pinned = item.copyInFolder("/first/Contents");
  const SlideItemPtr nowhere = item.copyInFolder("");
  for (const char* open : {"", "/second/Contents"}) {
    SCOPED_TRACE(open);
    std::shared_ptr<SlideshowProject> project;
    if (*open) {
      project = std::make_shared<SlideshowProject>();
      project->setStrMacProjectBundleContentsPath(open);
    }
    SlideshowProject::retainProject(project);
    EXPECT_EQ(pinned->fileName(), "/first/Contents/qmr_1.jpg");
    EXPECT_EQ(pinned->strThumbFileName(), "/first/Contents/thumb_1.jpg");
    EXPECT_EQ(pinned->backgroudImageFileName(), "/first/Contents/qmr_bk_1.jpg");
    EXPECT_EQ(nowhere->fileName(), "");
    // Its own copy belongs to whatever project is open again.
    EXPECT_EQ(pinned->copy()->fileName(), *open ? QString(open) + "/qmr_1.jpg" : QString());
  }
  SlideshowProject::retainProject(nullptr);
}

TEST(SlideItemTest, CopyCarriesMotionNamesCaptionDurationsSoundAndType) {
  SlideItem item;
  item.setPanStartPoint({0.2, 0.1});
  item.setPanEndPoint({-0.1, 0});
  item.setZoomStart(1.3);
  item.setZoomEnd(0.7);
  item.setFileName("qmr_1.jpg");
  item.setStrThumbFileName("thumb_1.jpg");
  item.setBackgroudImageFileName("qmr_bk_1.jpg");
  QVariantMap caption = item.textInfo();
  caption.insert(kFontText, "Hello");
  item.setTextInfo(caption);
  item.setFSecPhotoDuration(5.5f);
  item.setFSecTransitionDuration(1.5f);
  item.setStrSoundFileName("/music/voice.m4a");
  item.setItemType(SlideItem::kItemTypeVideo);
  item.setTransitionInfo({{kTransitionName, "Door"}});
  item.setStrPhotoDescription("Beach");
  item.setRotate_z_end(0.5);
  item.setBPanZoomCustomized(true);
  item.setBCustomDurationFlag(true);

  const SlideItemPtr copy = item.copy();
  EXPECT_EQ(copy->panStartPoint(), QPointF(0.2, 0.1));
  EXPECT_EQ(copy->panEndPoint(), QPointF(-0.1, 0));
  EXPECT_DOUBLE_EQ(copy->zoomStart(), 1.3);
  EXPECT_DOUBLE_EQ(copy->zoomEnd(), 0.7);
  EXPECT_EQ(copy->textInfo().value(kFontText).toString(), "Hello");
  EXPECT_FLOAT_EQ(copy->fSecPhotoDuration(), 5.5f);
  EXPECT_FLOAT_EQ(copy->fSecTransitionDuration(), 1.5f);
  EXPECT_EQ(copy->strSoundFileName(), "/music/voice.m4a");
  EXPECT_EQ(copy->itemType(), SlideItem::kItemTypeVideo);
  // Not carried over.
  EXPECT_TRUE(copy->transitionInfo().isEmpty());
  EXPECT_TRUE(copy->strPhotoDescription().isEmpty());
  EXPECT_DOUBLE_EQ(copy->rotate_z_end(), 0.0);
  EXPECT_FALSE(copy->bPanZoomCustomized());
  EXPECT_FALSE(copy->bCustomDurationFlag());

  // The copy's caption is its own.
  caption.insert(kFontText, "Changed");
  item.setTextInfo(caption);
  EXPECT_EQ(copy->textInfo().value(kFontText).toString(), "Hello");
}

// The stored dictionary of the archive's root object.
QVariantMap rootObject(const QByteArray& data) {
  const QVariantMap top = PropertyList::fromData(data).toMap();
  const QVariantList objects = top.value("$objects").toList();
  const int root = top.value("$top").toMap().value("root").toMap().value("CF$UID").toInt();
  return objects.value(root).toMap();
}

TEST(SlideItemTest, ArchiveWritesOptionalKeysOnlyWhenSet) {
  auto item = std::make_shared<SlideItem>();
  QString error;
  QVariantMap stored = rootObject(KeyedArchiver::archivedData(CodingPtr(item), &error));
  for (const char* key : {kKeyFileName, kKeyBackgroundImageFileName, kKeyTextImageFileName, kKeyThumbFileName,
                          kKeyPhotoDescription, kKeyTransitionInfo, kKeySoundFileName, kKeyOriginalFileName}) {
    EXPECT_FALSE(stored.contains(key)) << key;
  }
  for (const char* key : {kKeyZoomStart, kKeyRx, kKeySlideEffect, kKeyPanZoomCustomized, kKeyRotateZEnd,
                          kKeyTextInfo, kKeySubtitleFontInfo, kKeySecPhotoDuration, kKeyItemType,
                          kKeyCustomDurationFlag, kKeyPanStartX, kKeyPanEndY}) {
    EXPECT_TRUE(stored.contains(key)) << key;
  }
  item->setFileName("qmr_3.jpg");
  item->setStrPhotoDescription("x");
  stored = rootObject(KeyedArchiver::archivedData(CodingPtr(item), &error));
  EXPECT_TRUE(stored.contains(kKeyFileName));
  EXPECT_TRUE(stored.contains(kKeyPhotoDescription));
}

TEST(SlideItemTest, ArchiveRoundTripKeepsHandSetPan) {
  auto item = std::make_shared<SlideItem>();
  item->setFileName("qmr_5.jpg");
  item->setStrThumbFileName("thumb_5.jpg");
  item->setZoomStart(1.25);
  item->setRx(0.5);
  item->setRotate_y_start(-0.25);
  item->setFSecPhotoDuration(6.5f);
  item->setStrSoundFileName("/home/u/voice.wav");
  item->setStrOriginalFileName("/home/u/Pictures/beach.jpg");
  item->setItemType(SlideItem::kItemTypeQuartzComposer);
  item->setBCustomDurationFlag(true);
  item->setBPanZoomCustomized(true);
  item->setPanStartPoint({0.15, -0.05});
  item->setPanEndPoint({0.0, 0.2});
  QVariantMap caption = item->textInfo();
  caption.insert(kFontText, "Sea");
  item->setTextInfo(caption);

  QString error;
  const QByteArray data = KeyedArchiver::archivedData(CodingPtr(item), &error);
  ASSERT_FALSE(data.isEmpty()) << error.toStdString();
  auto read = std::dynamic_pointer_cast<SlideItem>(KeyedUnarchiver::unarchiveData(data, &error).value<CodingPtr>());
  ASSERT_TRUE(read) << error.toStdString();
  auto project = std::make_shared<SlideshowProject>();
  project->setStrMacProjectBundleContentsPath("/b/Contents");
  SlideshowProject::retainProject(project);
  EXPECT_EQ(read->fileName(), "/b/Contents/qmr_5.jpg");
  EXPECT_EQ(read->strThumbFileName(), "/b/Contents/thumb_5.jpg");
  SlideshowProject::retainProject(nullptr);
  EXPECT_DOUBLE_EQ(read->zoomStart(), 1.25);
  EXPECT_DOUBLE_EQ(read->rx(), 0.5);
  EXPECT_DOUBLE_EQ(read->rotate_y_start(), -0.25);
  EXPECT_FLOAT_EQ(read->fSecPhotoDuration(), 6.5f);
  EXPECT_EQ(read->strSoundFileName(), "/home/u/voice.wav");
  EXPECT_EQ(read->strOriginalFileName(), "/home/u/Pictures/beach.jpg");
  EXPECT_EQ(read->itemType(), SlideItem::kItemTypeQuartzComposer);
  EXPECT_TRUE(read->bCustomDurationFlag());
  EXPECT_TRUE(read->bPanZoomCustomized());
  EXPECT_EQ(read->textInfo().value(kFontText).toString(), "Sea");
  EXPECT_EQ(read->textInfo().value(kFontColor).value<QColor>().green(), 255);
  EXPECT_EQ(read->panStartPoint(), QPointF(0.15, -0.05));
  EXPECT_EQ(read->panEndPoint(), QPointF(0.0, 0.2));
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

TEST(SlideItemTest, ClipDurationsFollowTheClipAndNeverReachZero) {
  const struct {
    double clip;
    float transitionBefore, photo, transition;
  } rows[] = {
      {10.4, 2.0f, 8.0f, 2.0f},   // whole seconds, the last 2 under the transition
      {1.0, 2.0f, 1.0f, 0.0f},    // no longer than the transition: no transition
      {2.0, 2.0f, 2.0f, 0.0f},
      {0.9, 2.0f, 0.9f, 0.0f},    // shorter than a second keeps its length
      {0.0, 2.0f, 1.0f / 30.0f, 0.0f},
  };
  for (const auto& row : rows) {
    SlideItem item;
    item.setFSecTransitionDuration(row.transitionBefore);
    item.setDurationsFromClipLength(row.clip);
    EXPECT_FLOAT_EQ(item.fSecPhotoDuration(), row.photo) << row.clip;
    EXPECT_FLOAT_EQ(item.fSecTransitionDuration(), row.transition) << row.clip;
    EXPECT_GT(item.nPhotoDuration(), 0u) << row.clip;
  }
}

// A clip slide given another transition lasts its clip as before, with the
// durations the next opening of the clip (with that transition) would set.
TEST(SlideItemTest, ANewTransitionOfAClipSlideKeepsItsLength) {
  for (const double clip : {10.4, 2.0, 1.0, 0.9, 0.0}) {
    for (const float transition : {0.0f, 0.5f, 1.0f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << clip << " s clip, " << transition << " s transition");
      SlideItem changed;
      changed.setDurationsFromClipLength(clip);
      changed.setClipTransitionDuration(transition);
      SlideItem reopened;
      reopened.setFSecTransitionDuration(transition);
      reopened.setDurationsFromClipLength(clip);
      EXPECT_FLOAT_EQ(changed.fSecPhotoDuration(), reopened.fSecPhotoDuration());
      EXPECT_FLOAT_EQ(changed.fSecTransitionDuration(), reopened.fSecTransitionDuration());
    }
  }
  SlideItem item;
  item.setDurationsFromClipLength(10.4);
  item.setClipTransitionDuration(3.0f);
  EXPECT_FLOAT_EQ(item.fSecPhotoDuration(), 7.0f);
  EXPECT_FLOAT_EQ(item.fSecTransitionDuration(), 3.0f);
}

TEST(SlideItemTest, RotationAndColourAdjustmentRewriteThePicture) {
  const QString contents = test::freshDir("edits/Contents");
  auto project = std::make_shared<SlideshowProject>();
  project->setStrMacProjectBundleContentsPath(contents);
  SlideshowProject::retainProject(project);

  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  for (const char* name : {"qmr_1.jpg", "thumb_1.jpg", "qmr_bk_1.jpg"}) ASSERT_TRUE(picture.save(contents + "/" + name));
  SlideItem item;
  item.setFileName("qmr_1.jpg");
  item.setStrThumbFileName("thumb_1.jpg");
  item.setBackgroudImageFileName("qmr_bk_1.jpg");
  EXPECT_TRUE(item.iSItemReady());

  EXPECT_TRUE(item.rotateSlideItem(0));
  for (const QString& path : {item.fileName(), item.strThumbFileName(), item.backgroudImageFileName()}) {
    EXPECT_EQ(QImage(path).size(), QSize(20, 40)) << path.toStdString();
  }

  const QImage grey = item.adjustColor({{model::kAdjustSaturation, 0.0}});
  ASSERT_FALSE(grey.isNull());
  const QColor c = grey.pixelColor(10, 20);
  EXPECT_NEAR(c.red(), c.green(), 3);
  EXPECT_NEAR(c.green(), c.blue(), 3);
  EXPECT_EQ(QImage(item.fileName()).pixelColor(10, 20).red() > 150, true);  // not written yet
  EXPECT_TRUE(item.ApplyAdjustColor({{model::kAdjustSaturation, 0.0}}));
  // The thumbnail and the background take the colours with the picture.
  for (const QString& path : {item.fileName(), item.strThumbFileName(), item.backgroudImageFileName()}) {
    const QColor written = QImage(path).pixelColor(10, 20);
    EXPECT_NEAR(written.red(), written.blue(), 4) << path.toStdString();
  }

  // Without its picture nothing is written, not even the files that are there.
  item.setFileName("missing.jpg");
  const QByteArray thumbBefore = [&] {
    QFile thumb(item.strThumbFileName());
    return thumb.open(QIODevice::ReadOnly) ? thumb.readAll() : QByteArray();
  }();
  EXPECT_FALSE(item.ApplyAdjustColor({{model::kAdjustBrightness, 0.5}}));
  QFile thumbAfter(item.strThumbFileName());
  ASSERT_TRUE(thumbAfter.open(QIODevice::ReadOnly));
  EXPECT_EQ(thumbAfter.readAll(), thumbBefore);
  // A slide whose picture is not written yet: nothing turns, not even the
  // files that are there.
  QString error;
  EXPECT_FALSE(item.rotateSlideItem(0, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(QImage(item.strThumbFileName()).size(), QSize(20, 40));
  EXPECT_EQ(QImage(item.backgroudImageFileName()).size(), QSize(20, 40));
  // One that does not decode: the others stay as they were too.
  item.setFileName("qmr_1.jpg");
  QFile broken(item.backgroudImageFileName());
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("not a picture");
  broken.close();
  EXPECT_FALSE(item.rotateSlideItem(0));
  EXPECT_EQ(QImage(item.fileName()).size(), QSize(20, 40));
  EXPECT_EQ(QImage(item.strThumbFileName()).size(), QSize(20, 40));
  SlideshowProject::retainProject(nullptr);
}

// A slide of a picture, a thumbnail and a background in a fresh project
// folder, each file the same small picture.
struct SlideOfThreeFiles {
  explicit SlideOfThreeFiles(const QString& folder) : contents(test::freshDir(folder + "/Contents")) {
    auto project = std::make_shared<SlideshowProject>();
    project->setStrMacProjectBundleContentsPath(contents);
    SlideshowProject::retainProject(project);
    picture.fill(QColor(40, 200, 40));
    item.setFileName(names[0]);
    item.setStrThumbFileName(names[1]);
    item.setBackgroudImageFileName(names[2]);
  }
  ~SlideOfThreeFiles() { SlideshowProject::retainProject(nullptr); }
  QString path(int i) const { return contents + "/" + names[i]; }
  bool writeFiles() const {
    for (int i = 0; i < 3; ++i)
      if (!picture.save(path(i))) return false;
    return true;
  }
  // Each file's first MiB (all of each but a sparse one).
  QList<QByteArray> heads() const {
    QList<QByteArray> heads;
    for (int i = 0; i < 3; ++i) {
      QFile file(path(i));
      heads << (file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray());
    }
    return heads;
  }

  const QString contents;
  const QStringList names = {"qmr_1.jpg", "thumb_1.jpg", "qmr_bk_1.jpg"};
  QImage picture{40, 20, QImage::Format_RGB32};
  SlideItem item;
};

// A slide file past the picture readers' size bound (a project received
// from someone else may hold one; a sparse tail costs its sender nothing)
// is refused in words before anything reads it, wherever it stands among
// the slide's three files, and none of the three changes. The same slide
// turns once the file is a picture again.
TEST(SlideItemTest, AFilePastTheReadersBoundIsRefusedUnread) {
  SlideOfThreeFiles slide("bound");
  const struct {
    const char* edit;
    std::function<bool(SlideItem&, QString*)> apply;
  } edits[] = {{"turn", [](SlideItem& item, QString* error) { return item.rotateSlideItem(-90, error); }},
               {"colours", [](SlideItem& item, QString* error) {
                  return item.ApplyAdjustColor({{kAdjustSaturation, 0.0}}, error);
                }}};
  for (int big = 0; big < 3; ++big) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(testing::Message() << slide.names[big].toStdString() << ", " << edit.edit);
      ASSERT_TRUE(slide.writeFiles());
      ASSERT_TRUE(QFile::resize(slide.path(big), 3LL << 30));
      const QList<QByteArray> before = slide.heads();
      test::resetPeakResident();
      const long long resident = test::peakResidentMiB();
      QString error;
      EXPECT_FALSE(edit.apply(slide.item, &error));
      EXPECT_LT(test::peakResidentMiB() - resident, 64) << "the file was not read";
      EXPECT_EQ(error, slide.names[big] + ": The file is larger than this program reads.");
      EXPECT_EQ(slide.heads(), before);
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo(slide.path(i)).size(), i == big ? 3LL << 30 : before[i].size()) << i;
    }
  }
  ASSERT_TRUE(slide.writeFiles());
  QString error;
  EXPECT_TRUE(slide.item.rotateSlideItem(-90, &error)) << error.toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QImage(slide.path(i)).size(), QSize(20, 40)) << i;
}

// A named pipe put in a slide file's place is refused as what it is, at
// once: opening it to read would wait for a writer that never comes.
TEST(SlideItemTest, ANamedPipeInASlideFilesPlaceIsRefusedWithoutWaiting) {
  SlideOfThreeFiles slide("pipe");
  ASSERT_TRUE(slide.writeFiles());
  ASSERT_TRUE(QFile::remove(slide.path(1)));
  ASSERT_EQ(::mkfifo(QFile::encodeName(slide.path(1)).constData(), 0600), 0);
  QString error;
  EXPECT_FALSE(slide.item.rotateSlideItem(-90, &error));
  EXPECT_EQ(error, "The picture \"thumb_1.jpg\" is a named pipe, not a file; it was not read.");
  EXPECT_EQ(QImage(slide.path(0)).size(), QSize(40, 20)) << "the picture did not turn";
}

// A write that fails puts back the files already written, as they were,
// from the files held open since before the edit (nothing of them was read
// into memory). The background's name is taken by a folder once every file
// has been changed, so its write alone fails.
TEST(SlideItemTest, AFailedWritePutsBackTheFilesWritten) {
  SlideOfThreeFiles slide("putback");
  ASSERT_TRUE(slide.writeFiles());
  const QList<QByteArray> before = slide.heads();
  const QString background = slide.path(2);
  const auto previous = PictureDecodeRoute::install(nullptr);
  auto route = std::make_shared<PictureDecodeRoute::Decoders>(*previous);
  route->edit = [previous, background](const QString& path, const QByteArray& bytes, const QString& hint,
                                       const PictureEdit& edit) {
    EditedPicture changed = previous->edit(path, bytes, hint, edit);
    if (path == background) {
      QFile::remove(background);
      QDir().mkpath(background + "/taken");
    }
    return changed;
  };
  PictureDecodeRoute::install(route);
  QString error;
  EXPECT_FALSE(slide.item.rotateSlideItem(-90, &error));
  PictureDecodeRoute::install(previous);
  EXPECT_FALSE(error.isEmpty());
  const QList<QByteArray> after = slide.heads();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
}

}  // namespace
}  // namespace tessaly
