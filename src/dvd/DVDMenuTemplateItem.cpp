#include "dvd/DVDMenuTemplateItem.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDPictureArea.h"
#include "dvd/DVDTools.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "platform/image/FontResolver.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace tessaly {

using namespace dvd;

namespace {

// The glow behind the menu's texts: blur 2, this colour at 0.7.
const QColor kShadowColour = QColor::fromRgbF(0.40784313725490196f, 0.9725490196078431f, 0.0f, 0.7f);
constexpr double kShadowBlur = 2.0;
constexpr int kPngquantTimeoutMs = 60000;
// The album photo is decoded no larger than this a side: enough to fill any
// area of the menu, cut to shape, from all but the most extreme panorama.
constexpr int kAlbumPhotoMaxSide = 4096;

int intValue(const QVariantMap& m, const char* key) { return m.value(QLatin1String(key)).toInt(); }

bool projectIsPAL() {
  const auto project = SlideshowProject::currentProject();
  return project && project->bTVSystemPAL();
}

bool projectIsWide() {
  const auto project = SlideshowProject::currentProject();
  return project && project->bDVDVideoAspect16_9();
}

// Draws `layer` over `image`, first with the glow under it when `shadow`.
void drawLayer(QImage& image, const QImage& layer, bool shadow) {
  QPainter painter(&image);
  if (shadow) {
    QImage glow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
      QPainter p(&glow);
      p.drawImage(0, 0, layer);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(glow.rect(), kShadowColour);
    }
    painter.drawImage(0, 0, ImageFilters::gaussianBlur(glow, kShadowBlur));
  }
  painter.drawImage(0, 0, layer);
}

// A subpicture has four colours, and a button's three states must part its
// pixels alike (one bitmap serves them all), or spumux cannot pick the
// button's masks and drops the highlight. Soft edges bring many opacities,
// which pngquant would part differently for each state; every pixel's
// opacity is snapped to one of four (0, 1/3, 2/3, whole), the same for
// every state of the same shape.
void snapToSubpictureLevels(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int level = (qAlpha(line[x]) + 42) / 85 * 85;
      line[x] = level == 0 ? qRgba(0, 0, 0, 0) : qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), level);
    }
  }
}

// A picture of the menu's template among the application's resources, read
// in process by QImage::load, the one loader kept for resources (a null
// picture for none).
QImage menuTemplatePicture(const QString& path) {
  QImage picture;
  if (!path.isEmpty()) picture.load(path);
  return picture;
}

QImage emptyMenuPicture() {
  QImage image(DVDMenuTemplateItem::kMenuWidth, DVDMenuTemplateItem::kMenuHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

int DVDMenuTemplateItem::menuImageCount(int slideCount) {
  if (slideCount >= 8) return 8;
  if (slideCount >= 5) return 5;
  return 3;
}

QRectF DVDMenuTemplateItem::buttonRectInDVDPixels(const QVariantMap& entry, bool pal, bool aspect16x9) {
  const QRect area = dvdPictureArea(pal, aspect16x9);
  const double x = entry.value(QLatin1String(kKeyXPos)).toDouble();
  const double y = entry.value(QLatin1String(kKeyYPos)).toDouble();
  const double w = entry.value(QLatin1String(kKeyWidth)).toDouble();
  const double hh = entry.value(QLatin1String(kKeyHeight)).toDouble();
  const int x2 = area.x() + int(x * area.width() / kMenuWidth);
  const int w2 = int(w * area.width() / kMenuWidth);
  int y2 = int(y * area.height() / kMenuHeight);
  int h2 = int(hh * area.height() / kMenuHeight);
  y2 -= y2 % 2;
  h2 -= h2 % 2;
  // The area's top is even (60 or 72), so the button stays on even lines.
  return QRectF(x2, area.y() + y2, w2, h2);
}

QColor DVDMenuTemplateItem::colorFromHexRGB(const QString& text) {
  QString hex = text.trimmed();
  if (hex.startsWith(QLatin1Char('#'))) hex = hex.mid(1);
  if (hex.isEmpty()) return QColor(Qt::black);
  auto channel = [&hex](int at) { return hex.mid(at, 2).toInt(nullptr, 16); };
  return QColor(channel(0), channel(2), channel(4));
}

QString DVDMenuTemplateItem::statePicturePath(int state) {
  switch (state) {
    case Highlighted: return temporaryFilePath(QLatin1String(kStateHighlightFile));
    case Selected: return temporaryFilePath(QLatin1String(kStateSelectedFile));
    default: return temporaryFilePath(QLatin1String(kStateNormalFile));
  }
}

QStringList DVDMenuTemplateItem::statePictureFiles() {
  QStringList files;
  for (const int state : {Normal, Highlighted, Selected})
    files << statePicturePath(state) << quantizedPath(statePicturePath(state));
  return files;
}

QStringList DVDMenuTemplateItem::backgroundPicturePaths() {
  const auto project = SlideshowProject::currentProject();
  if (!project) return {};
  QStringList paths;
  const int n = menuImageCount(int(project->slideshowArray().size()));
  for (int i = 0; i < n; ++i)
    paths << QString::fromLatin1(kMenuBackgroundFormat)
                 .replace(QLatin1String("%@"), project->strMacProjectBundleContentsPath())
                 .replace(QLatin1String("%d"), QString::number(i + 1));
  return paths;
}

QString DVDMenuTemplateItem::quantizedPath(const QString& pngPath) {
  QString path = pngPath;
  if (path.endsWith(QLatin1String(".png"))) path.chop(4);
  return path + QLatin1String(kQuantizedSuffix);
}

bool DVDMenuTemplateItem::run_pngquant(const QString& path, QString* error) {
  const QString tool = findDVDTool(QLatin1String(kToolPngquant), error);
  if (tool.isEmpty()) return false;
  QFile::remove(quantizedPath(path));
  // "--" ends the options, so no file name reads as one.
  const Task::Result result =
      Task::run(tool, {QStringLiteral("-f"), QStringLiteral("4"), QStringLiteral("--"), path}, kPngquantTimeoutMs, {},
                kToolMessagesKept);
  if (!result.ok() || !QFileInfo::exists(quantizedPath(path))) {
    if (error) *error = toolFailureText(QLatin1String(kToolPngquant), result);
    return false;
  }
  return true;
}

QString DVDMenuTemplateItem::templateFile(const QString& name) const {
  if (name.isEmpty()) return {};
  return Bundle::main().pathForResource(name, {}, QString(model::kDVDMenuFolderFormat).replace(QLatin1String("%@"), folder()));
}

// ---- Building ---------------------------------------------------------------------------------

bool DVDMenuTemplateItem::buildMenuImages() {
  lastError_.clear();
  const auto project = SlideshowProject::currentProject();
  if (!project) {
    lastError_ = QStringLiteral("No project is open.");
    return false;
  }
  QStringList images;
  setImagesArray(images);
  const QStringList paths = backgroundPicturePaths();
  for (int i = 0; i < paths.size(); ++i) {
    if (!BuildImage(i, paths[i])) return false;
    images << paths[i];
  }
  setImagesArray(images);
  for (int state : {Normal, Highlighted, Selected})
    if (!createStateImage(state)) return false;
  createButtonRectArray();
  return true;
}

void DVDMenuTemplateItem::buildMenuImagesForPreview() {
  lastError_.clear();
  const auto project = SlideshowProject::currentProject();
  setImagesArray({});
  if (!project) {
    lastError_ = QStringLiteral("No project is open.");
    return;
  }
  const QString path = backgroundPicturePaths().value(0);
  if (BuildImage(0, path)) setImagesArray({path});
}

bool DVDMenuTemplateItem::BuildImage(int index, const QString& path) {
  const QVariantMap entry = menuDictionary();
  QImage image = emptyMenuPicture();

  // The photo of slide `index`, whole, in the album area.
  const auto project = SlideshowProject::currentProject();
  const QVariantMap album = entry.value(QLatin1String(kKeyAlbumPhoto)).toMap();
  if (project && !project->slideshowArray().isEmpty() && !album.isEmpty()) {
    const auto& slides = project->slideshowArray();
    const auto slide = slides.at(index % slides.size());
    DecodeOptions options;
    options.maxSide = kAlbumPhotoMaxSide;
    const ImageResult photo = slide ? PictureDecodeRoute::decodeFile(slide->fileName(), options) : ImageResult{};
    if (photo.ok()) {
      // The photo fills the area in its own shape, cut at the sides or the
      // top and bottom as needed, never stretched.
      const QRect area(intValue(album, kKeyXPos), intValue(album, kKeyYPos), intValue(album, kKeyWidth),
                       intValue(album, kKeyHeight));
      QPainter painter(&image);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      if (!area.isEmpty()) painter.drawImage(area.topLeft(), imageCroppedToFitSize(photo.image, area.size()));
    }
  }

  // The template's picture over everything.
  if (const QString bg = menuBackgroundImagePath(); !bg.isEmpty()) {
    const QImage background = menuTemplatePicture(bg);
    if (!background.isNull()) {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(0, 0, kMenuWidth, kMenuHeight), background);
    }
  }

  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  drawText(image, kKeyTitle, manager ? manager->dvdTitle() : QString());
  drawText(image, kKeySubtitle, manager ? manager->dvdSubtitle() : QString());
  drawPlayButton(image);

  QString why;
  if (!saveToPNGFile(image, path, &why)) {
    lastError_ = why;
    return false;
  }
  return true;
}

void DVDMenuTemplateItem::drawText(QImage& image, const char* key, const QString& text) const {
  const QVariantMap box = menuDictionary().value(QLatin1String(key)).toMap();
  if (text.isEmpty() || box.isEmpty()) return;
  QImage layer = emptyMenuPicture();
  {
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(FontResolver::fontForName(box.value(QLatin1String(kKeyFontName)).toString(),
                                              std::max(1, intValue(box, kKeySize))));
    painter.setPen(colorFromHexRGB(box.value(QLatin1String(kKeyFontColor)).toString()));
    const QString alignment = box.value(QLatin1String(kKeyAlignment)).toString();
    Qt::Alignment align = Qt::AlignHCenter;
    if (alignment == QLatin1String(kAlignLeft)) align = Qt::AlignLeft;
    else if (alignment == QLatin1String(kAlignRight)) align = Qt::AlignRight;
    const QRectF area(intValue(box, kKeyXPos), intValue(box, kKeyYPos), intValue(box, kKeyWidth),
                      intValue(box, kKeyHeight));
    // A text longer than its box is cut at the box's edge, not drawn over
    // the rest of the menu.
    painter.setClipRect(area);
    painter.drawText(area, int(align | Qt::AlignTop | Qt::TextWordWrap), text);
  }
  drawLayer(image, layer, true);
}

void DVDMenuTemplateItem::drawPlayButton(QImage& image) const {
  const QVariantMap button = menuDictionary().value(QLatin1String(kKeyPlayButton)).toMap();
  const QImage picture = menuTemplatePicture(templateFile(button.value(QLatin1String(kKeyImageFile)).toString()));
  if (picture.isNull()) return;
  QImage layer = emptyMenuPicture();
  {
    QPainter painter(&layer);
    painter.drawImage(QPointF(intValue(button, kKeyXPos), intValue(button, kKeyYPos)), picture);
  }
  // The texts' glow stays on for the button, as it does on a drawing
  // context whose shadow is never reset.
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  const QVariantMap entry = menuDictionary();
  const bool glow = manager && ((!manager->dvdTitle().isEmpty() && entry.contains(QLatin1String(kKeyTitle))) ||
                                (!manager->dvdSubtitle().isEmpty() && entry.contains(QLatin1String(kKeySubtitle))));
  drawLayer(image, layer, glow);
}

bool DVDMenuTemplateItem::createStateImage(int state) {
  const QVariantMap button = menuDictionary().value(QLatin1String(kKeyPlayButtonState)).toMap();
  const char* key = state == Highlighted ? kKeyHighlightedImage : state == Selected ? kKeySelectedImage : kKeyNormalImage;
  QImage image = emptyMenuPicture();
  const QImage picture = menuTemplatePicture(templateFile(button.value(QLatin1String(key)).toString()));
  if (!picture.isNull()) {
    QPainter painter(&image);
    painter.drawImage(QPointF(intValue(button, kKeyXPos), intValue(button, kKeyYPos)), picture);
  }
  // Scaled into the picture's area of the DVD frame, as the streams are,
  // pixel by pixel: smoothing would give the button's hard edges levels
  // that the four colours cannot hold alike for every state.
  const bool pal = projectIsPAL();
  QImage dvd(dvdFrameSize(pal), QImage::Format_ARGB32);
  dvd.fill(Qt::transparent);
  {
    QPainter painter(&dvd);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(dvdPictureArea(pal, projectIsWide())), image);
  }
  snapToSubpictureLevels(dvd);
  const QString path = statePicturePath(state);
  QString why;
  if (!saveToPNGFile(dvd, path, &why) || !run_pngquant(path, &why)) {
    lastError_ = why;
    return false;
  }
  return true;
}

void DVDMenuTemplateItem::createButtonRectArray() {
  const bool pal = projectIsPAL();
  const bool wide = projectIsWide();
  QList<QRectF> rects;
  for (const QVariant& entry : menuDictionary().value(QLatin1String(kKeyButtonRectArray)).toList())
    rects << buttonRectInDVDPixels(entry.toMap(), pal, wide);
  setStateButtonRectArray(rects);
}

void installDVDMenuTemplateFactory() {
  SlideshowProjectManager::setDVDMenuItemFactory([] { return std::make_shared<DVDMenuTemplateItem>(); });
}

}  // namespace tessaly
