/*
 * Element classes here read and write their attributes through the GDataObject helpers for
 * strings, numbers, bools and extension attributes. GDataEntryContent and GDataInlineLink also
 * keep an extra child object in a private field. Because of that field they override the parse,
 * serialize, copy and equality hooks, so the field takes part in reading, writing, cloning and
 * comparison. GDataLink and GDataCategory add static helpers that search or filter lists of their
 * own kind.
 */
#pragma once
// Atom and GData core elements with behaviour of their own: entry content
// (text, kept XML or an inline entry/feed), links, categories, people, inline
// entry and feed links, and the publishing control. The other core elements
// (identifiers, dates, OpenSearch numbers, batch elements, the generator, the
// ETag/kind/fields attributes) are plain descriptors over the generic engine.

#include "gdata/elements/GDataValueConstruct.h"

namespace tessaly {

// Text goes in the base's contentValue_, and an inline entry or feed goes in childObject_. The
// overridden hooks below handle both, and stringValue only reports text when the content was
// declared as a content value.
class GDataEntryContent : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataEntryContent>;
  using GDataObject::GDataObject;

  // Each factory defaults to the atom content class id, but the same content class can be built on
  // another id passed as cls.
  static Ptr contentWithString(const QString& text, GDataClassId cls = GDataClassId::GDataAtomContent);
  static Ptr contentWithSourceURI(const QString& uri, const QString& type,
                                  GDataClassId cls = GDataClassId::GDataAtomContent);
  static Ptr contentWithXMLValue(const GDataXMLNode::ElementPtr& element, const QString& type,
                                 GDataClassId cls = GDataClassId::GDataAtomContent);
  // Unlike contentWithString, this always uses the default GDataAtomContent class id, because it
  // passes no cls.
  static Ptr textConstructWithString(const QString& text) { return contentWithString(text); }

  QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
  // The base call is qualified because declaring setStringValue(text) in this class hides the
  // base's two-argument overload.
  void setType(const QString& t) { GDataObject::setStringValue(t, QStringLiteral("type")); }
  QString lang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
  void setLang(const QString& l) { GDataObject::setStringValue(l, QStringLiteral("xml:lang")); }
  QString sourceURI() const { return stringValueForAttribute(QStringLiteral("src")); }
  void setSourceURI(const QString& s) { GDataObject::setStringValue(s, QStringLiteral("src")); }

  // Null unless the element holds text content.
  QString stringValue() const { return hasDeclaredContentValue() ? contentValue_ : QString(); }
  void setStringValue(const QString& text);
  void setXMLValues(const QList<GDataXMLNode::ElementPtr>& elements);
  void addXMLValue(const GDataXMLNode::ElementPtr& element);
  GDataObjectPtr childObject() const { return childObject_; }
  // Assigns the shared pointer, so caller and element share the same object until copyTo makes a
  // clone's copy.
  void setChildObject(const GDataObjectPtr& object) { childObject_ = object; }

  static bool isTextType(const QString& type);

  QStringList itemsForDescription() const override;

 protected:
  void parseFromElement(const GDataXMLNode::ElementPtr& element) override;
  void addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const override;
  void copyTo(GDataObject& target) const override;
  bool isEqualTo(const GDataObject& other) const override;

 private:
  // Private to this class, so the base hooks cannot reach it; parseFromElement,
  // addBeforeUnknownsToElement, copyTo and isEqualTo are overridden to carry it.
  GDataObjectPtr childObject_;
};

// Most accessors map to plain attributes. The nested content is an extension object stored under
// GDataAtomContent, and the ETag is an extension attribute rather than a named one.
class GDataLink : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataLink>;
  using GDataObject::GDataObject;
  // This overload builds a new link; the overload taking a list of links with the same first two
  // arguments searches that list instead.
  static Ptr linkWithRel(const QString& rel, const QString& type, const QString& href);

  // "alternate" when the attribute is absent or empty.
  QString rel() const;
  void setRel(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("rel")); }
  QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
  void setType(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("type")); }
  QString href() const { return stringValueForAttribute(QStringLiteral("href")); }
  void setHref(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("href")); }
  QString hrefLang() const { return stringValueForAttribute(QStringLiteral("hrefLang")); }
  QString title() const { return stringValueForAttribute(QStringLiteral("title")); }
  void setTitle(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("title")); }
  QString titleLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
  // Read through the 64-bit helper, so lengths over the int range are reported whole.
  std::optional<qint64> resourceLength() const { return longLongNumberForAttribute(QStringLiteral("length")); }
  void setResourceLength(std::optional<qint64> v) { setIntNumberValue(v, QStringLiteral("length")); }
  // Goes through the GDataETagAttribute extension class, so it is read and written only where that
  // attribute class is declared for the link.
  QString ETag() const { return attributeValueForExtensionClass(GDataClassId::GDataETagAttribute); }
  void setETag(const QString& v) { setAttributeValue(v, GDataClassId::GDataETagAttribute); }
  // Returns what setContent stored under the GDataAtomContent extension class.
  std::shared_ptr<GDataEntryContent> content() const;
  void setContent(const std::shared_ptr<GDataEntryContent>& c) { setObject(c, GDataClassId::GDataAtomContent); }
  // Null for an empty href.
  QString URL() const { return href().isEmpty() ? QString() : href(); }
  // The video service's upload token child ("yt:token").
  QString youTubeToken() const;
  void setYouTubeToken(const QString& token);

  static QStringList linkNamesFromLinks(const QList<Ptr>& links);
  static Ptr linkWithRel(const QString& rel, const QString& type, const QList<Ptr>& links);
  static Ptr linkWithRelAttributeSuffix(const QString& suffix, const QList<Ptr>& links);
};

// Scheme, term, label and language are all attributes. The static helpers below filter, test or
// collect labels from a list of categories without changing it.
class GDataCategory : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataCategory>;
  using GDataObject::GDataObject;
  static Ptr categoryWithScheme(const QString& scheme, const QString& term);
  static Ptr categoryWithLabel(const QString& label);

  QString scheme() const { return stringValueForAttribute(QStringLiteral("scheme")); }
  void setScheme(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("scheme")); }
  QString term() const { return stringValueForAttribute(QStringLiteral("term")); }
  void setTerm(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("term")); }
  QString label() const { return stringValueForAttribute(QStringLiteral("label")); }
  void setLabel(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("label")); }
  QString labelLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }

  static QList<Ptr> categoriesWithScheme(const QString& scheme, const QList<Ptr>& categories);
  static QList<Ptr> categoriesWithSchemePrefix(const QString& prefix, const QList<Ptr>& categories);
  static QStringList categoryLabelsFromCategories(const QList<Ptr>& categories);
  // A null criterion matches anything.
  static bool categoriesContain(const QList<Ptr>& categories, const QString& scheme, const QString& term,
                                const QString& label);
  static bool categoriesContainLabel(const QList<Ptr>& categories, const QString& label);
};

class GDataPerson : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataPerson>;
  using GDataObject::GDataObject;
  // Defaults to the atom author class, so any other person element, such as a contributor, needs
  // its class id passed as cls.
  static Ptr personWithName(const QString& name, const QString& email,
                            GDataClassId cls = GDataClassId::GDataAtomAuthor);
  // Unlike nameLang, which reads an attribute, name, email and URI have out-of-line bodies.
  QString name() const;
  void setName(const QString& v);
  QString nameLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
  QString email() const;
  void setEmail(const QString& v);
  QString URI() const;
  void setURI(const QString& v);
  QStringList itemsForDescription() const override;
};

// gd:entryLink and gd:feedLink: a link that may hold the entry or feed inline.
class GDataInlineLink : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataInlineLink>;
  using GDataObject::GDataObject;
  static Ptr entryLinkWithHref(const QString& href, bool isReadOnly);
  static Ptr feedLinkWithHref(const QString& href, bool isReadOnly);

  QString href() const { return stringValueForAttribute(QStringLiteral("href")); }
  void setHref(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("href")); }
  QString rel() const { return stringValueForAttribute(QStringLiteral("rel")); }
  void setRel(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("rel")); }
  // The getter and setter both use false as the default, so a link with no readOnly attribute
  // reads as writable.
  bool isReadOnly() const { return boolValueForAttribute(QStringLiteral("readOnly"), false); }
  void setIsReadOnly(bool v) { setBoolValue(v, false, QStringLiteral("readOnly")); }
  std::optional<int> countHint() const { return intNumberForAttribute(QStringLiteral("countHint")); }
  void setCountHint(std::optional<int> v) { setIntNumberValue(v, QStringLiteral("countHint")); }
  // The inline entry (entry links) or feed (feed links).
  GDataObjectPtr entry() const { return inlineObject_; }
  // entry and feed return the same inlineObject_, so setEntry and setFeed overwrite each other
  // whatever the link's kind.
  GDataObjectPtr feed() const { return inlineObject_; }
  void setEntry(const GDataObjectPtr& o) { inlineObject_ = o; }
  void setFeed(const GDataObjectPtr& o) { inlineObject_ = o; }

  QStringList itemsForDescription() const override;

 protected:
  void parseFromElement(const GDataXMLNode::ElementPtr& element) override;
  void addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const override;
  void copyTo(GDataObject& target) const override;
  bool isEqualTo(const GDataObject& other) const override;

 private:
  // Held outside the base's extension storage, which is why the parse, serialize, copy and
  // equality hooks are overridden.
  GDataObjectPtr inlineObject_;
};

// Only the draft flag is exposed; atomPubControl also declares the "app" namespace on the element
// it returns.
class GDataAtomPubControl : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataAtomPubControl>;
  using GDataObject::GDataObject;
  // The control with the "app" namespace declared on it.
  static Ptr atomPubControl();
  static Ptr atomPubControlWithIsDraft(bool isDraft);
  bool isDraft() const;
  void setIsDraft(bool draft);
  QStringList itemsForDescription() const override;
};

}  // namespace tessaly
