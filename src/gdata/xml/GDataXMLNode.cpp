/*
 * Wraps libxml2 nodes in GDataXMLNode, GDataXMLElement and GDataXMLDocument objects, all sharing
 * one GDataXMLTree that owns the libxml2 memory. A tree holds a parsed or built document or one
 * free-standing node. Nodes removed or replaced are parked in it rather than freed, so other
 * wrappers stay usable until the tree's last holder goes. A name can be written before its
 * namespace is declared, as "{uri}prefix:local". It is bound when a subtree is grafted in
 * (fixGraftedNames) and gets a declaration of its own before serialising
 * (declareUnboundNamespaces). Parsing runs xmlDocumentAsUtf8 and xmlLimitsViolation before libxml2
 * sees a byte, and stops at any DOCTYPE.
 */
#include "gdata/xml/GDataXMLNode.h"

#include "gdata/xml/GDataXMLInputCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QHash>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace tessaly {

// The domain of both parse and XPath errors.
const char* const kGDataXMLErrorDomain = "com.tessaly.GDataXML.ErrorDomain";

namespace {

// libxml2 is initialised once, before the first node is made or parsed.
struct ParserInit {
  ParserInit() { xmlInitParser(); }
};
// A function-local static, so C++ initialises it once, even when first calls race.
void ensureParser() { static ParserInit init; }

// A null libxml2 string gives a null QString, which some callers tell apart from an empty one.
QString str(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }
const xmlChar* bytes(const QByteArray& b) { return reinterpret_cast<const xmlChar*>(b.constData()); }

bool isElement(xmlNodePtr n) { return n && n->type == XML_ELEMENT_NODE; }
// Callers check the node's type first; only then is the pointer read as an attribute or namespace
// structure.
xmlAttrPtr asAttr(xmlNodePtr n) { return reinterpret_cast<xmlAttrPtr>(n); }
xmlNsPtr asNs(xmlNodePtr n) { return reinterpret_cast<xmlNsPtr>(n); }

}  // namespace

// What keeps nodes alive: a parsed or built document, or a free-standing node
// (element, text, comment, attribute) or namespace declaration. Nodes detached
// from the tree are parked here until the tree goes, so that wrappers of them
// stay valid. When a free-standing root is moved into another tree, this tree
// keeps that tree alive instead.
struct GDataXMLTree {
  xmlDocPtr doc = nullptr;
  xmlNodePtr root = nullptr;
  xmlNsPtr ns = nullptr;
  std::vector<xmlNodePtr> detached;
  std::vector<xmlNsPtr> detachedNs;
  // Set by adoptChild when this tree's root moves into another tree: wrappers still holding this
  // tree point into nodes the other one now owns, so it is kept alive with this one.
  std::shared_ptr<GDataXMLTree> adoptedBy;

  ~GDataXMLTree() {
    // Detached nodes may still point at the document's name dictionary, so
    // they go before the document.
    for (xmlNodePtr n : detached) {
      // Attributes are freed with xmlFreeProp, other nodes with xmlFreeNode, which frees their
      // subtrees too.
      if (n->type == XML_ATTRIBUTE_NODE) xmlFreeProp(asAttr(n));
      else xmlFreeNode(n);
    }
    for (xmlNsPtr n : detachedNs) xmlFreeNs(n);
    // root holds the free-standing node when there is no document; adoptChild clears it once the
    // node belongs to another tree, so it is freed only there.
    if (root) {
      if (root->type == XML_ATTRIBUTE_NODE) xmlFreeProp(asAttr(root));
      else xmlFreeNode(root);
    }
    if (ns) xmlFreeNs(ns);
    if (doc) xmlFreeDoc(doc);
  }

  // Unlinking keeps the memory: wrappers of the node still work, but it is no longer in the tree
  // or in its output.
  void park(xmlNodePtr n) {
    xmlUnlinkNode(n);
    detached.push_back(n);
  }
};

namespace {

// Detaches a node; a tree keeps it until the tree goes, a borrowed node with
// no tree of ours is freed at once.
void park(GDataXMLTree* tree, xmlNodePtr n) {
  if (tree) {
    tree->park(n);
    return;
  }
  // With no tree to park it in, the node is freed at once.
  xmlUnlinkNode(n);
  if (n->type == XML_ATTRIBUTE_NODE) xmlFreeProp(asAttr(n));
  else xmlFreeNode(n);
}

void parkNs(GDataXMLTree* tree, xmlNsPtr ns) {
  // Declarations are xmlNs, not xmlNode, so they are parked in a list of their own.
  if (tree) tree->detachedNs.push_back(ns);
  else xmlFreeNs(ns);
}

// A free-standing copy of an attribute. An attribute in a namespace is named
// "{uri}prefix:local" so the copy keeps its namespace until it is added to an
// element, where the name is bound again ("xml:" names stay as they are).
xmlNodePtr copyAttribute(xmlNodePtr node) {
  // An attribute "lang" in namespace "urn:a" with prefix "g" becomes "{urn:a}g:lang"; one with
  // prefix "xml" becomes "xml:lang".
  auto* src = reinterpret_cast<xmlAttrPtr>(node);
  QByteArray name(reinterpret_cast<const char*>(src->name));
  if (src->ns && src->ns->href) {
    const QByteArray prefix = src->ns->prefix ? QByteArray(reinterpret_cast<const char*>(src->ns->prefix)) : QByteArray();
    if (prefix == "xml") name = "xml:" + name;
    else name = "{" + QByteArray(reinterpret_cast<const char*>(src->ns->href)) + "}" + prefix + ":" + name;
  }
  xmlChar* value = xmlNodeGetContent(node);
  // With a null element, xmlNewProp makes an attribute attached to nothing; a null content becomes
  // an empty value.
  xmlAttrPtr copy = xmlNewProp(nullptr, reinterpret_cast<const xmlChar*>(name.constData()), value ? value : BAD_CAST "");
  xmlFree(value);
  return reinterpret_cast<xmlNodePtr>(copy);
}

}  // namespace

namespace {

// The new tree owns the node as its root, or as its namespace when the node is a declaration,
// which is what makes wrap mark the wrapper as owning.
std::shared_ptr<GDataXMLTree> treeOwning(xmlNodePtr node) {
  auto t = std::make_shared<GDataXMLTree>();
  if (node && node->type == XML_NAMESPACE_DECL) t->ns = asNs(node);
  else t->root = node;
  return t;
}

// ---- namespace binding ---------------------------------------------------

// The innermost declaration of `uri` visible from `scope`. Attributes need a
// declaration with a prefix, since the default namespace does not apply to them.
xmlNsPtr findNsByHref(xmlNodePtr scope, const xmlChar* uri, bool forAttribute) {
  // Walks up through elements only, so the search stops below the document node.
  for (xmlNodePtr n = scope; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
      if (!xmlStrEqual(ns->href, uri)) continue;
      if (forAttribute && !ns->prefix) continue;
      // A prefix holding ":" (libxml2 keeps such a declaration of a document
      // that is not namespace-well-formed) names nothing: a name written with
      // it reads back as another prefix and local name.
      if (ns->prefix && xmlStrchr(ns->prefix, ':')) continue;
      // A nearer declaration of the same prefix would hide this one.
      if (xmlSearchNs(scope->doc, scope, ns->prefix) == ns) return ns;
    }
  }
  return nullptr;
}

// The innermost declaration of a prefix. A null prefix finds the default declaration, since
// xmlStrEqual treats two nulls as equal.
xmlNsPtr findNsByPrefix(xmlNodePtr scope, const xmlChar* prefix) {
  for (xmlNodePtr n = scope; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
      if (xmlStrEqual(ns->prefix, prefix)) return ns;
  return nullptr;
}

// Splits "{uri}prefix:local" (or the URI-only form "{uri}:local") into its
// parts. A namespace name may hold "}" where a prefix or local name cannot, so
// the URI ends at the last one.
bool splitURIName(const char* name, QByteArray* uri, QByteArray* prefix, QByteArray* local) {
  if (name[0] != '{') return false;
  // "{a}b}p:l" gives URI "a}b", prefix "p" and local name "l".
  const char* close = strrchr(name, '}');
  if (!close) return false;
  *uri = QByteArray(name + 1, int(close - name - 1));
  const char* rest = close + 1;
  // The first colon after the URI ends the prefix: "{urn:a}:l" gives an empty prefix and local
  // name "l".
  const char* colon = strchr(rest, ':');
  *prefix = colon ? QByteArray(rest, int(colon - rest)) : QByteArray();
  *local = QByteArray(colon ? colon + 1 : rest);
  return true;
}

// Binds a name of the form "{uri}prefix:local" or "prefix:local" that was
// given before its namespace was in scope. `scope` is the element the name
// lives on.
void bindName(xmlNodePtr node, xmlNodePtr scope, bool isAttribute) {
  // Bound or nameless nodes are left as they are, so calling this again changes nothing.
  if (node->ns || !node->name) return;
  const char* name = reinterpret_cast<const char*>(node->name);
  QByteArray uri, prefix, local;
  if (splitURIName(name, &uri, &prefix, &local)) {
    xmlNsPtr ns = nullptr;
    // The preferred prefix wins when it is bound to the same URI.
    if (!prefix.isEmpty()) {
      xmlNsPtr byPrefix = xmlSearchNs(scope->doc, scope, bytes(prefix));
      if (byPrefix && xmlStrEqual(byPrefix->href, bytes(uri))) ns = byPrefix;
    }
    if (!ns) ns = findNsByHref(scope, bytes(uri), isAttribute);
    // When nothing in scope declares the URI, the name keeps its "{uri}" form until
    // declareUnboundNamespaces gives it a declaration at serialising.
    if (ns) {
      xmlNodeSetName(node, bytes(local));
      node->ns = ns;
    }
    return;
  }
  const char* colon = strchr(name, ':');
  if (!colon) {
    // An element without a prefix is in the default namespace in scope, as
    // its serialised form says.
    if (!isAttribute)
      if (xmlNsPtr ns = findNsByPrefix(scope, nullptr)) node->ns = ns;
    return;
  }
  QByteArray pre(name, int(colon - name));
  // These two prefixes are never bound to a declaration here.
  if (pre == "xml" || pre == "xmlns") return;
  if (xmlNsPtr ns = findNsByPrefix(scope, bytes(pre))) {
    QByteArray loc(colon + 1);
    xmlNodeSetName(node, bytes(loc));
    node->ns = ns;
  }
}

// Goes through the whole subtree, attributes included, so nothing under node still refers to
// `from`.
void remapNs(xmlNodePtr node, xmlNsPtr from, xmlNsPtr to) {
  if (node->ns == from) node->ns = to;
  if (node->type != XML_ELEMENT_NODE) return;
  for (xmlAttrPtr a = node->properties; a; a = a->next)
    if (a->ns == from) a->ns = to;
  for (xmlNodePtr c = node->children; c; c = c->next) remapNs(c, from, to);
}

// After a subtree is grafted: drop namespace declarations that repeat one
// already in scope (moving references to the one in scope) and bind names
// whose namespace was not known when they were made.
void fixGraftedNames(GDataXMLTree* tree, xmlNodePtr node) {
  // An attribute grafted alone is bound against the element it now hangs on.
  if (node->type == XML_ATTRIBUTE_NODE) {
    bindName(node, node->parent, true);
    return;
  }
  if (node->type != XML_ELEMENT_NODE) return;
  xmlNsPtr* link = &node->nsDef;
  while (*link) {
    xmlNsPtr ns = *link;
    // The search starts at the parent, so only a declaration already in scope above the grafted
    // node counts as a repeat.
    xmlNsPtr outer = node->parent && node->parent->type == XML_ELEMENT_NODE
                         ? xmlSearchNs(node->doc, node->parent, ns->prefix)
                         : nullptr;
    if (outer && xmlStrEqual(outer->href, ns->href)) {
      *link = ns->next;
      ns->next = nullptr;
      remapNs(node, ns, outer);
      parkNs(tree, ns);
    } else {
      link = &ns->next;
    }
  }
  bindName(node, node, false);
  for (xmlAttrPtr a = node->properties; a; a = a->next) bindName(reinterpret_cast<xmlNodePtr>(a), node, true);
  // Children are visited after this element's declarations are settled, so they see the final
  // scope.
  for (xmlNodePtr c = node->children; c; c = c->next) fixGraftedNames(tree, c);
}

// Before serialising: names still of the form "{uri}..." get a declaration
// of their own (with their preferred prefix when it is free), so the output
// is always well-formed.
void declareUnboundNamespaces(xmlNodePtr node, int& counter) {
  // The counter runs across the whole dump, so generated prefixes "ns0", "ns1" and so on never
  // repeat.
  if (node->type != XML_ELEMENT_NODE) return;
  auto bindOrDeclare = [&](xmlNodePtr n, bool isAttribute) {
    if (n->ns || !n->name || n->name[0] != '{') return;
    bindName(n, node, isAttribute);
    if (n->ns) return;
    QByteArray uri, prefix, local;
    if (!splitURIName(reinterpret_cast<const char*>(n->name), &uri, &prefix, &local)) return;
    // The preferred prefix is used only when it is free here: for "{urn:a}g:x" with "g" already
    // bound to another URI, "ns0" is declared instead.
    if (prefix.isEmpty() || xmlSearchNs(node->doc, node, bytes(prefix))) {
      do {
        prefix = "ns" + QByteArray::number(counter++);
      } while (xmlSearchNs(node->doc, node, bytes(prefix)));
    }
    // Declared on this element, so the bindName that follows finds it.
    xmlNewNs(node, bytes(uri), bytes(prefix));
    bindName(n, node, isAttribute);
  };
  bindOrDeclare(node, false);
  for (xmlAttrPtr a = node->properties; a; a = a->next) bindOrDeclare(reinterpret_cast<xmlNodePtr>(a), true);
  for (xmlNodePtr c = node->children; c; c = c->next) declareUnboundNamespaces(c, counter);
}

QString dump(xmlNodePtr node) {
  if (!node) return {};
  xmlBufferPtr buf = xmlBufferCreate();
  // A declaration is written as the attribute that makes it, such as xmlns:g="urn:a".
  if (node->type == XML_NAMESPACE_DECL) {
    xmlNsPtr ns = asNs(node);
    QString s = ns->prefix ? QStringLiteral("xmlns:%1=\"%2\"").arg(str(ns->prefix), str(ns->href))
                           : QStringLiteral("xmlns=\"%1\"").arg(str(ns->href));
    xmlBufferFree(buf);
    return s;
  }
  if (node->type == XML_ELEMENT_NODE) {
    int counter = 0;
    // The added declarations stay in the tree after the dump.
    declareUnboundNamespaces(node, counter);
  }
  xmlNodeDump(buf, node->doc, node, 0, 0);
  QString s = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
  xmlBufferFree(buf);
  // trimmed also removes leading and trailing white space from a text node's own content.
  return s.trimmed();
}

// ---- parsing ---------------------------------------------------------------

struct ParseState {
  bool sawDoctype = false;
};

// Stops the parse at the first DOCTYPE and notes it, so the caller reports that instead of a
// well-formedness error.
void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(ctxt->_private)->sawDoctype = true;
  xmlStopParser(ctxt);
}

ErrorPtr parseError(const QString& message) {
  return Error::make(QString::fromLatin1(kGDataXMLErrorDomain), -1, message);
}

// `fromText`: the bytes are a string's characters in UTF-8 (whatever a
// declaration inside says); otherwise they are a document's bytes, in UTF-8
// or UTF-16 as they and their declaration say.
std::shared_ptr<GDataXMLTree> parseTree(const QByteArray& data, ErrorPtr* error, bool fromText = false) {
  ensureParser();
  auto fail = [&](const QString& message) {
    if (error) *error = parseError(message);
    return nullptr;
  };
  // Empty input is refused here; xmlDocumentAsUtf8 would pass it as empty bytes.
  if (data.isEmpty()) return fail(QStringLiteral("empty XML document"));
  QString why;
  QByteArray text;
  if (fromText) {
    // Bytes from QString::toUtf8 are UTF-8 already, so encoding detection is skipped; only the
    // size and a leading mark are handled.
    if (data.size() > GDataXMLLimits::kMaxDocumentBytes) return fail(xmlDocumentTooLarge());
    text = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
  } else {
    text = xmlDocumentAsUtf8(data, &why);
    if (text.isNull()) return fail(why);
  }
  // Limits first: past them, libxml2's own work grows faster than the text.
  if (const QString over = xmlLimitsViolation(text); !over.isEmpty()) return fail(over);
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return fail(QStringLiteral("out of memory"));
  ParseState state;
  ctxt->_private = &state;
  // A DOCTYPE could declare entities or point at external files; answers from
  // a server have no business carrying one, so the parse stops at it.
  ctxt->sax->internalSubset = refuseDoctype;
  // The text is UTF-8 by now: the declaration's encoding (checked above, or
  // that of a string's former bytes) is not to switch the parser. The checks
  // above bound the document and its tree, so libxml2's own fixed limits for
  // unbounded input (a text over 10 MB, say, refused as "Huge input lookup")
  // are lifted: within the size limit a long text is read like a short one.
  const int options = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_NOERROR |
                      XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.constData(), int(text.size()), nullptr, "UTF-8", options);
  QString message;
  // Either the handler stopped the parse, or the finished document still has a DTD.
  if (state.sawDoctype || (doc && (doc->intSubset || doc->extSubset))) {
    message = QStringLiteral("XML documents with a DOCTYPE declaration are not accepted");
  } else if (!doc || !xmlDocGetRootElement(doc)) {
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    message = err && err->message
                  ? QStringLiteral("The XML document is not well-formed (line %1): %2")
                        .arg(err->line)
                        .arg(str(reinterpret_cast<const xmlChar*>(err->message)).trimmed())
                  : QStringLiteral("The XML document could not be read");
  }
  // The context is freed only after its last error is read into message.
  xmlFreeParserCtxt(ctxt);
  if (!message.isEmpty()) {
    if (doc) xmlFreeDoc(doc);
    return fail(message);
  }
  // The tree now owns the document; every wrapper made from it later shares this tree.
  auto tree = std::make_shared<GDataXMLTree>();
  tree->doc = doc;
  return tree;
}

// ---- XPath -----------------------------------------------------------------

QList<GDataXMLNode::Ptr> evalXPath(xmlNodePtr node, const std::shared_ptr<GDataXMLTree>& tree,
                                    const QString& xpath, const QMap<QString, QString>* namespaces,
                                    ErrorPtr* error,
                                    const std::function<GDataXMLNode::Ptr(xmlNodePtr)>& wrap) {
  QList<GDataXMLNode::Ptr> out;
  auto fail = [&](int code, const QString& message) {
    if (error) {
      QVariantMap info{{kLocalizedDescriptionKey, message}, {QStringLiteral("error"), message}};
      *error = std::make_shared<const Error>(QString::fromLatin1(kGDataXMLErrorDomain), code, info);
    }
    return QList<GDataXMLNode::Ptr>{};
  };
  if (!node) return fail(-1, QStringLiteral("invalid node"));
  ensureParser();
  xmlDocPtr doc = node->doc;
  // XPath needs a document, so a detached element's topmost ancestor is put into a temporary one
  // and taken back out after the evaluation.
  xmlDocPtr tempDoc = nullptr;
  xmlNodePtr top = node;
  if (!doc) {
    if (node->type != XML_ELEMENT_NODE) return fail(-1, QStringLiteral("invalid node"));
    while (top->parent) top = top->parent;
    tempDoc = xmlNewDoc(BAD_CAST "1.0");
    xmlDocSetRootElement(tempDoc, top);
    doc = tempDoc;
  }
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  // Relative paths start at node.
  ctx->node = node;
  // Errors are reported to the caller, not printed.
  ctx->error = [](void*, xmlErrorPtr) {};
  QList<QByteArray> keep;  // registered strings must outlive the evaluation
  auto reg = [&](const QString& prefix, const QString& uri) {
    keep << prefix.toUtf8() << uri.toUtf8();
    xmlXPathRegisterNs(ctx, bytes(keep[keep.size() - 2]), bytes(keep.last()));
  };
  if (namespaces) {
    for (auto it = namespaces->begin(); it != namespaces->end(); ++it) reg(it.key(), it.value());
  } else if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
    for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next)
      reg(ns->prefix ? str(ns->prefix) : QStringLiteral("_def_ns"), str(ns->href));
  }
  QByteArray expr = xpath.toUtf8();
  xmlXPathObjectPtr result = xmlXPathEvalExpression(bytes(expr), ctx);
  bool failed = !result;
  // The error is read before the context is freed.
  int code = ctx->lastError.code;
  QString message = ctx->lastError.message ? QString::fromUtf8(ctx->lastError.message).trimmed()
                                           : QStringLiteral("XPath evaluation failed");
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      if (n->type == XML_NAMESPACE_DECL) {
        // Namespace nodes of a result belong to the result; hand out copies.
        xmlNsPtr ns = asNs(n);
        out << GDataXMLNode::nodeConsumingXMLNode(
            reinterpret_cast<xmlNodePtr>(xmlNewNs(nullptr, ns->href, ns->prefix)));
      } else {
        out << wrap(n);
      }
    }
  }
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  // The subtree is unlinked and its document pointers cleared before the temporary document is
  // freed, so freeing the document leaves the subtree alone.
  if (tempDoc) {
    xmlUnlinkNode(top);
    tempDoc->children = tempDoc->last = nullptr;
    xmlSetTreeDoc(top, nullptr);
    xmlFreeDoc(tempDoc);
  }
  (void)tree;
  if (failed) return fail(code, message);
  return out;
}

}  // namespace

// ---- GDataXMLNode ----------------------------------------------------------

GDataXMLNode::GDataXMLNode(_xmlNode* node, bool owns, std::shared_ptr<GDataXMLTree> tree)
    : xmlNode_(node), shouldFreeXMLNode_(owns), tree_(std::move(tree)) {}

GDataXMLNode::~GDataXMLNode() = default;

// Only the tree's own root or namespace node makes an owning wrapper; every other node is owned
// through the tree. Element nodes get GDataXMLElement wrappers.
GDataXMLNode::Ptr GDataXMLNode::wrap(_xmlNode* node, const std::shared_ptr<GDataXMLTree>& tree) {
  if (!node) return nullptr;
  bool owns = tree && (tree->root == node || reinterpret_cast<xmlNodePtr>(tree->ns) == node);
  if (node->type == XML_ELEMENT_NODE) return Ptr(new GDataXMLElement(node, owns, tree));
  return Ptr(new GDataXMLNode(node, owns, tree));
}

GDataXMLNode::ElementPtr GDataXMLNode::elementWithName(const QString& name) {
  ensureParser();
  QByteArray n = name.toUtf8();
  xmlNodePtr node = xmlNewNode(nullptr, bytes(n));
  return std::static_pointer_cast<GDataXMLElement>(wrap(node, treeOwning(node)));
}

GDataXMLNode::ElementPtr GDataXMLNode::elementWithName(const QString& name, const QString& stringValue) {
  ElementPtr e = elementWithName(name);
  e->setStringValue(stringValue);
  return e;
}

GDataXMLNode::ElementPtr GDataXMLNode::elementWithNameURI(const QString& name, const QString& uri) {
  // The prefix of name is dropped: "g:x" becomes "{uri}:x", which binds to whatever prefix
  // declares uri in scope.
  return elementWithName(QStringLiteral("{%1}:%2").arg(uri, localNameForName(name)));
}

GDataXMLNode::ElementPtr GDataXMLNode::elementWithQualifiedName(const QString& qualifiedName, const QString& uri) {
  if (uri.isEmpty()) return elementWithName(qualifiedName);
  // Here the prefix is kept as the preferred one: "{uri}g:x".
  return elementWithName(QStringLiteral("{%1}%2").arg(uri, qualifiedName));
}

GDataXMLNode::Ptr GDataXMLNode::attributeWithName(const QString& name, const QString& stringValue) {
  ensureParser();
  QByteArray n = name.toUtf8(), v = stringValue.toUtf8();
  xmlNodePtr node = reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, bytes(n), bytes(v)));
  return wrap(node, treeOwning(node));
}

GDataXMLNode::Ptr GDataXMLNode::attributeWithName(const QString& name, const QString& uri,
                                                  const QString& stringValue) {
  if (uri.isEmpty()) return attributeWithName(name, stringValue);
  // The prefix of `name` is kept as the preferred one.
  return attributeWithName(QStringLiteral("{%1}%2").arg(uri, name.contains(':') ? name : ":" + name), stringValue);
}

GDataXMLNode::Ptr GDataXMLNode::textWithStringValue(const QString& value) {
  ensureParser();
  QByteArray v = value.toUtf8();
  xmlNodePtr node = xmlNewText(bytes(v));
  return wrap(node, treeOwning(node));
}

GDataXMLNode::Ptr GDataXMLNode::commentWithStringValue(const QString& value) {
  ensureParser();
  QByteArray v = value.toUtf8();
  xmlNodePtr node = xmlNewComment(bytes(v));
  return wrap(node, treeOwning(node));
}

GDataXMLNode::Ptr GDataXMLNode::namespaceWithName(const QString& name, const QString& uri) {
  ensureParser();
  QByteArray p = name.toUtf8(), u = uri.toUtf8();
  // An empty name makes a default-namespace declaration.
  xmlNsPtr ns = xmlNewNs(nullptr, bytes(u), name.isEmpty() ? nullptr : bytes(p));
  return wrap(reinterpret_cast<xmlNodePtr>(ns), treeOwning(reinterpret_cast<xmlNodePtr>(ns)));
}

GDataXMLNode::Ptr GDataXMLNode::nodeConsumingXMLNode(_xmlNode* node) {
  if (!node) return nullptr;
  return wrap(node, treeOwning(node));
}

// No tree, so the wrapper owns nothing and keeps nothing alive.
GDataXMLNode::Ptr GDataXMLNode::nodeBorrowingXMLNode(_xmlNode* node) { return wrap(node, nullptr); }

bool GDataXMLNode::isNamespaceNode() const { return xmlNode_ && xmlNode_->type == XML_NAMESPACE_DECL; }

QString GDataXMLNode::stringValue() const {
  if (!xmlNode_) return {};
  // A namespace node's value is its URI.
  if (isNamespaceNode()) return str(asNs(xmlNode_)->href);
  if (xmlNode_->type == XML_TEXT_NODE || xmlNode_->type == XML_COMMENT_NODE ||
      xmlNode_->type == XML_CDATA_SECTION_NODE || xmlNode_->type == XML_PI_NODE)
    return str(xmlNode_->content);
  xmlChar* content = xmlNodeGetContent(xmlNode_);
  QString s = str(content);
  xmlFree(content);
  // An element with no text gives "", not a null string.
  return s.isNull() ? QString("") : s;
}

void GDataXMLNode::setStringValue(const QString& value) {
  if (!xmlNode_) return;
  QByteArray v = value.toUtf8();
  if (isNamespaceNode()) {
    xmlNsPtr ns = asNs(xmlNode_);
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(bytes(v));
    return;
  }
  if (xmlNode_->type == XML_ELEMENT_NODE || xmlNode_->type == XML_ATTRIBUTE_NODE) {
    // Old children are parked, not freed: wrappers of them may still exist.
    while (xmlNode_->children) park(tree_.get(), xmlNode_->children);
    if (!value.isEmpty()) xmlAddChild(xmlNode_, xmlNewDocTextLen(xmlNode_->doc, bytes(v), int(v.size())));
    return;
  }
  // Text, comment and other leaf nodes have their content set directly.
  xmlNodeSetContentLen(xmlNode_, bytes(v), int(v.size()));
}

QString GDataXMLNode::XMLString() const { return dump(xmlNode_); }

QString GDataXMLNode::localName() const {
  if (!xmlNode_) return {};
  if (isNamespaceNode()) return str(asNs(xmlNode_)->prefix);
  QString n = str(xmlNode_->name);
  // An unbound node's name holds "{uri}prefix:local" or "prefix:local", so the local part is cut
  // out; a bound node's name is already local.
  if (!xmlNode_->ns) return localNameForName(n);
  return n;
}

QString GDataXMLNode::prefix() const {
  if (!xmlNode_) return {};
  if (isNamespaceNode()) return {};
  if (xmlNode_->ns) return str(xmlNode_->ns->prefix);
  QString n = str(xmlNode_->name);
  if (n.startsWith('{')) {
    const qsizetype close = n.lastIndexOf('}');
    // "{urn:a}g:x" gives "g".
    return close > 0 ? prefixForName(n.mid(close + 1)) : QString();
  }
  return prefixForName(n);
}

QString GDataXMLNode::URI() const {
  if (!xmlNode_ || isNamespaceNode()) return {};
  if (xmlNode_->ns) return str(xmlNode_->ns->href);
  QString n = str(xmlNode_->name);
  if (n.startsWith('{')) {
    const qsizetype close = n.lastIndexOf('}');
    if (close > 0) return n.mid(1, close - 1);
  }
  return {};
}

QString GDataXMLNode::qualifiedName() const {
  if (!xmlNode_) return {};
  if (isNamespaceNode()) return str(asNs(xmlNode_)->prefix);
  if (xmlNode_->type == XML_TEXT_NODE) return QStringLiteral("text");
  if (xmlNode_->type == XML_COMMENT_NODE) return QStringLiteral("comment");
  // An unbound name comes back whole, for example "{urn:a}g:x".
  if (xmlNode_->ns && xmlNode_->ns->prefix)
    return QStringLiteral("%1:%2").arg(str(xmlNode_->ns->prefix), str(xmlNode_->name));
  return str(xmlNode_->name);
}

QString GDataXMLNode::localNameForName(const QString& name) {
  if (name.startsWith('{')) {
    // close > 0 only checks that a "}" exists, since index 0 holds "{".
    const qsizetype close = name.lastIndexOf('}');
    if (close > 0) {
      const QString rest = name.mid(close + 1);
      const qsizetype colon = rest.indexOf(':');
      return colon < 0 ? rest : rest.mid(colon + 1);
    }
  }
  int colon = name.indexOf(':');
  return colon < 0 ? name : name.mid(colon + 1);
}

QString GDataXMLNode::prefixForName(const QString& name) {
  int colon = name.indexOf(':');
  return colon < 0 ? QString() : name.left(colon);
}

int GDataXMLNode::childCount() const {
  if (!xmlNode_ || isNamespaceNode() || xmlNode_->type == XML_ATTRIBUTE_NODE) return 0;
  int count = 0;
  for (xmlNodePtr c = xmlNode_->children; c; c = c->next) ++count;
  return count;
}

QList<GDataXMLNode::Ptr> GDataXMLNode::children() const {
  QList<Ptr> out;
  if (!xmlNode_ || isNamespaceNode() || xmlNode_->type == XML_ATTRIBUTE_NODE) return out;
  for (xmlNodePtr c = xmlNode_->children; c; c = c->next) out << wrap(c, tree_);
  return out;
}

GDataXMLNode::Ptr GDataXMLNode::childAtIndex(int index) const {
  if (!xmlNode_ || isNamespaceNode() || xmlNode_->type == XML_ATTRIBUTE_NODE || index < 0) return nullptr;
  xmlNodePtr c = xmlNode_->children;
  // An index past the last child leaves c null, and wrap returns null.
  for (int i = 0; c && i < index; ++i) c = c->next;
  return wrap(c, tree_);
}

GDataXMLNode::Kind GDataXMLNode::kind() const {
  if (!xmlNode_) return Kind::Invalid;
  switch (xmlNode_->type) {
    case XML_DOCUMENT_NODE: return Kind::Document;
    case XML_ELEMENT_NODE: return Kind::Element;
    case XML_ATTRIBUTE_NODE: return Kind::Attribute;
    case XML_NAMESPACE_DECL: return Kind::Namespace;
    case XML_PI_NODE: return Kind::ProcessingInstruction;
    case XML_COMMENT_NODE: return Kind::Comment;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return Kind::Text;
    case XML_DTD_NODE: return Kind::DTD;
    default: return Kind::Invalid;
  }
}

QList<GDataXMLNode::Ptr> GDataXMLNode::nodesForXPath(const QString& xpath, ErrorPtr* error) const {
  // Wrappers of the results share this node's tree, which keeps it alive.
  return evalXPath(xmlNode_, tree_, xpath, nullptr, error, [this](xmlNodePtr n) { return wrap(n, tree_); });
}

QList<GDataXMLNode::Ptr> GDataXMLNode::nodesForXPath(const QString& xpath, const QMap<QString, QString>& namespaces,
                                                     ErrorPtr* error) const {
  return evalXPath(xmlNode_, tree_, xpath, &namespaces, error,
                   [this](xmlNodePtr n) { return wrap(n, tree_); });
}

QString GDataXMLNode::description() const {
  // XMLString goes through dump, so describing an element can add namespace declarations to its
  // tree.
  const char* cls = kind() == Kind::Element ? "GDataXMLElement" : "GDataXMLNode";
  return QStringLiteral("%1 %2: {type:%3 name:%4 xml:\"%5\"}")
      .arg(QLatin1String(cls))
      .arg(quintptr(this), 0, 16)
      .arg(xmlNode_ ? int(xmlNode_->type) : 0)
      .arg(qualifiedName(), XMLString());
}

namespace {

bool nodesEqual(xmlNodePtr a, xmlNodePtr b);

// Attributes are compared as a set: equal counts, and each of a's has an equal one in b, in any
// order.
bool attrsEqual(xmlNodePtr a, xmlNodePtr b) {
  int na = 0, nb = 0;
  for (xmlAttrPtr x = a->properties; x; x = x->next) ++na;
  for (xmlAttrPtr x = b->properties; x; x = x->next) ++nb;
  if (na != nb) return false;
  for (xmlAttrPtr x = a->properties; x; x = x->next) {
    bool found = false;
    for (xmlAttrPtr y = b->properties; y && !found; y = y->next)
      found = nodesEqual(reinterpret_cast<xmlNodePtr>(x), reinterpret_cast<xmlNodePtr>(y));
    if (!found) return false;
  }
  return true;
}

bool nodesEqual(xmlNodePtr a, xmlNodePtr b) {
  if (a == b) return true;
  if (!a || !b) return false;
  // A CDATA section and a text node with the same content count as equal.
  auto norm = [](xmlElementType t) { return t == XML_CDATA_SECTION_NODE ? XML_TEXT_NODE : t; };
  if (norm(a->type) != norm(b->type)) return false;
  if (a->type == XML_NAMESPACE_DECL)
    return xmlStrEqual(asNs(a)->prefix, asNs(b)->prefix) && xmlStrEqual(asNs(a)->href, asNs(b)->href);
  if (a->type == XML_TEXT_NODE || a->type == XML_CDATA_SECTION_NODE || a->type == XML_COMMENT_NODE ||
      a->type == XML_PI_NODE)
    return xmlStrEqual(a->name, b->name) && xmlStrEqual(a->content, b->content);
  // Elements and attributes: compare the namespace URI and local name the
  // wrapper reports, so a bound name equals the same name not yet bound.
  GDataXMLNode::Ptr wa = GDataXMLNode::nodeBorrowingXMLNode(a), wb = GDataXMLNode::nodeBorrowingXMLNode(b);
  if (wa->localName() != wb->localName() || wa->URI() != wb->URI()) return false;
  // Attributes match on local name, URI and value.
  if (a->type == XML_ATTRIBUTE_NODE) return wa->stringValue() == wb->stringValue();
  if (a->type != XML_ELEMENT_NODE) return true;
  if (!attrsEqual(a, b)) return false;
  xmlNodePtr ca = a->children, cb = b->children;
  for (; ca && cb; ca = ca->next, cb = cb->next)
    if (!nodesEqual(ca, cb)) return false;
  // Children are compared in order, and both lists must end together.
  return !ca && !cb;
}

}  // namespace

bool GDataXMLNode::isEqual(const GDataXMLNode& other) const { return nodesEqual(xmlNode_, other.xmlNode_); }

// Only the kind and local name go in, and equal nodes share both, so equal nodes hash equally.
size_t GDataXMLNode::hash() const { return size_t(kind()) * 31u + qHash(localName()); }

GDataXMLNode::Ptr GDataXMLNode::copy() const {
  if (!xmlNode_) return nullptr;
  xmlNodePtr c = nullptr;
  switch (xmlNode_->type) {
    case XML_NAMESPACE_DECL: c = reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(asNs(xmlNode_))); break;
    // copyAttribute keeps the namespace in the name, since the copy has no element to hold its
    // declaration.
    case XML_ATTRIBUTE_NODE: c = copyAttribute(xmlNode_); break;
    // Documents are not copied.
    case XML_DOCUMENT_NODE: return nullptr;
    default: c = xmlCopyNode(xmlNode_, 1); break;
  }
  return nodeConsumingXMLNode(c);
}

// ---- GDataXMLElement -------------------------------------------------------

GDataXMLNode::ElementPtr GDataXMLElement::elementWithXMLString(const QString& xml, ErrorPtr* error) {
  auto tree = parseTree(xml.toUtf8(), error, true);
  if (!tree) return nullptr;
  // The parsed tree is freed when `tree` goes out of scope, so the root is copied into a tree of
  // its own.
  xmlNodePtr copy = xmlCopyNode(xmlDocGetRootElement(tree->doc), 1);
  return std::static_pointer_cast<GDataXMLElement>(wrap(copy, treeOwning(copy)));
}

QList<GDataXMLNode::Ptr> GDataXMLElement::namespaces() const {
  QList<Ptr> out;
  for (xmlNsPtr ns = xmlNode_->nsDef; ns; ns = ns->next) out << wrap(reinterpret_cast<xmlNodePtr>(ns), tree_);
  return out;
}

void GDataXMLElement::setNamespaces(const QList<Ptr>& namespaces) {
  // Existing declarations may still be referenced by names; they are parked.
  xmlNsPtr ns = xmlNode_->nsDef;
  xmlNode_->nsDef = nullptr;
  while (ns) {
    xmlNsPtr next = ns->next;
    ns->next = nullptr;
    parkNs(tree_.get(), ns);
    ns = next;
  }
  for (const Ptr& n : namespaces) addNamespace(n);
}

void GDataXMLElement::addNamespace(const Ptr& ns) {
  if (!ns || !ns->isNamespaceNode()) return;
  xmlNsPtr src = asNs(ns->xmlNode_);
  for (xmlNsPtr cur = xmlNode_->nsDef; cur; cur = cur->next) {
    // An existing declaration of the same prefix gets the new URI in place, so names bound to it
    // move to that URI.
    if (xmlStrEqual(cur->prefix, src->prefix)) {
      xmlFree(const_cast<xmlChar*>(cur->href));
      cur->href = xmlStrdup(src->href);
      return;
    }
  }
  xmlNewNs(xmlNode_, src->href, src->prefix);
  // The new declaration may bind "{uri}" names in the subtree.
  fixGraftedNames(tree_.get(), xmlNode_);
}

void GDataXMLElement::addChild(const Ptr& child) {
  if (!child || !child->xmlNode_) return;
  xmlNodePtr src = child->xmlNode_;
  if (src->type == XML_NAMESPACE_DECL) {
    addNamespace(child);
    return;
  }
  if (src->type == XML_ATTRIBUTE_NODE) {
    addAttribute(child);
    return;
  }
  // A copy goes in; the caller's node stays in its own tree, and wrappers of it stay valid.
  xmlNodePtr c = xmlDocCopyNode(src, xmlNode_->doc, 1);
  if (!c) return;
  if (c->type == XML_TEXT_NODE && xmlNode_->last && xmlNode_->last->type == XML_TEXT_NODE) {
    // libxml2 would merge the two text nodes and free one; keep them apart.
    c->prev = xmlNode_->last;
    xmlNode_->last->next = c;
    xmlNode_->last = c;
    c->parent = xmlNode_;
    return;
  }
  xmlAddChild(xmlNode_, c);
  // Drops declarations the new place already has in scope and binds names waiting for their
  // namespace.
  fixGraftedNames(tree_.get(), c);
}

void GDataXMLElement::adoptChild(const ElementPtr& child) {
  if (!child || !child->xmlNode_) return;
  const auto& from = child->tree_;
  // The node is moved without copying only when it is the free-standing root of another tree
  // outside any document; otherwise it is copied as by addChild.
  if (!from || from->root != child->xmlNode_ || from->doc || from.get() == tree_.get()) {
    addChild(child);
    return;
  }
  xmlNodePtr c = child->xmlNode_;
  // Points the subtree's nodes at the document they now belong to.
  if (xmlNode_->doc) xmlSetTreeDoc(c, xmlNode_->doc);
  xmlAddChild(xmlNode_, c);
  fixGraftedNames(tree_.get(), c);
  // The old tree no longer frees the node. adoptedBy keeps this tree alive for wrappers still
  // holding the old one, and the child's wrapper switches to this tree.
  from->root = nullptr;
  from->adoptedBy = tree_;
  child->tree_ = tree_;
  child->shouldFreeXMLNode_ = false;
}

void GDataXMLElement::removeChild(const Ptr& child) {
  // Only a direct child is removed; it is parked, so its wrappers stay valid.
  if (!child || !child->xmlNode_ || child->xmlNode_->parent != xmlNode_) return;
  park(tree_.get(), child->xmlNode_);
}

QList<GDataXMLNode::ElementPtr> GDataXMLElement::childElements() const {
  QList<ElementPtr> out;
  for (xmlNodePtr c = xmlNode_->children; c; c = c->next)
    if (isElement(c)) out << std::static_pointer_cast<GDataXMLElement>(wrap(c, tree_));
  return out;
}

QList<GDataXMLNode::ElementPtr> GDataXMLElement::elementsForName(const QString& name) const {
  QList<ElementPtr> out;
  QString local = localNameForName(name);
  QString prefix = prefixForName(name);
  QByteArray localUtf8 = local.toUtf8(), prefixUtf8 = prefix.toUtf8();
  for (xmlNodePtr c = xmlNode_->children; c; c = c->next) {
    if (!isElement(c)) continue;
    if (c->ns) {
      if (!xmlStrEqual(c->name, bytes(localUtf8))) continue;
      // A bound child must match both local name and prefix; a name without prefix matches only a
      // child in a namespace declared without one.
      bool samePrefix = prefix.isEmpty() ? !c->ns->prefix : xmlStrEqual(c->ns->prefix, bytes(prefixUtf8));
      if (!samePrefix) continue;
    } else {
      // An unbound child is matched on the whole name as written, so "g:x" finds a child named
      // "g:x" not yet bound.
      QByteArray full = name.toUtf8();
      if (!xmlStrEqual(c->name, bytes(full))) continue;
    }
    out << std::static_pointer_cast<GDataXMLElement>(wrap(c, tree_));
  }
  return out;
}

QList<GDataXMLNode::ElementPtr> GDataXMLElement::elementsForLocalName(const QString& localName,
                                                                      const QString& uri) const {
  QList<ElementPtr> out;
  for (xmlNodePtr c = xmlNode_->children; c; c = c->next) {
    if (!isElement(c)) continue;
    Ptr w = wrap(c, tree_);
    // Compares namespace URIs, so bound and unbound names are matched alike.
    if (w->localName() == localName && w->URI() == uri) out << std::static_pointer_cast<GDataXMLElement>(w);
  }
  return out;
}

QList<GDataXMLNode::Ptr> GDataXMLElement::attributes() const {
  QList<Ptr> out;
  for (xmlAttrPtr a = xmlNode_->properties; a; a = a->next) out << wrap(reinterpret_cast<xmlNodePtr>(a), tree_);
  return out;
}

namespace {

// The local part of an attribute's name, without building wrappers.
const char* rawLocalName(xmlNodePtr n) {
  // The same rules as localNameForName, on the raw bytes.
  const char* name = reinterpret_cast<const char*>(n->name);
  if (n->ns) return name;
  if (name[0] == '{')
    if (const char* close = strrchr(name, '}')) name = close + 1;
  const char* colon = strchr(name, ':');
  return colon ? colon + 1 : name;
}

}  // namespace

void GDataXMLElement::linkAttribute(_xmlNode* c) {
  xmlAttrPtr copy = asAttr(c);
  // An attribute of the same name is replaced; the old one is parked. Local
  // names are compared first, so wrappers are made only for likely matches.
  const char* local = rawLocalName(c);
  for (xmlAttrPtr a = xmlNode_->properties; a; a = a->next) {
    auto* an = reinterpret_cast<xmlNodePtr>(a);
    if (strcmp(rawLocalName(an), local) != 0) continue;
    // Wrapped without a tree, so the probes own nothing and keep nothing alive.
    Ptr probe = wrap(c, nullptr), w = wrap(an, nullptr);
    // The same URI and prefix count as the same name; the old attribute is parked so its wrappers
    // stay valid.
    if (w->URI() == probe->URI() && w->prefix() == probe->prefix()) {
      park(tree_.get(), an);
      break;
    }
  }
  if (xmlNode_->doc) xmlSetTreeDoc(c, xmlNode_->doc);
  // The attribute is linked by hand at the end of the list.
  c->parent = xmlNode_;
  if (!xmlNode_->properties) {
    xmlNode_->properties = copy;
  } else {
    xmlAttrPtr last = xmlNode_->properties;
    while (last->next) last = last->next;
    last->next = copy;
    copy->prev = last;
  }
  // Binds a "{uri}" name against this element's scope now that it is attached.
  fixGraftedNames(tree_.get(), c);
}

void GDataXMLElement::addAttribute(const Ptr& attribute) {
  if (!attribute || !attribute->xmlNode_ || attribute->xmlNode_->type != XML_ATTRIBUTE_NODE) return;
  // The copy is linked; the caller's attribute stays unchanged.
  if (xmlNodePtr c = copyAttribute(attribute->xmlNode_)) linkAttribute(c);
}

void GDataXMLElement::addAttributeWithName(const QString& name, const QString& uri, const QString& value) {
  QByteArray n = uri.isEmpty() ? name.toUtf8()
                               : QStringLiteral("{%1}%2").arg(uri, name.contains(':') ? name : ":" + name).toUtf8();
  const QByteArray v = value.toUtf8();
  if (xmlAttrPtr a = xmlNewProp(nullptr, bytes(n), bytes(v))) linkAttribute(reinterpret_cast<xmlNodePtr>(a));
}

void GDataXMLElement::appendText(const QString& text) {
  if (text.isEmpty()) return;
  const QByteArray v = text.toUtf8();
  // Empty text returns earlier, so no empty text node is ever added.
  xmlNodePtr t = xmlNewDocTextLen(xmlNode_->doc, bytes(v), int(v.size()));
  if (xmlNode_->last && xmlNode_->last->type == XML_TEXT_NODE) {
    // Kept apart from the text before it, as addChild does.
    t->prev = xmlNode_->last;
    xmlNode_->last->next = t;
    xmlNode_->last = t;
    t->parent = xmlNode_;
    return;
  }
  xmlAddChild(xmlNode_, t);
}

GDataXMLNode::Ptr GDataXMLElement::attributeForName(const QString& name) const {
  for (xmlAttrPtr a = xmlNode_->properties; a; a = a->next) {
    Ptr w = wrap(reinterpret_cast<xmlNodePtr>(a), tree_);
    // A bound attribute matches on "prefix:local", an unbound one on its raw name.
    if (w->qualifiedName() == name) return w;
  }
  // A name without prefix also finds an attribute by its local name when no
  // attribute has that exact name.
  if (!name.contains(':'))
    for (xmlAttrPtr a = xmlNode_->properties; a; a = a->next)
      if (!a->ns && str(a->name) == name) return wrap(reinterpret_cast<xmlNodePtr>(a), tree_);
  return nullptr;
}

GDataXMLNode::Ptr GDataXMLElement::attributeForLocalName(const QString& localName, const QString& uri) const {
  for (xmlAttrPtr a = xmlNode_->properties; a; a = a->next) {
    Ptr w = wrap(reinterpret_cast<xmlNodePtr>(a), tree_);
    if (w->localName() == localName && w->URI() == uri) return w;
  }
  return nullptr;
}

QString GDataXMLElement::resolvePrefixForNamespaceURI(const QString& uri) const {
  QByteArray u = uri.toUtf8();
  for (xmlNodePtr n = xmlNode_; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
      if (xmlStrEqual(ns->href, bytes(u)) && xmlSearchNs(xmlNode_->doc, xmlNode_, ns->prefix) == ns)
        return ns->prefix ? str(ns->prefix) : QString("");
  return {};
}

// ---- GDataXMLDocument ------------------------------------------------------

GDataXMLDocument::GDataXMLDocument(std::shared_ptr<GDataXMLTree> tree) : tree_(std::move(tree)) {}
GDataXMLDocument::~GDataXMLDocument() = default;

// The int argument is not used.
GDataXMLDocument::Ptr GDataXMLDocument::documentWithXMLString(const QString& xml, int, ErrorPtr* error) {
  auto tree = parseTree(xml.toUtf8(), error, true);
  if (!tree) return nullptr;
  return Ptr(new GDataXMLDocument(std::move(tree)));
}

GDataXMLDocument::Ptr GDataXMLDocument::documentWithData(const QByteArray& data, int, ErrorPtr* error) {
  auto tree = parseTree(data, error);
  if (!tree) return nullptr;
  return Ptr(new GDataXMLDocument(std::move(tree)));
}

GDataXMLDocument::Ptr GDataXMLDocument::documentWithRootElement(const GDataXMLNode::ElementPtr& root) {
  ensureParser();
  auto tree = std::make_shared<GDataXMLTree>();
  tree->doc = xmlNewDoc(BAD_CAST "1.0");
  if (root && root->xmlNode_) {
    // The root is copied into the new document, leaving the caller's element in its own tree; a
    // null root gives a document without a root element.
    xmlNodePtr copy = xmlDocCopyNode(root->xmlNode_, tree->doc, 1);
    xmlDocSetRootElement(tree->doc, copy);
  }
  return Ptr(new GDataXMLDocument(std::move(tree)));
}

GDataXMLNode::ElementPtr GDataXMLDocument::rootElement() const {
  return std::static_pointer_cast<GDataXMLElement>(GDataXMLNode::wrap(xmlDocGetRootElement(tree_->doc), tree_));
}

QByteArray GDataXMLDocument::XMLData() const {
  if (xmlNodePtr root = xmlDocGetRootElement(tree_->doc)) {
    int counter = 0;
    // As in dump, serialising adds declarations to the tree, and they stay.
    declareUnboundNamespaces(root, counter);
  }
  // Always UTF-8, and the declaration says so, whatever encoding the
  // document was read in or was given: what is written reads back here.
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(tree_->doc, &mem, &size, "UTF-8");
  QByteArray out(reinterpret_cast<const char*>(mem), size);
  xmlFree(mem);
  return out;
}

void GDataXMLDocument::setVersion(const QString& version) {
  if (tree_->doc->version) xmlFree(const_cast<xmlChar*>(tree_->doc->version));
  QByteArray v = version.toUtf8();
  tree_->doc->version = xmlStrdup(bytes(v));
}

void GDataXMLDocument::setCharacterEncoding(const QString& encoding) {
  if (tree_->doc->encoding) xmlFree(const_cast<xmlChar*>(tree_->doc->encoding));
  QByteArray e = encoding.toUtf8();
  tree_->doc->encoding = xmlStrdup(bytes(e));
}

QList<GDataXMLNode::Ptr> GDataXMLDocument::nodesForXPath(const QString& xpath, ErrorPtr* error) const {
  // Relative paths start at the document node.
  return evalXPath(reinterpret_cast<xmlNodePtr>(tree_->doc), tree_, xpath, nullptr, error,
                   [this](xmlNodePtr n) { return GDataXMLNode::wrap(n, tree_); });
}

QList<GDataXMLNode::Ptr> GDataXMLDocument::nodesForXPath(const QString& xpath,
                                                         const QMap<QString, QString>& namespaces,
                                                         ErrorPtr* error) const {
  return evalXPath(reinterpret_cast<xmlNodePtr>(tree_->doc), tree_, xpath, &namespaces, error,
                   [this](xmlNodePtr n) { return GDataXMLNode::wrap(n, tree_); });
}

// The tree keeps ownership; the pointer is valid only while this document or another holder of its
// tree lives.
_xmlDoc* GDataXMLDocument::XMLDoc() const { return tree_->doc; }

}  // namespace tessaly
