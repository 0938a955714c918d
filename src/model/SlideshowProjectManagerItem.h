#pragma once
// An entry of the old list of projects kept by earlier versions. Nothing
// creates entries any more; they are read from and written back to the
// DVD-menu settings file unchanged.

#include "platform/archive/Coding.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace tessaly {

class SlideshowProjectManagerItem : public Coding {
 public:
  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  bool initWithCoder(KeyedUnarchiver& coder) override;

  QString projectShortFolderName;
  QString projectTitle;
  QString thumbFilePath;  // relative to the user's Documents folder
  QVariantMap dictFileRefreshDate;
  QString uploadTitle;
  QString uploadDesc;
};

using SlideshowProjectManagerItemPtr = std::shared_ptr<SlideshowProjectManagerItem>;

}  // namespace tessaly
