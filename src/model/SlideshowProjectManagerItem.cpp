#include "model/SlideshowProjectManagerItem.h"

#include "model/ArchiveValues.h"
#include "model/ModelConstants.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

namespace tessaly {

using namespace model;
using archive_values::decodeMap;
using archive_values::decodeString;

TESSALY_REGISTER_CODING(SlideshowProjectManagerItem, kClassProjectManagerItem);

namespace {
QVariant stringOrNil(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
}  // namespace

QString SlideshowProjectManagerItem::archiveClassName() const { return kClassProjectManagerItem; }

void SlideshowProjectManagerItem::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(kKeyProjectShortFolderName, stringOrNil(projectShortFolderName));
  coder.encodeObject(kKeyProjectTitle, stringOrNil(projectTitle));
  coder.encodeObject(kKeyThumbFilePath, stringOrNil(thumbFilePath));
  coder.encodeObject(kKeyFileRefreshDate, QVariant(dictFileRefreshDate));
  coder.encodeObject(kKeyUploadTitle, stringOrNil(uploadTitle));
  coder.encodeObject(kKeyUploadDesc, stringOrNil(uploadDesc));
}

bool SlideshowProjectManagerItem::initWithCoder(KeyedUnarchiver& coder) {
  projectShortFolderName = decodeString(coder, kKeyProjectShortFolderName);
  projectTitle = decodeString(coder, kKeyProjectTitle);
  thumbFilePath = decodeString(coder, kKeyThumbFilePath);
  dictFileRefreshDate = decodeMap(coder, kKeyFileRefreshDate);
  uploadTitle = decodeString(coder, kKeyUploadTitle);
  uploadDesc = decodeString(coder, kKeyUploadDesc);
  return true;
}

}  // namespace tessaly
