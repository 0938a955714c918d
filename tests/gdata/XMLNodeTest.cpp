// The XML tree over libxml2: round trips, namespaces, refusal of DOCTYPEs and
// entities, XPath, and wrappers that outlive their documents.

#include "gdata/xml/GDataXMLInputCheck.h"
#include "gdata/xml/GDataXMLNode.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

const char* kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:x=\"urn:example:x\" x:flag=\"on\">"
    "<!-- a comment -->"
    "<title type=\"text\">Tom &amp; Jerry &lt;3</title>"
    "<x:unknown a=\"1\" b=\"&quot;q&quot;\"><x:inner>text</x:inner></x:unknown>"
    "<entry><id>e1</id></entry>"
    "</feed>";

}  // namespace

TEST(GDataXMLNode, RoundTripKeepsUnknownElementsAttributesAndComments) {
  ErrorPtr error;
  auto doc = GDataXMLDocument::documentWithXMLString(kFeed, 0, &error);
  ASSERT_TRUE(doc) << error->localizedDescription().toStdString();
  auto root = doc->rootElement();
  EXPECT_EQ(root->localName(), "feed");
  EXPECT_EQ(root->URI(), "http://www.w3.org/2005/Atom");
  EXPECT_EQ(root->attributeForLocalName("flag", "urn:example:x")->stringValue(), "on");
  auto title = root->elementsForLocalName("title", "http://www.w3.org/2005/Atom");
  ASSERT_EQ(title.size(), 1);
  EXPECT_EQ(title[0]->stringValue(), "Tom & Jerry <3");
  auto unknown = root->elementsForName("x:unknown");
  ASSERT_EQ(unknown.size(), 1);
  EXPECT_EQ(unknown[0]->attributeForName("b")->stringValue(), "\"q\"");
  EXPECT_EQ(root->childAtIndex(0)->kind(), GDataXMLNode::Kind::Comment);

  const QByteArray written = doc->XMLData();
  auto again = GDataXMLDocument::documentWithData(written, 0, &error);
  ASSERT_TRUE(again) << written.toStdString();
  EXPECT_TRUE(again->rootElement()->isEqual(*root)) << written.toStdString();
  EXPECT_TRUE(written.contains("<!-- a comment -->"));
  EXPECT_TRUE(written.contains("Tom &amp; Jerry &lt;3"));

  // Copying the whole root into a new document keeps it equal and writes the same text.
  auto copy = GDataXMLDocument::documentWithRootElement(root);
  EXPECT_TRUE(copy->rootElement()->isEqual(*root));
  EXPECT_EQ(copy->rootElement()->XMLString(), root->XMLString());
}

TEST(GDataXMLNode, RefusesDoctypeEntitiesAndBrokenInput) {
  struct Case {
    const char* name;
    const char* xml;
  };
  const Case cases[] = {
      {"internal entity", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>"},
      {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"},
      {"external DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>"},
      {"bare doctype", "<!DOCTYPE r><r/>"},
      {"undeclared entity", "<r>&nbsp;</r>"},
      {"not well formed", "<r><a></r>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    ErrorPtr error;
    auto doc = GDataXMLDocument::documentWithXMLString(QString::fromUtf8(c.xml), 0, &error);
    EXPECT_FALSE(doc) << c.name;
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->domain(), kGDataXMLErrorDomain) << c.name;
    EXPECT_EQ(error->code(), -1) << c.name;
    EXPECT_FALSE(error->localizedDescription().isEmpty()) << c.name;
  }
  ErrorPtr error;
  EXPECT_FALSE(GDataXMLElement::elementWithXMLString("<!DOCTYPE r><r/>", &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->localizedDescription().contains("DOCTYPE"));
  // Character references and the predefined entities are plain text, not expansions.
  auto ok = GDataXMLElement::elementWithXMLString("<r>&#233;&amp;&apos;</r>");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->stringValue(), QString::fromUtf8("é&'"));
}

TEST(GDataXMLNode, RefusesDocumentsPastItsLimitsBeforeParsing) {
  auto element = [](int attributes) {
    QByteArray xml = "<r";
    for (int i = 0; i < attributes; ++i) xml += " a" + QByteArray::number(i) + "='x>y'";
    return xml + "/>";
  };
  auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
  // An element declaring `count` prefixes inside one declaring `outer`, using the last.
  auto declarations = [](int outer, int count) {
    auto declare = [](const char* tag, int from, int n) {
      QByteArray xml = QByteArray("<") + tag;
      for (int i = from; i < from + n; ++i) xml += " xmlns:p" + QByteArray::number(i) + "='urn:" + QByteArray::number(i) + "'";
      return xml + ">";
    };
    return declare("r", 0, outer) + declare("s", outer, count) + "<p0:e/></s></r>";
  };
  // `count` children, each `element`, in one root.
  auto children = [](const QByteArray& element, int count) { return "<r>" + element.repeated(count) + "</r>"; };
  struct Case {
    const char* name;
    QByteArray xml;
    bool accepted;
  };
  const Case cases[] = {
      {"attributes at the limit", element(GDataXMLLimits::kMaxAttributesPerElement), true},
      // 100,000 attributes on one element took libxml2 seconds (pairwise checks).
      {"100,000 attributes", element(100000), false},
      {"one attribute past the limit", element(GDataXMLLimits::kMaxAttributesPerElement + 1), false},
      {"depth at the limit", nested(GDataXMLLimits::kMaxDepth), true},
      {"one level deeper", nested(GDataXMLLimits::kMaxDepth + 1), false},
      // Each prefixed name is looked up among the declarations in scope:
      // thousands of them made every element cost thousands of steps.
      {"namespaces in scope at the limit", declarations(128, GDataXMLLimits::kMaxNamespacesInScope - 128), true},
      {"one namespace past the limit", declarations(128, GDataXMLLimits::kMaxNamespacesInScope - 127), false},
      // A tree of tiny nodes takes forty times the text; one with text in
      // its elements, of about the same size, takes a few times.
      {"20,000 empty elements", children("<b/>", 20000), false},
      {"20,000 texts between tags", children("<b/>x", 10000), false},
      {"20,000 attributes", children("<b a='' c=''/>", 10000), false},
      {"10,000 elements with text", children("<b>a text as long as a title</b>", 10000), true},
      // "=" and ">" inside values, comments and CDATA are no attributes or tags.
      {"markup inside text", "<r a='1=2' b=\"x>y\"><!-- <a b=c> --><![CDATA[<a b=c d=e>]]><?pi x=y?><e/></r>", true},
  };
  for (const Case& c : cases) {
    ErrorPtr error;
    auto doc = GDataXMLDocument::documentWithData(c.xml, 0, &error);
    EXPECT_EQ(bool(doc), c.accepted) << c.name << ": " << (error ? error->localizedDescription().toStdString() : "");
    if (!c.accepted) {
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->domain(), kGDataXMLErrorDomain) << c.name;
    }
  }
  ErrorPtr error;
  QByteArray large(GDataXMLLimits::kMaxDocumentBytes + 1, ' ');
  large.replace(0, 3, "<r>");
  large.replace(large.size() - 4, 4, "</r>");
  EXPECT_FALSE(GDataXMLDocument::documentWithData(large, 0, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->localizedDescription().contains("too large")) << error->localizedDescription().toStdString();

  // Within the size limit a text longer than libxml2's own 10 MB limit is
  // read, not refused as an internal error.
  QByteArray longText = "<r>" + QByteArray(11 * 1000 * 1000, 'x') + "</r>";
  auto doc = GDataXMLDocument::documentWithData(longText, 0, &error);
  ASSERT_TRUE(doc) << error->localizedDescription().toStdString();
  EXPECT_EQ(doc->rootElement()->stringValue().size(), 11 * 1000 * 1000);

  // A broken document's refusal says where.
  EXPECT_FALSE(GDataXMLDocument::documentWithData("<r>\n<a b='1'>\n</r>", 0, &error));
  EXPECT_TRUE(error->localizedDescription().contains("line 3")) << error->localizedDescription().toStdString();
}

TEST(GDataXMLNode, ReadsOnlyUTF8AndUTF16AndWritesUTF8) {
  const QString text = QString::fromUtf8("<r a=\"\xc3\xa9\">caf\xc3\xa9 \xe2\x82\xac</r>");
  auto utf16 = [](const QString& s, bool littleEndian, bool mark) {
    QByteArray out;
    if (mark) out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (QChar c : s) {
      const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
      out += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
  };
  const QString decl16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  struct Case {
    const char* name;
    QByteArray bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"UTF-8 without declaration", text.toUtf8(), true},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + text.toUtf8(), true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8(), true},
      {"UTF-16 LE with mark", utf16(decl16 + text, true, true), true},
      {"UTF-16 BE with mark", utf16(decl16 + text, false, true), true},
      {"UTF-16 LE without mark", utf16(decl16 + text, true, false), true},
      {"UTF-7 declared", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>+AGEAYgBj-</r>", false},
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9</r>", false},
      {"UTF-16 bytes declaring UTF-8", utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + text, true, true), false},
      {"UTF-8 bytes declaring UTF-16", decl16.toUtf8() + text.toUtf8(), false},
      {"UCS-4", QByteArray("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16), false},
      {"broken UTF-8", "<r>\xC3</r>", false},
  };
  for (const Case& c : cases) {
    ErrorPtr error;
    auto doc = GDataXMLDocument::documentWithData(c.bytes, 0, &error);
    ASSERT_EQ(bool(doc), c.accepted) << c.name << ": " << (error ? error->localizedDescription().toStdString() : "");
    if (!doc) continue;
    EXPECT_EQ(doc->rootElement()->stringValue(), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")) << c.name;
    // Written back: UTF-8 with a declaration that says so, which reads again.
    const QByteArray written = doc->XMLData();
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << c.name << ": " << written.toStdString();
    EXPECT_TRUE(written.contains(text.toUtf8().mid(text.toUtf8().indexOf(">") + 1, 8))) << c.name;
    EXPECT_TRUE(GDataXMLDocument::documentWithData(written, 0, &error)) << c.name;
  }
  // An encoding set on a document does not change what is written.
  auto doc = GDataXMLDocument::documentWithData(text.toUtf8(), 0, nullptr);
  ASSERT_TRUE(doc);
  doc->setCharacterEncoding("UTF-7");
  const QByteArray written = doc->XMLData();
  EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << written.toStdString();
  EXPECT_TRUE(written.contains("caf\xc3\xa9")) << written.toStdString();
  // A string's characters are read whatever its declaration once said.
  EXPECT_TRUE(GDataXMLDocument::documentWithXMLString(decl16 + text, 0, nullptr));
}

TEST(GDataXMLNode, BuildsTreesAndBindsPrefixesWhenGrafted) {
  auto root = GDataXMLNode::elementWithName("entry");
  root->addNamespace(GDataXMLNode::namespaceWithName("", "http://www.w3.org/2005/Atom"));
  root->addNamespace(GDataXMLNode::namespaceWithName("media", "http://search.yahoo.com/mrss/"));
  root->addNamespace(GDataXMLNode::namespaceWithName("gd", "http://schemas.google.com/g/2005"));

  // Built bottom-up: "media:title" is added to its group before the group
  // reaches the root that declares "media".
  auto group = GDataXMLNode::elementWithName("media:group");
  group->addChild(GDataXMLNode::elementWithName("media:title", "A <b> & \"c\""));
  group->addAttribute(GDataXMLNode::attributeWithName("gd:etag", "http://schemas.google.com/g/2005", "W/\"x\""));
  root->addChild(group);
  root->addChild(GDataXMLNode::elementWithNameURI("id", "http://www.w3.org/2005/Atom"));

  auto grafted = root->elementsForLocalName("group", "http://search.yahoo.com/mrss/");
  ASSERT_EQ(grafted.size(), 1);
  EXPECT_EQ(grafted[0]->prefix(), "media");
  EXPECT_EQ(grafted[0]->attributeForLocalName("etag", "http://schemas.google.com/g/2005")->stringValue(), "W/\"x\"");
  const QString xml = root->XMLString();
  EXPECT_EQ(xml,
            "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
            "xmlns:gd=\"http://schemas.google.com/g/2005\"><media:group gd:etag=\"W/&quot;x&quot;\">"
            "<media:title>A &lt;b&gt; &amp; \"c\"</media:title></media:group><id/></entry>");
  // The text parses back to an equal tree.
  auto parsed = GDataXMLElement::elementWithXMLString(xml);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->isEqual(*root));
  EXPECT_EQ(root->resolvePrefixForNamespaceURI("http://search.yahoo.com/mrss/"), "media");
  EXPECT_EQ(root->resolvePrefixForNamespaceURI("http://www.w3.org/2005/Atom"), "");
  EXPECT_TRUE(root->resolvePrefixForNamespaceURI("urn:none").isNull());
}

TEST(GDataXMLNode, GraftingDropsRepeatedNamespaceDeclarations) {
  auto doc = GDataXMLDocument::documentWithXMLString(
      "<a xmlns:y=\"urn:y\"><y:b><y:c y:at=\"1\"/></y:b></a>");
  ASSERT_TRUE(doc);
  // A copy of y:b carries its own xmlns:y; under a root that declares y it is dropped.
  auto b = doc->rootElement()->childElements().first()->copy();
  EXPECT_TRUE(b->XMLString().contains("xmlns:y"));
  auto target = GDataXMLNode::elementWithName("t");
  target->addNamespace(GDataXMLNode::namespaceWithName("y", "urn:y"));
  target->addChild(b);
  EXPECT_EQ(target->XMLString(), "<t xmlns:y=\"urn:y\"><y:b><y:c y:at=\"1\"/></y:b></t>");
  // A name whose namespace is never declared still writes well-formed XML.
  auto lone = GDataXMLNode::elementWithNameURI("z", "urn:z");
  const QString text = lone->XMLString();
  EXPECT_TRUE(GDataXMLElement::elementWithXMLString(text)) << text.toStdString();
  EXPECT_TRUE(text.contains("urn:z"));
}

// A namespace name may hold "}", which ends the URI in the "{uri}prefix:local"
// names of nodes not yet under a declaration: the names keep their parts and
// the written text reads back.
TEST(GDataXMLNode, NamespaceNamesHoldingABraceKeepTheirNodesNamed) {
  auto doc = GDataXMLDocument::documentWithXMLString("<a xmlns:p=\"urn:x}y\" p:at=\"1\"/>");
  ASSERT_TRUE(doc);
  auto attribute = doc->rootElement()->attributeForLocalName("at", "urn:x}y")->copy();
  auto element = GDataXMLNode::elementWithQualifiedName("p:c", "urn:x}y");
  for (const auto& node : {attribute, GDataXMLNode::Ptr(element)}) {
    EXPECT_EQ(node->URI(), "urn:x}y");
    EXPECT_EQ(node->prefix(), "p");
  }
  EXPECT_EQ(attribute->localName(), "at");
  EXPECT_EQ(element->localName(), "c");
  auto target = GDataXMLNode::elementWithName("t");
  target->addAttribute(attribute);
  target->addChild(element);
  const QString text = target->XMLString();
  auto parsed = GDataXMLElement::elementWithXMLString(text);
  ASSERT_TRUE(parsed) << text.toStdString();
  ASSERT_TRUE(parsed->attributeForLocalName("at", "urn:x}y")) << text.toStdString();
  EXPECT_EQ(parsed->attributeForLocalName("at", "urn:x}y")->stringValue(), "1");
  EXPECT_EQ(parsed->elementsForLocalName("c", "urn:x}y").size(), 1) << text.toStdString();
}

// A declaration whose prefix holds ":" (a document that is not
// namespace-well-formed, which libxml2 still reads) names nothing: an element
// of its namespace added below it declares a prefix of its own and reads back.
TEST(GDataXMLNode, PrefixesHoldingAColonAreNotUsedForNames) {
  auto doc = GDataXMLDocument::documentWithXMLString("<a xmlns:m:=\"urn:m\"/>");
  ASSERT_TRUE(doc);
  auto root = doc->rootElement();
  root->addChild(GDataXMLNode::elementWithQualifiedName("m:b", "urn:m"));
  const QString text = root->XMLString();
  EXPECT_FALSE(text.contains("m::b")) << text.toStdString();
  auto parsed = GDataXMLElement::elementWithXMLString(text);
  ASSERT_TRUE(parsed) << text.toStdString();
  EXPECT_EQ(parsed->elementsForLocalName("b", "urn:m").size(), 1) << text.toStdString();
}

TEST(GDataXMLNode, XPathWithDefaultAndGivenNamespaces) {
  auto doc = GDataXMLDocument::documentWithXMLString(kFeed);
  ASSERT_TRUE(doc);
  ErrorPtr error;
  auto ids = doc->nodesForXPath("//_def_ns:entry/_def_ns:id", &error);
  ASSERT_EQ(ids.size(), 1);
  EXPECT_EQ(ids[0]->stringValue(), "e1");
  auto inner = doc->rootElement()->nodesForXPath("q:unknown/q:inner", {{"q", "urn:example:x"}}, &error);
  ASSERT_EQ(inner.size(), 1);
  EXPECT_EQ(inner[0]->stringValue(), "text");
  auto attrs = doc->nodesForXPath("//@x:flag", &error);
  ASSERT_EQ(attrs.size(), 1);
  EXPECT_EQ(attrs[0]->kind(), GDataXMLNode::Kind::Attribute);

  EXPECT_TRUE(doc->nodesForXPath("//[", &error).isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kGDataXMLErrorDomain);
  EXPECT_FALSE(error->userInfo().value("error").toString().isEmpty());

  // A free-standing element is searched in a temporary document and left intact.
  auto free = GDataXMLElement::elementWithXMLString("<r><s>1</s><s>2</s></r>");
  EXPECT_EQ(free->nodesForXPath("s").size(), 2);
  EXPECT_EQ(free->childCount(), 2);
}

TEST(GDataXMLNode, WrappersOutliveTheirDocumentAndRemovedChildren) {
  GDataXMLNode::Ptr title;
  GDataXMLNode::Ptr removed;
  {
    auto doc = GDataXMLDocument::documentWithXMLString(kFeed);
    auto root = doc->rootElement();
    title = root->childAtIndex(1);
    removed = root->childAtIndex(2);
    root->removeChild(removed);
    EXPECT_EQ(root->childCount(), 3);
    root->setStringValue("replaced");
    EXPECT_EQ(root->childCount(), 1);
  }
  // The document is gone, and both nodes were detached from it, yet the wrappers still work.
  EXPECT_EQ(title->stringValue(), "Tom & Jerry <3");
  EXPECT_EQ(removed->localName(), "unknown");
  EXPECT_TRUE(removed->XMLString().contains("inner"));
}

TEST(GDataXMLNode, AdoptMovesWithoutCopyAndEqualityIgnoresAttributeOrder) {
  auto parent = GDataXMLNode::elementWithName("p");
  auto child = GDataXMLNode::elementWithName("c");
  child->addAttribute(GDataXMLNode::attributeWithName("a", "1"));
  child->addAttribute(GDataXMLNode::attributeWithName("b", "2"));
  parent->adoptChild(child);
  child->addChild(GDataXMLNode::textWithStringValue("t"));  // lands in the parent's tree
  parent.reset();
  auto expected = GDataXMLElement::elementWithXMLString("<c b=\"2\" a=\"1\">t</c>");
  EXPECT_TRUE(child->isEqual(*expected));
  auto different = GDataXMLElement::elementWithXMLString("<c b=\"2\" a=\"9\">t</c>");
  EXPECT_FALSE(child->isEqual(*different));
}
