#pragma once
// The XML binding of the GData classes.
//
// Every class is one immutable descriptor (GDataClassInfo): its element name
// and namespace, the local attributes it reads, whether it holds text content
// or raw child XML, and which child classes (extensions) it declares for which
// parent classes. The registry of descriptors is built once per process. One
// generic engine, GDataObject, parses, writes, copies, compares and describes
// every element from its descriptor; classes with behaviour of their own
// (value constructs, links, entries, feeds, ...) derive from GDataObject and
// add only that behaviour.
//
// Elements and attributes that nothing declares are kept and written back
// unchanged. Output is byte-stable: attributes are written in declaration
// order, extensions in the order of the declarations that name them (others in
// the order they were stored).
//
// Threads: an object tree is built and changed on one thread at a time and may
// then be handed to another whole. The registry is read-only after it is built.

#include "gdata/base/GDataClassList.h"
#include "gdata/base/GDataDateTime.h"
#include "gdata/xml/GDataXMLNode.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaly {

class GDataObject;
class GDataExtensionValue;
using GDataObjectPtr = std::shared_ptr<GDataObject>;
using GDataExtensionPtr = std::shared_ptr<GDataExtensionValue>;
using GDataNamespaces = QList<std::pair<QString, QString>>;  // prefix ("" = default) -> URI, in order

// One extension declaration: objects of `parentClass` may contain `childClass`,
// as a child element or (isAttribute) as an attribute.
struct GDataExtensionDeclaration {
  GDataClassId parentClass;
  GDataClassId childClass;
  bool isAttribute = false;
  bool operator==(const GDataExtensionDeclaration&) const = default;
  QString description() const;
};

// The descriptor of one class.
struct GDataClassInfo {
  GDataClassId id;
  QString className;
  const GDataClassInfo* superclass = nullptr;
  // As an extension: namespace URI, prefix and local name (empty URI: none).
  QString uri, prefix, localName;
  bool isAttribute = false;              // stored as an XML attribute (a GDataAttribute)
  QStringList attributes;                // declared local attributes, superclass's first
  bool content = false;                  // text content is parsed and written
  bool childXML = false;                 // child elements are kept whole
  QString valueAttribute;                // value constructs: attribute holding the value, "" = content
  bool implicitValue = false;            // value constructs: presence is the value
  QStringList attributesIgnoredForEquality;
  QString defaultServiceVersion;
  QString standardKind;                  // kind category term of entries and feeds
  QString standardKindAttributeValue;
  std::function<GDataObjectPtr()> make;  // a new, empty object of the class's C++ type

  // Declarations this class makes (as declaring class), keyed by parent class.
  QHash<GDataClassId, std::vector<GDataExtensionDeclaration>> declarations;
  // Order in which extension classes of an object of this class are written.
  QHash<GDataClassId, int> writeOrder;

  bool isKindOf(GDataClassId other) const;
  bool isKindOf(const GDataClassInfo& other) const { return isKindOf(other.id); }
  // The name written for an extension: the local name in the Atom namespace
  // (or without a namespace), else "prefix:local".
  QString qualifiedName() const;
  const std::vector<GDataExtensionDeclaration>& declarationsForParent(GDataClassId parent) const;
};

class GDataClassRegistry {
 public:
  static const GDataClassRegistry& shared();
  const GDataClassInfo& info(GDataClassId id) const { return *infos_[size_t(id)]; }
  const GDataClassInfo* infoNamed(const QString& className) const { return byName_.value(className); }

  // Kind-category maps of entries and feeds. Keys: the bare term for no scheme
  // or the kind scheme, else {"scheme":"term"}.
  const GDataClassInfo* classForCategory(bool feed, const QString& scheme, const QString& term) const;
  static QString categoryKey(const QString& scheme, const QString& term);

 private:
  GDataClassRegistry();
  void registerClass(bool feed, const GDataClassInfo& info, const QString& scheme, const QString& term);
  std::vector<std::unique_ptr<GDataClassInfo>> infos_;
  QHash<QString, const GDataClassInfo*> byName_;
  QHash<QString, const GDataClassInfo*> entryMap_, feedMap_;
  friend struct GDataClassTable;
};

inline const GDataClassInfo& GDataClass(GDataClassId id) { return GDataClassRegistry::shared().info(id); }

// Anything stored in an object's extension map.
class GDataExtensionValue : public std::enable_shared_from_this<GDataExtensionValue> {
 public:
  virtual ~GDataExtensionValue() = default;
  const GDataClassInfo& classInfo() const { return *info_; }
  GDataClassId classId() const { return info_->id; }
  virtual bool isEqual(const GDataExtensionValue& other) const = 0;
  virtual GDataExtensionPtr copyValue() const = 0;
  virtual QString description() const = 0;

 protected:
  explicit GDataExtensionValue(const GDataClassInfo* info) : info_(info) {}
  const GDataClassInfo* info_;
  friend class GDataObject;
};

// An extension stored as an XML attribute (etag, kind, fields, ...).
class GDataAttribute : public GDataExtensionValue {
 public:
  using Ptr = std::shared_ptr<GDataAttribute>;
  static Ptr attributeWithValue(GDataClassId cls, const QString& value);
  explicit GDataAttribute(const GDataClassInfo* info) : GDataExtensionValue(info) {}

  const QString& stringValue() const { return stringValue_; }
  void setStringValue(const QString& value) { stringValue_ = value; }

  bool isEqual(const GDataExtensionValue& other) const override;
  GDataExtensionPtr copyValue() const override;
  QString description() const override;

 private:
  QString stringValue_;
};

class GDataObject : public GDataExtensionValue {
 public:
  // An empty object of the class (its own C++ type), initialised as the
  // class's init would (kind categories of entries and feeds, namespaces, ...).
  static GDataObjectPtr make(GDataClassId cls);
  template <typename T>
  static std::shared_ptr<T> make(GDataClassId cls) {
    return std::dynamic_pointer_cast<T>(make(cls));
  }
  // Parses `element` as an object of `cls` (or the class's surrogate).
  static GDataObjectPtr objectWithXMLElement(GDataClassId cls, const GDataXMLNode::ElementPtr& element,
                                             GDataObject* parent = nullptr, const QString& serviceVersion = {},
                                             bool shouldIgnoreUnknowns = false);

  explicit GDataObject(const GDataClassInfo* info);
  ~GDataObject() override;

  // ---- identity and tree
  const QString& elementName() const { return elementName_; }
  void setElementName(const QString& name) { elementName_ = name; }
  // The enclosing object (not owned); null once it is gone.
  GDataObject* parent() const { return static_cast<GDataObject*>(parent_.lock().get()); }
  void setParent(GDataObject* parent);
  const QVariant& userData() const { return userData_; }
  void setUserData(const QVariant& data) { userData_ = data; }
  QVariant propertyForKey(const QString& key) const { return userProperties_.value(key); }
  void setProperty(const QVariant& value, const QString& key);

  // ---- namespaces
  const GDataNamespaces& namespaces() const { return namespaces_; }
  void setNamespaces(const GDataNamespaces& namespaces) { namespaces_ = namespaces; }
  void addNamespaces(const GDataNamespaces& namespaces);
  GDataNamespaces completeNamespaces() const;
  void pruneInheritedNamespaces();
  static GDataNamespaces dictionaryForElementNamespaces(const GDataXMLNode::ElementPtr& element);

  // ---- versions
  QString serviceVersion() const;
  void setServiceVersion(const QString& version);
  bool isServiceVersionAtLeast(const QString& version) const;
  bool isServiceVersionAtMost(const QString& version) const;
  QString coreProtocolVersion() const;
  bool isCoreProtocolVersion1() const;
  bool shouldIgnoreUnknowns() const { return shouldIgnoreUnknowns_; }
  void setShouldIgnoreUnknowns(bool on) { shouldIgnoreUnknowns_ = on; }
  void setSurrogates(const QHash<GDataClassId, GDataClassId>& s) { surrogates_ = s; }
  GDataClassId classOrSurrogateForClass(GDataClassId cls) const;

  // ---- extensions
  QList<GDataExtensionPtr> objectsForExtensionClass(GDataClassId cls) const;
  GDataExtensionPtr objectForExtensionClass(GDataClassId cls) const;
  template <typename T>
  std::shared_ptr<T> objectForExtensionClass(GDataClassId cls) const {
    return std::dynamic_pointer_cast<T>(objectForExtensionClass(cls));
  }
  template <typename T>
  QList<std::shared_ptr<T>> objectsForExtensionClass(GDataClassId cls) const {
    QList<std::shared_ptr<T>> out;
    for (const auto& o : objectsForExtensionClass(cls))
      if (auto t = std::dynamic_pointer_cast<T>(o)) out << t;
    return out;
  }
  void setObject(const GDataExtensionPtr& object, GDataClassId cls);
  void setObjects(const QList<GDataExtensionPtr>& objects, GDataClassId cls);
  template <typename T>
  void setObjects(const QList<std::shared_ptr<T>>& objects, GDataClassId cls) {
    QList<GDataExtensionPtr> list;
    for (const auto& o : objects) list << o;
    setObjects(list, cls);
  }
  void addObject(const GDataExtensionPtr& object, GDataClassId cls);
  void removeObject(const GDataExtensionPtr& object, GDataClassId cls);
  QString attributeValueForExtensionClass(GDataClassId cls) const;
  void setAttributeValue(const QString& value, GDataClassId cls);
  // The classes present in the extension map, in storage order.
  QList<GDataClassId> extensionClasses() const;

  // ---- local attributes, content, child XML
  QString stringValueForAttribute(const QString& name) const { return attributes_.value(name); }
  void setStringValue(const QString& value, const QString& forAttribute);
  std::optional<int> intNumberForAttribute(const QString& name) const;
  std::optional<qint64> longLongNumberForAttribute(const QString& name) const;
  std::optional<double> doubleNumberForAttribute(const QString& name) const;
  std::optional<double> decimalNumberForAttribute(const QString& name) const;
  GDataDateTime::Ptr dateTimeForAttribute(const QString& name) const;
  bool boolValueForAttribute(const QString& name, bool defaultValue) const;
  void setBoolValue(bool value, bool defaultValue, const QString& forAttribute);
  void setExplicitBoolValue(bool value, const QString& forAttribute);
  void setDecimalNumberValue(std::optional<double> value, const QString& forAttribute);
  void setIntNumberValue(std::optional<qint64> value, const QString& forAttribute);
  void setDateTimeValue(const GDataDateTime::Ptr& value, const QString& forAttribute);
  QStringList attributeDeclarations() const { return info_->attributes; }

  bool hasDeclaredContentValue() const { return declaredContent_; }
  bool hasDeclaredChildXMLElements() const { return declaredChildXML_; }
  void addContentValueDeclaration() { declaredContent_ = true; }
  void addChildXMLElementsDeclaration() { declaredChildXML_ = true; }
  QString contentStringValue() const;
  void setContentStringValue(const QString& value);
  QList<GDataXMLNode::ElementPtr> childXMLElements() const { return childXMLElements_; }
  void setChildXMLElements(const QList<GDataXMLNode::ElementPtr>& elements);
  void addChildXMLElement(const GDataXMLNode::ElementPtr& element);

  // Nodes nothing claimed while parsing (empty when none).
  const QList<GDataXMLNode::Ptr>& unknownChildren() const { return unknownChildren_; }
  const QList<GDataXMLNode::Ptr>& unknownAttributes() const { return unknownAttributes_; }

  // ---- writing
  virtual GDataXMLNode::ElementPtr XMLElement() const;
  GDataXMLNode::ElementPtr XMLElementWithExtensionsAndDefaultName(const QString& defaultName) const;
  GDataXMLDocument::Ptr XMLDocument() const;

  // ---- equality, copy, description
  bool isEqual(const GDataExtensionValue& other) const override;
  GDataExtensionPtr copyValue() const override { return copy(); }
  GDataObjectPtr copy() const;
  size_t hash() const { return 0x6d617461; }  // equality compares contents: one hash for all
  QString description() const override;
  virtual QStringList itemsForDescription() const;
  // A description label with an optional version condition ("version>=2.0:title"):
  // the real label when the condition holds for this object's service version,
  // null when it fails, the label unchanged when it has no readable condition.
  QString labelAdjustedForVersion(const QString& label) const;

  // ---- class choice
  // The class for a "feed" or "entry" element from its kind attribute or
  // kind categories; `receiver` gives the fallback entry class of feeds.
  static const GDataClassInfo* objectClassForXMLElement(const GDataXMLNode::ElementPtr& element,
                                                       const GDataClassInfo& receiver);

  // ---- for subclasses: parsing helpers that mark what they read as parsed
  QList<GDataXMLNode::ElementPtr> elementsForName(const QString& qualifiedName, const QString& uri,
                                                  const GDataXMLNode::ElementPtr& parent);
  GDataXMLNode::ElementPtr childWithQualifiedName(const QString& qualifiedName, const QString& uri,
                                                  const GDataXMLNode::ElementPtr& parent);
  GDataObjectPtr objectForChildOfElement(const GDataXMLNode::ElementPtr& element, const QString& qualifiedName,
                                         const QString& uri, std::optional<GDataClassId> cls);
  QList<GDataObjectPtr> objectsForChildrenOfElement(const GDataXMLNode::ElementPtr& element,
                                                    const QString& qualifiedName, const QString& uri,
                                                    std::optional<GDataClassId> cls);
  QString stringValueFromElement(const GDataXMLNode::ElementPtr& element);
  void handleParsedElement(const GDataXMLNode::Ptr& node);
  void handleParsedAttribute(const GDataXMLNode::Ptr& node);

  // ---- for subclasses: writing helpers
  static void addToElement(const GDataXMLNode::ElementPtr& element, const GDataExtensionPtr& object);
  static void addAttributeIfNonNil(const GDataXMLNode::ElementPtr& element, const QString& name,
                                   const QString& value, const QString& uri = {});
  // A text child, its text filtered of control characters.
  static void addStringValue(const GDataXMLNode::ElementPtr& element, const QString& value);

 protected:
  // Hooks of classes with behaviour of their own; each calls its base first.
  virtual void initObject() {}
  virtual void parseFromElement(const GDataXMLNode::ElementPtr&) {}
  virtual void addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr&) const {}
  virtual void addAfterUnknownsToElement(const GDataXMLNode::ElementPtr&) const {}
  virtual void copyTo(GDataObject&) const {}
  virtual bool isEqualTo(const GDataObject&) const { return true; }
  // Whether a local attribute with this value is written (all are, by default).
  virtual bool shouldWriteAttribute(const QString&, const QString&) const { return true; }
  // Whether the local attribute maps compare equal (classes may ignore some).
  bool hasAttributesEqualToAttributesOf(const GDataObject& other) const;
  static QString descriptionWithItems(const GDataObject& object, const QStringList& items);
  static void addItem(QStringList& items, const QString& label, const QString& value);

  void parse(const GDataXMLNode::ElementPtr& element, GDataObject* parent);

  QString elementName_;
  std::weak_ptr<GDataExtensionValue> parent_;
  GDataNamespaces namespaces_;
  struct ExtensionSlot {
    GDataClassId cls;
    QList<GDataExtensionPtr> objects;
    bool isList = false;
  };
  std::vector<ExtensionSlot> extensions_;
  QHash<QString, QString> attributes_;
  QString contentValue_;
  QList<GDataXMLNode::ElementPtr> childXMLElements_;
  QList<GDataXMLNode::Ptr> unknownChildren_;
  QList<GDataXMLNode::Ptr> unknownAttributes_;
  bool shouldIgnoreUnknowns_ = false;
  bool declaredContent_ = false;
  bool declaredChildXML_ = false;
  QHash<GDataClassId, GDataClassId> surrogates_;
  QString serviceVersion_;
  mutable QString coreProtocolVersion_;
  QVariant userData_;
  QVariantMap userProperties_;

 private:
  void parseExtensions(const GDataXMLNode::ElementPtr& element);
  ExtensionSlot* slot(GDataClassId cls);
  const ExtensionSlot* slot(GDataClassId cls) const;
  void ensureElementName(const GDataExtensionPtr& object, GDataClassId cls);
  friend struct GDataClassTable;
};

}  // namespace tessaly
