// The video site's object model as the service reads an answer: the XML
// document becomes an object of the class the request names (a video entry,
// what an upload asks for) or of the class the document's kind names (no class
// named), and a feed reads as feeds are read. Every object of the tree then
// gives its typed values (numbers, dates, play times, places), the way
// callers ask for them. What was read must copy equal and keep the writer's
// promises (readAndRoundTrip).

#include "FuzzSupport.h"

#include "gdata/base/GDataFeedBase.h"
#include "gdata/base/GDataUtilities.h"
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/clients/youtube/GDataYouTubeElements.h"
#include "gdata/geo/GDataGeo.h"
#include "gdata/media/GDataMediaGroup.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace {

using namespace tessaly;

[[noreturn]] void fail(const char* what, const GDataObject& object, const QString& written = {}) {
  std::fprintf(stderr, "gdata_entry: %s\n%s\n%s\n", what, qPrintable(object.description()), qPrintable(written));
  std::abort();
}

// Calls `visit` on `object` and every object below it (extensions and a
// feed's entries). The tree's depth is bounded by the XML input check; the
// walk stops at 64 levels regardless, to keep its own stack small.
template <typename Object, typename Visit>
void forEachObject(Object& object, const Visit& visit, int depth = 0) {
  using Feed = std::conditional_t<std::is_const_v<Object>, const GDataFeedBase, GDataFeedBase>;
  visit(object);
  if (depth >= 64) return;
  if (auto* feed = dynamic_cast<Feed*>(&object))
    for (const auto& entry : feed->entries()) forEachObject(static_cast<Object&>(*entry), visit, depth + 1);
  for (const GDataClassId cls : object.extensionClasses())
    for (const auto& extension : object.objectsForExtensionClass(cls))
      if (auto* child = dynamic_cast<Object*>(extension.get())) forEachObject(*child, visit, depth + 1);
}

// The typed values of one object, as callers ask for them.
void readValues(const GDataObject& object) {
  object.description();
  for (const QString& name : object.attributeDeclarations()) {
    object.intNumberForAttribute(name);
    object.longLongNumberForAttribute(name);
    object.doubleNumberForAttribute(name);
    object.decimalNumberForAttribute(name);
    object.dateTimeForAttribute(name);
    object.boolValueForAttribute(name, false);
  }
  if (const auto* value = dynamic_cast<const GDataValueConstruct*>(&object)) {
    value->intNumberValue();
    value->longLongNumberValue();
    value->doubleNumberValue();
    value->boolNumberValue();
    if (const auto date = value->dateTimeValue()) {
      date->RFC3339String();
      date->date();
    }
  }
  if (const auto* thumbnail = dynamic_cast<const GDataMediaThumbnail*>(&object)) {
    if (const auto time = thumbnail->time()) {
      time->HHMMSSString();
      time->secondsString();
    }
  }
  if (const auto* geo = dynamic_cast<const GDataGeo*>(&object)) {
    geo->latitude();
    geo->longitude();
    geo->coordinateString();
  }
  if (const auto* entry = dynamic_cast<const GDataEntryBase*>(&object)) {
    for (const auto& date : {entry->publishedDate(), entry->updatedDate(), entry->editedDate()})
      if (date) date->date();
    entry->kindCategory();
    entry->HTMLLink();
    entry->contentHeaders();
  }
  if (const auto* video = dynamic_cast<const GDataEntryYouTubeVideo*>(&object)) {
    if (const auto group = video->mediaGroup()) {
      group->duration();
      group->videoID();
      group->aspectRatio();
      group->uploadedDate();
      group->highQualityThumbnail();
      group->mediaContentWithFormatNumber(1);
    }
    if (const auto geo = video->geoLocation()) geo->latitude();
    if (const auto statistics = video->statistics()) statistics->viewCount();
    video->location();
    video->recordedDate();
    video->publicationState();
    video->videoResponsesLink();
  }
  if (const auto* feed = dynamic_cast<const GDataFeedBase*>(&object)) {
    feed->updatedDate();
    feed->nextLink();
  }
}

// Drops from one object what a reading of its written text need not give
// back: the statistics' attributes of value "0", which the writer leaves out
// by design, and the namespace declarations, to which the writer adds one for
// its own names when the document had bound their namespace to no prefix or
// another.
void dropUnwritten(GDataObject& object) {
  if (dynamic_cast<GDataYouTubeStatistics*>(&object))
    for (const QString& name : object.attributeDeclarations())
      if (object.stringValueForAttribute(name) == QLatin1String("0")) object.setStringValue(QString(), name);
  object.setNamespaces({});
}

GDataObjectPtr readWritten(const GDataObject& object, bool ignoreUnknowns) {
  const QByteArray data = object.XMLDocument()->XMLData();
  ErrorPtr error;
  const GDataXMLDocument::Ptr document = GDataXMLDocument::documentWithData(data, 0, &error);
  if (!document)
    fail("what was written does not read", object,
         (error ? error->localizedDescription() : QString()) + "\n" + QString::fromUtf8(data));
  const GDataObjectPtr again =
      GDataObject::objectWithXMLElement(object.classId(), document->rootElement(), nullptr, {}, ignoreUnknowns);
  if (!again) fail("what was written reads as no object", object);
  return again;
}

QString namespacesText(const GDataObject& object) {
  QStringList out;
  for (const auto& [prefix, uri] : object.namespaces()) out << prefix + "=" + uri;
  return out.join(' ');
}

// Where two unequal trees first differ: the innermost pair of unequal
// objects, written out with their namespaces (for the report of a finding).
QString firstDifference(const GDataObject& a, const GDataObject& b, int depth = 0) {
  if (depth < 64) {
    for (const GDataClassId cls : a.extensionClasses()) {
      const auto mine = a.objectsForExtensionClass(cls), theirs = b.objectsForExtensionClass(cls);
      if (mine.size() != theirs.size())
        return QStringLiteral("%1: %2 against %3").arg(GDataClass(cls).className).arg(mine.size()).arg(theirs.size());
      for (qsizetype i = 0; i < mine.size(); ++i) {
        if (mine[i]->isEqual(*theirs[i])) continue;
        const auto* x = dynamic_cast<const GDataObject*>(mine[i].get());
        const auto* y = dynamic_cast<const GDataObject*>(theirs[i].get());
        if (x && y) return firstDifference(*x, *y, depth + 1);
        return mine[i]->description() + "\n" + theirs[i]->description();
      }
    }
    const auto* feedA = dynamic_cast<const GDataFeedBase*>(&a);
    const auto* feedB = dynamic_cast<const GDataFeedBase*>(&b);
    if (feedA && feedB && feedA->entries().size() == feedB->entries().size())
      for (qsizetype i = 0; i < feedA->entries().size(); ++i)
        if (!feedA->entries()[i]->isEqual(*feedB->entries()[i]))
          return firstDifference(*feedA->entries()[i], *feedB->entries()[i], depth + 1);
  }
  return a.XMLElement()->XMLString() + "\n  namespaces " + namespacesText(a) + "\n" + b.XMLElement()->XMLString() +
         "\n  namespaces " + namespacesText(b);
}

// Whether the document holds characters the writer filters out of every text
// and attribute value it writes (the C1 controls and DEL): its objects then
// need not read back equal from what they write.
bool holdsFilteredControls(const GDataXMLDocument& document) {
  const QString text = QString::fromUtf8(document.XMLData());
  return GDataUtilities::stringWithControlsFilteredForString(text) != text;
}

// Reads `element` as an object of `cls` (what the service does with an
// answer), reads its values, and checks what its writer promises: the text
// written reads as an object that writes the same text and reads again as an
// equal object, and, but for what the writer leaves out by design, equals
// the object first read (unless `filtered`: the document holds characters the
// writer filters out).
void readAndRoundTrip(GDataClassId cls, const GDataXMLNode::ElementPtr& element, bool ignoreUnknowns,
                      bool filtered) {
  const GDataObjectPtr object = GDataObject::objectWithXMLElement(cls, element, nullptr, {}, ignoreUnknowns);
  if (!object) return;
  forEachObject(std::as_const(*object), readValues);
  if (!object->copy()->isEqual(*object)) fail("a copy is not equal to its original", *object);

  const QString written = object->XMLElement()->XMLString();
  const GDataObjectPtr again = readWritten(*object, ignoreUnknowns);
  const QString writtenAgain = again->XMLElement()->XMLString();
  if (writtenAgain != written) fail("a second writing differs from the first", *object, written + "\n" + writtenAgain);
  const GDataObjectPtr third = readWritten(*again, ignoreUnknowns);
  if (!third->isEqual(*again) || !again->isEqual(*third))
    fail("a second reading differs from the first", *again, writtenAgain + "\n" + firstDifference(*again, *third));

  if (filtered) return;
  forEachObject(*object, dropUnwritten);
  forEachObject(*again, dropUnwritten);
  if (!again->isEqual(*object) || !object->isEqual(*again))
    fail("what was written reads as another object", *object, written + "\n" + firstDifference(*object, *again));
}

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const GDataXMLDocument::Ptr document = GDataXMLDocument::documentWithData(bytes);
  if (!document) return 0;
  const GDataXMLNode::ElementPtr root = document->rootElement();
  const bool filtered = holdsFilteredControls(*document);

  // No class named: the document's kind decides, as for a plain fetch.
  if (const GDataClassInfo* info = GDataObject::objectClassForXMLElement(root, GDataClass(GDataClassId::GDataObject)))
    readAndRoundTrip(info->id, root, false, filtered);
  // The upload's answer: a video entry.
  readAndRoundTrip(GDataClassId::GDataEntryYouTubeVideo, root, false, filtered);
  // A feed, its entries' classes from their kinds, unknown XML dropped.
  const GDataClassInfo* feed = GDataObject::objectClassForXMLElement(root, GDataClass(GDataClassId::GDataFeedBase));
  if (!feed || !feed->isKindOf(GDataClassId::GDataFeedBase)) feed = &GDataClass(GDataClassId::GDataFeedBase);
  readAndRoundTrip(feed->id, root, true, filtered);
  return 0;
}
