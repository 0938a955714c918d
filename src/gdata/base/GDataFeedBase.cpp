/*
 * Implements the feed. Parsing classes the root and every entry by kind or category and builds
 * entry objects with the feed as parent. It also takes the generator and the entries out of the
 * unknown-child list, so they are not written twice. On writing, the generator and entries are
 * appended after the unknown children. The entry list lives apart from the extension slots, so
 * copy, equality and description handle it themselves. Setters either share the given entries or
 * copy them, and both ways make the feed the entries' parent.
 */
#include "gdata/base/GDataFeedBase.h"

#include "gdata/GDataConstants.h"

#include <cstdio>

namespace tessaly {

GDataFeedBase::Ptr GDataFeedBase::feedWithXMLData(const QByteArray& data, ErrorPtr* error) {
  // A document that does not parse gives null; any error report comes from the document call.
  auto doc = GDataXMLDocument::documentWithData(data, 0, error);
  if (!doc) return nullptr;
  auto root = doc->rootElement();
  // A root whose kind or category maps to a non-feed class, or to nothing, is read as the base
  // feed.
  const GDataClassInfo* cls = objectClassForXMLElement(root, GDataClass(GDataClassId::GDataFeedBase));
  if (!cls || !cls->isKindOf(GDataClassId::GDataFeedBase)) cls = &GDataClass(GDataClassId::GDataFeedBase);
  // No parent is passed, so the feed is a top-level object.
  return std::dynamic_pointer_cast<GDataFeedBase>(objectWithXMLElement(cls->id, root));
}

GDataClassId GDataFeedBase::defaultClassForEntries() const {
  // The check uses isKindOf, so feeds derived from the video feed also default to video entries.
  if (info_->isKindOf(GDataClassId::GDataFeedYouTubeVideo)) return GDataClassId::GDataEntryYouTubeVideo;
  return GDataClassId::GDataEntryBase;
}

void GDataFeedBase::initObject() {
  GDataObject::initObject();
  if (!info_->standardKind.isEmpty())
    addCategory(GDataCategory::categoryWithScheme(kGDataCategoryScheme, info_->standardKind));
  if (!info_->standardKindAttributeValue.isEmpty()) setKind(info_->standardKindAttributeValue);
}

void GDataFeedBase::parseFromElement(const GDataXMLNode::ElementPtr& element) {
  // The base parse has already filled the extension slots and unknown lists; this step handles the
  // two children kept outside the slots.
  GDataObject::parseFromElement(element);
  const auto generators = element->elementsForLocalName(QStringLiteral("generator"), kGDataNamespaceAtom);
  if (!generators.isEmpty()) {
    // Only the first Atom generator is kept; any others remain unknown children and are written
    // back as such.
    generator_ = objectWithXMLElement(GDataClassId::GDataGenerator, generators.first(), this);
    handleParsedElement(generators.first());
  }
  // Every entry is classed by its own kind, else by the feed's default.
  const auto entryElements = element->elementsForLocalName(QStringLiteral("entry"), kGDataNamespaceAtom);
  for (const auto& e : entryElements) {
    const GDataClassInfo* cls = objectClassForXMLElement(e, *info_);
    // An entry whose kind names a non-entry class, or nothing, falls back to the feed's default
    // entry class.
    if (!cls || !cls->isKindOf(GDataClassId::GDataEntryBase)) cls = &GDataClass(defaultClassForEntries());
    // An object that is not an entry is left out of the list but still marked parsed, so it is not
    // written back either.
    if (auto entry = std::dynamic_pointer_cast<GDataEntryBase>(objectWithXMLElement(cls->id, e, this)))
      entries_ << entry;
    handleParsedElement(e);
  }
}

// Runs after the unknown children are written, so the generator and entries come last in the
// feed's XML.
void GDataFeedBase::addAfterUnknownsToElement(const GDataXMLNode::ElementPtr& element) const {
  if (generator_)
    if (auto g = generator_->XMLElement()) element->adoptChild(g);
  for (const auto& e : entries_)
    if (auto x = e->XMLElement()) element->adoptChild(x);
}

// An entry already owned by another object is moved anyway, with only a message on stderr; a null
// entry is ignored.
void GDataFeedBase::adopt(const GDataEntryBase::Ptr& entry, const char* message) {
  if (!entry) return;
  if (GDataObject* old = entry->parent(); old && old != this)
    std::fprintf(stderr, "GData: %s\n", message);
  entry->setParent(this);
}

// Stores the given entries themselves, so they are shared with the caller and re-parented to this
// feed.
void GDataFeedBase::setEntries(const QList<GDataEntryBase::Ptr>& entries) {
  for (const auto& e : entries)
    adopt(e, "Trying to replace existing feed parent; use setEntriesWithEntries: instead");
  entries_ = entries;
}

// Appends the same object, not a copy.
void GDataFeedBase::addEntry(const GDataEntryBase::Ptr& entry) {
  if (!entry) return;
  adopt(entry, "Trying to replace existing feed parent; use addEntryWithEntry: instead");
  entries_ << entry;
}

// Each entry is deep-copied, so the caller's entries keep their own parent.
void GDataFeedBase::setEntriesWithEntries(const QList<GDataEntryBase::Ptr>& entries) {
  entries_.clear();
  for (const auto& e : entries) addEntryWithEntry(e);
}

void GDataFeedBase::addEntryWithEntry(const GDataEntryBase::Ptr& entry) {
  if (!entry) return;
  // Only the copy's parent becomes this feed; the original is untouched.
  auto copy = std::static_pointer_cast<GDataEntryBase>(entry->copy());
  copy->setParent(this);
  entries_ << copy;
}

GDataEntryBase::Ptr GDataFeedBase::entryAtIndex(qsizetype index) const {
  // Null for any index outside 0..size-1; for example, index 3 of a feed with three entries gives
  // null.
  return index >= 0 && index < entries_.size() ? entries_[index] : nullptr;
}

GDataEntryBase::Ptr GDataFeedBase::entryForIdentifier(const QString& identifier) const {
  // The first match in list order wins; the result is null when no entry has that identifier.
  for (const auto& e : entries_)
    if (e->identifier() == identifier) return e;
  return nullptr;
}

// Compares the term of each entry's first kind-scheme category; entries without one never match.
QList<GDataEntryBase::Ptr> GDataFeedBase::entriesWithCategoryKind(const QString& term) const {
  QList<GDataEntryBase::Ptr> out;
  for (const auto& e : entries_)
    if (auto k = e->kindCategory(); k && k->term() == term) out << e;
  return out;
}

QString GDataFeedBase::identifier() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataAtomID); }
void GDataFeedBase::setIdentifier(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataAtomID, v), GDataClassId::GDataAtomID);
}
GDataTextConstruct::Ptr GDataFeedBase::title() const {
  return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataAtomTitle);
}
void GDataFeedBase::setTitleWithString(const QString& v) {
  setObject(GDataTextConstruct::textConstructWithString(GDataClassId::GDataAtomTitle, v), GDataClassId::GDataAtomTitle);
}
GDataTextConstruct::Ptr GDataFeedBase::subtitle() const {
  return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataAtomSubtitle);
}
GDataDateTime::Ptr GDataFeedBase::updatedDate() const {
  // Reads the value construct directly; the result is null when there is no updated child.
  auto v = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataAtomUpdatedDate);
  return v ? v->dateTimeValue() : nullptr;
}
std::optional<int> GDataFeedBase::totalResults() const { return GDataValueConstruct::intNumberValueOf(*this, GDataClassId::GDataOpenSearchTotalResults); }
void GDataFeedBase::setTotalResults(std::optional<int> v) {
  setObject(GDataValueConstruct::valueWithNumber(GDataClassId::GDataOpenSearchTotalResults, v),
            GDataClassId::GDataOpenSearchTotalResults);
}
std::optional<int> GDataFeedBase::startIndex() const { return GDataValueConstruct::intNumberValueOf(*this, GDataClassId::GDataOpenSearchStartIndex); }
std::optional<int> GDataFeedBase::itemsPerPage() const { return GDataValueConstruct::intNumberValueOf(*this, GDataClassId::GDataOpenSearchItemsPerPage); }

GDataLink::Ptr GDataFeedBase::linkWithRelAttributeValue(const QString& rel) const {
  // Matches rel only, with no type filter.
  return GDataLink::linkWithRel(rel, QString(), links());
}
GDataLink::Ptr GDataFeedBase::feedLink() const { return linkWithRelAttributeValue(kGDataLinkRelFeed); }
GDataLink::Ptr GDataFeedBase::postLink() const { return linkWithRelAttributeValue(kGDataLinkRelPost); }
GDataLink::Ptr GDataFeedBase::uploadLink() const { return linkWithRelAttributeValue(kGDataLinkRelResumableCreate); }
GDataLink::Ptr GDataFeedBase::batchLink() const { return linkWithRelAttributeValue(kGDataLinkRelBatch); }

void GDataFeedBase::copyTo(GDataObject& target) const {
  auto& t = static_cast<GDataFeedBase&>(target);
  // The generator is deep-copied, and every entry is deep-copied with the copy as its parent, so
  // the two feeds share no entry objects.
  t.generator_ = generator_ ? generator_->copy() : nullptr;
  t.entries_.clear();
  for (const auto& e : entries_) t.addEntryWithEntry(e);
}

bool GDataFeedBase::isEqualTo(const GDataObject& other) const {
  const auto& o = static_cast<const GDataFeedBase&>(other);
  // Entries must be equal in number and pairwise equal in order; the generator is not compared.
  if (entries_.size() != o.entries_.size()) return false;
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (!entries_[i]->isEqual(*o.entries_[i])) return false;
  return true;
}

QStringList GDataFeedBase::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  addItem(items, QStringLiteral("v"), serviceVersion());
  // Entries are shown only by count.
  if (!entries_.isEmpty()) addItem(items, QStringLiteral("entries"), QString::number(entries_.size()));
  addItem(items, QStringLiteral("etag"), ETag());
  addItem(items, QStringLiteral("kind"), kind());
  if (auto t = title()) addItem(items, QStringLiteral("title"), t->stringValue());
  if (auto s = subtitle()) addItem(items, QStringLiteral("subtitle"), s->stringValue());
  if (auto d = updatedDate()) addItem(items, QStringLiteral("updated"), d->RFC3339String());
  if (!categories().isEmpty()) addItem(items, QStringLiteral("categories"), QString::number(categories().size()));
  if (!links().isEmpty()) addItem(items, QStringLiteral("links"), GDataLink::linkNamesFromLinks(links()).join(','));
  addItem(items, QStringLiteral("id"), identifier());
  return items;
}

}  // namespace tessaly
