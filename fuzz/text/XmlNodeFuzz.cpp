// The XML layer as a service's answer is read: the input check (encodings,
// size, depth, attributes, the tree's estimated size) and the parse, then a
// walk over the tree the way the object model reads it (names, namespaces,
// attributes, text, XPath), then a write and a read of what was written,
// which must give the same tree.

#include "FuzzSupport.h"

#include "gdata/xml/GDataXMLInputCheck.h"
#include "gdata/xml/GDataXMLNode.h"

#include <cstdio>
#include <cstdlib>

namespace {

using tessaly::GDataXMLElement;
using tessaly::GDataXMLNode;

void walk(const GDataXMLNode::ElementPtr& element, int depth) {
  element->localName();
  element->prefix();
  element->URI();
  element->qualifiedName();
  for (const auto& ns : element->namespaces()) {
    ns->stringValue();
    element->resolvePrefixForNamespaceURI(ns->stringValue());
  }
  for (const auto& attribute : element->attributes()) {
    attribute->stringValue();
    element->attributeForLocalName(attribute->localName(), attribute->URI());
    element->attributeForName(attribute->qualifiedName());
  }
  for (const auto& child : element->children()) {
    child->kind();
    child->stringValue();
  }
  // The tree is bounded by the input check; the walk needs no limit of its own
  // but keeps its stack small.
  if (depth < 64)
    for (const auto& child : element->childElements()) {
      element->elementsForLocalName(child->localName(), child->URI());
      walk(child, depth + 1);
    }
}

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  QString why;
  const QByteArray utf8 = xmlDocumentAsUtf8(bytes, &why);
  if (!utf8.isNull()) xmlLimitsViolation(utf8);

  ErrorPtr error;
  const auto document = GDataXMLDocument::documentWithData(bytes, 0, &error);
  if (!document) return 0;
  const auto root = document->rootElement();
  if (!root) std::abort();
  walk(root, 0);
  root->XMLString();
  root->nodesForXPath(QStringLiteral("//*"));
  root->hash();
  // What was read writes out, and the writing reads in again as the same tree.
  const QByteArray written = document->XMLData();
  const auto again = GDataXMLDocument::documentWithData(written, 0, &error);
  if (!again) {
    std::fprintf(stderr, "xml_node: the written document does not read: %s\n%s\n",
                 error ? qPrintable(error->localizedDescription()) : "", written.constData());
    std::abort();
  }
  if (!again->rootElement()->isEqual(*root) || !root->isEqual(*again->rootElement())) {
    std::fprintf(stderr, "xml_node: the written document reads as another tree\n%s\n", written.constData());
    std::abort();
  }
  return 0;
}
