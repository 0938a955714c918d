#pragma once
// An XML tree over libxml2: documents, elements, attributes, text, comments and
// namespace declarations, with the operations of a desktop XML tree (names with
// prefixes and namespace URIs, children, attributes, XPath, serialisation).
//
// Ownership: every wrapper holds a share of the tree it points into, so a node
// stays valid for as long as any wrapper of it (or of any node of the same tree)
// exists. Nodes made by the class constructors are free-standing trees of their
// own. Adding a child or an attribute copies it into the receiving tree;
// removing a child detaches it and keeps it alive with its old tree, so
// wrappers handed out earlier never dangle.
//
// Parsing never loads a DTD, never expands entities and never touches the
// network; a document that carries a DOCTYPE declaration is refused.
//
// Threads: a tree is used by one thread at a time; a finished tree may be
// handed to another thread whole.

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

struct _xmlNode;
struct _xmlDoc;

namespace tessaly {

class GDataXMLElement;
class GDataXMLDocument;
struct GDataXMLTree;

// Error domain of the parse and XPath errors of this layer.
extern const char* const kGDataXMLErrorDomain;

class GDataXMLNode : public std::enable_shared_from_this<GDataXMLNode> {
 public:
  using Ptr = std::shared_ptr<GDataXMLNode>;
  using ElementPtr = std::shared_ptr<GDataXMLElement>;

  enum class Kind {
    Invalid,
    Document,
    Element,
    Attribute,
    Namespace,
    ProcessingInstruction,
    Comment,
    Text,
    DTD,
  };

  virtual ~GDataXMLNode();
  GDataXMLNode(const GDataXMLNode&) = delete;
  GDataXMLNode& operator=(const GDataXMLNode&) = delete;

  // Free-standing nodes. A name may carry a prefix ("media:group"); the prefix
  // is bound to its namespace when the node is added to a tree declaring it.
  static ElementPtr elementWithName(const QString& name);
  static ElementPtr elementWithName(const QString& name, const QString& stringValue);
  // An element in the namespace `uri`; named "{uri}:local" until it is added
  // to a tree where a prefix is declared for that URI.
  static ElementPtr elementWithNameURI(const QString& name, const QString& uri);
  // An element in `uri` that prefers the prefix of `qualifiedName`: bound to
  // that prefix when it is declared for `uri`, else to any prefix declared for
  // `uri`, else given a declaration of its own when written.
  static ElementPtr elementWithQualifiedName(const QString& qualifiedName, const QString& uri);
  static Ptr attributeWithName(const QString& name, const QString& stringValue);
  // An attribute in `uri`, preferring the prefix of `name` (see elementWithQualifiedName).
  static Ptr attributeWithName(const QString& name, const QString& uri, const QString& stringValue);
  static Ptr textWithStringValue(const QString& value);
  static Ptr commentWithStringValue(const QString& value);
  // A namespace declaration: `name` is the prefix ("" for the default namespace).
  static Ptr namespaceWithName(const QString& name, const QString& uri);

  // Wrappers around raw libxml2 nodes (for code inside this layer and its
  // tests). Consuming takes ownership of a node without a parent; borrowing
  // leaves the node to whoever owns it, who must keep it alive.
  static Ptr nodeConsumingXMLNode(_xmlNode* node);
  static Ptr nodeBorrowingXMLNode(_xmlNode* node);

  // Text of the node: joined descendant text for elements, the value for
  // attributes, the URI for namespaces.
  QString stringValue() const;
  // Elements: replaces every child by one text node. Others: sets the value.
  void setStringValue(const QString& value);

  // The node serialised, trimmed of white space and line ends.
  QString XMLString() const;

  QString localName() const;
  QString prefix() const;
  QString URI() const;
  QString qualifiedName() const;
  QString name() const { return qualifiedName(); }
  static QString localNameForName(const QString& name);
  static QString prefixForName(const QString& name);

  int childCount() const;
  QList<Ptr> children() const;
  Ptr childAtIndex(int index) const;
  Kind kind() const;

  // XPath relative to this node. Without a namespace map, the root element's
  // namespaces are registered, the default one under the prefix "_def_ns".
  // Result nodes are wrappers into this tree.
  QList<Ptr> nodesForXPath(const QString& xpath, ErrorPtr* error = nullptr) const;
  QList<Ptr> nodesForXPath(const QString& xpath, const QMap<QString, QString>& namespaces,
                           ErrorPtr* error = nullptr) const;

  QString description() const;

  // Deep structural equality: kind, name, namespace, value, attributes (in any
  // order) and children (in order).
  bool isEqual(const GDataXMLNode& other) const;
  size_t hash() const;
  // Whether both wrappers stand for the same node of the same tree.
  bool isSameNode(const GDataXMLNode& other) const { return xmlNode_ == other.xmlNode_; }
  // A deep copy as a free-standing tree.
  Ptr copy() const;

  _xmlNode* XMLNode() const { return xmlNode_; }
  bool shouldFreeXMLNode() const { return shouldFreeXMLNode_; }

 protected:
  GDataXMLNode(_xmlNode* node, bool owns, std::shared_ptr<GDataXMLTree> tree);
  static Ptr wrap(_xmlNode* node, const std::shared_ptr<GDataXMLTree>& tree);
  bool isNamespaceNode() const;

  _xmlNode* xmlNode_ = nullptr;
  bool shouldFreeXMLNode_ = false;
  std::shared_ptr<GDataXMLTree> tree_;

  friend class GDataXMLElement;
  friend class GDataXMLDocument;
};

class GDataXMLElement : public GDataXMLNode {
 public:
  // Parses `xml` and keeps a copy of its root element; nullptr and `error` on failure.
  static ElementPtr elementWithXMLString(const QString& xml, ErrorPtr* error = nullptr);

  QList<Ptr> namespaces() const;
  void setNamespaces(const QList<Ptr>& namespaces);
  void addNamespace(const Ptr& ns);

  // Copies `child` (element, text, comment, attribute or namespace) into this
  // element and binds its prefixes and namespace URIs to declarations in scope.
  void addChild(const Ptr& child);
  // Moves a free-standing element made by this layer into this element without
  // copying it. The wrapper passed in then points into this tree.
  void adoptChild(const ElementPtr& child);
  void removeChild(const Ptr& child);

  // Children by qualified name ("media:title"), or by local name and namespace URI.
  QList<ElementPtr> elementsForName(const QString& name) const;
  QList<ElementPtr> elementsForLocalName(const QString& localName, const QString& uri) const;
  // Element children only, in document order.
  QList<ElementPtr> childElements() const;

  QList<Ptr> attributes() const;
  void addAttribute(const Ptr& attribute);
  // Adds (or replaces) an attribute without making a free-standing node first;
  // with a URI, as attributeWithName(name, uri, value) would make it.
  void addAttributeWithName(const QString& name, const QString& uri, const QString& value);
  // Appends a text child.
  void appendText(const QString& text);
  Ptr attributeForName(const QString& name) const;
  Ptr attributeForLocalName(const QString& localName, const QString& uri) const;
  // The prefix declared in scope for `uri` (null when none).
  QString resolvePrefixForNamespaceURI(const QString& uri) const;

 protected:
  using GDataXMLNode::GDataXMLNode;
  void linkAttribute(_xmlNode* attribute);
  friend class GDataXMLNode;
  friend class GDataXMLDocument;
};

class GDataXMLDocument {
 public:
  using Ptr = std::shared_ptr<GDataXMLDocument>;

  // Parse; nullptr with `error` (domain kGDataXMLErrorDomain, code -1) on failure.
  // `options` is accepted for symmetry with the desktop tree and not used.
  // Bytes must be UTF-8 or UTF-16 (GDataXMLInputCheck.h); a string's
  // characters are read whatever its declaration names. Documents past the
  // limits of GDataXMLLimits are refused before libxml2 parses them.
  static Ptr documentWithXMLString(const QString& xml, int options = 0, ErrorPtr* error = nullptr);
  static Ptr documentWithData(const QByteArray& data, int options = 0, ErrorPtr* error = nullptr);
  // A new document holding a copy of `root`.
  static Ptr documentWithRootElement(const GDataXMLNode::ElementPtr& root);

  ~GDataXMLDocument();

  GDataXMLNode::ElementPtr rootElement() const;
  // The document serialised in UTF-8 with its XML declaration, which always
  // names UTF-8 (an encoding set below is kept on the document but never
  // used for output).
  QByteArray XMLData() const;
  void setVersion(const QString& version);
  void setCharacterEncoding(const QString& encoding);

  QList<GDataXMLNode::Ptr> nodesForXPath(const QString& xpath, ErrorPtr* error = nullptr) const;
  QList<GDataXMLNode::Ptr> nodesForXPath(const QString& xpath, const QMap<QString, QString>& namespaces,
                                         ErrorPtr* error = nullptr) const;

  _xmlDoc* XMLDoc() const;

 private:
  explicit GDataXMLDocument(std::shared_ptr<GDataXMLTree> tree);
  std::shared_ptr<GDataXMLTree> tree_;
};

}  // namespace tessaly
