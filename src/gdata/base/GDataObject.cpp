/*
 * Holds the generic model behind every GData element. A per-class descriptor lists declared
 * attributes, content and child extensions, and a registry maps kind and category values to
 * classes. Objects store child extensions in class-keyed slots. Parsing first records all of an
 * element's children and attributes as unknown; each step that consumes a node calls
 * handleParsedElement or handleParsedAttribute to remove it, so what remains is written back
 * unchanged. Writing emits namespaces, declared attributes, content, child XML, the extensions in
 * declaration order and then the unknown nodes, with subclass hooks before and after them. Copy
 * and equality walk the same state, then hand over to copyTo and isEqualTo for subclass members.
 */
#include "gdata/base/GDataObject.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"

#include <QSet>

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace tessaly {

namespace {

// Programming errors in the declarations go to the assertion handler with a
// fixed text; release builds report them on stderr and carry on.
void programmingError(const QString& message) {
  std::fprintf(stderr, "GData: %s\n", qPrintable(message));
}

}  // namespace

// ---- declarations and descriptors --------------------------------------------

QString GDataExtensionDeclaration::description() const {
  // Text for logs only, naming both classes.
  return QStringLiteral("GDataExtensionDeclaration: {%1 can contain %2}%3")
      .arg(GDataClass(parentClass).className, GDataClass(childClass).className,
           isAttribute ? QStringLiteral(" (attribute)") : QString());
}

bool GDataClassInfo::isKindOf(GDataClassId other) const {
  // Walks the superclass chain starting at this class, so a class counts as a kind of itself.
  for (const GDataClassInfo* i = this; i; i = i->superclass)
    if (i->id == other) return true;
  return false;
}

QString GDataClassInfo::qualifiedName() const {
  // Atom classes, and classes without a namespace or prefix, get the bare local name; others get
  // "prefix:local", so prefix "p" and name "x" give "p:x".
  if (uri.isEmpty() || uri == kGDataNamespaceAtom || prefix.isEmpty()) return localName;
  return prefix + QLatin1Char(':') + localName;
}

const std::vector<GDataExtensionDeclaration>& GDataClassInfo::declarationsForParent(GDataClassId parent) const {
  // A static empty list lets a reference be returned when the class declares nothing for that
  // parent.
  static const std::vector<GDataExtensionDeclaration> none;
  auto it = declarations.constFind(parent);
  return it == declarations.constEnd() ? none : *it;
}

QString GDataClassRegistry::categoryKey(const QString& scheme, const QString& term) {
  // Terms under the standard GData scheme, or with no scheme, are keyed by the term alone; any
  // other pair becomes {"scheme":"term"}, with a null term written as empty.
  if (scheme.isNull() || scheme == kGDataCategoryScheme) return term;
  return QStringLiteral("{\"%1\":\"%2\"}").arg(scheme, term.isNull() ? QString("") : term);
}

void GDataClassRegistry::registerClass(bool feed, const GDataClassInfo& info, const QString& scheme,
                                       const QString& term) {
  auto& map = feed ? feedMap_ : entryMap_;
  const QString key = categoryKey(scheme, term);
  // The first registration for a key is kept; a later one is reported and ignored.
  if (const GDataClassInfo* existing = map.value(key)) {
    programmingError(QStringLiteral("%1 registration conflicts with %2").arg(info.className, existing->className));
    return;
  }
  map.insert(key, &info);
}

const GDataClassInfo* GDataClassRegistry::classForCategory(bool feed, const QString& scheme,
                                                          const QString& term) const {
  const auto& map = feed ? feedMap_ : entryMap_;
  // Lookup order: the bare term, then the exact scheme and term, then the scheme with an empty
  // term. For scheme S and term T the keys tried are "T", then {"S":"T"}, then {"S":""}.
  if (const GDataClassInfo* c = map.value(term.isNull() ? QString("") : term)) return c;
  if (!scheme.isNull()) {
    if (const GDataClassInfo* c = map.value(categoryKey(scheme, term))) return c;
    if (const GDataClassInfo* c = map.value(categoryKey(scheme, QString("")))) return c;
  }
  return nullptr;
}

// ---- attributes ----------------------------------------------------------------

GDataAttribute::Ptr GDataAttribute::attributeWithValue(GDataClassId cls, const QString& value) {
  auto a = std::make_shared<GDataAttribute>(&GDataClass(cls));
  a->setStringValue(value);
  return a;
}

bool GDataAttribute::isEqual(const GDataExtensionValue& other) const {
  auto* o = dynamic_cast<const GDataAttribute*>(&other);
  // Equal only when other is also an attribute with the same string, with two null strings
  // counting as equal.
  return o && AreEqualOrBothNil(stringValue_, o->stringValue_);
}

GDataExtensionPtr GDataAttribute::copyValue() const {
  auto a = std::make_shared<GDataAttribute>(info_);
  a->stringValue_ = stringValue_;
  return a;
}

QString GDataAttribute::description() const {
  return QStringLiteral("%1 %2: {%3=%4}")
      .arg(info_->className)
      .arg(quintptr(this), 0, 16)
      .arg(info_->prefix.isEmpty() ? info_->localName : info_->prefix + ":" + info_->localName, stringValue_);
}

// ---- construction ------------------------------------------------------------------

GDataObject::GDataObject(const GDataClassInfo* info) : GDataExtensionValue(info) {
  // Content and child-XML handling start from the class declaration, but they are per-object flags
  // that copy() carries over.
  declaredContent_ = info->content;
  declaredChildXML_ = info->childXML;
}

GDataObject::~GDataObject() = default;

GDataObjectPtr GDataObject::make(GDataClassId cls) {
  const GDataClassInfo& info = GDataClass(cls);
  GDataObjectPtr obj = info.make();
  // initObject runs after construction rather than in the constructor, so subclass overrides take
  // effect.
  obj->initObject();
  return obj;
}

GDataObjectPtr GDataObject::objectWithXMLElement(GDataClassId cls, const GDataXMLNode::ElementPtr& element,
                                                 GDataObject* parent, const QString& serviceVersion,
                                                 bool shouldIgnoreUnknowns) {
  if (!element) return nullptr;
  // A surrogate registered on the parent or on any of its ancestors replaces the requested class.
  const GDataClassInfo& info = GDataClass(parent ? parent->classOrSurrogateForClass(cls) : cls);
  GDataObjectPtr obj = info.make();
  obj->serviceVersion_ = serviceVersion;
  obj->shouldIgnoreUnknowns_ = shouldIgnoreUnknowns;
  obj->parse(element, parent);
  return obj;
}

void GDataObject::setParent(GDataObject* parent) {
  // Holds only a weak reference, so a child never keeps its parent alive; the parent must be owned
  // by a shared_ptr for the link to be set.
  parent_ = parent ? parent->weak_from_this() : std::weak_ptr<GDataExtensionValue>();
}

void GDataObject::setProperty(const QVariant& value, const QString& key) {
  // An invalid QVariant removes the key.
  if (value.isValid()) userProperties_.insert(key, value);
  else userProperties_.remove(key);
}

// ---- parsing -------------------------------------------------------------------------

void GDataObject::parse(const GDataXMLNode::ElementPtr& element, GDataObject* parent) {
  // A feed is always parsed as a top-level object.
  if (info_->isKindOf(GDataClassId::GDataFeedBase)) parent = nullptr;
  setParent(parent);
  // The ignore-unknowns flag is always inherited; the service version is inherited only when this
  // object has none of its own.
  if (parent) {
    if (serviceVersion_.isNull()) serviceVersion_ = parent->serviceVersion_;
    shouldIgnoreUnknowns_ = parent->shouldIgnoreUnknowns_;
  }
  namespaces_ = dictionaryForElementNamespaces(element);
  // Every child node and attribute starts as unknown, and each parsing step that uses a node
  // removes it. When unknowns are ignored, nothing is recorded.
  if (!shouldIgnoreUnknowns_) {
    unknownChildren_ = element->children();
    unknownAttributes_ = element->attributes();
  }
  parseExtensions(element);
  // Only attributes the class declares are stored in the local attribute map.
  if (!info_->attributes.isEmpty()) {
    for (const GDataXMLNode::Ptr& attr : element->attributes()) {
      const QString name = attr->qualifiedName();
      if (info_->attributes.contains(name)) {
        attributes_.insert(name, attr->stringValue());
        handleParsedAttribute(attr);
      }
    }
  }
  if (declaredContent_) contentValue_ = stringValueFromElement(element);
  if (declaredChildXML_) {
    for (const GDataXMLNode::ElementPtr& child : element->childElements()) {
      // Child XML is deep-copied, so the object does not depend on the parsed document.
      childXMLElements_ << std::static_pointer_cast<GDataXMLElement>(child->copy());
      handleParsedElement(child);
    }
  }
  // The subclass hook runs last, after the extensions and attributes have been filled.
  parseFromElement(element);
  // Set after parsing so the element is written back under the name it was read with.
  elementName_ = element->qualifiedName();
}

void GDataObject::parseExtensions(const GDataXMLNode::ElementPtr& element) {
  QSet<QString> localNames;
  // Holds the local names present, plus "*" so that wildcard declarations always pass the check
  // below.
  for (const GDataXMLNode::ElementPtr& child : element->childElements()) localNames.insert(child->localName());
  localNames.insert(QStringLiteral("*"));
  // Declarations come from this object's class and then from each ancestor's, always keyed by this
  // object's class id, so an ancestor can declare extensions for nested elements.
  for (GDataObject* declaring = this; declaring; declaring = declaring->parent()) {
    for (const GDataExtensionDeclaration& decl : declaring->info_->declarationsForParent(info_->id)) {
      if (slot(decl.childClass)) continue;  // a nearer declaring object won
      const GDataClassInfo& child = GDataClass(decl.childClass);
      if (decl.isAttribute) {
        // Attributes without a namespace are looked up by plain name.
        GDataXMLNode::Ptr attr = child.uri.isEmpty() ? element->attributeForName(child.localName)
                                                     : element->attributeForLocalName(child.localName, child.uri);
        if (!attr) continue;
        auto a = std::make_shared<GDataAttribute>(&child);
        a->setStringValue(attr->stringValue());
        setObject(a, decl.childClass);
        handleParsedAttribute(attr);
        continue;
      }
      if (!localNames.contains(child.localName)) continue;
      const QList<GDataObjectPtr> objects =
          objectsForChildrenOfElement(element, child.qualifiedName(), child.uri, decl.childClass);
      // One match is stored as a single object and several as a list; no match leaves the slot
      // absent.
      if (objects.size() == 1) {
        setObject(objects.first(), decl.childClass);
      } else if (!objects.isEmpty()) {
        QList<GDataExtensionPtr> list;
        for (const auto& o : objects) list << o;
        setObjects(list, decl.childClass);
      }
    }
  }
}

QList<GDataXMLNode::ElementPtr> GDataObject::elementsForName(const QString& qualifiedName, const QString& uri,
                                                             const GDataXMLNode::ElementPtr& parent) {
  const QString local = GDataXMLNode::localNameForName(qualifiedName);
  // A "*" local name takes every child with the matching prefix, or every child when uri is "*".
  if (local == QLatin1String("*")) {
    QString prefix = GDataXMLNode::prefixForName(qualifiedName);
    // With no explicit prefix, the one the parent binds to uri is used.
    if (prefix.isEmpty() && !uri.isEmpty() && uri != QLatin1String("*")) prefix = parent->resolvePrefixForNamespaceURI(uri);
    QList<GDataXMLNode::ElementPtr> out;
    for (const auto& c : parent->childElements())
      if (uri == QLatin1String("*") || c->prefix() == prefix) out << c;
    return out;
  }
  // The namespace-aware lookup runs first; the plain qualified-name lookup is the fallback when no
  // uri is given or nothing is found.
  if (!uri.isEmpty()) {
    QList<GDataXMLNode::ElementPtr> found = parent->elementsForLocalName(local, uri);
    if (!found.isEmpty()) return found;
  }
  return parent->elementsForName(qualifiedName);
}

GDataXMLNode::ElementPtr GDataObject::childWithQualifiedName(const QString& qualifiedName, const QString& uri,
                                                             const GDataXMLNode::ElementPtr& parent) {
  const QList<GDataXMLNode::ElementPtr> found = elementsForName(qualifiedName, uri, parent);
  if (found.isEmpty()) return nullptr;
  // More than one match is reported and treated as no match, so callers of single children never
  // choose among several.
  if (found.size() > 1) {
    QStringList texts;
    for (const auto& f : found) texts << f->XMLString();
    programmingError(QStringLiteral("childWithQualifiedName: could not handle multiple '%1' elements in list, "
                                    "use elementsForName:\nFound elements: %2\nURI: %3")
                         .arg(qualifiedName, texts.join(QLatin1Char(',')), uri));
    return nullptr;
  }
  // Only the one child used is marked parsed.
  handleParsedElement(found.first());
  return found.first();
}

GDataObjectPtr GDataObject::objectForChildOfElement(const GDataXMLNode::ElementPtr& element,
                                                    const QString& qualifiedName, const QString& uri,
                                                    std::optional<GDataClassId> cls) {
  GDataXMLNode::ElementPtr child = childWithQualifiedName(qualifiedName, uri, element);
  if (!child) return nullptr;
  // Without an explicit class, the class comes from the child's kind or category; the result is
  // null when none applies.
  const GDataClassInfo* info = cls ? &GDataClass(*cls) : objectClassForXMLElement(child, *info_);
  if (!info) return nullptr;
  return objectWithXMLElement(info->id, child, this);
}

QList<GDataObjectPtr> GDataObject::objectsForChildrenOfElement(const GDataXMLNode::ElementPtr& element,
                                                               const QString& qualifiedName, const QString& uri,
                                                               std::optional<GDataClassId> cls) {
  QList<GDataObjectPtr> out;
  for (const GDataXMLNode::ElementPtr& child : elementsForName(qualifiedName, uri, element)) {
    const GDataClassInfo* info = cls ? &GDataClass(*cls) : objectClassForXMLElement(child, *info_);
    // An Atom entry whose class cannot be found still becomes a base entry.
    if (!info && child->localName() == QLatin1String("entry") && child->URI() == kGDataNamespaceAtom)
      info = &GDataClass(GDataClassId::GDataEntryBase);
    if (info)
      if (GDataObjectPtr obj = objectWithXMLElement(info->id, child, this)) out << obj;
    // The child is marked parsed even when no object is made, so it is not kept as unknown.
    handleParsedElement(child);
  }
  return out;
}

QString GDataObject::stringValueFromElement(const GDataXMLNode::ElementPtr& element) {
  if (!element) return {};
  // Starts as an empty string rather than a null one, so an element with no text yields "" while a
  // null element yields a null string.
  QString text("");
  for (const GDataXMLNode::Ptr& child : element->children()) {
    if (child->kind() != GDataXMLNode::Kind::Text) continue;
    text += child->stringValue();
    handleParsedElement(child);
  }
  return text;
}

void GDataObject::handleParsedElement(const GDataXMLNode::Ptr& node) {
  // Matches by node identity and removes the first match only.
  if (!node || unknownChildren_.isEmpty()) return;
  for (qsizetype i = 0; i < unknownChildren_.size(); ++i)
    if (unknownChildren_[i]->isSameNode(*node)) {
      unknownChildren_.removeAt(i);
      return;
    }
}

void GDataObject::handleParsedAttribute(const GDataXMLNode::Ptr& node) {
  if (!node || unknownAttributes_.isEmpty()) return;
  for (qsizetype i = 0; i < unknownAttributes_.size(); ++i)
    if (unknownAttributes_[i]->isSameNode(*node)) {
      unknownAttributes_.removeAt(i);
      return;
    }
}

const GDataClassInfo* GDataObject::objectClassForXMLElement(const GDataXMLNode::ElementPtr& element,
                                                           const GDataClassInfo& receiver) {
  const GDataClassRegistry& reg = GDataClassRegistry::shared();
  const QString local = element->localName();
  const bool isFeed = local == QLatin1String("feed"), isEntry = local == QLatin1String("entry");
  if (isFeed || isEntry) {
    // The gd:kind attribute takes precedence over any category.
    if (auto kind = element->attributeForLocalName(QStringLiteral("kind"), kGDataNamespaceGData))
      if (const GDataClassInfo* c = reg.classForCategory(isFeed, QString(), kind->stringValue())) return c;
    QList<GDataXMLNode::ElementPtr> categories =
        element->elementsForLocalName(QStringLiteral("category"), kGDataNamespaceAtom);
    // When no Atom category is found and the element binds no prefix to Atom, categories are also
    // looked up by plain name.
    if (categories.isEmpty() && element->resolvePrefixForNamespaceURI(kGDataNamespaceAtom).isNull())
      categories = element->elementsForName(QStringLiteral("category"));
    for (const auto& cat : categories) {
      auto scheme = cat->attributeForName(QStringLiteral("scheme"));
      auto term = cat->attributeForName(QStringLiteral("term"));
      // Categories with neither scheme nor term are skipped; the first category that maps to a
      // class wins.
      if (!scheme && !term) continue;
      if (const GDataClassInfo* c = reg.classForCategory(isFeed, scheme ? scheme->stringValue() : QString(),
                                                         term ? term->stringValue() : QString()))
        return c;
    }
  }
  // Unregistered feeds become base feeds; unregistered entries take the receiving feed's default
  // entry class.
  if (isFeed) return &GDataClass(GDataClassId::GDataFeedBase);
  if (isEntry) {
    if (receiver.isKindOf(GDataClassId::GDataFeedBase)) {
      // A feed's fallback class for entries (its defaultClassForEntries).
      if (receiver.id == GDataClassId::GDataFeedYouTubeVideo) return &GDataClass(GDataClassId::GDataEntryYouTubeVideo);
      return &GDataClass(GDataClassId::GDataEntryBase);
    }
    return &GDataClass(GDataClassId::GDataEntryBase);
  }
  // Anything other than a feed or an entry yields null.
  return nullptr;
}

GDataClassId GDataObject::classOrSurrogateForClass(GDataClassId cls) const {
  // The nearest object up the parent chain that has a surrogate for cls wins.
  for (const GDataObject* o = this; o; o = o->parent()) {
    auto it = o->surrogates_.constFind(cls);
    if (it != o->surrogates_.constEnd()) return *it;
  }
  return cls;
}

// ---- namespaces and versions -------------------------------------------------------------

void GDataObject::addNamespaces(const GDataNamespaces& namespaces) {
  for (const auto& entry : namespaces) {
    const QString& prefix = entry.first;
    // A prefix already present has its URI replaced; a new one is appended, keeping the order.
    auto it = std::find_if(namespaces_.begin(), namespaces_.end(), [&](const auto& p) { return p.first == prefix; });
    if (it != namespaces_.end()) it->second = entry.second;
    else namespaces_.append(entry);
  }
}

GDataNamespaces GDataObject::completeNamespaces() const {
  GDataObject* p = parent();
  // Ancestors' bindings come first, then this object's, each prefix overriding the URI it
  // inherited.
  GDataNamespaces all = p ? p->completeNamespaces() : GDataNamespaces();
  for (const auto& entry : namespaces_) {
    const QString& prefix = entry.first;
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.first == prefix; });
    if (it != all.end()) it->second = entry.second;
    else all.append(entry);
  }
  return all;
}

void GDataObject::pruneInheritedNamespaces() {
  GDataObject* p = parent();
  if (!p) return;
  const GDataNamespaces inherited = p->completeNamespaces();
  // Drops only bindings identical in prefix and URI to an inherited one; a prefix bound to a
  // different URI stays.
  namespaces_.removeIf([&](const auto& p) {
    return std::any_of(inherited.begin(), inherited.end(), [&](const auto& q) { return q == p; });
  });
}

GDataNamespaces GDataObject::dictionaryForElementNamespaces(const GDataXMLNode::ElementPtr& element) {
  GDataNamespaces out;
  for (const GDataXMLNode::Ptr& ns : element->namespaces()) out.append({ns->localName(), ns->stringValue()});
  return out;
}

QString GDataObject::serviceVersion() const {
  // A null version falls back to the class default; an empty one does not.
  return serviceVersion_.isNull() ? info_->defaultServiceVersion : serviceVersion_;
}

void GDataObject::setServiceVersion(const QString& version) {
  // The cached core protocol version is derived from the service version, so a change of version
  // invalidates it.
  if (version != serviceVersion_) coreProtocolVersion_.clear();
  serviceVersion_ = version;
}

bool GDataObject::isServiceVersionAtLeast(const QString& version) const {
  return GDataUtilities::compareVersion(serviceVersion(), version) >= 0;
}

bool GDataObject::isServiceVersionAtMost(const QString& version) const {
  return GDataUtilities::compareVersion(serviceVersion(), version) <= 0;
}

QString GDataObject::coreProtocolVersion() const {
  // Filled from the service version on first use.
  if (coreProtocolVersion_.isNull()) coreProtocolVersion_ = serviceVersion();
  return coreProtocolVersion_;
}

// True when the version text, read as an integer, is below 2.
bool GDataObject::isCoreProtocolVersion1() const { return coreProtocolVersion().toInt() < 2; }

// ---- extensions --------------------------------------------------------------------------------

GDataObject::ExtensionSlot* GDataObject::slot(GDataClassId cls) {
  // A linear search in insertion order; at most one slot exists per class.
  for (ExtensionSlot& s : extensions_)
    if (s.cls == cls) return &s;
  return nullptr;
}

const GDataObject::ExtensionSlot* GDataObject::slot(GDataClassId cls) const {
  // Reuses the non-const search; nothing is changed.
  return const_cast<GDataObject*>(this)->slot(cls);
}

QList<GDataClassId> GDataObject::extensionClasses() const {
  QList<GDataClassId> out;
  for (const ExtensionSlot& s : extensions_) out << s.cls;
  return out;
}

QList<GDataExtensionPtr> GDataObject::objectsForExtensionClass(GDataClassId cls) const {
  const ExtensionSlot* s = slot(cls);
  return s ? s->objects : QList<GDataExtensionPtr>();
}

GDataExtensionPtr GDataObject::objectForExtensionClass(GDataClassId cls) const {
  const ExtensionSlot* s = slot(cls);
  // Returns the first object of a list slot, or null when the slot is absent.
  return s && !s->objects.isEmpty() ? s->objects.first() : nullptr;
}

void GDataObject::ensureElementName(const GDataExtensionPtr& object, GDataClassId cls) {
  // An object without a name takes its slot class's qualified name and is written under it; a name
  // from parsing is kept.
  if (auto* o = dynamic_cast<GDataObject*>(object.get()))
    if (o->elementName_.isEmpty()) o->elementName_ = GDataClass(cls).qualifiedName();
}

void GDataObject::setObject(const GDataExtensionPtr& object, GDataClassId cls) {
  // A null object removes the class's slot entirely.
  if (!object) {
    extensions_.erase(std::remove_if(extensions_.begin(), extensions_.end(),
                                     [&](const ExtensionSlot& s) { return s.cls == cls; }),
                      extensions_.end());
    return;
  }
  ensureElementName(object, cls);
  if (ExtensionSlot* s = slot(cls)) {
    // Replaces any list with the single object.
    s->objects = {object};
    s->isList = false;
  } else {
    extensions_.push_back({cls, {object}, false});
  }
}

void GDataObject::setObjects(const QList<GDataExtensionPtr>& objects, GDataClassId cls) {
  // An empty list removes the slot.
  if (objects.isEmpty()) {
    setObject(nullptr, cls);
    return;
  }
  for (const auto& o : objects) ensureElementName(o, cls);
  if (ExtensionSlot* s = slot(cls)) {
    s->objects = objects;
    s->isList = true;
  } else {
    extensions_.push_back({cls, objects, true});
  }
}

void GDataObject::addObject(const GDataExtensionPtr& object, GDataClassId cls) {
  if (!object) return;
  ensureElementName(object, cls);
  if (ExtensionSlot* s = slot(cls)) {
    s->objects << object;
    // Adding to an existing slot turns it into a list; a first add creates a single-object slot.
    s->isList = true;
  } else {
    extensions_.push_back({cls, {object}, false});
  }
}

void GDataObject::removeObject(const GDataExtensionPtr& object, GDataClassId cls) {
  ExtensionSlot* s = slot(cls);
  if (!s || !object) return;
  // Removes by identity or by value equality, so equal copies go too; an emptied slot is dropped.
  s->objects.removeIf([&](const GDataExtensionPtr& o) { return o == object || o->isEqual(*object); });
  if (s->objects.isEmpty()) setObject(nullptr, cls);
}

QString GDataObject::attributeValueForExtensionClass(GDataClassId cls) const {
  auto a = std::dynamic_pointer_cast<GDataAttribute>(objectForExtensionClass(cls));
  // Returns a null string when the slot is absent or does not hold an attribute.
  return a ? a->stringValue() : QString();
}

void GDataObject::setAttributeValue(const QString& value, GDataClassId cls) {
  // A null value removes the attribute; an empty but non-null value is kept and written.
  setObject(value.isNull() ? nullptr : GDataAttribute::attributeWithValue(cls, value), cls);
}

// ---- local attributes and content ----------------------------------------------------------

void GDataObject::setStringValue(const QString& value, const QString& forAttribute) {
  // For local attributes, a null value removes the key.
  if (value.isNull()) attributes_.remove(forAttribute);
  else attributes_.insert(forAttribute, value);
}

std::optional<int> GDataObject::intNumberForAttribute(const QString& name) const {
  const QString v = attributes_.value(name);
  // An empty or absent value gives nothing; otherwise the trimmed text is parsed as a 64-bit
  // number and converted to int, and non-numeric text gives 0.
  if (v.isEmpty()) return std::nullopt;
  return int(v.trimmed().toLongLong());
}

std::optional<qint64> GDataObject::longLongNumberForAttribute(const QString& name) const {
  // Unlike intNumberForAttribute, a present but empty attribute gives 0 rather than nothing.
  if (!attributes_.contains(name)) return std::nullopt;
  return attributes_.value(name).trimmed().toLongLong();
}

std::optional<double> GDataObject::doubleNumberForAttribute(const QString& name) const {
  return GDataUtilities::doubleNumberOrInfForString(attributes_.value(name));
}

std::optional<double> GDataObject::decimalNumberForAttribute(const QString& name) const {
  const QString v = attributes_.value(name);
  if (v.isEmpty()) return std::nullopt;
  // Always "." as the decimal point, whatever the user's locale.
  bool ok = false;
  const double d = QLocale::c().toDouble(v.trimmed(), &ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

GDataDateTime::Ptr GDataObject::dateTimeForAttribute(const QString& name) const {
  return GDataDateTime::dateTimeWithRFC3339String(attributes_.value(name));
}

bool GDataObject::boolValueForAttribute(const QString& name, bool defaultValue) const {
  const QString v = attributes_.value(name);
  // With a true default, anything but "false" in any case reads as true, including an absent
  // attribute; with a false default, only "true" does.
  if (defaultValue) return v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
  return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void GDataObject::setBoolValue(bool value, bool defaultValue, const QString& forAttribute) {
  // A value equal to the default is removed, so it is not written.
  if (value == defaultValue) attributes_.remove(forAttribute);
  else setExplicitBoolValue(value, forAttribute);
}

void GDataObject::setExplicitBoolValue(bool value, const QString& forAttribute) {
  attributes_.insert(forAttribute, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void GDataObject::setDecimalNumberValue(std::optional<double> value, const QString& forAttribute) {
  if (!value) attributes_.remove(forAttribute);
  else attributes_.insert(forAttribute, QLocale::c().toString(*value, 'g', QLocale::FloatingPointShortest));
}

void GDataObject::setIntNumberValue(std::optional<qint64> value, const QString& forAttribute) {
  if (!value) attributes_.remove(forAttribute);
  else attributes_.insert(forAttribute, QString::number(*value));
}

void GDataObject::setDateTimeValue(const GDataDateTime::Ptr& value, const QString& forAttribute) {
  setStringValue(value ? value->RFC3339String() : QString(), forAttribute);
}

QString GDataObject::contentStringValue() const {
  // Content is available only for classes that declare it; otherwise an error is reported and a
  // null string returned.
  if (!declaredContent_) {
    programmingError(QStringLiteral("%1 getting undeclared content value").arg(info_->className));
    return {};
  }
  return contentValue_;
}

void GDataObject::setContentStringValue(const QString& value) {
  if (!declaredContent_) {
    programmingError(QStringLiteral("%1 setting undeclared content value").arg(info_->className));
    return;
  }
  contentValue_ = value;
}

void GDataObject::setChildXMLElements(const QList<GDataXMLNode::ElementPtr>& elements) {
  childXMLElements_.clear();
  for (const auto& e : elements) addChildXMLElement(e);
}

void GDataObject::addChildXMLElement(const GDataXMLNode::ElementPtr& element) {
  // Stored as deep copies; null elements are skipped.
  if (element) childXMLElements_ << std::static_pointer_cast<GDataXMLElement>(element->copy());
}

// ---- writing -----------------------------------------------------------------------------------

void GDataObject::addStringValue(const GDataXMLNode::ElementPtr& element, const QString& value) {
  // Control characters are filtered from the text before it is written.
  element->appendText(GDataUtilities::stringWithControlsFilteredForString(value));
}

void GDataObject::addAttributeIfNonNil(const GDataXMLNode::ElementPtr& element, const QString& name,
                                       const QString& value, const QString& uri) {
  // A null value writes nothing; an empty one writes an empty attribute.
  if (value.isNull()) return;
  element->addAttributeWithName(name, uri, GDataUtilities::stringWithControlsFilteredForString(value));
}

void GDataObject::addToElement(const GDataXMLNode::ElementPtr& element, const GDataExtensionPtr& object) {
  if (!object) return;
  if (auto* attr = dynamic_cast<const GDataAttribute*>(object.get())) {
    const GDataClassInfo& info = attr->classInfo();
    // Attributes in the Atom namespace are written without a namespace.
    const QString uri = info.uri == kGDataNamespaceAtom ? QString() : info.uri;
    addAttributeIfNonNil(element, info.qualifiedName(), attr->stringValue(), uri);
    return;
  }
  if (auto* obj = dynamic_cast<const GDataObject*>(object.get()))
    if (GDataXMLNode::ElementPtr child = obj->XMLElement()) element->adoptChild(child);
}

GDataXMLNode::ElementPtr GDataObject::XMLElement() const { return XMLElementWithExtensionsAndDefaultName({}); }

GDataXMLNode::ElementPtr GDataObject::XMLElementWithExtensionsAndDefaultName(const QString& defaultName) const {
  QString name = elementName_;
  if (name.isEmpty()) name = defaultName;
  // Name order: the parsed or slot name, then the default, then the class's qualified name or,
  // when it has no local name, the class name.
  if (name.isEmpty()) name = info_->localName.isEmpty() ? info_->className : info_->qualifiedName();
  // The element is made in its class's namespace, so it binds to whatever
  // prefix the document declares for it.
  GDataXMLNode::ElementPtr element = GDataXMLNode::elementWithQualifiedName(name, info_->uri);
  for (const auto& [prefix, uri] : namespaces_) element->addNamespace(GDataXMLNode::namespaceWithName(prefix, uri));
  // Local attributes are written only when the class declares them and shouldWriteAttribute
  // accepts them, in declaration order.
  for (const QString& attr : info_->attributes) {
    auto it = attributes_.constFind(attr);
    if (it != attributes_.constEnd() && shouldWriteAttribute(attr, *it)) addAttributeIfNonNil(element, attr, *it);
  }
  // Empty content writes nothing.
  if (declaredContent_ && !contentValue_.isEmpty()) addStringValue(element, contentValue_);
  if (declaredChildXML_)
    for (const auto& e : childXMLElements_) element->addChild(e);
  // Extensions in declaration order; undeclared ones after, as stored.
  std::vector<const ExtensionSlot*> ordered;
  for (const ExtensionSlot& s : extensions_) ordered.push_back(&s);
  // The sort is stable: classes without a write order get INT_MAX and keep their stored order
  // after the declared ones.
  std::stable_sort(ordered.begin(), ordered.end(), [this](const ExtensionSlot* a, const ExtensionSlot* b) {
    return info_->writeOrder.value(a->cls, INT_MAX) < info_->writeOrder.value(b->cls, INT_MAX);
  });
  for (const ExtensionSlot* s : ordered)
    for (const auto& o : s->objects) addToElement(element, o);
  // Subclass output comes before the unknown nodes, and the after hook comes last; the feed uses
  // that hook to put its generator and entries at the end.
  addBeforeUnknownsToElement(element);
  if (!shouldIgnoreUnknowns_) {
    for (const auto& n : unknownChildren_) element->addChild(n);
    for (const auto& a : unknownAttributes_) element->addAttribute(a);
  }
  addAfterUnknownsToElement(element);
  return element;
}

GDataXMLDocument::Ptr GDataObject::XMLDocument() const {
  auto doc = GDataXMLDocument::documentWithRootElement(XMLElement());
  // The document is always declared as XML 1.0 in UTF-8.
  doc->setVersion(QStringLiteral("1.0"));
  doc->setCharacterEncoding(QStringLiteral("UTF-8"));
  return doc;
}

// ---- copy and equality --------------------------------------------------------------------------

GDataObjectPtr GDataObject::copy() const {
  GDataObjectPtr c = info_->make();
  // The default kind category and attribute that initObject adds are cleared right after, so the
  // copy holds only the source's extensions and attributes.
  c->initObject();
  c->extensions_.clear();
  c->attributes_.clear();
  c->elementName_ = elementName_;
  c->serviceVersion_ = serviceVersion_;
  c->namespaces_ = namespaces_;
  for (const ExtensionSlot& s : extensions_) {
    ExtensionSlot copySlot{s.cls, {}, s.isList};
    // Each extension is deep-copied through copyValue.
    for (const auto& o : s.objects) copySlot.objects << o->copyValue();
    c->extensions_.push_back(std::move(copySlot));
  }
  c->attributes_ = attributes_;
  c->declaredContent_ = declaredContent_;
  c->declaredChildXML_ = declaredChildXML_;
  c->contentValue_ = contentValue_;
  for (const auto& e : childXMLElements_) c->childXMLElements_ << std::static_pointer_cast<GDataXMLElement>(e->copy());
  // The parent and the user properties are not copied, so the copy starts detached.
  c->shouldIgnoreUnknowns_ = shouldIgnoreUnknowns_;
  if (!shouldIgnoreUnknowns_) {
    for (const auto& n : unknownChildren_) c->unknownChildren_ << n->copy();
    for (const auto& a : unknownAttributes_) c->unknownAttributes_ << a->copy();
  }
  c->surrogates_ = surrogates_;
  // Subclass members are copied last, through copyTo.
  copyTo(*c);
  return c;
}

bool GDataObject::hasAttributesEqualToAttributesOf(const GDataObject& other) const {
  // Without ignored names the whole maps must match; otherwise only the declared, non-ignored
  // attributes are compared, with null and absent counting as equal.
  if (info_->attributesIgnoredForEquality.isEmpty()) return attributes_ == other.attributes_;
  for (const QString& name : info_->attributes) {
    if (info_->attributesIgnoredForEquality.contains(name)) continue;
    if (!AreEqualOrBothNil(attributes_.value(name), other.attributes_.value(name))) return false;
  }
  return true;
}

bool GDataObject::isEqual(const GDataExtensionValue& otherValue) const {
  if (this == &otherValue) return true;
  auto* other = dynamic_cast<const GDataObject*>(&otherValue);
  // other must be of this class or a subclass of it; the reverse is not checked.
  if (!other || !other->info_->isKindOf(*info_)) return false;
  // Extensions: same classes, and per class equal objects in order.
  auto nonEmpty = [](const GDataObject& o) {
    int n = 0;
    for (const auto& s : o.extensions_) n += s.objects.isEmpty() ? 0 : 1;
    return n;
  };
  // Slot counts exclude empty slots, so equal counts plus the per-class matches below show that
  // both objects hold the same classes.
  if (nonEmpty(*this) != nonEmpty(*other)) return false;
  for (const ExtensionSlot& s : extensions_) {
    const QList<GDataExtensionPtr> theirs = other->objectsForExtensionClass(s.cls);
    // For each class, both objects must hold the same number of objects, pairwise equal in order.
    if (theirs.size() != s.objects.size()) return false;
    for (qsizetype i = 0; i < theirs.size(); ++i)
      if (!s.objects[i]->isEqual(*theirs[i])) return false;
  }
  if (!hasAttributesEqualToAttributesOf(*other)) return false;
  if (declaredContent_ && !AreEqualOrBothNil(contentValue_, other->contentValue_)) return false;
  if (declaredChildXML_) {
    if (childXMLElements_.size() != other->childXMLElements_.size()) return false;
    for (qsizetype i = 0; i < childXMLElements_.size(); ++i)
      if (!childXMLElements_[i]->isEqual(*other->childXMLElements_[i])) return false;
  }
  auto asMap = [](const GDataNamespaces& ns) {
    QMap<QString, QString> m;
    for (const auto& [p, u] : ns) m.insert(p, u);
    return m;
  };
  // Namespaces compare as prefix-to-URI maps, so their order does not matter.
  if (asMap(namespaces_) != asMap(other->namespaces_)) return false;
  // Subclass state is compared last.
  return isEqualTo(*other);
}

// ---- description -------------------------------------------------------------------------------

void GDataObject::addItem(QStringList& items, const QString& label, const QString& value) {
  // A null value gives no item; an empty label gives the bare value.
  if (value.isNull()) return;
  items << (label.isEmpty() ? value : label + QLatin1Char(':') + value);
}

QStringList GDataObject::itemsForDescription() const {
  QStringList items;
  for (const QString& name : info_->attributes) addItem(items, name, attributes_.value(name));
  if (declaredContent_ && !contentValue_.isEmpty()) addItem(items, QStringLiteral("content"), contentValue_);
  if (!childXMLElements_.isEmpty()) {
    QString xml;
    for (const auto& e : childXMLElements_) xml += e->XMLString();
    addItem(items, QStringLiteral("XML"), xml);
  }
  return items;
}

QString GDataObject::labelAdjustedForVersion(const QString& label) const {
  // A label "version>=2.0:foo" yields "foo" when the service version is at least 2.0, else a null
  // string. A version label without ":" is returned as is, and other labels pass unchanged.
  for (const char* op : {"version>=", "version<="}) {
    if (!label.startsWith(QLatin1String(op))) continue;
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    if (colon < 0) return label;
    const QString version = label.mid(int(qstrlen(op)), colon - int(qstrlen(op)));
    // Character 7 of each operator prefix is '>' or '<', which picks the comparison.
    const bool holds = op[7] == '>' ? isServiceVersionAtLeast(version) : isServiceVersionAtMost(version);
    return holds ? label.mid(colon + 1) : QString();
  }
  return label;
}

QString GDataObject::descriptionWithItems(const GDataObject& object, const QStringList& items) {
  // With no items, the result is only the class name and the object's address in hex.
  if (items.isEmpty()) return QStringLiteral("%1 %2").arg(object.info_->className).arg(quintptr(&object), 0, 16);
  return QStringLiteral("%1 %2: {%3}")
      .arg(object.info_->className)
      .arg(quintptr(&object), 0, 16)
      .arg(items.join(QLatin1Char(' ')));
}

QString GDataObject::description() const {
  QStringList items = itemsForDescription();
  // Unparsed element names are listed once each and sorted; attribute names keep their order and
  // duplicates.
  if (!unknownChildren_.isEmpty()) {
    QStringList names;
    for (const auto& n : unknownChildren_) {
      const QString name = QStringLiteral("<%1>").arg(n->name());
      if (!names.contains(name)) names << name;
    }
    names.sort();
    items << QStringLiteral("unparsed:") + names.join(QLatin1Char(','));
  }
  if (!unknownAttributes_.isEmpty()) {
    QStringList names;
    for (const auto& a : unknownAttributes_) names << a->name();
    items << QStringLiteral("unparsedAttr:") + names.join(QLatin1Char(','));
  }
  return descriptionWithItems(*this, items);
}

}  // namespace tessaly
