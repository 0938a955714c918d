#pragma once
// The blank-image chooser (object name "blankImageView"): the application's
// plain pictures "vector_001.jpg" .. "vector_028.jpg". Its OK button adds the
// chosen picture as a slide ("NOTIFY_INSERT_BLANK_IMAGE" with the picture's
// path as the object; the main window controller inserts it) or, in
// theme-background mode, makes it the project's stage background
// ("strThemeBackground", then "NOTIFY_THEME_ITEM_SELECTED" with no object);
// the default button of that mode goes back to the theme's own background.
// Every button closes the window, which ends a modal run.
//
// Main thread only.

#include "views/dialogs/ThumbnailBrowserView.h"

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;

namespace tessaly {

// One picture of the chooser: its path is its identity, representation and
// (last component) title.
class MyImageObject {
 public:
  explicit MyImageObject(QString path = {}) : path_(std::move(path)) {}
  QString path() const { return path_; }
  void setPath(const QString& path) { path_ = path; }
  QString imageUID() const { return path_; }
  QString imageRepresentation() const { return path_; }
  QString imageTitle() const;

 private:
  QString path_;
};

class blankImageWndController : public QDialog, public ThumbnailBrowserDataSource {
  Q_OBJECT

 public:
  explicit blankImageWndController(QWidget* parent = nullptr);

  bool m_bThemeBackground() const { return m_bThemeBackground_; }
  // Set before the window is shown.
  void setM_bThemeBackground(bool themeBackground) { m_bThemeBackground_ = themeBackground; }

  // Lists the pictures and sets the buttons for the mode. Runs by itself
  // when the window is first shown.
  void windowDidLoad();
  void setupBrowsing();
  // Appends a picture; names starting with "." are skipped.
  void addImageWithPath(const QString& path);

  void addButtonClicked();
  void setDefaultButtonClicked();
  void cancelButtonClicked();

  const QList<MyImageObject>& images() const { return images_; }
  // The chosen picture's index, -1 for none.
  int nCurrentSelected() const { return nCurrentSelected_; }
  ThumbnailBrowserView* imageBrowser() const { return imageBrowser_; }
  QPushButton* m_buttonOK() const { return m_buttonOK_; }
  QPushButton* m_buttonDefault() const { return m_buttonDefault_; }

  // The browser's data source.
  int numberOfItemsInImageBrowser() const override;
  QString imagePathAtIndex(int index) const override;
  QString imageTitleAtIndex(int index) const override;
  void removeItemsAtIndexes(const QList<int>& indexes) override;
  bool moveItemsAtIndexes(const QList<int>& indexes, int destination) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void selectionDidChange();

  QList<MyImageObject> images_;
  int nCurrentSelected_ = -1;
  bool m_bThemeBackground_ = false;
  bool loaded_ = false;
  ThumbnailBrowserView* imageBrowser_ = nullptr;
  QPushButton* m_buttonOK_ = nullptr;
  QPushButton* m_buttonDefault_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace tessaly
