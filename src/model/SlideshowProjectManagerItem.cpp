/*
 * Writes and reads the six fields of one project list entry under their archive keys.
 * initWithCoder reads every key without checking whether it is present and always reports success.
 * SlideshowProjectManager's archive carries a list of these entries.
 */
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
// Null strings become an invalid QVariant, so an unset field is written differently from an empty
// one.
QVariant itemStringOrNil(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
}  // namespace

QString SlideshowProjectManagerItem::archiveClassName() const { return kClassProjectManagerItem; }

void SlideshowProjectManagerItem::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(kKeyProjectShortFolderName, itemStringOrNil(projectShortFolderName));
  coder.encodeObject(kKeyProjectTitle, itemStringOrNil(projectTitle));
  coder.encodeObject(kKeyThumbFilePath, itemStringOrNil(thumbFilePath));
  // The date dictionary is written as a QVariant even when it is empty.
  coder.encodeObject(kKeyFileRefreshDate, QVariant(dictFileRefreshDate));
  coder.encodeObject(kKeyUploadTitle, itemStringOrNil(uploadTitle));
  coder.encodeObject(kKeyUploadDesc, itemStringOrNil(uploadDesc));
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
