#pragma once
// Owner of the font panel: opens it for the toolbox's "Text" tool and keeps
// the current slide's caption, which the main window controller hands over
// whenever a slide becomes current.
//
// Made once with the main window; awakeFromNib() makes the panel and hooks
// it up. Main thread only.

#include "platform/NotificationCenter.h"
#include "views/panels/PanelPlacement.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace tessaly {

class SlideFontWndController;

class SlideFontEditorObject : public QObject {
  Q_OBJECT

 public:
  explicit SlideFontEditorObject(QObject* parent = nullptr);
  ~SlideFontEditorObject() override;

  // Makes the panel window and observes "NOTIFY_TOOLBOX_BUTTON_CLICKED".
  void awakeFromNib();

  SlideFontWndController* panelWndController() const;
  const QVariantMap& textInfoDict() const { return textInfoDict_; }
  // Keeps the caption and shows it in the panel once that exists.
  void setTextInfoDict(const QVariantMap& dict);

 public slots:
  // Enters caption editing (status 2) and shows the panel.
  void textButtonClicked();

 private:
  QPointer<SlideFontWndController> panelWndController_;
  QVariantMap textInfoDict_;
  ObserverGuard toolboxObservation_;
  PanelPlace place_;  // where it was last put beside the main window
};

}  // namespace tessaly
