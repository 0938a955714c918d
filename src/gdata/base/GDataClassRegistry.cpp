// The class table: one row per GData class, built once per process.
//
// A row names the class's superclass, its element (namespace, prefix, local
// name), the local attributes it reads, where a value construct keeps its
// value, the extensions it declares, and which C++ type carries its
// behaviour. Attributes and declarations are inherited from the superclass;
// a declaration "for itself" made by a superclass applies to the subclass.

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataEntryBase.h"
#include "gdata/base/GDataFeedBase.h"
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/elements/GDataAtomElements.h"
#include "gdata/geo/GDataGeo.h"
#include "gdata/media/GDataMediaGroup.h"

namespace tessaly {

namespace {

// Count is one past the last real id, so it never names a class. As a Row's super it means "no
// superclass"; as a declaration's parent it stands for whichever class resolve() is building.
constexpr GDataClassId kSelf = GDataClassId::Count;  // "the declaring class itself"

// Build-time data for one class, kept beside its GDataClassInfo; only what resolve() has to
// combine along the inheritance chain lives here rather than in the info.
struct Row {
  // A class that def() never gives a superclass stays a root.
  GDataClassId super = kSelf;
  // Filled by attrs() with this class's own names only, before any inheritance.
  QStringList ownAttributes;
  QStringList plainAttributes;  // inherited and own, without a value construct's value attribute
  std::vector<GDataExtensionDeclaration> ownDeclarations;  // parentClass kSelf = the class itself
  std::function<GDataObjectPtr(const GDataClassInfo*)> factory;  // the C++ type carrying the behaviour
  // Set on entry to resolve(), so each class is resolved once however many subclasses lead to it.
  bool built = false;
};

}  // namespace

// Fills the registry's class infos from the rows written by build(), then resolves inheritance. It
// writes straight into the registry's infos_, which must already hold one info per id.
struct GDataClassTable {
  GDataClassRegistry& reg;
  std::vector<Row> rows;

  // One row per class id, so rows and infos_ share their indexes.
  explicit GDataClassTable(GDataClassRegistry& r) : reg(r), rows(size_t(GDataClassId::Count)) {}

  // The constructor fills infos_ for every id before a table exists, so build() can name a class
  // that is defined further down.
  GDataClassInfo& info(GDataClassId id) { return *reg.infos_[size_t(id)]; }

  // ---- row builders
  GDataClassInfo& def(GDataClassId id, GDataClassId super, const QString& uri = {}, const QString& prefix = {},
                      const QString& local = {}) {
    // Stores the superclass and element names and returns the info, so the caller can set one more
    // field in the same statement, as with .valueAttribute or .standardKind below.
    rows[size_t(id)].super = super;
    GDataClassInfo& i = info(id);
    i.uri = uri;
    i.prefix = prefix;
    i.localName = local;
    return i;
  }
  template <typename T>
  void cxx(GDataClassId id) {
    // Captureless: the row keeps only how to make a T from a class info; objects are made later
    // through the info's make().
    rows[size_t(id)].factory = [](const GDataClassInfo* p) { return std::make_shared<T>(p); };
  }
  // Appends, so repeated calls accumulate names in call order.
  void attrs(GDataClassId id, const QStringList& names) { rows[size_t(id)].ownAttributes << names; }
  // Marks the element as carrying text content; resolve() passes the mark down to subclasses.
  void content(GDataClassId id) { info(id).content = true; }
  // Declares element children for the class itself. kSelf is replaced class by class in resolve(),
  // so every subclass also declares these children for itself.
  void decl(GDataClassId id, std::initializer_list<GDataClassId> children) {
    for (GDataClassId c : children) rows[size_t(id)].ownDeclarations.push_back({kSelf, c, false});
  }
  // As decl(), but the children are attribute extensions (isAttribute true).
  void declAttr(GDataClassId id, std::initializer_list<GDataClassId> children) {
    for (GDataClassId c : children) rows[size_t(id)].ownDeclarations.push_back({kSelf, c, true});
  }
  // Records `child` in this class's declarations under `parent` instead of under the class itself.
  // Subclasses inherit the entry under the same parent.
  void declFor(GDataClassId id, GDataClassId parent, GDataClassId child, bool isAttribute = false) {
    rows[size_t(id)].ownDeclarations.push_back({parent, child, isAttribute});
  }

  // ---- resolution of inheritance
  void resolve(GDataClassId id) {
    Row& row = rows[size_t(id)];
    // Marked before recursing, so a repeated request for a class already done returns at once.
    if (row.built) return;
    row.built = true;
    GDataClassInfo& i = info(id);
    const GDataClassInfo* super = nullptr;
    if (row.super != kSelf) {
      // The superclass is resolved first, so every value copied from it below is already final,
      // including what it inherited.
      resolve(row.super);
      super = &info(row.super);
    }
    i.superclass = super;
    if (super) {
      // After its own resolve() the superclass row's factory is never empty, so a class without
      // cxx() builds the C++ type of its nearest ancestor that has one.
      if (!row.factory) row.factory = rows[size_t(row.super)].factory;
      // isNull(), not isEmpty(): GDataValueElementConstruct's valueAttribute is a non-null empty
      // string and must not be replaced by the "value" of GDataValueConstruct above it.
      if (i.valueAttribute.isNull()) i.valueAttribute = super->valueAttribute;
      // Once an ancestor sets implicitValue or childXML, every descendant has it too. content
      // behaves the same way, except that implicitValue switches it off below.
      i.implicitValue = i.implicitValue || super->implicitValue;
      if (i.defaultServiceVersion.isNull()) i.defaultServiceVersion = super->defaultServiceVersion;
      // Inherited only when the class names none of its own: GDataAtomTitle takes {"type"} from
      // GDataTextConstruct.
      if (i.attributesIgnoredForEquality.isEmpty()) i.attributesIgnoredForEquality = super->attributesIgnoredForEquality;
      i.content = i.content || super->content;
      i.childXML = i.childXML || super->childXML;
    }
    // Local attributes: the superclass's plain ones, then this class's own;
    // a value construct adds the attribute that holds its value.
    row.plainAttributes = (super ? rows[size_t(row.super)].plainAttributes : QStringList()) + row.ownAttributes;
    // The value attribute stays out of plainAttributes, so a class naming a different one does not
    // also inherit its ancestor's. GDataNameValueConstruct ends with {"name", "value"}, while
    // GDataYouTubeDuration, directly under GDataValueConstruct, ends with {"seconds"} alone.
    i.attributes = row.plainAttributes;
    // A value construct keeps its value in one of two places. With an empty value attribute it is
    // text content (GDataAtomID, through GDataValueElementConstruct); otherwise it is the named
    // attribute, added once. Implicit ones keep neither.
    if (i.isKindOf(GDataClassId::GDataValueConstruct) && !i.implicitValue) {
      if (i.valueAttribute.isEmpty()) i.content = true;
      else if (!i.attributes.contains(i.valueAttribute)) i.attributes << i.valueAttribute;
    }
    // Traced for gd:deleted: GDataValueElementConstruct gained content from its empty value
    // attribute, and GDataImplicitValueConstruct inherited it. This line clears it, so flag
    // elements carry no content.
    if (i.implicitValue) i.content = false;
    // Declarations: every ancestor's rows, "itself" meaning this class.
    std::vector<const Row*> chain;
    // Climbs through the superclass pointers already set and inserts at the front, giving the
    // chain root first. For GDataEntryYouTubeFavorite that is GDataObject, GDataEntryBase,
    // GDataEntryYouTubeVideo, then the favorite itself.
    for (const GDataClassInfo* s = &i; s; s = s->superclass) chain.insert(chain.begin(), &rows[size_t(s->id)]);
    for (const Row* r : chain) {
      for (GDataExtensionDeclaration d : r->ownDeclarations) {
        // An ancestor's "for itself" declaration is filed under this class: GDataEntryBase's title
        // child shows up in the favorite entry's declarations, keyed by the favorite's own id.
        if (d.parentClass == kSelf) d.parentClass = id;
        auto& list = i.declarations[d.parentClass];
        // A declaration repeated along the chain is kept once, at its first and most root-ward
        // place; matching uses GDataExtensionDeclaration's ==.
        if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(d);
      }
    }
    // Numbers this class's own child classes in the order declarationsForParent(id) yields them; a
    // child met twice keeps its first number.
    int order = 0;
    for (const auto& d : i.declarationsForParent(id))
      if (!i.writeOrder.contains(d.childClass)) i.writeOrder.insert(d.childClass, order++);
    // A root without cxx(), and every class below it that names none, builds plain GDataObject
    // instances.
    if (!row.factory) row.factory = [](const GDataClassInfo* p) { return std::make_shared<GDataObject>(p); };
    // make() builds a fresh object of the chosen type bound to this info. The info pointer stays
    // valid because infos_ holds each info behind its own unique_ptr.
    i.make = [p = &i, f = row.factory] { return f(p); };
  }

  void build();
};

// Every row is filled first and resolved only at the end, so a def() may come before or after its
// superclass and before the classes it declares.
void GDataClassTable::build() {
  using C = GDataClassId;
  const QString& A = kGDataNamespaceAtom;
  const QString& GD = kGDataNamespaceGData;
  const QString& APP = kGDataNamespaceAtomPub;
  const QString& OS = kGDataNamespaceOpenSearch;
  const QString& B = kGDataNamespaceBatch;
  const QString& M = kGDataNamespaceMedia;
  const QString& YT = kGDataNamespaceYouTube;
  const QString& GEO = kGDataNamespaceGeoRSS;
  // These prefix literals equal the prefix constants in GDataConstants.h; only the W3C geo prefix
  // is taken from there directly.
  const QString a("atom"), gd("gd"), app("app"), os("openSearch"), b("batch"), m("media"), yt("yt"), georss("georss");

  // ---- roots and value constructs
  def(C::GDataObject, kSelf);
  // A second root: attribute extensions descend from it, so they are never value constructs.
  def(C::GDataAttribute, kSelf);
  // Inherited by GDataNameValueConstruct and GDataBoolValueConstruct, which therefore keep their
  // value in a "value" attribute.
  def(C::GDataValueConstruct, C::GDataObject).valueAttribute = QStringLiteral("value");
  // Every value construct below builds this C++ type unless it names its own.
  cxx<GDataValueConstruct>(C::GDataValueConstruct);
  def(C::GDataNameValueConstruct, C::GDataValueConstruct);
  attrs(C::GDataNameValueConstruct, {"name"});
  // A non-null empty name, meaning the value is the element's text; resolve() turns it into
  // content for this class and its subclasses.
  def(C::GDataValueElementConstruct, C::GDataValueConstruct).valueAttribute = QString("");
  // Flag classes: resolve() leaves their subclasses with neither content nor a value attribute.
  def(C::GDataImplicitValueConstruct, C::GDataValueElementConstruct).implicitValue = true;
  def(C::GDataBoolValueConstruct, C::GDataValueConstruct);

  // Shorthands for three common shapes: text-valued elements, flag elements, and attribute
  // extensions (isAttribute set on the info).
  auto valueElement = [&](C id, const QString& uri, const QString& prefix, const char* local) {
    def(id, C::GDataValueElementConstruct, uri, prefix, QLatin1String(local));
  };
  auto flag = [&](C id, const QString& uri, const QString& prefix, const char* local) {
    def(id, C::GDataImplicitValueConstruct, uri, prefix, QLatin1String(local));
  };
  auto attribute = [&](C id, const QString& uri, const QString& prefix, const char* local) {
    def(id, C::GDataAttribute, uri, prefix, QLatin1String(local)).isAttribute = true;
  };

  // ---- Atom and GData core
  valueElement(C::GDataResourceID, GD, gd, "resourceId");
  valueElement(C::GDataAtomID, A, a, "id");
  valueElement(C::GDataAtomPublishedDate, A, a, "published");
  valueElement(C::GDataAtomUpdatedDate, A, a, "updated");
  valueElement(C::GDataAtomIcon, A, a, "icon");
  valueElement(C::GDataAtomLogo, A, a, "logo");
  valueElement(C::GDataAtomPubEditedDate, APP, app, "edited");
  valueElement(C::GDataAtomPubDraft, APP, app, "draft");
  valueElement(C::GDataOpenSearchTotalResults, OS, os, "totalResults");
  valueElement(C::GDataOpenSearchStartIndex, OS, os, "startIndex");
  valueElement(C::GDataOpenSearchItemsPerPage, OS, os, "itemsPerPage");
  valueElement(C::GDataPersonName, A, a, "name");
  valueElement(C::GDataPersonEmail, A, a, "email");
  valueElement(C::GDataPersonURI, A, a, "uri");

  // Every text construct inherits this equality rule, because none of its subclasses names its own
  // list.
  def(C::GDataTextConstruct, C::GDataObject).attributesIgnoredForEquality = {"type"};
  attrs(C::GDataTextConstruct, {"type", "xml:lang"});
  content(C::GDataTextConstruct);
  cxx<GDataTextConstruct>(C::GDataTextConstruct);
  def(C::GDataAtomTitle, C::GDataTextConstruct, A, a, "title");
  def(C::GDataAtomSubtitle, C::GDataTextConstruct, A, a, "subtitle");
  def(C::GDataAtomSummary, C::GDataTextConstruct, A, a, "summary");
  def(C::GDataAtomRights, C::GDataTextConstruct, A, a, "rights");

  def(C::GDataEntryContent, C::GDataObject, A, a, "content");
  attrs(C::GDataEntryContent, {"type", "xml:lang", "src"});
  cxx<GDataEntryContent>(C::GDataEntryContent);
  // A subclass on the same atom:content element; it is the one that entries and links declare as a
  // child.
  def(C::GDataAtomContent, C::GDataEntryContent, A, a, "content");

  // The person base already reads as atom:author; GDataAtomAuthor repeats that name and
  // GDataAtomContributor changes it.
  def(C::GDataPerson, C::GDataObject, A, a, "author");
  attrs(C::GDataPerson, {"xml:lang"});
  decl(C::GDataPerson, {C::GDataPersonName, C::GDataPersonEmail, C::GDataPersonURI});
  cxx<GDataPerson>(C::GDataPerson);
  def(C::GDataAtomAuthor, C::GDataPerson, A, a, "author");
  def(C::GDataAtomContributor, C::GDataPerson, A, a, "contributor");

  def(C::GDataAtomPubControl, C::GDataObject, APP, app, "control");
  decl(C::GDataAtomPubControl, {C::GDataAtomPubDraft});
  cxx<GDataAtomPubControl>(C::GDataAtomPubControl);

  // Attribute extensions, declared on links, entries and feeds through declAttr().
  attribute(C::GDataETagAttribute, GD, gd, "etag");
  attribute(C::GDataFieldsAttribute, GD, gd, "fields");
  attribute(C::GDataKindAttribute, GD, gd, "kind");

  def(C::GDataLink, C::GDataObject, A, a, "link");
  attrs(C::GDataLink, {"rel", "type", "href", "hrefLang", "title", "xml:lang", "length"});
  declAttr(C::GDataLink, {C::GDataETagAttribute});
  decl(C::GDataLink, {C::GDataAtomContent});
  cxx<GDataLink>(C::GDataLink);

  def(C::GDataComment, C::GDataObject, GD, gd, "comments");
  attrs(C::GDataComment, {"rel"});
  decl(C::GDataComment, {C::GDataFeedLink});
  def(C::GDataEntryLink, C::GDataObject, GD, gd, "entryLink");
  attrs(C::GDataEntryLink, {"href", "readOnly", "rel"});
  // Entry links and feed links share one C++ type but keep separate attribute lists.
  cxx<GDataInlineLink>(C::GDataEntryLink);
  def(C::GDataFeedLink, C::GDataObject, GD, gd, "feedLink");
  attrs(C::GDataFeedLink, {"href", "rel", "readOnly", "countHint"});
  cxx<GDataInlineLink>(C::GDataFeedLink);

  // Category equality ignores "xml:lang".
  def(C::GDataCategory, C::GDataObject, A, a, "category").attributesIgnoredForEquality = {"xml:lang"};
  attrs(C::GDataCategory, {"scheme", "term", "label", "xml:lang"});
  cxx<GDataCategory>(C::GDataCategory);
  // gd:deleted is a flag element with no text.
  flag(C::GDataDeleted, GD, gd, "deleted");
  def(C::GDataGenerator, C::GDataObject, A, a, "generator");
  attrs(C::GDataGenerator, {"version", "uri"});
  content(C::GDataGenerator);
  def(C::GDataRating, C::GDataObject, GD, gd, "rating");
  attrs(C::GDataRating, {"rel", "value", "max", "min", "average", "numRaters"});

  def(C::GDataBatchOperation, C::GDataObject, B, b, "operation");
  attrs(C::GDataBatchOperation, {"type"});
  valueElement(C::GDataBatchID, B, b, "id");
  def(C::GDataBatchStatus, C::GDataObject, B, b, "status");
  attrs(C::GDataBatchStatus, {"code", "reason", "content-type"});
  content(C::GDataBatchStatus);
  def(C::GDataBatchInterrupted, C::GDataObject, B, b, "interrupted");
  attrs(C::GDataBatchInterrupted, {"reason", "success", "failures", "parsed", "content-type"});
  content(C::GDataBatchInterrupted);

  // ---- entries and feeds
  def(C::GDataEntryBase, C::GDataObject, A, a, "entry");
  // Every entry class inherits these children as its own through resolve()'s chain.
  decl(C::GDataEntryBase,
       {C::GDataResourceID, C::GDataAtomID, C::GDataAtomPublishedDate, C::GDataAtomUpdatedDate, C::GDataAtomTitle,
        C::GDataAtomSummary, C::GDataAtomContent, C::GDataAtomRights, C::GDataLink, C::GDataAtomAuthor,
        C::GDataAtomContributor, C::GDataCategory, C::GDataDeleted, C::GDataAtomPubControl,
        C::GDataAtomPubEditedDate, C::GDataBatchOperation, C::GDataBatchID, C::GDataBatchStatus,
        C::GDataBatchInterrupted});
  declAttr(C::GDataEntryBase, {C::GDataETagAttribute, C::GDataFieldsAttribute, C::GDataKindAttribute});
  cxx<GDataEntryBase>(C::GDataEntryBase);

  def(C::GDataFeedBase, C::GDataObject, A, a, "feed");
  decl(C::GDataFeedBase,
       {C::GDataResourceID, C::GDataAtomID, C::GDataAtomTitle, C::GDataAtomSubtitle, C::GDataAtomRights,
        C::GDataAtomIcon, C::GDataAtomLogo, C::GDataLink, C::GDataAtomAuthor, C::GDataAtomContributor,
        C::GDataCategory, C::GDataAtomUpdatedDate, C::GDataAtomPubControl, C::GDataBatchOperation,
        C::GDataOpenSearchTotalResults, C::GDataOpenSearchStartIndex, C::GDataOpenSearchItemsPerPage});
  declAttr(C::GDataFeedBase, {C::GDataETagAttribute, C::GDataFieldsAttribute, C::GDataKindAttribute});
  cxx<GDataFeedBase>(C::GDataFeedBase);

  // ---- Media RSS
  def(C::GDataMediaGroup, C::GDataObject, M, m, "group");
  decl(C::GDataMediaGroup,
       {C::GDataMediaContent, C::GDataMediaCategory, C::GDataMediaCredit, C::GDataMediaDescription,
        C::GDataMediaPlayer, C::GDataMediaRating, C::GDataMediaRestriction, C::GDataMediaThumbnail,
        C::GDataMediaKeywords, C::GDataMediaTitle});
  cxx<GDataMediaGroup>(C::GDataMediaGroup);
  // The media title and description are text constructs, so they take "type", "xml:lang" and the
  // equality rule from GDataTextConstruct.
  def(C::GDataMediaTitle, C::GDataTextConstruct, M, m, "title");
  def(C::GDataMediaDescription, C::GDataTextConstruct, M, m, "description");
  valueElement(C::GDataMediaKeywords, M, m, "keywords");
  // A text-valued element with its own C++ type.
  cxx<GDataMediaKeywords>(C::GDataMediaKeywords);
  def(C::GDataMediaCategory, C::GDataObject, M, m, "category");
  attrs(C::GDataMediaCategory, {"label", "scheme"});
  content(C::GDataMediaCategory);
  def(C::GDataMediaContent, C::GDataObject, M, m, "content");
  attrs(C::GDataMediaContent, {"url", "fileSize", "type", "medium", "isDefault", "expression", "bitrate", "framerate",
                               "samplingrate", "channels", "duration", "height", "width", "lang"});
  def(C::GDataMediaThumbnail, C::GDataObject, M, m, "thumbnail");
  attrs(C::GDataMediaThumbnail, {"url", "height", "width", "time"});
  cxx<GDataMediaThumbnail>(C::GDataMediaThumbnail);
  def(C::GDataMediaCredit, C::GDataObject, M, m, "credit");
  attrs(C::GDataMediaCredit, {"role", "scheme"});
  content(C::GDataMediaCredit);
  def(C::GDataMediaPlayer, C::GDataObject, M, m, "player");
  attrs(C::GDataMediaPlayer, {"url", "height", "width"});
  def(C::GDataMediaRating, C::GDataObject, M, m, "rating");
  attrs(C::GDataMediaRating, {"scheme"});
  content(C::GDataMediaRating);
  def(C::GDataMediaRestriction, C::GDataObject, M, m, "restriction");
  attrs(C::GDataMediaRestriction, {"relationship", "type"});
  content(C::GDataMediaRestriction);

  // ---- geo
  def(C::GDataGeo, C::GDataObject);
  // GDataGeo has no element of its own; the three point forms below inherit its C++ type.
  cxx<GDataGeo>(C::GDataGeo);
  def(C::GDataGeoRSSPoint, C::GDataGeo, GEO, georss, "point");
  def(C::GDataGeoRSSWhere, C::GDataGeo, GEO, georss, "where");
  // The W3C point uses the namespace and prefix constants directly, and a capitalised local name.
  def(C::GDataGeoW3CPoint, C::GDataGeo, kGDataNamespaceGeoW3C, kGDataNamespaceGeoW3CPrefix, "Point");
  valueElement(C::GDataGeoRSSFeatureName, GEO, georss, "featurename");
  valueElement(C::GDataGeoRSSRadius, GEO, georss, "radius");

  // ---- the video service: small "yt" elements
  struct YTValue {
    C id;
    const char* local;
  };
  // Each pair becomes a text-valued element in the yt namespace.
  for (const YTValue& v : std::initializer_list<YTValue>{
           {C::GDataYouTubeAboutMe, "aboutMe"},         {C::GDataYouTubeAge, "age"},
           {C::GDataYouTubeAspectRatio, "aspectRatio"}, {C::GDataYouTubeBooks, "books"},
           {C::GDataYouTubeCommentRating, "commentRating"}, {C::GDataYouTubeCompany, "company"},
           {C::GDataYouTubeCountHint, "countHint"},     {C::GDataYouTubeDerived, "derived"},
           {C::GDataYouTubeHobbies, "hobbies"},         {C::GDataYouTubeHometown, "hometown"},
           {C::GDataYouTubeLocation, "location"},       {C::GDataYouTubeMovies, "movies"},
           {C::GDataYouTubeMusic, "music"},             {C::GDataYouTubeOccupation, "occupation"},
           {C::GDataYouTubeSchool, "school"},           {C::GDataYouTubeGender, "gender"},
           {C::GDataYouTubeRelationship, "relationship"}, {C::GDataYouTubePosition, "position"},
           {C::GDataYouTubeFirstName, "firstName"},     {C::GDataYouTubeLastName, "lastName"},
           {C::GDataYouTubePlaylistID, "playlistId"},   {C::GDataYouTubePlaylistTitle, "playlistTitle"},
           {C::GDataYouTubeQueryString, "queryString"}, {C::GDataYouTubeStatus, "status"},
           {C::GDataYouTubeUsername, "username"},       {C::GDataYouTubeToken, "token"},
           {C::GDataYouTubeRecordedDate, "recorded"},   {C::GDataYouTubeUploadedDate, "uploaded"},
           {C::GDataYouTubeVideoID, "videoid"}})
    valueElement(v.id, YT, yt, v.local);
  // Flag elements in the yt namespace.
  for (const YTValue& v : std::initializer_list<YTValue>{{C::GDataYouTubeNonEmbeddable, "noembed"},
                                                         {C::GDataYouTubePrivate, "private"},
                                                         {C::GDataYouTubeSpam, "spam"},
                                                         {C::GDataYouTubeIncomplete, "incomplete"}})
    flag(v.id, YT, yt, v.local);
  // Not a value element: its value sits in a "seconds" attribute, which resolve() adds to its
  // attribute list.
  def(C::GDataYouTubeDuration, C::GDataValueConstruct, YT, yt, "duration").valueAttribute = QStringLiteral("seconds");
  // Attribute extensions that the video media group attaches to media elements below.
  attribute(C::GDataYouTubeFormatAttribute, YT, yt, "format");
  attribute(C::GDataYouTubeCountryAttribute, YT, yt, "country");
  attribute(C::GDataYouTubeCreditTypeAttribute, YT, yt, "type");
  attribute(C::GDataYouTubeNameAttribute, YT, yt, "name");

  def(C::GDataYouTubeAccessControl, C::GDataObject, YT, yt, "accessControl");
  attrs(C::GDataYouTubeAccessControl, {"action", "permission", "type"});
  content(C::GDataYouTubeAccessControl);
  cxx<GDataYouTubeAccessControl>(C::GDataYouTubeAccessControl);
  def(C::GDataYouTubeStatistics, C::GDataObject, YT, yt, "statistics");
  attrs(C::GDataYouTubeStatistics,
        {"viewCount", "videoWatchCount", "subscriberCount", "favoriteCount", "totalUploadViews", "lastWebAccess"});
  cxx<GDataYouTubeStatistics>(C::GDataYouTubeStatistics);
  def(C::GDataYouTubeRating, C::GDataObject, YT, yt, "rating");
  attrs(C::GDataYouTubeRating, {"value", "numLikes", "numDislikes"});
  def(C::GDataYouTubePublicationState, C::GDataObject, YT, yt, "state");
  attrs(C::GDataYouTubePublicationState, {"name", "reasonCode", "helpUrl"});
  content(C::GDataYouTubePublicationState);

  // Same media:group element as GDataMediaGroup; it inherits those declarations and adds the
  // children below.
  def(C::GDataYouTubeMediaGroup, C::GDataMediaGroup, M, m, "group");
  decl(C::GDataYouTubeMediaGroup, {C::GDataYouTubeAspectRatio, C::GDataYouTubeDuration, C::GDataYouTubePrivate,
                                   C::GDataYouTubeVideoID, C::GDataYouTubeUploadedDate});
  // Filed, as attributes, under the media element classes in this group's declarations: yt:format
  // under media:content, yt:country under media:rating, the yt type under media:credit and yt:name
  // under media:thumbnail.
  declFor(C::GDataYouTubeMediaGroup, C::GDataMediaContent, C::GDataYouTubeFormatAttribute, true);
  declFor(C::GDataYouTubeMediaGroup, C::GDataMediaRating, C::GDataYouTubeCountryAttribute, true);
  declFor(C::GDataYouTubeMediaGroup, C::GDataMediaCredit, C::GDataYouTubeCreditTypeAttribute, true);
  declFor(C::GDataYouTubeMediaGroup, C::GDataMediaThumbnail, C::GDataYouTubeNameAttribute, true);
  cxx<GDataYouTubeMediaGroup>(C::GDataYouTubeMediaGroup);

  // ---- the video service: entries
  def(C::GDataEntryYouTubeUpload, C::GDataEntryBase, A, a, "entry");
  decl(C::GDataEntryYouTubeUpload, {C::GDataYouTubeMediaGroup, C::GDataYouTubeAccessControl, C::GDataYouTubeIncomplete});
  cxx<GDataEntryYouTubeUpload>(C::GDataEntryYouTubeUpload);

  // Its kind equals kGDataCategoryYouTubeVideo, under which the kind registry files it at the end
  // of build().
  def(C::GDataEntryYouTubeVideo, C::GDataEntryBase, A, a, "entry").standardKind = youTubeKind("video");
  decl(C::GDataEntryYouTubeVideo,
       {C::GDataComment, C::GDataYouTubeRating, C::GDataYouTubeStatistics, C::GDataYouTubeNonEmbeddable,
        C::GDataYouTubeLocation, C::GDataYouTubeRecordedDate, C::GDataYouTubeAccessControl, C::GDataYouTubeMediaGroup});
  // The geo declarations are requested with kSelf as their parent, so they join the video entry's
  // own children and pass down to its subclasses.
  for (const auto& d : GDataGeo::geoExtensionDeclarations(kSelf))
    rows[size_t(C::GDataEntryYouTubeVideo)].ownDeclarations.push_back(d);
  // yt:state and the incomplete flag go under app:control, and the upload token under atom:link,
  // in this entry's declarations.
  declFor(C::GDataEntryYouTubeVideo, C::GDataAtomPubControl, C::GDataYouTubePublicationState);
  declFor(C::GDataEntryYouTubeVideo, C::GDataAtomPubControl, C::GDataYouTubeIncomplete);
  declFor(C::GDataEntryYouTubeVideo, C::GDataLink, C::GDataYouTubeToken);
  cxx<GDataEntryYouTubeVideo>(C::GDataEntryYouTubeVideo);

  // Every entry made here builds GDataEntryYouTubeOther; a null kind leaves standardKind empty, so
  // that class is not registered by kind.
  auto ytEntry = [&](C id, C super, const char* kind) -> GDataClassInfo& {
    GDataClassInfo& i = def(id, super, A, a, "entry");
    if (kind) i.standardKind = youTubeKind(kind);
    cxx<GDataEntryYouTubeOther>(id);
    return i;
  };
  // These subclasses of the video entry also get all of its children, its geo declarations and its
  // control and link extensions through resolve().
  ytEntry(C::GDataEntryYouTubeVideoMessage, C::GDataEntryYouTubeVideo, "videoMessage");
  ytEntry(C::GDataEntryYouTubeFavorite, C::GDataEntryYouTubeVideo, "favorite");
  ytEntry(C::GDataEntryYouTubePlaylist, C::GDataEntryYouTubeVideo, "playlist");
  decl(C::GDataEntryYouTubePlaylist, {C::GDataYouTubePosition});
  ytEntry(C::GDataEntryYouTubeUserProfile, C::GDataEntryBase, "userProfile");
  decl(C::GDataEntryYouTubeUserProfile,
       {C::GDataFeedLink, C::GDataYouTubeAge, C::GDataYouTubeBooks, C::GDataYouTubeCompany, C::GDataYouTubeAboutMe,
        C::GDataYouTubeGender, C::GDataYouTubeHobbies, C::GDataYouTubeHometown, C::GDataYouTubeLocation,
        C::GDataYouTubeMovies, C::GDataYouTubeMusic, C::GDataYouTubeOccupation, C::GDataYouTubeRelationship,
        C::GDataYouTubeSchool, C::GDataYouTubeUsername, C::GDataYouTubeFirstName, C::GDataYouTubeLastName,
        C::GDataYouTubeStatistics, C::GDataMediaThumbnail});
  ytEntry(C::GDataEntryYouTubeUserEvent, C::GDataEntryBase, "userEvent");
  decl(C::GDataEntryYouTubeUserEvent, {C::GDataYouTubeVideoID, C::GDataYouTubeUsername, C::GDataYouTubeRating});
  // No kind: a shared base for the subscription and playlist-link entries, and not registered by
  // kind itself.
  ytEntry(C::GDataEntryYouTubeFeedLinkBase, C::GDataEntryBase, nullptr);
  decl(C::GDataEntryYouTubeFeedLinkBase, {C::GDataYouTubePrivate, C::GDataYouTubeCountHint, C::GDataYouTubePlaylistID,
                                          C::GDataFeedLink, C::GDataMediaGroup});
  ytEntry(C::GDataEntryYouTubeSubscription, C::GDataEntryYouTubeFeedLinkBase, "subscription");
  decl(C::GDataEntryYouTubeSubscription,
       {C::GDataYouTubeUsername, C::GDataYouTubeQueryString, C::GDataYouTubePlaylistTitle});
  ytEntry(C::GDataEntryYouTubePlaylistLink, C::GDataEntryYouTubeFeedLinkBase, "playlistLink");
  ytEntry(C::GDataEntryYouTubeChannel, C::GDataEntryBase, "channel");
  decl(C::GDataEntryYouTubeChannel, {C::GDataFeedLink});
  ytEntry(C::GDataEntryYouTubeFriend, C::GDataEntryBase, "friend");
  decl(C::GDataEntryYouTubeFriend, {C::GDataYouTubeUsername, C::GDataYouTubeStatus});
  ytEntry(C::GDataEntryYouTubeComplaint, C::GDataEntryBase, "complaint");
  ytEntry(C::GDataEntryYouTubeComment, C::GDataEntryBase, "comment");
  decl(C::GDataEntryYouTubeComment, {C::GDataYouTubeCommentRating, C::GDataYouTubeSpam});
  ytEntry(C::GDataEntryYouTubeRating, C::GDataEntryBase, "rating");
  decl(C::GDataEntryYouTubeRating, {C::GDataYouTubeRating});
  ytEntry(C::GDataEntryYouTubeCaptionTrack, C::GDataEntryBase, "captionTrack");
  decl(C::GDataEntryYouTubeCaptionTrack, {C::GDataYouTubeDerived});
  // Records yt:state under app:control, as the video entry does.
  declFor(C::GDataEntryYouTubeCaptionTrack, C::GDataAtomPubControl, C::GDataYouTubePublicationState);

  // ---- the video service: feeds
  struct YTFeed {
    C id;
    const char* kind;
  };
  // Feeds name no C++ type here, so through inheritance they build GDataFeedBase objects.
  for (const YTFeed& f : std::initializer_list<YTFeed>{
           {C::GDataFeedYouTubeVideo, "video"},         {C::GDataFeedYouTubeVideoMessage, "videoMessage"},
           {C::GDataFeedYouTubeFavorite, "favorite"},   {C::GDataFeedYouTubeUserProfile, "userProfile"},
           {C::GDataFeedYouTubeUserEvent, "userEvent"}, {C::GDataFeedYouTubeSubscription, "subscription"},
           {C::GDataFeedYouTubeChannel, "channel"},     {C::GDataFeedYouTubeFriend, "friend"},
           {C::GDataFeedYouTubeComplaint, "complaint"}, {C::GDataFeedYouTubeComment, "comment"},
           {C::GDataFeedYouTubeRating, "rating"},       {C::GDataFeedYouTubePlaylist, "playlist"},
           {C::GDataFeedYouTubePlaylistLink, "playlistLink"}, {C::GDataFeedYouTubeCaptionTrack, "captionTrack"}})
    def(f.id, C::GDataFeedBase, A, a, "feed").standardKind = youTubeKind(f.kind);
  // Only the playlist feed declares extra children.
  decl(C::GDataFeedYouTubePlaylist, {C::GDataYouTubePrivate, C::GDataYouTubePlaylistID, C::GDataYouTubeMediaGroup});

  // Every class of the video service speaks version 2.0 of the protocol.
  for (auto& i : reg.infos_)
    if (i->uri == YT || i->className.contains(QLatin1String("YouTube")))
      i->defaultServiceVersion = kGDataYouTubeDefaultServiceVersion;

  // Resolves in id order; the recursion reaches each superclass first whatever its place in the
  // list. It runs after the version pass, so the versions set there flow down to subclasses.
  for (size_t k = 0; k < rows.size(); ++k) resolve(GDataClassId(k));

  // Kind registry: entries and feeds under their standard kinds.
  for (auto& i : reg.infos_) {
    // Only classes given a standardKind are registered. resolve() does not inherit it, so each
    // registered class names its own.
    if (i->standardKind.isEmpty()) continue;
    // Picks the table: GDataFeedYouTubeVideo descends from GDataFeedBase and goes with the feeds,
    // GDataEntryYouTubeVideo goes with the entries, both under the same kind string.
    const bool isFeed = i->isKindOf(C::GDataFeedBase);
    reg.registerClass(isFeed, *i, kGDataCategoryScheme, i->standardKind);
  }
}

// The names array is expanded from the same class list as GDataClassId, so names[k] is the name of
// id k.
GDataClassRegistry::GDataClassRegistry() {
  static const char* const names[] = {
#define TESSALY_GDATA_NAME(name) #name,
      TESSALY_GDATA_CLASSES(TESSALY_GDATA_NAME)
#undef TESSALY_GDATA_NAME
  };
  // Every info exists, with its id and name, before any row is built, so build() can refer to any
  // class by id in any order.
  for (size_t k = 0; k < size_t(GDataClassId::Count); ++k) {
    auto info = std::make_unique<GDataClassInfo>();
    info->id = GDataClassId(k);
    info->className = QLatin1String(names[k]);
    // Enumerators must be unique, so each name appears once and no byName_ entry overwrites
    // another.
    byName_.insert(info->className, info.get());
    infos_.push_back(std::move(info));
  }
  // The table is a temporary: make() closures copy their factories and point only at infos, so
  // nothing refers back to it.
  GDataClassTable table(*this);
  table.build();
}

const GDataClassRegistry& GDataClassRegistry::shared() {
  // A function-local static: the first caller builds it, concurrent first callers wait for that
  // single build, and every later call returns the same const registry.
  static const GDataClassRegistry registry;
  return registry;
}

}  // namespace tessaly
