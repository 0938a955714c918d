/*
 * Builds, parses, copies and compares the core Atom elements: entry content, links, categories,
 * people, inline entry and feed links, and the app:control element. Content and inline links keep
 * one parsed child object beside their generic data. Their parse, write, copy, equality and
 * description overrides each handle that child so it behaves like the rest of the element. Static
 * helpers on links and categories search lists, using null arguments as wildcards and returning
 * the first match where one result is wanted.
 */
#include "gdata/elements/GDataAtomElements.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"

namespace tessaly {

// ---- entry content ---------------------------------------------------------------

GDataEntryContent::Ptr GDataEntryContent::contentWithString(const QString& text, GDataClassId cls) {
  // A null text gives no content object at all, while an empty string still gives an element with
  // an empty value.
  if (text.isNull()) return nullptr;
  auto c = GDataObject::make<GDataEntryContent>(cls);
  c->setStringValue(text);
  return c;
}

GDataEntryContent::Ptr GDataEntryContent::contentWithSourceURI(const QString& uri, const QString& type,
                                                               GDataClassId cls) {
  auto c = GDataObject::make<GDataEntryContent>(cls);
  c->setSourceURI(uri);
  c->setType(type);
  return c;
}

GDataEntryContent::Ptr GDataEntryContent::contentWithXMLValue(const GDataXMLNode::ElementPtr& element,
                                                              const QString& type, GDataClassId cls) {
  auto c = GDataObject::make<GDataEntryContent>(cls);
  // Content built from XML is declared to hold child elements, so the given element is written as
  // XML rather than as text.
  c->addChildXMLElementsDeclaration();
  c->setType(type);
  if (element) c->addXMLValue(element);
  return c;
}

void GDataEntryContent::setStringValue(const QString& text) {
  // Declaring the content value makes the text get written as the element's content.
  addContentValueDeclaration();
  contentValue_ = text;
}

void GDataEntryContent::setXMLValues(const QList<GDataXMLNode::ElementPtr>& elements) {
  addChildXMLElementsDeclaration();
  setChildXMLElements(elements);
}

void GDataEntryContent::addXMLValue(const GDataXMLNode::ElementPtr& element) {
  addChildXMLElementsDeclaration();
  addChildXMLElement(element);
}

bool GDataEntryContent::isTextType(const QString& type) {
  // For example, "", "html" and "text/plain" count as text, while "application/xml" does not.
  return type.isEmpty() || type == QLatin1String("text") || type == QLatin1String("html") ||
         type == QLatin1String("xhtml") || type.startsWith(QLatin1String("text/"));
}

// The element's type picks the branch. Text types keep the element text as the value, and
// "application/atom+xml;..." types parse the first child as an object. The KML type keeps copies
// of all child elements. Any other type parses no child content here.
void GDataEntryContent::parseFromElement(const GDataXMLNode::ElementPtr& element) {
  const QString t = type();
  if (isTextType(t)) {
    addContentValueDeclaration();
    contentValue_ = stringValueFromElement(element);
  } else if (t.startsWith(QLatin1String("application/atom+xml;"))) {
    // Only the first child is turned into the child object; further children are not parsed by
    // this branch.
    const QList<GDataXMLNode::ElementPtr> children = element->childElements();
    if (!children.isEmpty()) {
      const GDataXMLNode::ElementPtr& first = children.first();
      if (const GDataClassInfo* cls = objectClassForXMLElement(first, *info_))
        childObject_ = objectWithXMLElement(cls->id, first, this);
      // The first child is passed to handleParsedElement whether or not a class was found for it.
      handleParsedElement(first);
    }
  } else if (t == QLatin1String("application/vnd.google-earth.kml+xml")) {
    addChildXMLElementsDeclaration();
    for (const auto& child : element->childElements()) {
      // Copies of the child elements are stored, not the parsed nodes themselves.
      childXMLElements_ << std::static_pointer_cast<GDataXMLElement>(child->copy());
      handleParsedElement(child);
    }
  }
}

void GDataEntryContent::addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const {
  // The child object's XML is added ahead of the element's unknown children.
  if (childObject_)
    if (auto child = childObject_->XMLElement()) element->adoptChild(child);
}

void GDataEntryContent::copyTo(GDataObject& target) const {
  auto& t = static_cast<GDataEntryContent&>(target);
  // The child object is deep-copied, so an original and its copy never share it.
  t.childObject_ = childObject_ ? childObject_->copy() : nullptr;
}

bool GDataEntryContent::isEqualTo(const GDataObject& other) const {
  const auto& o = static_cast<const GDataEntryContent&>(other);
  // Two text types count as the same even when spelled differently, so "" equals "text". Any other
  // types must match exactly before the child objects are compared.
  if (!(isTextType(type()) && isTextType(o.type())) && type() != o.type()) return false;
  return AreEqualOrBothNil(childObject_, o.childObject_);
}

QStringList GDataEntryContent::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  if (childObject_) addItem(items, QStringLiteral("childObject"), childObject_->classInfo().className);
  return items;
}

// ---- links -----------------------------------------------------------------------------

GDataLink::Ptr GDataLink::linkWithRel(const QString& rel, const QString& type, const QString& href) {
  auto l = GDataObject::make<GDataLink>(GDataClassId::GDataLink);
  l->setRel(rel);
  l->setType(type);
  l->setHref(href);
  return l;
}

QString GDataLink::rel() const {
  const QString r = stringValueForAttribute(QStringLiteral("rel"));
  // A missing or empty rel reads as "alternate", so lookups for "alternate" also match links that
  // have no rel.
  return r.isEmpty() ? QStringLiteral("alternate") : r;
}

std::shared_ptr<GDataEntryContent> GDataLink::content() const {
  return objectForExtensionClass<GDataEntryContent>(GDataClassId::GDataAtomContent);
}

QString GDataLink::youTubeToken() const {
  auto t = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataYouTubeToken);
  return t ? t->stringValue() : QString();
}

void GDataLink::setYouTubeToken(const QString& token) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataYouTubeToken, token),
            GDataClassId::GDataYouTubeToken);
}

QStringList GDataLink::linkNamesFromLinks(const QList<Ptr>& links) {
  QStringList names;
  for (const Ptr& l : links) {
    const QString rel = l->rel();
    const qsizetype hash = rel.lastIndexOf(QLatin1Char('#'));
    // Keeps the part after the last "#": a rel ending in "#edit" yields "edit". A rel without "#"
    // is kept whole.
    names << (hash < 0 ? rel : rel.mid(hash + 1));
  }
  return names;
}

GDataLink::Ptr GDataLink::linkWithRel(const QString& rel, const QString& type, const QList<Ptr>& links) {
  for (const Ptr& l : links)
    if ((rel.isNull() || l->rel() == rel) && (type.isNull() || l->type() == type)) return l;
  return nullptr;
}

GDataLink::Ptr GDataLink::linkWithRelAttributeSuffix(const QString& suffix, const QList<Ptr>& links) {
  for (const Ptr& l : links)
    if (l->rel().endsWith(suffix)) return l;
  return nullptr;
}

// ---- categories --------------------------------------------------------------------

GDataCategory::Ptr GDataCategory::categoryWithScheme(const QString& scheme, const QString& term) {
  auto c = GDataObject::make<GDataCategory>(GDataClassId::GDataCategory);
  c->setScheme(scheme);
  c->setTerm(term);
  return c;
}

GDataCategory::Ptr GDataCategory::categoryWithLabel(const QString& label) {
  // The term is the label scheme, "#" and the label; label "starred" gives the term
  // "<scheme>#starred".
  auto c = categoryWithScheme(kGDataCategoryLabelScheme, QStringLiteral("%1#%2").arg(kGDataCategoryLabelScheme, label));
  c->setLabel(label);
  return c;
}

QList<GDataCategory::Ptr> GDataCategory::categoriesWithScheme(const QString& scheme, const QList<Ptr>& categories) {
  QList<Ptr> out;
  for (const Ptr& c : categories)
    if (c->scheme() == scheme) out << c;
  return out;
}

QList<GDataCategory::Ptr> GDataCategory::categoriesWithSchemePrefix(const QString& prefix,
                                                                   const QList<Ptr>& categories) {
  QList<Ptr> out;
  for (const Ptr& c : categories)
    if (c->scheme().startsWith(prefix)) out << c;
  return out;
}

QStringList GDataCategory::categoryLabelsFromCategories(const QList<Ptr>& categories) {
  QStringList out;
  for (const Ptr& c : categories)
    if (!c->label().isNull() && !out.contains(c->label())) out << c->label();
  return out;
}

bool GDataCategory::categoriesContain(const QList<Ptr>& categories, const QString& scheme, const QString& term,
                                      const QString& label) {
  for (const Ptr& c : categories)
    if ((scheme.isNull() || c->scheme() == scheme) && (term.isNull() || c->term() == term) &&
        (label.isNull() || c->label() == label))
      return true;
  return false;
}

bool GDataCategory::categoriesContainLabel(const QList<Ptr>& categories, const QString& label) {
  // Checks for the given label under the label scheme, with any term.
  return categoriesContain(categories, kGDataCategoryLabelScheme, QString(), label);
}

// ---- people ----------------------------------------------------------------------------

GDataPerson::Ptr GDataPerson::personWithName(const QString& name, const QString& email, GDataClassId cls) {
  auto p = GDataObject::make<GDataPerson>(cls);
  p->setName(name);
  p->setEmail(email);
  return p;
}

// Name, email and URI are child value elements, not attributes.
QString GDataPerson::name() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataPersonName); }
void GDataPerson::setName(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataPersonName, v), GDataClassId::GDataPersonName);
}
QString GDataPerson::email() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataPersonEmail); }
void GDataPerson::setEmail(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataPersonEmail, v), GDataClassId::GDataPersonEmail);
}
QString GDataPerson::URI() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataPersonURI); }
void GDataPerson::setURI(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataPersonURI, v), GDataClassId::GDataPersonURI);
}

QStringList GDataPerson::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  addItem(items, QStringLiteral("name"), name());
  addItem(items, QStringLiteral("URI"), URI());
  addItem(items, QStringLiteral("email"), email());
  return items;
}

// ---- inline entry and feed links ---------------------------------------------------------

GDataInlineLink::Ptr GDataInlineLink::entryLinkWithHref(const QString& href, bool isReadOnly) {
  auto l = GDataObject::make<GDataInlineLink>(GDataClassId::GDataEntryLink);
  l->setHref(href);
  l->setIsReadOnly(isReadOnly);
  return l;
}

GDataInlineLink::Ptr GDataInlineLink::feedLinkWithHref(const QString& href, bool isReadOnly) {
  auto l = GDataObject::make<GDataInlineLink>(GDataClassId::GDataFeedLink);
  l->setHref(href);
  l->setIsReadOnly(isReadOnly);
  return l;
}

void GDataInlineLink::parseFromElement(const GDataXMLNode::ElementPtr& element) {
  // The class id decides whether an Atom "feed" or "entry" child is looked for.
  const bool isFeedLink = info_->id == GDataClassId::GDataFeedLink;
  const QString name = isFeedLink ? QStringLiteral("feed") : QStringLiteral("entry");
  const QList<GDataXMLNode::ElementPtr> found = element->elementsForLocalName(name, kGDataNamespaceAtom);
  if (found.isEmpty()) return;
  // Only the first matching child becomes the inline object; other matches are not parsed here.
  if (const GDataClassInfo* cls = objectClassForXMLElement(found.first(), *info_))
    inlineObject_ = objectWithXMLElement(cls->id, found.first(), this);
  handleParsedElement(found.first());
}

void GDataInlineLink::addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const {
  if (inlineObject_)
    if (auto child = inlineObject_->XMLElement()) element->adoptChild(child);
}

void GDataInlineLink::copyTo(GDataObject& target) const {
  // The inline object is deep-copied, as with entry content.
  static_cast<GDataInlineLink&>(target).inlineObject_ = inlineObject_ ? inlineObject_->copy() : nullptr;
}

bool GDataInlineLink::isEqualTo(const GDataObject& other) const {
  // At this level only the inline objects are compared, present or absent alike.
  return AreEqualOrBothNil(inlineObject_, static_cast<const GDataInlineLink&>(other).inlineObject_);
}

QStringList GDataInlineLink::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  if (inlineObject_)
    addItem(items, info_->id == GDataClassId::GDataFeedLink ? QStringLiteral("feed") : QStringLiteral("entry"),
            inlineObject_->description());
  return items;
}

// ---- publishing control ------------------------------------------------------------------

GDataAtomPubControl::Ptr GDataAtomPubControl::atomPubControl() {
  auto c = GDataObject::make<GDataAtomPubControl>(GDataClassId::GDataAtomPubControl);
  // Declaring the app prefix on the element lets the control be written with its own namespace.
  c->addNamespaces({{kGDataNamespaceAtomPubPrefix, kGDataNamespaceAtomPub}});
  return c;
}

GDataAtomPubControl::Ptr GDataAtomPubControl::atomPubControlWithIsDraft(bool isDraft) {
  auto c = atomPubControl();
  c->setIsDraft(isDraft);
  return c;
}

bool GDataAtomPubControl::isDraft() const {
  auto d = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataAtomPubDraft);
  // The value is compared without case, so "YES" or "Yes" count as draft. Any other value, or no
  // element, means not draft.
  return d && d->stringValue().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

void GDataAtomPubControl::setIsDraft(bool draft) {
  // False removes the draft element rather than writing "no".
  setObject(draft ? GDataValueConstruct::valueWithString(GDataClassId::GDataAtomPubDraft, QStringLiteral("yes"))
                  : nullptr,
            GDataClassId::GDataAtomPubDraft);
}

QStringList GDataAtomPubControl::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  addItem(items, QStringLiteral("isDraft"), isDraft() ? QStringLiteral("yes") : QStringLiteral("no"));
  return items;
}

}  // namespace tessaly
