/*
 * Implements the Atom entry. Its typed accessors turn each standard child into a value, text or
 * date construct. Each construct is stored in the object's extension slot for that child's class
 * id, so reading, writing, copying and comparing all go through the generic GDataObject code. The
 * upload members stay outside that store. generateContentInputStream reads them, together with the
 * entry's own XML, to build a request body and its headers. copyTo and isEqualTo add those members
 * to the base copy and equality, and itemsForDescription adds the entry's fields to the base items
 * before any subclass items.
 */
#include "gdata/base/GDataEntryBase.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"
#include "gdata/httpfetcher/HFGatherInputStream.h"
#include "gdata/httpfetcher/HFMIMEDocument.h"

namespace tessaly {

// make() has already run initObject, so the kind category and kind attribute exist before the
// namespaces are attached.
GDataEntryBase::Ptr GDataEntryBase::entry(GDataClassId cls) {
  auto e = GDataObject::make<GDataEntryBase>(cls);
  e->setNamespaces(baseGDataNamespaces());
  return e;
}

// The empty prefix binds Atom as the default namespace, which is why Atom children are written
// without a prefix.
GDataNamespaces GDataEntryBase::baseGDataNamespaces() {
  return {{QString(""), kGDataNamespaceAtom},
          {kGDataNamespaceGDataPrefix, kGDataNamespaceGData},
          {kGDataNamespaceAtomPubPrefix, kGDataNamespaceAtomPub}};
}

// Holds only the batch prefix binding; it is separate from the base set.
GDataNamespaces GDataEntryBase::batchNamespaces() { return {{kGDataNamespaceBatchPrefix, kGDataNamespaceBatch}}; }

// Runs on every new object, including the one copy() builds, which then clears the extensions and
// attributes added here before copying the source's.
void GDataEntryBase::initObject() {
  GDataObject::initObject();
  // A class that declares a standard kind gets a category under the GData kind scheme, so the
  // entry is classed again by that kind when its XML is read back.
  if (!info_->standardKind.isEmpty())
    addCategory(GDataCategory::categoryWithScheme(kGDataCategoryScheme, info_->standardKind));
  if (!info_->standardKindAttributeValue.isEmpty()) setKind(info_->standardKindAttributeValue);
}

// Each getter reads the single object in its class's slot; each setter replaces that slot
// wholesale.
QString GDataEntryBase::resourceID() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataResourceID); }
void GDataEntryBase::setResourceID(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataResourceID, v), GDataClassId::GDataResourceID);
}
QString GDataEntryBase::identifier() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataAtomID); }
void GDataEntryBase::setIdentifier(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataAtomID, v), GDataClassId::GDataAtomID);
}
GDataDateTime::Ptr GDataEntryBase::publishedDate() const { return GDataValueConstruct::dateTimeValueOf(*this, GDataClassId::GDataAtomPublishedDate); }
void GDataEntryBase::setPublishedDate(const GDataDateTime::Ptr& v) {
  setObject(GDataValueConstruct::valueWithDateTime(GDataClassId::GDataAtomPublishedDate, v),
            GDataClassId::GDataAtomPublishedDate);
}
GDataDateTime::Ptr GDataEntryBase::updatedDate() const { return GDataValueConstruct::dateTimeValueOf(*this, GDataClassId::GDataAtomUpdatedDate); }
void GDataEntryBase::setUpdatedDate(const GDataDateTime::Ptr& v) {
  setObject(GDataValueConstruct::valueWithDateTime(GDataClassId::GDataAtomUpdatedDate, v),
            GDataClassId::GDataAtomUpdatedDate);
}
GDataDateTime::Ptr GDataEntryBase::editedDate() const { return GDataValueConstruct::dateTimeValueOf(*this, GDataClassId::GDataAtomPubEditedDate); }
void GDataEntryBase::setEditedDate(const GDataDateTime::Ptr& v) {
  setObject(GDataValueConstruct::valueWithDateTime(GDataClassId::GDataAtomPubEditedDate, v),
            GDataClassId::GDataAtomPubEditedDate);
}
GDataTextConstruct::Ptr GDataEntryBase::title() const {
  return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataAtomTitle);
}
void GDataEntryBase::setTitleWithString(const QString& v) {
  setTitle(GDataTextConstruct::textConstructWithString(GDataClassId::GDataAtomTitle, v));
}
GDataTextConstruct::Ptr GDataEntryBase::summary() const {
  return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataAtomSummary);
}
void GDataEntryBase::setSummaryWithString(const QString& v) {
  setSummary(GDataTextConstruct::textConstructWithString(GDataClassId::GDataAtomSummary, v));
}
GDataEntryContent::Ptr GDataEntryBase::content() const {
  return objectForExtensionClass<GDataEntryContent>(GDataClassId::GDataAtomContent);
}
void GDataEntryBase::setContentWithString(const QString& v) { setContent(GDataEntryContent::contentWithString(v)); }
GDataTextConstruct::Ptr GDataEntryBase::rightsString() const {
  return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataAtomRights);
}
void GDataEntryBase::setRightsStringWithString(const QString& v) {
  setRightsString(GDataTextConstruct::textConstructWithString(GDataClassId::GDataAtomRights, v));
}
// Deletion is marked only by the presence of an implicit value; passing false removes the slot, so
// nothing is written.
void GDataEntryBase::setIsDeleted(bool v) {
  setObject(v ? GDataValueConstruct::implicitValue(GDataClassId::GDataDeleted) : nullptr, GDataClassId::GDataDeleted);
}
void GDataEntryBase::setBatchIDWithString(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataBatchID, v), GDataClassId::GDataBatchID);
}

QList<GDataCategory::Ptr> GDataEntryBase::categoriesWithScheme(const QString& scheme) const {
  return GDataCategory::categoriesWithScheme(scheme, categories());
}

// Only the first category with the GData kind scheme counts; the result is null when there is
// none.
GDataCategory::Ptr GDataEntryBase::kindCategory() const {
  const auto kinds = categoriesWithScheme(kGDataCategoryScheme);
  return kinds.isEmpty() ? nullptr : kinds.first();
}

// Returns every link with exactly this rel, in stored order, unlike linkWithRelAttributeValue,
// which returns one link and can also take a type.
QList<GDataLink::Ptr> GDataEntryBase::linksWithRelAttributeValue(const QString& rel) const {
  QList<GDataLink::Ptr> out;
  for (const auto& l : links())
    if (l->rel() == rel) out << l;
  return out;
}

GDataLink::Ptr GDataEntryBase::linkWithRelAttributeValue(const QString& rel, const QString& type) const {
  return GDataLink::linkWithRel(rel, type, links());
}

GDataLink::Ptr GDataEntryBase::feedLink() const { return linkWithRelAttributeValue(kGDataLinkRelFeed); }
GDataLink::Ptr GDataEntryBase::postLink() const { return linkWithRelAttributeValue(kGDataLinkRelPost); }
GDataLink::Ptr GDataEntryBase::uploadEditLink() const { return linkWithRelAttributeValue(kGDataLinkRelResumableEdit); }

// Encoded once here, so the stored value and the value sent in the Slug header are both already
// percent-encoded.
void GDataEntryBase::setUploadSlug(const QString& slug) {
  uploadSlug_ = GDataUtilities::stringByPercentEncodingUTF8ForString(slug);
}

QList<std::pair<QString, QString>> GDataEntryBase::contentHeaders() const {
  QList<std::pair<QString, QString>> headers;
  // Without a MIME type no header is produced, even if a slug is set.
  if (uploadMIMEType_.isEmpty()) return headers;
  headers.append({QStringLiteral("Content-Type"), uploadMIMEType_});
  headers.append({QStringLiteral("MIME-Version"), QStringLiteral("1.0")});
  if (uploadSlug_.isEmpty()) return headers;
  headers.append({QStringLiteral("Slug"), uploadSlug_});
  return headers;
}

bool GDataEntryBase::generateContentInputStream(std::unique_ptr<QIODevice>* stream, qint64* length,
                                                QList<std::pair<QString, QString>>* headers) const {
  // Data in memory wins; the file is read only when no data was set.
  QByteArray media = uploadData_;
  if (media.isEmpty() && uploadFileHandle_) {
    // The whole file, from its start; a file that cannot be read counts as no media.
    QFile& file = *uploadFileHandle_;
    // An unopened file is opened read-only here and left open afterwards; a failed open or seek
    // leaves the media empty.
    if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
      // Rewinding matters because copies of the entry share this QFile, so its position may have
      // been moved by an earlier read.
      if (file.seek(0)) media = file.readAll();
    }
  }
  // Either one missing makes the caller send the entry as plain XML.
  if (media.isEmpty() || uploadMIMEType_.isEmpty()) return false;
  // Data-only case: the body is the raw media and the headers are exactly contentHeaders(); each
  // out-pointer may be null and is then skipped.
  if (shouldUploadDataOnly_) {
    if (stream) *stream = HFGatherInputStream::streamWithArray({media});
    if (length) *length = media.size();
    if (headers) *headers = contentHeaders();
    return true;
  }
  // Otherwise the body is a two-part document: first the entry's XML in UTF-8, then the media
  // marked as binary.
  HFMIMEDocument doc;
  doc.addPartWithHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/atom+xml; charset=UTF-8")}},
                         XMLElement()->XMLString().toUtf8());
  doc.addPartWithHeaders({{QStringLiteral("Content-Type"), uploadMIMEType_},
                          {QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("binary")}},
                         media);
  // The boundary is known only after the document has generated its stream, so the Content-Type
  // header must be built afterwards.
  QString boundary;
  doc.generateInputStream(stream, length, &boundary);
  if (headers) {
    // Cleared first so the caller's list ends up holding only these headers; the slug is added
    // only when set.
    headers->clear();
    headers->append({QStringLiteral("Content-Type"), QStringLiteral("multipart/related; boundary=\"%1\"").arg(boundary)});
    headers->append({QStringLiteral("MIME-Version"), QStringLiteral("1.0")});
    if (!uploadSlug_.isEmpty()) headers->append({QStringLiteral("Slug"), uploadSlug_});
  }
  return true;
}

// GDataObject::copy has already copied the XML state before this runs, so only the upload members
// are copied here. The file handle is a shared pointer, so the copy uses the same QFile object.
void GDataEntryBase::copyTo(GDataObject& target) const {
  auto& t = static_cast<GDataEntryBase&>(target);
  t.uploadData_ = uploadData_;
  t.uploadFileHandle_ = uploadFileHandle_;
  t.uploadLocationURL_ = uploadLocationURL_;
  t.uploadMIMEType_ = uploadMIMEType_;
  t.uploadSlug_ = uploadSlug_;
  t.shouldUploadDataOnly_ = shouldUploadDataOnly_;
}

// Only the upload data, MIME type, slug and data-only flag take part; the file handle and location
// URL do not.
bool GDataEntryBase::isEqualTo(const GDataObject& other) const {
  const auto& o = static_cast<const GDataEntryBase&>(other);
  return uploadData_ == o.uploadData_ && AreEqualOrBothNil(uploadMIMEType_, o.uploadMIMEType_) &&
         AreEqualOrBothNil(uploadSlug_, o.uploadSlug_) && shouldUploadDataOnly_ == o.shouldUploadDataOnly_;
}

// addItem skips null values, so an absent field such as an unset ETag leaves no item.
QStringList GDataEntryBase::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  addItem(items, QStringLiteral("v"), serviceVersion());
  if (auto t = title()) addItem(items, QStringLiteral("title"), t->stringValue());
  if (auto s = summary()) addItem(items, QStringLiteral("summary"), s->stringValue());
  if (auto c = content()) {
    addItem(items, QStringLiteral("content"), c->stringValue());
    addItem(items, QStringLiteral("contentSrc"), c->sourceURI());
  }
  addItem(items, QStringLiteral("etag"), ETag());
  addItem(items, QStringLiteral("kind"), kind());
  addItem(items, QStringLiteral("fields"), fieldSelection());
  addItem(items, QStringLiteral("resourceID"), resourceID());
  // Collections are summarized by count, and links by their names joined with commas.
  if (!authors().isEmpty()) addItem(items, QStringLiteral("authors"), QString::number(authors().size()));
  if (!contributors().isEmpty()) addItem(items, QStringLiteral("contributors"), QString::number(contributors().size()));
  if (!categories().isEmpty()) addItem(items, QStringLiteral("categories"), QString::number(categories().size()));
  if (!links().isEmpty()) addItem(items, QStringLiteral("links"), GDataLink::linkNamesFromLinks(links()).join(','));
  if (auto d = editedDate()) addItem(items, QStringLiteral("edited"), d->RFC3339String());
  addItem(items, QStringLiteral("id"), identifier());
  if (auto c = atomPubControl()) addItem(items, QStringLiteral("app:control"), c->description());
  addItem(items, QStringLiteral("MIMEType"), uploadMIMEType_);
  addItem(items, QStringLiteral("slug"), uploadSlug_);
  if (shouldUploadDataOnly_) addItem(items, QStringLiteral("uploadDataOnly"), QStringLiteral("YES"));
  // Upload data is shown by size only; for example, 1024 bytes give "UploadData:#1024".
  if (!uploadData_.isEmpty()) addItem(items, QStringLiteral("UploadData"), QStringLiteral("#%1").arg(uploadData_.size()));
  if (isDeleted()) addItem(items, QStringLiteral("deleted"), QStringLiteral("YES"));
  // Subclass items come last, after all of the entry's own.
  addEntryDescriptionItems(items);
  return items;
}

}  // namespace tessaly
