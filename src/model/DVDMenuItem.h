#pragma once
// One DVD menu template from the application's "dvdmenu" list: its entry
// dictionary ("thumbnail", "Name", "Folder", "background_image", "Style" and
// the keys the DVD code reads), its picker thumbnail and background picture.
// The DVD-menu settings manager makes one per entry (through the factory the
// DVD subsystem may install, so the templates can be its own subclass that
// draws the menu pictures).
//
// Main thread.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly {

class DVDMenuItem {
 public:
  virtual ~DVDMenuItem() = default;

  QVariantMap menuDictionary() const { return menuDictionary_; }
  void setMenuDictionary(const QVariantMap& dict) { menuDictionary_ = dict; }
  // The entry's "Style"; "nomenu" means a DVD without a menu.
  QString menuStyle() const { return menuStyle_; }
  void setMenuStyle(const QString& style) { menuStyle_ = style; }
  QString menuName() const { return menuName_; }
  void setMenuName(const QString& name) { menuName_ = name; }
  // The template's folder name inside the resources' "DVDMenu" folder.
  QString folder() const { return folder_; }
  void setFolder(const QString& folder) { folder_ = folder; }
  QImage menuThumbnail() const { return menuThumbnail_; }
  void setMenuThumbnail(const QImage& image) { menuThumbnail_ = image; }
  // Full path of the background picture ("" when the resource is missing).
  QString menuBackgroundImagePath() const { return menuBackgroundImagePath_; }
  void setMenuBackgroundImagePath(const QString& path) { menuBackgroundImagePath_ = path; }

  // ---- The menu pictures (drawn by the DVD subsystem's subclass) ----
  // The full build: the menu background pictures (one per menu slide), the
  // three button-state pictures and the button rectangles. False when a
  // picture could not be made; a template of this base class draws nothing.
  virtual bool buildMenuImages() { return false; }
  // Only the first background picture, from the first slide: the DVD-menu
  // picker asks for it before it shows the menu. imagesArray() is empty when
  // nothing was drawn (a plain template has nothing to draw).
  virtual void buildMenuImagesForPreview() {}
  // Paths of the rendered background pictures, in order.
  const QStringList& imagesArray() const { return imagesArray_; }
  void setImagesArray(const QStringList& paths) { imagesArray_ = paths; }
  // The menu buttons in DVD pixels (720 wide, 480 or 576 high), origin at
  // the top left.
  const QList<QRectF>& stateButtonRectArray() const { return stateButtonRectArray_; }
  void setStateButtonRectArray(const QList<QRectF>& rects) { stateButtonRectArray_ = rects; }

  using Factory = std::function<std::shared_ptr<DVDMenuItem>()>;

 private:
  QVariantMap menuDictionary_;
  QString menuStyle_;
  QString menuName_;
  QString folder_;
  QImage menuThumbnail_;
  QString menuBackgroundImagePath_;
  QStringList imagesArray_;
  QList<QRectF> stateButtonRectArray_;
};

using DVDMenuItemPtr = std::shared_ptr<DVDMenuItem>;

}  // namespace tessaly
