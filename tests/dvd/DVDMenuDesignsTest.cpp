// The DVD menu designs that ship: each has its own background and layout,
// keeps its texts and button inside the picture's title-safe area and its
// photo inside the action-safe area, draws its texts inside their boxes and
// highlights its button only where the button is.

#include "dvd/DVDConstants.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/image/FontResolver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSet>

using namespace tessaly;

namespace {

// The middle 80 and 90 percent of the 960 x 540 menu picture.
const QRect kTitleSafe(96, 54, 768, 432);
const QRect kActionSafe(48, 27, 864, 486);

QRect rectOf(const QVariantMap& m) {
  return QRect(m.value("xPos").toInt(), m.value("yPos").toInt(), m.value("width").toInt(), m.value("height").toInt());
}

// The bounding box of the pixels that differ between two pictures.
QRect changedArea(const QImage& a, const QImage& b) {
  QRect area;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) area |= QRect(col, row, 1, 1);
  return area;
}

QRect opaqueArea(const QImage& picture) {
  QRect area;
  const QImage x = picture.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (qAlpha(x.pixel(col, row)) > 0) area |= QRect(col, row, 1, 1);
  return area;
}

class DVDMenuDesignsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installDVDMenuTemplateFactory();
    bundle_ = test::freshDir("designs");
    QDir().mkpath(bundle_ + "/Contents");
    project_ = std::make_shared<SlideshowProject>();
    project_->setStrMacProjectBundleFullPath(bundle_);
    project_->setStrMacProjectBundleContentsPath(bundle_ + "/Contents");
    SlideshowProject::retainProject(project_);
    for (int i = 0; i < 3; ++i) {
      QImage photo(320, 200, QImage::Format_RGB32);
      photo.fill(QColor::fromHsv(i * 100, 180, 200));
      const QString name = QString("photo%1.jpg").arg(i);
      ASSERT_TRUE(photo.save(bundle_ + "/Contents/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      project_->slideshowArray().append(slide);
    }
    SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
    manager_ = SlideshowProjectManager::defaultSlideshowProjectManager();
    manager_->loadDVDMenuTemplate();
    for (const DVDMenuItemPtr& item : manager_->dvdMenuTemplateArray())
      if (item->menuStyle() != "nomenu") designs_ << std::dynamic_pointer_cast<DVDMenuTemplateItem>(item);
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }

  QString bundle_;
  SlideshowProjectPtr project_;
  SlideshowProjectManagerPtr manager_;
  QList<std::shared_ptr<DVDMenuTemplateItem>> designs_;
};

}  // namespace

TEST_F(DVDMenuDesignsTest, EachDesignHasItsOwnLookInsideTheSafeArea) {
  ASSERT_GE(designs_.size(), 4);  // "Classic" and at least three more
  QSet<QByteArray> backgrounds;
  QSet<QString> layouts;
  for (const auto& design : designs_) {
    ASSERT_TRUE(design);
    SCOPED_TRACE(design->menuName().toStdString());
    const QVariantMap entry = design->menuDictionary();
    EXPECT_FALSE(design->menuThumbnail().isNull());

    const QRect title = rectOf(entry.value("Title").toMap());
    const QRect subtitle = rectOf(entry.value("Subtitle").toMap());
    const QRect photo = rectOf(entry.value("AlbumPhoto").toMap());
    const QVariantMap state = entry.value("PlayButtonState").toMap();
    const QRect button = rectOf(state);
    for (const QRect& r : {title, subtitle, button}) EXPECT_TRUE(kTitleSafe.contains(r)) << r.x() << "," << r.y();
    EXPECT_TRUE(kActionSafe.contains(photo));
    const QVariantList buttons = entry.value("ButtonRectArray").toList();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(rectOf(buttons[0].toMap()), button);

    // A title and a subtitle of usual length fit their boxes on one line.
    for (const auto& [key, text] : {std::pair{"Title", "Summer Holiday"}, std::pair{"Subtitle", "Lakes and Mountains 2026"}}) {
      const QVariantMap box = entry.value(key).toMap();
      const QFontMetrics metrics(FontResolver::fontForName(box.value("fontName").toString(), box.value("size").toInt()));
      EXPECT_LE(metrics.horizontalAdvance(text), box.value("width").toInt()) << key;
      EXPECT_LE(metrics.height(), box.value("height").toInt()) << key;
    }

    // The button drawn on the menu sits where its states are, at their size.
    const QVariantMap play = entry.value("PlayButton").toMap();
    const QString folder = QFileInfo(design->menuBackgroundImagePath()).path();
    const QImage playPicture(folder + "/" + play.value("image_file").toString());
    EXPECT_EQ(QRect(QPoint(play.value("xPos").toInt(), play.value("yPos").toInt()), playPicture.size()), button);
    for (const char* key : {"normal_image", "highlighted_image", "selected_image"})
      EXPECT_EQ(QImage(folder + "/" + state.value(key).toString()).size(), button.size()) << key;

    // The background is the whole picture; the photo shows through its window.
    const QImage background(design->menuBackgroundImagePath());
    ASSERT_EQ(background.size(), QSize(960, 540));
    EXPECT_EQ(qAlpha(background.pixel(photo.center())), 0);
    QFile file(design->menuBackgroundImagePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    backgrounds << QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    layouts << QString("%1 %2 %3 %4")
                   .arg(QString::number(title.x()) + "," + QString::number(title.y()),
                        QString::number(subtitle.x()) + "," + QString::number(subtitle.y()),
                        QString::number(photo.x()) + "," + QString::number(photo.y()),
                        QString::number(button.x()) + "," + QString::number(button.y()));
  }
  EXPECT_EQ(backgrounds.size(), designs_.size());
  EXPECT_EQ(layouts.size(), designs_.size());
}

TEST_F(DVDMenuDesignsTest, TextsStayInTheirBoxesAndTheHighlightOnTheButton) {
  for (const auto& design : designs_) {
    SCOPED_TRACE(design->menuName().toStdString());
    const QVariantMap entry = design->menuDictionary();
    const QRect title = rectOf(entry.value("Title").toMap());
    const QRect subtitle = rectOf(entry.value("Subtitle").toMap());
    const QRect button = rectOf(entry.value("PlayButtonState").toMap());

    // The same picture with and without the texts differs only in the
    // texts' boxes and around the button (the texts' glow also lies under
    // the button), allowing for the glow's few pixels.
    manager_->setDvdTitle("");
    manager_->setDvdSubtitle("");
    const QString plain = bundle_ + "/plain.png", texts = bundle_ + "/texts.png";
    ASSERT_TRUE(design->BuildImage(0, plain)) << design->lastError().toStdString();
    manager_->setDvdTitle("Summer Holiday");
    manager_->setDvdSubtitle("Lakes and Mountains 2026");
    ASSERT_TRUE(design->BuildImage(0, texts)) << design->lastError().toStdString();
    const QImage withTexts(texts);
    const QRect changed = changedArea(QImage(plain), withTexts);
    const int glow = 6;
    const QRect allowed = title.adjusted(-glow, -glow, glow, glow) | subtitle.adjusted(-glow, -glow, glow, glow) |
                          button.adjusted(-glow, -glow, glow, glow);
    EXPECT_TRUE(allowed.contains(changed)) << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                                           << changed.height();
    EXPECT_TRUE(changedArea(QImage(plain).copy(title), withTexts.copy(title)).isValid());
    EXPECT_TRUE(changedArea(QImage(plain).copy(subtitle), withTexts.copy(subtitle)).isValid());

    // For each TV system and shape of the disc: the four-colour highlight
    // lies inside the button's area on the disc, the only place a player
    // shows it, and that area is where the button's picture lands in the
    // frame (letterboxed on a 4:3 disc). The highlight and the selection
    // light the same pixels at the same levels, as spumux needs them to.
    struct Case {
      bool pal, wide;
      QRect picture;  // where the 960 x 540 menu lies in the DVD frame
    };
    const Case cases[] = {{false, true, QRect(0, 0, 720, 480)},
                          {true, true, QRect(0, 0, 720, 576)},
                          {false, false, QRect(0, 60, 720, 360)},
                          {true, false, QRect(0, 72, 720, 432)}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pal ? "PAL " : "NTSC ") + (c.wide ? "16:9" : "4:3"));
      project_->setBTVSystemPAL(c.pal);
      project_->setBDVDVideoAspect16_9(c.wide);
      for (int state : {DVDMenuTemplateItem::Normal, DVDMenuTemplateItem::Highlighted, DVDMenuTemplateItem::Selected})
        ASSERT_TRUE(design->createStateImage(state)) << design->lastError().toStdString();
      design->createButtonRectArray();
      const QRect onDisc = design->stateButtonRectArray().value(0).toRect();
      const double sx = c.picture.width() / 960.0, sy = c.picture.height() / 540.0;
      const QRectF expected(c.picture.x() + button.x() * sx, c.picture.y() + button.y() * sy, button.width() * sx,
                            button.height() * sy);
      EXPECT_LE(std::abs(onDisc.y() - expected.y()), 2.0) << onDisc.y() << " vs " << expected.y();
      EXPECT_LE(std::abs(onDisc.height() - expected.height()), 2.0) << onDisc.height() << " vs " << expected.height();
      EXPECT_LE(std::abs(onDisc.x() - expected.x()), 1.0);
      QImage reduced[3];
      for (int state : {DVDMenuTemplateItem::Normal, DVDMenuTemplateItem::Highlighted, DVDMenuTemplateItem::Selected}) {
        reduced[state] = QImage(DVDMenuTemplateItem::quantizedPath(DVDMenuTemplateItem::statePicturePath(state)))
                             .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(reduced[state].size(), QSize(720, c.pal ? 576 : 480));
        if (state == DVDMenuTemplateItem::Normal) continue;
        const QRect lit = opaqueArea(reduced[state]);
        EXPECT_TRUE(lit.isValid()) << state;
        EXPECT_TRUE(onDisc.contains(lit)) << state << " lit " << lit.x() << "," << lit.y() << " " << lit.width() << "x"
                                          << lit.height() << " button " << onDisc.x() << "," << onDisc.y() << " "
                                          << onDisc.width() << "x" << onDisc.height();
      }
      // One subpicture bitmap serves the three states: inside a button the
      // three pictures together may part the pixels into four kinds at most.
      QSet<QString> kinds;
      for (int y = onDisc.top(); y <= onDisc.bottom(); ++y)
        for (int x = onDisc.left(); x <= onDisc.right(); ++x)
          kinds << QString("%1 %2 %3").arg(reduced[0].pixel(x, y)).arg(reduced[1].pixel(x, y)).arg(reduced[2].pixel(x, y));
      EXPECT_LE(kinds.size(), 4);
    }
  }
}

// A slide's photo fills the album area in its own shape: a circle in a wide
// photo stays round in every design's area, whatever the area's shape.
TEST_F(DVDMenuDesignsTest, TheAlbumPhotoKeepsItsShape) {
  QImage photo(640, 360, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  {
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 255));
    painter.drawEllipse(QPointF(320, 180), 90, 90);
  }
  ASSERT_TRUE(photo.save(bundle_ + "/Contents/photo0.jpg"));
  for (const auto& design : designs_) {
    SCOPED_TRACE(design->menuName().toStdString());
    const QString path = bundle_ + "/album.png";
    ASSERT_TRUE(design->BuildImage(0, path)) << design->lastError().toStdString();
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QRect album = rectOf(design->menuDictionary().value("AlbumPhoto").toMap());
    QRect circle;
    for (int y = album.top(); y <= album.bottom(); ++y)
      for (int x = album.left(); x <= album.right(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() > 160 && c.blue() > 160 && c.green() < 90) circle |= QRect(x, y, 1, 1);
      }
    ASSERT_TRUE(circle.isValid());
    EXPECT_NEAR(double(circle.width()) / circle.height(), 1.0, 0.02) << circle.width() << "x" << circle.height();
  }
}

