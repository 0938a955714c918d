// The GData object model: the YouTube upload entry's XML, round trips of
// entries and feeds with unknown XML, class choice by kind, the element
// classes' rules, and the upload body of an entry.

#include "PrintQt.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataFeedBase.h"
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/httpfetcher/HFMIMEDocument.h"
#include "gdata/base/GDataQuery.h"
#include "gdata/networking/GDataServerError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace tessaly;
using C = GDataClassId;

namespace {

// Namespace declarations that the golden upload XML expects on the root entry, in exactly this
// order; the test compares whole strings, so any change to the order or to a URI breaks every
// case.
const QString kNamespaces =
    "xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
    "xmlns:app=\"http://www.w3.org/2007/app\" xmlns:yt=\"http://gdata.youtube.com/schemas/2007\" "
    "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:georss=\"http://www.georss.org/georss\" "
    "xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\" xmlns:gml=\"http://www.opengis.net/gml\"";

// The entry the uploader builds for a movie, for privacy 0 (public),
// 1 (unlisted) or 2 (private).
GDataEntryYouTubeUpload::Ptr uploadEntry(int privacy, const QByteArray& media = "movie bytes") {
  // Builds the media group by hand in a different order from the one it is written in: the golden
  // XML expects category, description, keywords, then title.
  auto group = GDataYouTubeMediaGroup::mediaGroup();
  // The title holds a form-feed control character and angle brackets; the golden text expects
  // "Summer &lt;2011&gt;", with the control character gone, the space kept and the brackets
  // escaped.
  group->setMediaTitle(GDataTextConstruct::textConstructWithString(C::GDataMediaTitle, "Summer \x0c<2011>"));
  // The ampersand must come out as &amp; while the tab is written unchanged.
  group->setMediaDescription(GDataTextConstruct::textConstructWithString(C::GDataMediaDescription, "Tom & Jerry\tat the sea"));
  auto category = GDataMediaGroup::mediaCategoryWithString("Entertainment");
  // setStringValue takes the value first and the attribute name second; this sets the category's
  // scheme attribute that appears in the golden media:category.
  category->setStringValue(kGDataSchemeYouTubeCategory, "scheme");
  group->addMediaCategory(category);
  // The comma without a following space is normalised on output: the golden keywords read "hd
  // slideshow, photo movie, slideshow mac hd".
  group->setMediaKeywords(GDataMediaKeywords::keywordsWithString("hd slideshow, photo movie,slideshow mac hd"));
  // Only privacy 2 writes yt:private; privacy 1 differs from 0 only through the access-control
  // permission below.
  group->setIsPrivate(privacy == 2);
  // The non-ASCII file name feeds the upload slug, which the multipart test expects as
  // percent-encoded UTF-8.
  auto entry = GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(group, media, "video/mp4", QString::fromUtf8("été.mov"));
  // The "list" action is allowed only for privacy 0; unlisted and private both deny it.
  entry->addAccessControl(GDataYouTubeAccessControl::accessControlWithAction(
      "list", privacy == 0 ? kGDataYouTubeAccessControlPermissionAllowed : kGDataYouTubeAccessControlPermissionDenied));
  return entry;
}

// A video entry that mixes known elements with unknown ones: x:mark as an unknown root attribute,
// x:before and x:after with nested markup, a comment, and a link carrying a child token. It
// exercises how unknown XML is kept and where it is written back.
const char* kVideoEntry =
    "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
    "xmlns:app=\"http://www.w3.org/2007/app\" xmlns:yt=\"http://gdata.youtube.com/schemas/2007\" "
    "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:georss=\"http://www.georss.org/georss\" "
    "xmlns:x=\"urn:example:unknown\" gd:etag=\"W/&quot;abc&quot;\" x:mark=\"1\">"
    "<id>tag:youtube.com,2008:video:vid1</id>"
    "<published>2011-05-04T10:20:30.000Z</published>"
    "<x:before>kept <b>first</b></x:before>"
    "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://gdata.youtube.com/schemas/2007#video\"/>"
    "<title type=\"text\">A video</title>"
    "<!-- server note -->"
    "<link rel=\"alternate\" type=\"text/html\" href=\"https://example.invalid/watch?v=vid1\"/>"
    "<link rel=\"http://gdata.youtube.com/schemas/2007#video.responses\" href=\"https://example.invalid/r\">"
    "<yt:token>tok</yt:token></link>"
    "<app:control><yt:state name=\"processing\"/></app:control>"
    "<media:group><media:title type=\"plain\">A video</media:title>"
    "<media:content url=\"rtsp://example.invalid/v\" yt:format=\"1\" duration=\"12\"/>"
    "<media:thumbnail url=\"https://example.invalid/0.jpg\" time=\"0:00:03.500\"/>"
    "<media:thumbnail url=\"https://example.invalid/hq.jpg\" yt:name=\"hqdefault\"/>"
    "<yt:duration seconds=\"12\"/><yt:videoid>vid1</yt:videoid></media:group>"
    "<georss:where><gml:Point xmlns:gml=\"http://www.opengis.net/gml\"><gml:pos>45.256 -71.92</gml:pos></gml:Point></georss:where>"
    "<yt:statistics favoriteCount=\"7\"/>"
    "<yt:noembed/>"
    "<x:after a=\"2\"/>"
    "</entry>";

// Parses the text, lets the root element's kind choose the class, and falls back to cls when no
// class is chosen.
GDataObjectPtr parse(const QString& xml, C cls) {
  ErrorPtr error;
  auto doc = GDataXMLDocument::documentWithXMLString(xml, 0, &error);
  // Reports the parser's error text on failure so a broken fixture is easy to spot.
  EXPECT_TRUE(doc) << (error ? error->localizedDescription().toStdString() : "");
  if (!doc) return nullptr;
  // objectClassForXMLElement may return null, for example when no kind matches, so the caller's
  // class is used instead.
  const GDataClassInfo* chosen = GDataObject::objectClassForXMLElement(doc->rootElement(), GDataClass(cls));
  return GDataObject::objectWithXMLElement(chosen ? chosen->id : cls, doc->rootElement());
}

}  // namespace

TEST(GDataYouTubeUpload, GoldenXMLForEachPrivacyChoice) {
  // %1 receives the optional yt:private element and %2 the list permission; everything else is
  // shared by the three privacy choices.
  const QString common =
      "<entry " + kNamespaces +
      "><media:group><media:category scheme=\"http://gdata.youtube.com/schemas/2007/categories.cat\">"
      "Entertainment</media:category><media:description>Tom &amp; Jerry\tat the sea</media:description>"
      "<media:keywords>hd slideshow, photo movie, slideshow mac hd</media:keywords>"
      "<media:title>Summer &lt;2011&gt;</media:title>%1</media:group>"
      "<yt:accessControl action=\"list\" permission=\"%2\"/></entry>";
  const struct {
    int privacy;
    QString xml;
  } cases[] = {
      {0, common.arg("", "allowed")},
      {1, common.arg("", "denied")},
      {2, common.arg("<yt:private/>", "denied")},
  };
  // For each privacy choice, the element's text must match the golden text and stay identical
  // across a second write and across a copy.
  for (const auto& c : cases) {
    auto entry = uploadEntry(c.privacy);
    // XMLString of the element carries no XML declaration; only XMLDocument's data adds it, as
    // checked below.
    const QString xml = entry->XMLElement()->XMLString();
    EXPECT_EQ(xml, c.xml) << c.privacy;
    // Byte-stable, and no kind category: an upload entry declares no kind.
    EXPECT_EQ(entry->XMLElement()->XMLString(), xml);
    EXPECT_EQ(entry->copy()->XMLElement()->XMLString(), xml);
    // An upload entry carries no kind category, so "#kind" must never appear.
    EXPECT_FALSE(xml.contains("#kind"));
    // The document form must start with the UTF-8 declaration and a newline before the entry.
    const QByteArray doc = entry->XMLDocument()->XMLData();
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<entry ")) << doc.left(60).toStdString();
  }
  // setIsPrivate is idempotent in both directions.
  auto group = GDataYouTubeMediaGroup::mediaGroup();
  // Clearing the flag on a fresh group must not create an element.
  group->setIsPrivate(false);
  EXPECT_FALSE(group->isPrivate());
  group->setIsPrivate(true);
  // Setting the flag twice must still leave exactly one yt:private element.
  group->setIsPrivate(true);
  EXPECT_EQ(group->XMLElement()->XMLString().count("yt:private"), 1);
}

TEST(GDataYouTubeUpload, MultipartAndDataOnlyBodies) {
  auto entry = uploadEntry(0, "MOVIE");
  // "été.mov" becomes "%C3%A9t%C3%A9.mov": each é is its two UTF-8 bytes, C3 and A9,
  // percent-encoded.
  EXPECT_EQ(entry->uploadSlug(), "%C3%A9t%C3%A9.mov");
  std::unique_ptr<QIODevice> stream;
  qint64 length = 0;
  QList<std::pair<QString, QString>> headers;
  // Fills the stream, the total length and the request headers in one call.
  ASSERT_TRUE(entry->generateContentInputStream(&stream, &length, &headers));
  const QByteArray body = stream->readAll();
  EXPECT_EQ(body.size(), length);
  // Three headers, in this order: the multipart type with its boundary, the MIME version, then the
  // slug.
  ASSERT_EQ(headers.size(), 3);
  EXPECT_EQ(headers[0], std::make_pair(QString("Content-Type"), QString("multipart/related; boundary=\"END_OF_PART\"")));
  EXPECT_EQ(headers[1], std::make_pair(QString("MIME-Version"), QString("1.0")));
  EXPECT_EQ(headers[2], std::make_pair(QString("Slug"), QString("%C3%A9t%C3%A9.mov")));
  // The body starts with CRLF and a boundary, then has an Atom part holding the entry's XML, then
  // a binary media part with the raw bytes, and ends with the closing boundary followed by "--".
  const QByteArray expected = "\r\n--END_OF_PART\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n" +
                              entry->XMLElement()->XMLString().toUtf8() +
                              "\r\n--END_OF_PART\r\nContent-Transfer-Encoding: binary\r\nContent-Type: video/mp4\r\n\r\n"
                              "MOVIE\r\n--END_OF_PART--\r\n";
  EXPECT_EQ(body, expected);
  // Exactly two opening boundaries; the closing boundary ends in "--" and is not counted.
  EXPECT_EQ(body.count("\r\n--END_OF_PART\r\n"), 2);

  // Data only, from a file handle: the file's bytes alone.
  const QString path = test::freshDir("upload") + "/movie.mp4";
  {
    // The file is written inside its own scope so that QFile's destructor closes it before it is
    // read back.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("FILE BYTES");
  }
  auto file = std::make_shared<QFile>(path);
  auto dataOnly = GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(GDataYouTubeMediaGroup::mediaGroup(), file,
                                                                     "video/mp4", "a%b");
  // Data-only upload: the body is the file's bytes alone, and the first header's value is the
  // media type.
  dataOnly->setShouldUploadDataOnly(true);
  ASSERT_TRUE(dataOnly->generateContentInputStream(&stream, &length, &headers));
  EXPECT_EQ(stream->readAll(), "FILE BYTES");
  EXPECT_EQ(headers.first().second, "video/mp4");
  // A literal percent sign in the slug is escaped, so "a%b" becomes "a%25b".
  EXPECT_EQ(dataOnly->uploadSlug(), "a%25b");

  // No MIME type: no headers, no body of its own.
  auto plain = GDataEntryBase::entry();
  // Without a MIME type the slug and data give no headers, and generation fails before touching
  // its null out-pointers.
  plain->setUploadSlug("x");
  plain->setUploadData("bytes");
  EXPECT_TRUE(plain->contentHeaders().isEmpty());
  EXPECT_FALSE(plain->generateContentInputStream(nullptr, nullptr, nullptr));
}

TEST(GDataObject, VideoEntryRoundTripKeepsUnknownXML) {
  // Parsed with the base entry class as fallback; the video kind category picks
  // GDataEntryYouTubeVideo instead.
  auto obj = parse(kVideoEntry, C::GDataEntryBase);
  auto video = std::dynamic_pointer_cast<GDataEntryYouTubeVideo>(obj);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->classInfo().className, "GDataEntryYouTubeVideo");
  EXPECT_EQ(video->identifier(), "tag:youtube.com,2008:video:vid1");
  // The gd:etag attribute's &quot; entities are read back as plain quotes.
  EXPECT_EQ(video->ETag(), "W/\"abc\"");
  EXPECT_EQ(video->title()->stringValue(), "A video");
  // The published date is written back without the ".000" fraction.
  EXPECT_EQ(video->publishedDate()->RFC3339String(), "2011-05-04T10:20:30Z");
  EXPECT_EQ(video->HTMLLink()->href(), "https://example.invalid/watch?v=vid1");
  // The token is read from the yt:token element nested inside the responses link.
  EXPECT_EQ(video->videoResponsesLink()->youTubeToken(), "tok");
  EXPECT_EQ(video->publicationState()->stringValueForAttribute("name"), "processing");
  // The presence of yt:noembed alone makes the video not embeddable.
  EXPECT_FALSE(video->isEmbeddable());
  EXPECT_EQ(video->statistics()->favoriteCount(), 7);
  auto group = video->mediaGroup();
  ASSERT_TRUE(group);
  EXPECT_EQ(group->duration(), 12);
  EXPECT_EQ(group->videoID(), "vid1");
  EXPECT_EQ(group->mediaContentWithFormatNumber(1)->stringValueForAttribute("url"), "rtsp://example.invalid/v");
  // The time "0:00:03.500" reads as 3500 ms: 3 seconds plus 500 ms.
  EXPECT_EQ(group->mediaThumbnails().first()->time()->timeOffsetInMilliseconds(), 3500);
  EXPECT_EQ(group->highQualityThumbnail()->youTubeName(), "hqdefault");
  // The second thumbnail has no time attribute, so time() gives null.
  EXPECT_FALSE(group->mediaThumbnails().last()->time());
  auto geo = video->geoLocation();
  ASSERT_TRUE(geo);
  // Latitude and longitude come from the gml:pos text "45.256 -71.92", nested inside georss:where.
  EXPECT_DOUBLE_EQ(geo->latitude(), 45.256);
  EXPECT_DOUBLE_EQ(geo->longitude(), -71.92);

  // Unknown nodes: the two elements, the comment and the attribute; nothing else.
  QStringList unknown;
  // The comment node is listed under the name "comment"; unknown children keep their order in the
  // source.
  for (const auto& n : video->unknownChildren()) unknown << n->name();
  EXPECT_EQ(unknown, QStringList({"x:before", "comment", "x:after"}));
  ASSERT_EQ(video->unknownAttributes().size(), 1);
  EXPECT_EQ(video->unknownAttributes().first()->name(), "x:mark");
  // The description lists unparsed nodes in sorted order, not in source order.
  EXPECT_TRUE(video->description().contains("unparsed:<comment>,<x:after>,<x:before>"));

  // Written: unknown children come after every known child, in their own order.
  const QString written = video->XMLElement()->XMLString();
  // Output order: every known child, then the unknown children in source order. Here the last
  // known element, yt:noembed, comes before x:before, then the comment, then x:after.
  EXPECT_LT(written.indexOf("yt:noembed"), written.indexOf("x:before"));
  EXPECT_LT(written.indexOf("x:before"), written.indexOf("server note"));
  EXPECT_LT(written.indexOf("server note"), written.indexOf("x:after"));
  EXPECT_TRUE(written.contains("<x:before>kept <b>first</b></x:before>"));
  EXPECT_TRUE(written.contains("<yt:statistics favoriteCount=\"7\"/>"));
  EXPECT_TRUE(written.contains("x:mark=\"1\""));

  // Reparsing the written text must give an object equal both ways and byte-identical output.
  auto again = parse(written, C::GDataEntryBase);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->isEqual(*video)) << again->description().toStdString() << "\n" << video->description().toStdString();
  EXPECT_TRUE(video->isEqual(*again));
  EXPECT_EQ(again->XMLElement()->XMLString(), written);

  // A copy is equal, has no parent, and writes the same text.
  auto copy = video->copy();
  EXPECT_TRUE(copy->isEqual(*video));
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->XMLElement()->XMLString(), written);
  // Children know their parent while it lives.
  EXPECT_EQ(group->parent(), video.get());

  // Version conditions of description labels.
  EXPECT_EQ(video->labelAdjustedForVersion("version>=2.0:title"), "title");
  EXPECT_TRUE(video->labelAdjustedForVersion("version<=1.0:title").isNull());
  // At version 1.0 the ">=2.0" label is dropped; a label without a condition is always kept as is.
  video->setServiceVersion("1.0");
  EXPECT_TRUE(video->labelAdjustedForVersion("version>=2.0:title").isNull());
  EXPECT_EQ(video->labelAdjustedForVersion("plain"), "plain");
  // Resets the version so the equality checks below are not affected by it.
  video->setServiceVersion(QString());

  // Differences in unknown XML and element names do not count; a changed value does.
  auto bare = parse(QString(kVideoEntry).replace("<x:after a=\"2\"/>", ""), C::GDataEntryBase);
  EXPECT_TRUE(bare->isEqual(*video));
  // Changing a known value, here the title, does break equality.
  std::static_pointer_cast<GDataEntryBase>(bare)->setTitleWithString("Other");
  EXPECT_FALSE(bare->isEqual(*video));
}

TEST(GDataObject, FeedWithKindsUnknownXMLAndGenerator) {
  const QString xml =
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
      "xmlns:openSearch=\"http://a9.com/-/spec/opensearch/1.1/\" xmlns:z=\"urn:z\">"
      "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://gdata.youtube.com/schemas/2007#comment\"/>"
      "<generator version=\"2.1\" uri=\"https://example.invalid/\">Gen</generator>"
      "<openSearch:totalResults>3</openSearch:totalResults>"
      "<link rel=\"next\" href=\"https://example.invalid/p2\"/>"
      "<z:extra>1</z:extra>"
      "<entry><category scheme=\"http://schemas.google.com/g/2005#kind\" "
      "term=\"http://gdata.youtube.com/schemas/2007#comment\"/><id>c1</id><yt:spam "
      "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\"/></entry>"
      "<entry gd:kind=\"http://gdata.youtube.com/schemas/2007#friend\"><category "
      "scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://gdata.youtube.com/schemas/2007#comment\"/><id>f1</id></entry>"
      "<entry><id>plain</id></entry>"
      "</feed>";
  // The feed's kind category selects the comment feed class.
  auto feed = GDataFeedBase::feedWithXMLData(xml.toUtf8());
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->classInfo().className, "GDataFeedYouTubeComment");
  EXPECT_EQ(feed->totalResults(), 3);
  EXPECT_EQ(feed->nextLink()->href(), "https://example.invalid/p2");
  ASSERT_EQ(feed->entries().size(), 3);
  EXPECT_EQ(feed->entries()[0]->classInfo().className, "GDataEntryYouTubeComment");
  // The yt:spam child is read as the spam flag of the comment entry.
  EXPECT_TRUE(std::static_pointer_cast<GDataEntryYouTubeOther>(feed->entries()[0])->youTubeFlag(C::GDataYouTubeSpam));
  // The kind attribute wins over the categories.
  EXPECT_EQ(feed->entries()[1]->classInfo().className, "GDataEntryYouTubeFriend");
  // An entry without a kind in this comment feed stays a base entry; compare the video feed at the
  // end of the test.
  EXPECT_EQ(feed->entries()[2]->classInfo().className, "GDataEntryBase");
  // entryForIdentifier returns the same shared pointer held in entries().
  EXPECT_EQ(feed->entryForIdentifier("f1"), feed->entries()[1]);
  // An index past the end gives null rather than failing.
  EXPECT_FALSE(feed->entryAtIndex(3));
  // Entries read from a feed have the feed as their parent.
  EXPECT_EQ(feed->entries()[0]->parent(), feed.get());
  EXPECT_EQ(feed->generator()->contentStringValue(), "Gen");

  // The test expects the unknown z:extra to be written ahead of the generator, and the generator
  // ahead of the entries.
  const QString written = feed->XMLElement()->XMLString();
  EXPECT_LT(written.indexOf("z:extra"), written.indexOf("<generator"));
  EXPECT_LT(written.indexOf("<generator"), written.indexOf("<entry"));
  auto again = GDataFeedBase::feedWithXMLData(written.toUtf8());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->isEqual(*feed));
  EXPECT_EQ(again->XMLElement()->XMLString(), written);

  // One entry is a list of one; an unparsable document is no feed.
  auto single = GDataFeedBase::feedWithXMLData("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry/></feed>");
  EXPECT_EQ(single->entries().size(), 1);
  // Truncated XML gives no feed.
  EXPECT_FALSE(GDataFeedBase::feedWithXMLData("<feed"));
  // This document, with a DOCTYPE and a root feed outside the Atom namespace, gives no feed
  // either.
  EXPECT_FALSE(GDataFeedBase::feedWithXMLData("<!DOCTYPE feed><feed/>"));

  // A video feed's entries without a kind default to video entries.
  auto videos = GDataFeedBase::feedWithXMLData(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
      "gd:kind=\"http://gdata.youtube.com/schemas/2007#video\"><entry/></feed>");
  // A gd:kind attribute on the feed root picks the video feed class, and that class makes entries
  // without a kind into video entries.
  EXPECT_EQ(videos->classInfo().className, "GDataFeedYouTubeVideo");
  EXPECT_EQ(videos->entries().first()->classInfo().className, "GDataEntryYouTubeVideo");
}

TEST(GDataObject, ExtensionStorageAndAttributeExtensions) {
  auto entry = GDataEntryBase::entry();
  auto a = GDataLink::linkWithRel("self", QString(), "a");
  auto b = GDataLink::linkWithRel("edit", QString(), "b");
  entry->addLink(a);
  // Links are stored as extension objects under the GDataLink class, so the generic lookup finds
  // them.
  EXPECT_EQ(entry->objectsForExtensionClass(C::GDataLink).size(), 1);
  // objectForExtensionClass returns the single stored link, the same pointer that was added.
  EXPECT_EQ(entry->objectForExtensionClass(C::GDataLink), a);
  entry->addLink(b);
  EXPECT_EQ(entry->links().size(), 2);
  // Adding the edit link is enough for canEdit to be true.
  EXPECT_TRUE(entry->canEdit());
  // Removal names both the object and its extension class; only the matching pointer is removed.
  entry->removeObject(a, C::GDataLink);
  EXPECT_EQ(entry->links(), QList<GDataLink::Ptr>{b});
  EXPECT_EQ(b->elementName(), "link");

  // An absent attribute extension stays unset; a present one is consumed.
  auto parsed = std::static_pointer_cast<GDataEntryBase>(parse(
      "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
      "gd:fields=\"title\" other=\"o\"><link href=\"x\"/><link href=\"y\"/><title>t</title></entry>",
      C::GDataEntryBase));
  // With no gd:etag attribute, ETag is null, not an empty string.
  EXPECT_TRUE(parsed->ETag().isNull());
  // gd:fields is consumed as the field selection, so only "other" is left as an unknown attribute.
  EXPECT_EQ(parsed->fieldSelection(), "title");
  ASSERT_EQ(parsed->unknownAttributes().size(), 1);
  EXPECT_EQ(parsed->unknownAttributes().first()->name(), "other");
  EXPECT_EQ(parsed->links().size(), 2);
  // A link with no rel reads as "alternate" but is written back without a rel attribute.
  EXPECT_EQ(parsed->links().first()->rel(), "alternate");  // no rel reads as alternate
  EXPECT_FALSE(parsed->XMLElement()->XMLString().contains("rel="));  // ... and writes none
  // For the responses rel the short name is "video.responses"; a plain rel like "self" is kept as
  // it is.
  EXPECT_EQ(GDataLink::linkNamesFromLinks({GDataLink::linkWithRel(kGDataLinkYouTubeResponses, {}, "h"),
                                           GDataLink::linkWithRel("self", {}, "h")}),
            QStringList({"video.responses", "self"}));

  // Entries of a class with a standard kind start with exactly one kind category.
  auto video = GDataEntryYouTubeVideo::videoEntry();
  EXPECT_EQ(video->categoriesWithScheme(kGDataCategoryScheme).size(), 1);
  EXPECT_EQ(video->kindCategory()->term(), kGDataCategoryYouTubeVideo);
  // Setting a publication state or the incomplete flag makes the control.
  EXPECT_FALSE(video->atomPubControl());
  // Setting the incomplete flag creates the control element and writes yt:incomplete inside it.
  video->setIsIncomplete(true);
  ASSERT_TRUE(video->atomPubControl());
  EXPECT_TRUE(video->isIncomplete());
  EXPECT_TRUE(video->XMLElement()->XMLString().contains("<app:control><yt:incomplete/></app:control>"));
  // Clearing the flag keeps the control object but removes the flag.
  video->setIsIncomplete(false);
  EXPECT_TRUE(video->atomPubControl());
  EXPECT_FALSE(video->isIncomplete());
}

TEST(GDataElements, ValueTextCategoryAndMediaRules) {
  // A null string gives no atom:id object at all.
  EXPECT_FALSE(GDataValueConstruct::valueWithString(C::GDataAtomID, QString()));
  // Only "true" in any case counts as true; "1" reads as false.
  auto flagValue = GDataValueConstruct::valueWithString(C::GDataBoolValueConstruct, "TRUE");
  EXPECT_TRUE(flagValue->boolValue());
  flagValue->setStringValue("1");
  EXPECT_FALSE(flagValue->boolValue());
  auto number = GDataValueConstruct::valueWithString(C::GDataOpenSearchTotalResults, "42abc");
  // intValue reads the leading digits, so "42abc" gives 42, while the text is written back
  // unchanged.
  EXPECT_EQ(number->intValue(), 42);
  // A free-standing element declares its own namespace.
  EXPECT_EQ(number->XMLElement()->XMLString(),
            "<openSearch:totalResults xmlns:openSearch=\"http://a9.com/-/spec/opensearch/1.1/\">42abc</openSearch:totalResults>");
  auto stats = GDataObject::make<GDataYouTubeStatistics>(C::GDataYouTubeStatistics);
  // A zero view count is left out of the output, while the count set through setStringValue is
  // written.
  stats->setViewCount(0);
  stats->setStringValue("3", "favoriteCount");
  EXPECT_FALSE(stats->XMLElement()->XMLString().contains("viewCount"));  // a zero count is not written
  auto duration = GDataValueConstruct::valueWithInt(C::GDataYouTubeDuration, 90);
  // The duration keeps its value in the "seconds" attribute, not as element text.
  EXPECT_EQ(duration->attributeName(), "seconds");
  EXPECT_TRUE(duration->XMLElement()->XMLString().contains("seconds=\"90\""));
  // An implicit value such as gd:deleted marks presence only; its string value is null.
  EXPECT_TRUE(GDataValueConstruct::implicitValue(C::GDataDeleted)->stringValue().isNull());

  // Text equality: "text" and no type are both plain; "html" is not.
  auto t1 = GDataTextConstruct::textConstructWithString(C::GDataAtomTitle, "x");
  auto t2 = GDataTextConstruct::textConstructWithString(C::GDataAtomTitle, "x");
  // A type of "text" equals no type at all; "html" is a different type and breaks equality.
  t1->setType("text");
  EXPECT_TRUE(t1->isEqual(*t2));
  t1->setType("html");
  EXPECT_FALSE(t1->isEqual(*t2));

  // Booleans and decimals of attributes.
  auto content = GDataObject::make(C::GDataMediaContent);
  // The second argument is the default: false against a default of false writes nothing, while
  // true writes "true".
  content->setBoolValue(false, false, "isDefault");
  EXPECT_TRUE(content->stringValueForAttribute("isDefault").isNull());
  content->setBoolValue(true, false, "isDefault");
  EXPECT_EQ(content->stringValueForAttribute("isDefault"), "true");
  // The attribute reader accepts "TRUE" but treats "yes" as not true and falls back to the
  // default, false.
  content->setStringValue("TRUE", "isDefault");
  EXPECT_TRUE(content->boolValueForAttribute("isDefault", false));
  content->setStringValue("yes", "isDefault");
  EXPECT_FALSE(content->boolValueForAttribute("isDefault", false));
  content->setStringValue("1.5", "bitrate");
  EXPECT_EQ(content->decimalNumberForAttribute("bitrate"), 1.5);

  // Categories.
  QList<GDataCategory::Ptr> none, some{GDataCategory::categoryWithScheme("s", "t")};
  // Null scheme, term and label match any category, but an empty list contains nothing to match.
  EXPECT_TRUE(GDataCategory::categoriesContain(some, QString(), QString(), QString()));
  EXPECT_FALSE(GDataCategory::categoriesContain(none, QString(), QString(), QString()));
  auto labelled = GDataCategory::categoryWithLabel("starred");
  // A label category's term is the label scheme, "#", and then the label.
  EXPECT_EQ(labelled->term(), kGDataCategoryLabelScheme + "#starred");

  // Keywords.
  EXPECT_EQ(GDataMediaKeywords::keywordsFromString(" ,a, ,b,"), QStringList({"a", "b"}));
  EXPECT_TRUE(GDataMediaKeywords::keywordsFromString("").isEmpty());
  auto keywords = GDataMediaKeywords::keywordsWithString("a, b");
  // A duplicate keyword is ignored; a new one is trimmed and appended after ", ".
  keywords->addKeyword("a");
  EXPECT_EQ(keywords->stringValue(), "a, b");
  keywords->addKeyword(" c ");
  EXPECT_EQ(keywords->stringValue(), "a, b, c");

  // Geo points.
  auto point = GDataGeo::geoWithLatitude(C::GDataGeoRSSPoint, 45.256, -71.92);
  EXPECT_EQ(point->XMLElement()->XMLString(),
            "<georss:point xmlns:georss=\"http://www.georss.org/georss\">45.256 -71.92</georss:point>");
  // A W3C point is written as separate lat and long children; 2 is written as "2".
  auto w3c = GDataGeo::geoWithLatitude(C::GDataGeoW3CPoint, 1.5, 2);
  EXPECT_EQ(w3c->XMLElement()->XMLString(),
            "<geo:Point xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\"><geo:lat>1.5</geo:lat><geo:long>2</geo:long></geo:Point>");
  // Three values do not make a point, so latitude becomes NaN.
  point->setValues({1, 2, 3});
  EXPECT_TRUE(std::isnan(point->latitude()));
  // Text holding a single number is not a point and is written back as an empty element.
  auto odd = std::dynamic_pointer_cast<GDataGeo>(GDataObject::objectWithXMLElement(
      C::GDataGeoRSSPoint,
      GDataXMLElement::elementWithXMLString("<georss:point xmlns:georss=\"http://www.georss.org/georss\">45.256</georss:point>")));
  EXPECT_FALSE(odd->isPoint());
  EXPECT_EQ(odd->XMLElement()->XMLString(), "<georss:point xmlns:georss=\"http://www.georss.org/georss\"/>");

  // Normal play time.
  auto npt = GDataNormalPlayTime::normalPlayTimeWithString("1:02:03.5");
  EXPECT_EQ(npt->timeOffsetInMilliseconds(), 3723500);
  EXPECT_EQ(npt->HHMMSSString(), "1:02:03.500");
  // A bare "90" is seconds, 0:01:30; no fraction is written when the milliseconds are zero.
  EXPECT_EQ(GDataNormalPlayTime::normalPlayTimeWithString("90")->HHMMSSString(), "0:01:30");
  EXPECT_EQ(GDataNormalPlayTime::normalPlayTimeWithString("0.05")->timeOffsetInMilliseconds(), 50);
  // Surrounding spaces are trimmed, and upper-case "NOW" is still read as now.
  EXPECT_TRUE(GDataNormalPlayTime::normalPlayTimeWithString(" NOW ")->isNow());
  // Offsets past 64 bits are held at the largest; those just inside are kept.
  const qint64 largest = std::numeric_limits<qint64>::max();
  // 9223372036854776 seconds is 9223372036854776000 ms, just past the qint64 maximum of
  // 9223372036854775807, so it is clamped; 9223372036854775.5 s is 9223372036854775500 ms, which
  // fits and is kept.
  const std::pair<const char*, qint64> farOffsets[] = {
      {"9223372036854775807", largest},
      {"9223372036854776", largest},
      {"9223372036854775:00:00", largest},
      {"1:9223372036854775807", largest},
      {"9223372036854775.5", 9223372036854775500},
  };
  for (const auto& [text, ms] : farOffsets)
    EXPECT_EQ(GDataNormalPlayTime::normalPlayTimeWithString(text)->timeOffsetInMilliseconds(), ms) << text;

  // Content of an element that declares it: empty string when there is no text.
  auto generator = GDataObject::objectWithXMLElement(
      C::GDataGenerator, GDataXMLElement::elementWithXMLString("<generator xmlns=\"http://www.w3.org/2005/Atom\"/>"));
  EXPECT_TRUE(generator->contentStringValue().isEmpty());
  EXPECT_FALSE(generator->contentStringValue().isNull());

  // Entry content holding an inline entry.
  auto withChild = std::static_pointer_cast<GDataEntryContent>(GDataObject::objectWithXMLElement(
      C::GDataAtomContent,
      GDataXMLElement::elementWithXMLString(
          "<content xmlns=\"http://www.w3.org/2005/Atom\" type=\"application/atom+xml;type=entry\">"
          "<entry><id>inner</id></entry></content>")));
  ASSERT_TRUE(withChild->childObject());
  EXPECT_EQ(std::static_pointer_cast<GDataEntryBase>(withChild->childObject())->identifier(), "inner");
  EXPECT_TRUE(withChild->stringValue().isNull());
}

TEST(GDataQuery, BuildsURLsWithEveryParameter) {
  // The query string already in the base URL is kept at the front of the result.
  GDataQueryYouTube q(QUrl("https://example.invalid/feeds/api/videos?existing=1"));
  q.setStartIndex(11);
  q.setMaxResults(25);
  q.setFieldSelection("entry(title)");
  q.setFullTextQueryString("cats & dogs");
  q.setAuthor("me");
  q.setOrderBy(kGDataYouTubeOrderByViewCount);
  q.setIsAscendingOrder(true);
  q.setShouldShowDeleted(true);
  q.setShouldRequireAllDeleted(true);
  q.setShouldShowOnlyDeleted(true);
  q.setIsStrict(true);
  q.setShouldPrettyPrint(true);
  q.setProtocolVersion("2");
  q.setResultFormat("atom");
  q.setLanguage("fr");
  q.setPublishedMinDateTime(GDataDateTime::dateTimeWithRFC3339String("2011-01-01T00:00:00Z"));
  q.setPublishedMaxDateTime(GDataDateTime::dateTimeWithRFC3339String("2011-12-31"));
  q.setUpdatedMinDateTime(GDataDateTime::dateTimeWithRFC3339String("2011-02-01T00:00:00+01:00"));
  q.setUpdatedMaxDateTime(GDataDateTime::dateTimeWithRFC3339String("2011-03-01T00:00:00Z"));
  q.setShouldFormatErrorsAsXML(true);
  q.setFormat("5");
  q.setCaptionTrackFormat(kGDataYouTubeCaptionTrackFormatSubrip);
  q.setTimePeriod(kGDataYouTubePeriodThisWeek);
  q.setRestriction("DE");
  q.setLanguageRestriction("de");
  q.setLocation("37.42,-122.08");
  q.setLocationRadius("100km");
  q.setUploader("partner");
  q.setSafeSearch(kGDataYouTubeSafeSearchStrict);
  q.setHasCaptions(true);
  q.setShouldRequire3D(true);
  q.setShouldInline(true);
  GDataCategoryFilter filter;
  filter.addCategoryWithScheme(QString(), "T1");
  filter.addExcludeCategoryWithScheme("S", "T2");
  // Included and excluded terms are joined with "|"; an exclusion gets "-", and a scheme is
  // wrapped in braces before its term.
  EXPECT_EQ(filter.stringValue(), "T1|-{S}T2");
  q.addCategoryFilter(filter);
  q.addCategoryFilterWithScheme(QString(), "Music");
  // Each category filter becomes its own path segment after "/-/". The added parameters follow the
  // existing one in ascending name order, and each setter maps to its short name, for example
  // hasCaptions to caption and language to hl.
  EXPECT_EQ(q.URL().toString(QUrl::FullyEncoded),
            "https://example.invalid/feeds/api/videos/-/T1%7C-%7BS%7DT2/Music?existing=1&"
            "3d=true&alt=atom&author=me&caption=true&err=xml&fields=entry%28title%29&fmt=srt&format=5&hl=fr&"
            "inline=true&location=37.42%2C-122.08&location-radius=100km&lr=de&max-results=25&onlydeleted=true&"
            "orderby=viewCount&prettyprint=true&published-max=2011-12-31&"
            "published-min=2011-01-01T00%3A00%3A00Z&q=cats+%26+dogs&requirealldeleted=true&restriction=DE&"
            "safeSearch=strict&showdeleted=true&sortorder=ascending&start-index=11&strict=true&time=this_week&"
            "updated-max=2011-03-01T00%3A00%3A00Z&updated-min=2011-02-01T00%3A00%3A00%2B01%3A00&uploader=partner&v=2");
  EXPECT_TRUE(q.isAscendingOrder());
  EXPECT_EQ(q.startIndex(), 11);

  // Switching parameters back off removes them.
  q.setHasCaptions(false);
  q.setSafeSearch(QString());
  q.setStartIndex(-1);
  q.setShouldFormatErrorsAsXML(false);
  const QString text = q.URL().toString(QUrl::FullyEncoded);
  for (const char* gone : {"caption=", "safeSearch=", "start-index=", "err="}) EXPECT_FALSE(text.contains(gone)) << gone;

  // A trailing slash in the base path is not doubled before "-/".
  GDataQuery slash(QUrl("https://example.invalid/feed/"));
  slash.addCategoryFilterWithScheme(QString(), "A");
  slash.addCustomParameterWithName("b", "1");
  slash.addCustomParameterWithName("A", "2");
  // The custom parameters sort case-sensitively, so "A" comes before "b".
  EXPECT_EQ(slash.URL().toString(QUrl::FullyEncoded), "https://example.invalid/feed/-/A?A=2&b=1");
}

TEST(GDataServerError, ReadsAnErrorAnswer) {
  const QByteArray answer =
      "<?xml version='1.0' encoding='UTF-8'?><errors xmlns='http://schemas.google.com/g/2005'>"
      "<error><domain>yt:quota</domain><code>too_many_recent_calls</code>"
      "<internalReason>Slow down</internalReason></error>"
      "<error><domain>GData</domain><code>InvalidEntryException</code>"
      "<extendedHelp>https://example.invalid/help</extendedHelp></error></errors>";
  // Every error element is parsed into the group, in document order.
  auto group = GDataServerErrorGroup::groupWithData(answer);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->errors().size(), 2);
  // The main error is the first one; its summary quotes the internal reason after the domain and
  // code.
  EXPECT_EQ(group->mainError()->summary(), "yt:quota error too_many_recent_calls: \"Slow down\"");
  // Without an internal reason, the summary stops after the code.
  EXPECT_EQ(group->errors()[1]->summary(), "GData error InvalidEntryException");
  EXPECT_EQ(group->errors()[1]->extendedHelpURI(), "https://example.invalid/help");
  EXPECT_TRUE(group->errors()[1]->sendReportURI().isNull());
  EXPECT_TRUE(group->copy()->isEqual(*group));
  // An errors element with no error inside gives no group, and so does text that is not XML.
  EXPECT_FALSE(GDataServerErrorGroup::groupWithData("<errors xmlns='http://schemas.google.com/g/2005'/>"));
  EXPECT_FALSE(GDataServerErrorGroup::groupWithData("not xml"));
}

TEST(GDataYouTubeEntries, TypedCategoriesAndFeedLinks) {
  // A user-event entry starts with only its kind category, whose term is the userEvent kind.
  auto event = GDataObject::make<GDataEntryYouTubeOther>(C::GDataEntryYouTubeUserEvent);
  EXPECT_EQ(event->kindCategory()->term(), youTubeKind("userEvent"));
  // The event type is kept as a category under the user-events scheme; setting it again replaces
  // the old category rather than adding one.
  event->setUserEventType(kGDataYouTubeUserEventVideoRated);
  EXPECT_EQ(event->userEventType(), "video_rated");
  event->setUserEventType(kGDataYouTubeUserEventFriendAdded);
  EXPECT_EQ(event->categoriesWithScheme(kGDataSchemeYouTubeUserEvents).size(), 1);
  // A null type removes the event category and leaves the kind category alone.
  event->setUserEventType(QString());
  EXPECT_TRUE(event->categoriesWithScheme(kGDataSchemeYouTubeUserEvents).isEmpty());
  EXPECT_EQ(event->categories().size(), 1);  // the kind stays

  // The userProfile kind category picks the profile class, even though the caller asked for a base
  // entry.
  auto profile = std::dynamic_pointer_cast<GDataEntryYouTubeOther>(parse(
      "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:gd=\"http://schemas.google.com/g/2005\" "
      "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\"><category scheme=\"http://schemas.google.com/g/2005#kind\" "
      "term=\"http://gdata.youtube.com/schemas/2007#userProfile\"/><yt:username>me</yt:username>"
      "<gd:feedLink rel=\"http://gdata.youtube.com/schemas/2007#user.uploads\" href=\"u\" countHint=\"4\"/></entry>",
      C::GDataEntryBase));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->classInfo().className, "GDataEntryYouTubeUserProfile");
  // A yt:username element is read by its class id; an absent element such as yt:age gives null.
  EXPECT_EQ(profile->youTubeValue(C::GDataYouTubeUsername), "me");
  EXPECT_TRUE(profile->youTubeValue(C::GDataYouTubeAge).isNull());
  // The feed link is found by its rel, and countHint is read as a number; an absent rel gives
  // null.
  EXPECT_EQ(profile->feedLinkForRel(kGDataLinkYouTubeUploads)->countHint(), 4);
  EXPECT_FALSE(profile->feedLinkForRel(kGDataLinkYouTubeInbox));
}
