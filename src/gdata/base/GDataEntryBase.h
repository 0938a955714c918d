/*
 * Declares the entry type, whose accessors are thin wrappers: each names a GDataClassId and reads
 * or writes that extension slot. So a getter returns null or an empty list when the child is
 * absent, and passing null to an object setter removes it. The upload members are plain fields
 * that the XML never sees. Only contentHeaders, generateContentInputStream, copy, equality and
 * description read them.
 */
#pragma once
// The base of every Atom entry: typed access to the standard Atom, GData,
// publishing and batch children, link look-ups, and the media that goes with
// an entry on upload (data or an open file, MIME type, slug, saved resumable
// location), from which it builds a non-chunked request body itself.

#include "gdata/elements/GDataAtomElements.h"

#include <QFile>
#include <QIODevice>
#include <QUrl>

namespace tessaly {

class GDataEntryBase : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataEntryBase>;
  using GDataObject::GDataObject;

  // A new entry of `cls` with the base namespaces (Atom default, "gd", "app").
  static Ptr entry(GDataClassId cls = GDataClassId::GDataEntryBase);
  // The three base prefix bindings that entry() puts on each new entry.
  static GDataNamespaces baseGDataNamespaces();
  // A single binding for the batch prefix.
  static GDataNamespaces batchNamespaces();

  // "entry" is used only when the object has no element name of its own from parsing or from its
  // slot's class.
  GDataXMLNode::ElementPtr XMLElement() const override { return XMLElementWithExtensionsAndDefaultName(QStringLiteral("entry")); }

  QString resourceID() const;
  void setResourceID(const QString& v);
  QString identifier() const;
  void setIdentifier(const QString& v);
  GDataDateTime::Ptr publishedDate() const;
  void setPublishedDate(const GDataDateTime::Ptr& v);
  GDataDateTime::Ptr updatedDate() const;
  void setUpdatedDate(const GDataDateTime::Ptr& v);
  GDataDateTime::Ptr editedDate() const;
  void setEditedDate(const GDataDateTime::Ptr& v);
  GDataTextConstruct::Ptr title() const;
  // Replaces any existing title; null removes the title child.
  void setTitle(const GDataTextConstruct::Ptr& v) { setObject(v, GDataClassId::GDataAtomTitle); }
  void setTitleWithString(const QString& v);
  GDataTextConstruct::Ptr summary() const;
  void setSummary(const GDataTextConstruct::Ptr& v) { setObject(v, GDataClassId::GDataAtomSummary); }
  void setSummaryWithString(const QString& v);
  GDataEntryContent::Ptr content() const;
  void setContent(const GDataEntryContent::Ptr& v) { setObject(v, GDataClassId::GDataAtomContent); }
  void setContentWithString(const QString& v);
  GDataTextConstruct::Ptr rightsString() const;
  void setRightsString(const GDataTextConstruct::Ptr& v) { setObject(v, GDataClassId::GDataAtomRights); }
  void setRightsStringWithString(const QString& v);
  QList<GDataLink::Ptr> links() const { return objectsForExtensionClass<GDataLink>(GDataClassId::GDataLink); }
  void setLinks(const QList<GDataLink::Ptr>& v) { setObjects(v, GDataClassId::GDataLink); }
  void addLink(const GDataLink::Ptr& v) { addObject(v, GDataClassId::GDataLink); }
  QList<GDataPerson::Ptr> authors() const { return objectsForExtensionClass<GDataPerson>(GDataClassId::GDataAtomAuthor); }
  void setAuthors(const QList<GDataPerson::Ptr>& v) { setObjects(v, GDataClassId::GDataAtomAuthor); }
  void addAuthor(const GDataPerson::Ptr& v) { addObject(v, GDataClassId::GDataAtomAuthor); }
  QList<GDataPerson::Ptr> contributors() const {
    return objectsForExtensionClass<GDataPerson>(GDataClassId::GDataAtomContributor);
  }
  void addContributor(const GDataPerson::Ptr& v) { addObject(v, GDataClassId::GDataAtomContributor); }
  QList<GDataCategory::Ptr> categories() const {
    return objectsForExtensionClass<GDataCategory>(GDataClassId::GDataCategory);
  }
  void setCategories(const QList<GDataCategory::Ptr>& v) { setObjects(v, GDataClassId::GDataCategory); }
  // Appending keeps any earlier categories, including the kind category added at creation.
  void addCategory(const GDataCategory::Ptr& v) { addObject(v, GDataClassId::GDataCategory); }
  // Removes every category equal in value to v, not only the same object.
  void removeCategory(const GDataCategory::Ptr& v) { removeObject(v, GDataClassId::GDataCategory); }
  // The flag is the mere presence of the deleted child.
  bool isDeleted() const { return objectForExtensionClass(GDataClassId::GDataDeleted) != nullptr; }
  void setIsDeleted(bool v);
  GDataAtomPubControl::Ptr atomPubControl() const {
    return objectForExtensionClass<GDataAtomPubControl>(GDataClassId::GDataAtomPubControl);
  }
  void setAtomPubControl(const GDataAtomPubControl::Ptr& v) { setObject(v, GDataClassId::GDataAtomPubControl); }
  GDataObjectPtr batchOperation() const { return objectForExtensionClass<GDataObject>(GDataClassId::GDataBatchOperation); }
  void setBatchOperation(const GDataObjectPtr& v) { setObject(v, GDataClassId::GDataBatchOperation); }
  GDataValueConstruct::Ptr batchID() const {
    return objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataBatchID);
  }
  void setBatchIDWithString(const QString& v);
  GDataObjectPtr batchStatus() const { return objectForExtensionClass<GDataObject>(GDataClassId::GDataBatchStatus); }
  GDataObjectPtr batchInterrupted() const {
    return objectForExtensionClass<GDataObject>(GDataClassId::GDataBatchInterrupted);
  }
  // Returns a null string when the attribute is absent; setETag with a null string removes it.
  QString ETag() const { return attributeValueForExtensionClass(GDataClassId::GDataETagAttribute); }
  void setETag(const QString& v) { setAttributeValue(v, GDataClassId::GDataETagAttribute); }
  QString fieldSelection() const { return attributeValueForExtensionClass(GDataClassId::GDataFieldsAttribute); }
  void setFieldSelection(const QString& v) { setAttributeValue(v, GDataClassId::GDataFieldsAttribute); }
  QString kind() const { return attributeValueForExtensionClass(GDataClassId::GDataKindAttribute); }
  void setKind(const QString& v) { setAttributeValue(v, GDataClassId::GDataKindAttribute); }

  QList<GDataCategory::Ptr> categoriesWithScheme(const QString& scheme) const;
  GDataCategory::Ptr kindCategory() const;
  QList<GDataLink::Ptr> linksWithRelAttributeValue(const QString& rel) const;
  GDataLink::Ptr linkWithRelAttributeValue(const QString& rel, const QString& type = {}) const;
  // The entry counts as editable only when an "edit" link is present.
  bool canEdit() const { return editLink() != nullptr; }
  GDataLink::Ptr feedLink() const;
  GDataLink::Ptr editLink() const { return linkWithRelAttributeValue(QStringLiteral("edit")); }
  GDataLink::Ptr editMediaLink() const { return linkWithRelAttributeValue(QStringLiteral("edit-media")); }
  GDataLink::Ptr alternateLink() const { return linkWithRelAttributeValue(QStringLiteral("alternate")); }
  GDataLink::Ptr relatedLink() const { return linkWithRelAttributeValue(QStringLiteral("related")); }
  GDataLink::Ptr postLink() const;
  GDataLink::Ptr selfLink() const { return linkWithRelAttributeValue(QStringLiteral("self")); }
  GDataLink::Ptr HTMLLink() const {
    return linkWithRelAttributeValue(QStringLiteral("alternate"), QStringLiteral("text/html"));
  }
  GDataLink::Ptr uploadEditLink() const;

  // ---- upload fields (not part of the XML)
  QByteArray uploadData() const { return uploadData_; }
  // Non-empty data takes precedence over the file handle when a body is built.
  void setUploadData(const QByteArray& data) { uploadData_ = data; }
  std::shared_ptr<QFile> uploadFileHandle() const { return uploadFileHandle_; }
  // The handle is shared with copies of the entry; building a body may open it and moves its
  // position.
  void setUploadFileHandle(const std::shared_ptr<QFile>& file) { uploadFileHandle_ = file; }
  QUrl uploadLocationURL() const { return uploadLocationURL_; }
  // Stored and copied only; neither equality nor body building reads it.
  void setUploadLocationURL(const QUrl& url) { uploadLocationURL_ = url; }
  QString uploadMIMEType() const { return uploadMIMEType_; }
  void setUploadMIMEType(const QString& type) { uploadMIMEType_ = type; }
  // Stored percent-encoded in UTF-8 ("%" and bytes outside 32-126 become %XX).
  QString uploadSlug() const { return uploadSlug_; }
  void setUploadSlug(const QString& slug);
  bool shouldUploadDataOnly() const { return shouldUploadDataOnly_; }
  // Chooses between a raw-media body and a multipart body of XML plus media.
  void setShouldUploadDataOnly(bool on) { shouldUploadDataOnly_ = on; }

  // "Content-Type", "MIME-Version", "Slug", in that order, ending at the first absent value.
  QList<std::pair<QString, QString>> contentHeaders() const;
  // The body of a non-chunked upload: the media alone (data-only) or a
  // multipart/related document of the entry's XML and the media. False when
  // there is no media or no MIME type (the entry then goes as plain XML).
  bool generateContentInputStream(std::unique_ptr<QIODevice>* stream, qint64* length,
                                  QList<std::pair<QString, QString>>* headers) const;

  QStringList itemsForDescription() const override;

 protected:
  void initObject() override;
  void copyTo(GDataObject& target) const override;
  bool isEqualTo(const GDataObject& other) const override;
  // Records of subclasses, added after the entry's own.
  virtual void addEntryDescriptionItems(QStringList&) const {}

 private:
  QByteArray uploadData_;
  std::shared_ptr<QFile> uploadFileHandle_;
  QUrl uploadLocationURL_;
  QString uploadMIMEType_;
  QString uploadSlug_;
  // False by default, so bodies are multipart unless it is set.
  bool shouldUploadDataOnly_ = false;
};

}  // namespace tessaly
