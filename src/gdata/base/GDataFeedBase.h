/*
 * Declares the feed type. Its Atom children are read through extension slots, like the entry's.
 * The generator and the entry list are separate members that the feed's own parse, write, copy and
 * equality code manages. Entries can be attached shared or as copies, and either way their parent
 * becomes the feed.
 */
#pragma once
// The base of every Atom feed: its standard children, the generator, and the
// entries it owns (each entry's parent is the feed). While parsing, each
// entry's class comes from its kind, else the feed class's default.

#include "gdata/base/GDataEntryBase.h"

namespace tessaly {

class GDataFeedBase : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataFeedBase>;
  using GDataObject::GDataObject;

  // Parses a whole XML document; null when it does not parse.
  static Ptr feedWithXMLData(const QByteArray& data, ErrorPtr* error = nullptr);
  // The entry class used when an entry names no registered kind.
  GDataClassId defaultClassForEntries() const;

  GDataXMLNode::ElementPtr XMLElement() const override { return XMLElementWithExtensionsAndDefaultName(QStringLiteral("feed")); }

  GDataObjectPtr generator() const { return generator_; }
  // The feed keeps its own copy, so later changes to g do not reach it.
  void setGenerator(const GDataObjectPtr& g) { generator_ = g ? g->copy() : nullptr; }

  // The list of pointers is returned by value, but the entries themselves are shared.
  QList<GDataEntryBase::Ptr> entries() const { return entries_; }
  // Shares the given objects; setEntriesWithEntries keeps the caller's entries independent
  // instead.
  void setEntries(const QList<GDataEntryBase::Ptr>& entries);
  void addEntry(const GDataEntryBase::Ptr& entry);
  void setEntriesWithEntries(const QList<GDataEntryBase::Ptr>& entries);
  void addEntryWithEntry(const GDataEntryBase::Ptr& entry);
  // Null on an empty feed.
  GDataEntryBase::Ptr firstEntry() const { return entries_.isEmpty() ? nullptr : entries_.first(); }
  GDataEntryBase::Ptr entryAtIndex(qsizetype index) const;
  GDataEntryBase::Ptr entryForIdentifier(const QString& identifier) const;
  QList<GDataEntryBase::Ptr> entriesWithCategoryKind(const QString& term) const;

  QString identifier() const;
  void setIdentifier(const QString& v);
  GDataTextConstruct::Ptr title() const;
  void setTitleWithString(const QString& v);
  GDataTextConstruct::Ptr subtitle() const;
  GDataDateTime::Ptr updatedDate() const;
  std::optional<int> totalResults() const;
  void setTotalResults(std::optional<int> v);
  std::optional<int> startIndex() const;
  std::optional<int> itemsPerPage() const;
  QList<GDataLink::Ptr> links() const { return objectsForExtensionClass<GDataLink>(GDataClassId::GDataLink); }
  void addLink(const GDataLink::Ptr& v) { addObject(v, GDataClassId::GDataLink); }
  void removeLink(const GDataLink::Ptr& v) { removeObject(v, GDataClassId::GDataLink); }
  QList<GDataCategory::Ptr> categories() const {
    return objectsForExtensionClass<GDataCategory>(GDataClassId::GDataCategory);
  }
  void addCategory(const GDataCategory::Ptr& v) { addObject(v, GDataClassId::GDataCategory); }
  QString ETag() const { return attributeValueForExtensionClass(GDataClassId::GDataETagAttribute); }
  QString kind() const { return attributeValueForExtensionClass(GDataClassId::GDataKindAttribute); }
  void setKind(const QString& v) { setAttributeValue(v, GDataClassId::GDataKindAttribute); }

  // Unlike the entry's version, this takes no type argument.
  GDataLink::Ptr linkWithRelAttributeValue(const QString& rel) const;
  GDataLink::Ptr feedLink() const;
  GDataLink::Ptr postLink() const;
  GDataLink::Ptr uploadLink() const;
  GDataLink::Ptr batchLink() const;
  GDataLink::Ptr alternateLink() const { return linkWithRelAttributeValue(QStringLiteral("alternate")); }
  GDataLink::Ptr relatedLink() const { return linkWithRelAttributeValue(QStringLiteral("related")); }
  GDataLink::Ptr selfLink() const { return linkWithRelAttributeValue(QStringLiteral("self")); }
  GDataLink::Ptr nextLink() const { return linkWithRelAttributeValue(QStringLiteral("next")); }
  GDataLink::Ptr previousLink() const { return linkWithRelAttributeValue(QStringLiteral("previous")); }
  // Posting counts as possible only when a post link is present.
  bool canPost() const { return postLink() != nullptr; }

  QStringList itemsForDescription() const override;

 protected:
  void initObject() override;
  void parseFromElement(const GDataXMLNode::ElementPtr& element) override;
  void addAfterUnknownsToElement(const GDataXMLNode::ElementPtr& element) const override;
  void copyTo(GDataObject& target) const override;
  bool isEqualTo(const GDataObject& other) const override;

 private:
  // Makes this feed the entry's parent, printing message when the entry had a different parent.
  void adopt(const GDataEntryBase::Ptr& entry, const char* message);
  // Parsed from the first Atom generator child and written after the unknown children.
  GDataObjectPtr generator_;
  // Owned entries in document order, each with this feed as parent.
  QList<GDataEntryBase::Ptr> entries_;
};

}  // namespace tessaly
