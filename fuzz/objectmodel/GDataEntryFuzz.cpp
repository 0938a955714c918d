// The video site's object model as the service reads an answer: the XML
// document becomes an object of the class the request names (a video entry,
// what an upload asks for) or of the class the document's kind names (no class
// named), and a feed reads as feeds are read. Every object of the tree then
// gives its typed values (numbers, dates, play times, places), the way
// callers ask for them. What was read must copy equal, write, and read back
// equal (but for what the writer leaves out by design), writing the same text
// again.

#include "FuzzSupport.h"

#include "gdata/base/GDataFeedBase.h"
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/clients/youtube/GDataYouTubeElements.h"
#include "gdata/geo/GDataGeo.h"
#include "gdata/media/GDataMediaGroup.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace tessaly;

[[noreturn]] void fail(const char* what, const GDataObject& object) {
  std::fprintf(stderr, "gdata_entry: %s\n%s\n", what, qPrintable(object.description()));
  std::abort();
}

void readValues(const GDataObject& object, int depth) {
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
    for (const auto& entry : feed->entries()) readValues(*entry, depth + 1);
  }
  // The tree's depth is bounded by the XML input check; this keeps the
  // walk's own stack small regardless.
  if (depth >= 64) return;
  for (const GDataClassId cls : object.extensionClasses())
    for (const auto& extension : object.objectsForExtensionClass(cls))
      if (const auto* child = dynamic_cast<const GDataObject*>(extension.get())) readValues(*child, depth + 1);
}

// Drops from `object`'s tree what its writer leaves out by design: the
// statistics' attributes of value "0". What is left is what a reading of the
// written text must equal.
void dropUnwritten(GDataObject& object, int depth) {
  if (dynamic_cast<GDataYouTubeStatistics*>(&object))
    for (const QString& name : object.attributeDeclarations())
      if (object.stringValueForAttribute(name) == QLatin1String("0")) object.setStringValue(QString(), name);
  if (auto* feed = dynamic_cast<GDataFeedBase*>(&object))
    for (const auto& entry : feed->entries()) dropUnwritten(*entry, depth + 1);
  if (depth >= 64) return;
  for (const GDataClassId cls : object.extensionClasses())
    for (const auto& extension : object.objectsForExtensionClass(cls))
      if (auto* child = dynamic_cast<GDataObject*>(extension.get())) dropUnwritten(*child, depth + 1);
}

// Reads `element` as an object of `cls` (what the service does with an
// answer), reads its values, and checks what its writer promises.
void readAndRoundTrip(GDataClassId cls, const GDataXMLNode::ElementPtr& element, bool ignoreUnknowns) {
  const GDataObjectPtr object = GDataObject::objectWithXMLElement(cls, element, nullptr, {}, ignoreUnknowns);
  if (!object) return;
  readValues(*object, 0);

  if (!object->copy()->isEqual(*object)) fail("a copy is not equal to its original", *object);

  const QString written = object->XMLElement()->XMLString();
  const GDataXMLDocument::Ptr document = GDataXMLDocument::documentWithData(object->XMLDocument()->XMLData());
  if (!document) fail("what was written does not read", *object);
  const GDataObjectPtr again =
      GDataObject::objectWithXMLElement(object->classId(), document->rootElement(), nullptr, {}, ignoreUnknowns);
  if (!again) fail("what was written reads as no object", *object);
  dropUnwritten(*object, 0);
  if (!again->isEqual(*object) || !object->isEqual(*again)) fail("what was written reads as another object", *object);
  if (again->XMLElement()->XMLString() != written) fail("a second writing differs from the first", *object);
}

}  // namespace

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const GDataXMLDocument::Ptr document = GDataXMLDocument::documentWithData(bytes);
  if (!document) return 0;
  const GDataXMLNode::ElementPtr root = document->rootElement();

  // No class named: the document's kind decides, as for a plain fetch.
  if (const GDataClassInfo* info = GDataObject::objectClassForXMLElement(root, GDataClass(GDataClassId::GDataObject)))
    readAndRoundTrip(info->id, root, false);
  // The upload's answer: a video entry.
  readAndRoundTrip(GDataClassId::GDataEntryYouTubeVideo, root, false);
  // A feed, its entries' classes from their kinds, unknown XML dropped.
  const GDataClassInfo* feed = GDataObject::objectClassForXMLElement(root, GDataClass(GDataClassId::GDataFeedBase));
  if (!feed || !feed->isKindOf(GDataClassId::GDataFeedBase)) feed = &GDataClass(GDataClassId::GDataFeedBase);
  readAndRoundTrip(feed->id, root, true);
  return 0;
}
