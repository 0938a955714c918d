/*
 * Defines the service namespace list, the access-control factory and the accessors of the upload,
 * video and other service entries. Each value is an extension object stored on the entry by class
 * id. A getter reads it with objectForExtensionClass and a setter replaces it with setObject,
 * where null removes it. Yes/no values are the presence or absence of an implicit-value element.
 * Publication state and the video's incomplete flag live one level down, inside the entry's
 * app:control object, which is created on first need. The two description hooks add summary items
 * for whatever values are present.
 */
#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"

#include "gdata/GDataConstants.h"

namespace tessaly {

// Starts from the base GData namespaces and appends the yt, media and geo declarations, so an
// entry carrying this list can write elements in all of them.
GDataNamespaces youTubeNamespaces() {
  GDataNamespaces ns = GDataEntryBase::baseGDataNamespaces();
  ns.append({kGDataNamespaceYouTubePrefix, kGDataNamespaceYouTube});
  ns.append({kGDataNamespaceMediaPrefix, kGDataNamespaceMedia});
  ns.append(GDataGeo::geoNamespaces());
  return ns;
}

GDataYouTubeAccessControl::Ptr GDataYouTubeAccessControl::accessControlWithAction(const QString& action,
                                                                                  const QString& permission) {
  auto a = GDataObject::make<GDataYouTubeAccessControl>(GDataClassId::GDataYouTubeAccessControl);
  a->setAction(action);
  a->setPermission(permission);
  return a;
}

// ---- upload entry ----------------------------------------------------------------------

GDataEntryYouTubeUpload::Ptr GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(
    const GDataYouTubeMediaGroup::Ptr& group, const std::shared_ptr<QFile>& file, const QString& MIMEType,
    const QString& slug) {
  // The namespaces are set here so the posted entry declares the yt and media prefixes its media
  // group and controls use.
  auto e = GDataObject::make<GDataEntryYouTubeUpload>(GDataClassId::GDataEntryYouTubeUpload);
  e->setNamespaces(youTubeNamespaces());
  e->setMediaGroup(group);
  e->setUploadFileHandle(file);
  e->setUploadMIMEType(MIMEType);
  e->setUploadSlug(slug);
  return e;
}

GDataEntryYouTubeUpload::Ptr GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(
    const GDataYouTubeMediaGroup::Ptr& group, const QByteArray& data, const QString& MIMEType, const QString& slug) {
  // The data overload builds through the file overload with a null file handle and then attaches
  // the bytes, so this entry carries in-memory data instead of a file.
  auto e = uploadEntryWithMediaGroup(group, std::shared_ptr<QFile>(), MIMEType, slug);
  e->setUploadData(data);
  return e;
}

void GDataEntryYouTubeUpload::setIsIncomplete(bool v) {
  // True stores an implicit-value element and false stores null, which removes it. On the upload
  // entry the flag sits directly on the entry, not inside an app:control as on the video entry.
  setObject(v ? GDataValueConstruct::implicitValue(GDataClassId::GDataYouTubeIncomplete) : nullptr,
            GDataClassId::GDataYouTubeIncomplete);
}

void GDataEntryYouTubeUpload::addEntryDescriptionItems(QStringList& items) const {
  // Only values that are present are added, so an empty upload entry adds no items here.
  if (auto g = mediaGroup()) addItem(items, QStringLiteral("mediaGroup"), g->description());
  if (isIncomplete()) addItem(items, QStringLiteral("incomplete"), QStringLiteral("YES"));
  if (!accessControls().isEmpty())
    addItem(items, QStringLiteral("accessControls"), QString::number(accessControls().size()));
}

// ---- video entry ---------------------------------------------------------------------------

GDataEntryYouTubeVideo::Ptr GDataEntryYouTubeVideo::videoEntry(GDataClassId cls) {
  // The class id lets callers build subclasses of the video entry while still getting the service
  // namespaces.
  auto e = GDataObject::make<GDataEntryYouTubeVideo>(cls);
  e->setNamespaces(youTubeNamespaces());
  return e;
}

void GDataEntryYouTubeVideo::setIsEmbeddable(bool v) {
  // The stored flag is inverted: embeddable is the absence of the non-embeddable element. So true
  // removes the element and false adds it.
  setObject(v ? nullptr : GDataValueConstruct::implicitValue(GDataClassId::GDataYouTubeNonEmbeddable),
            GDataClassId::GDataYouTubeNonEmbeddable);
}

QString GDataEntryYouTubeVideo::location() const {
  auto v = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataYouTubeLocation);
  // A missing location element gives a null string rather than an empty one.
  return v ? v->stringValue() : QString();
}

void GDataEntryYouTubeVideo::setLocation(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataYouTubeLocation, v),
            GDataClassId::GDataYouTubeLocation);
}

GDataDateTime::Ptr GDataEntryYouTubeVideo::recordedDate() const {
  auto v = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataYouTubeRecordedDate);
  return v ? v->dateTimeValue() : nullptr;
}

void GDataEntryYouTubeVideo::setRecordedDate(const GDataDateTime::Ptr& v) {
  // The date is copied before setHasTime(false), so the caller's object keeps its time part while
  // the stored value is written as a date only.
  GDataDateTime::Ptr date = v ? v->copy() : nullptr;
  if (date) date->setHasTime(false);
  setObject(GDataValueConstruct::valueWithDateTime(GDataClassId::GDataYouTubeRecordedDate, date),
            GDataClassId::GDataYouTubeRecordedDate);
}

GDataObjectPtr GDataEntryYouTubeVideo::publicationState() const {
  auto control = atomPubControl();
  // With no app:control on the entry there is no publication state, so this returns null.
  return control ? control->objectForExtensionClass<GDataObject>(GDataClassId::GDataYouTubePublicationState) : nullptr;
}

void GDataEntryYouTubeVideo::setPublicationState(const GDataObjectPtr& state) {
  auto control = atomPubControl();
  if (!control) {
    // A null state with no existing control returns at once, so clearing the state never adds an
    // empty app:control.
    if (!state) return;
    control = GDataAtomPubControl::atomPubControl();
    setAtomPubControl(control);
  }
  // The state is set on the control object after the control has been attached to the entry.
  control->setObject(state, GDataClassId::GDataYouTubePublicationState);
}

bool GDataEntryYouTubeVideo::isIncomplete() const {
  auto control = atomPubControl();
  // Reads the incomplete marker from inside app:control, not from the entry itself.
  return control && control->objectForExtensionClass(GDataClassId::GDataYouTubeIncomplete);
}

void GDataEntryYouTubeVideo::setIsIncomplete(bool v) {
  auto control = atomPubControl();
  if (!control) {
    // Clearing the flag when there is no control does nothing, for the same reason as in
    // setPublicationState.
    if (!v) return;
    control = GDataAtomPubControl::atomPubControl();
    setAtomPubControl(control);
  }
  control->setObject(v ? GDataValueConstruct::implicitValue(GDataClassId::GDataYouTubeIncomplete) : nullptr,
                     GDataClassId::GDataYouTubeIncomplete);
}

GDataLink::Ptr GDataEntryYouTubeVideo::videoResponsesLink() const { return linkWithRelAttributeValue(kGDataLinkYouTubeResponses); }
GDataLink::Ptr GDataEntryYouTubeVideo::ratingsLink() const { return linkWithRelAttributeValue(kGDataLinkYouTubeRatings); }
GDataLink::Ptr GDataEntryYouTubeVideo::complaintsLink() const { return linkWithRelAttributeValue(kGDataLinkYouTubeComplaints); }
GDataLink::Ptr GDataEntryYouTubeVideo::captionTracksLink() const {
  return linkWithRelAttributeValue(kGDataLinkYouTubeCaptionTracks);
}

void GDataEntryYouTubeVideo::addEntryDescriptionItems(QStringList& items) const {
  // Entries whose class info is not a kind of the video entry class add no items from this method.
  if (!info_->isKindOf(GDataClassId::GDataEntryYouTubeVideo)) return;
  if (auto s = publicationState()) addItem(items, QStringLiteral("state"), s->description());
  // The rating reads as likes and dislikes. For example, numLikes "12" and numDislikes "3" give
  // "+12/-3".
  if (auto r = rating())
    addItem(items, QStringLiteral("rating"),
            QStringLiteral("+%1/-%2").arg(r->stringValueForAttribute(QStringLiteral("numLikes")),
                                          r->stringValueForAttribute(QStringLiteral("numDislikes"))));
  if (auto c = comment()) addItem(items, QStringLiteral("comment"), c->description());
  if (auto s = statistics()) addItem(items, QStringLiteral("stats"), s->description());
  if (auto g = mediaGroup()) addItem(items, QStringLiteral("mediaGroup"), g->description());
  if (auto g = geoLocation()) addItem(items, QStringLiteral("geoLocation"), g->description());
  // An item is added only when the non-embeddable element is present, so ordinary videos show
  // nothing here.
  if (!isEmbeddable()) addItem(items, QStringLiteral("notEmbeddable"), QStringLiteral("YES"));
  if (auto d = recordedDate()) addItem(items, QStringLiteral("recorded"), d->RFC3339String());
  if (isIncomplete()) addItem(items, QStringLiteral("incomplete"), QStringLiteral("YES"));
  if (!accessControls().isEmpty())
    addItem(items, QStringLiteral("accessControls"), QString::number(accessControls().size()));
}

// ---- the service's other entries ---------------------------------------------------------

QString GDataEntryYouTubeOther::youTubeValue(GDataClassId cls) const {
  // The getter and setter work for any class id whose element holds a single string value.
  auto v = objectForExtensionClass<GDataValueConstruct>(cls);
  return v ? v->stringValue() : QString();
}

void GDataEntryYouTubeOther::setYouTubeValue(GDataClassId cls, const QString& value) {
  setObject(GDataValueConstruct::valueWithString(cls, value), cls);
}

void GDataEntryYouTubeOther::setYouTubeFlag(GDataClassId cls, bool on) {
  // Same presence convention as the other flags: true stores an implicit value and false removes
  // the element.
  setObject(on ? GDataValueConstruct::implicitValue(cls) : nullptr, cls);
}

GDataInlineLink::Ptr GDataEntryYouTubeOther::feedLinkForRel(const QString& rel) const {
  // Returns the first feed link whose rel matches exactly, or null if none matches.
  for (const auto& l : feedLinks())
    if (l->rel() == rel) return l;
  return nullptr;
}

QString GDataEntryYouTubeOther::categoryTermForScheme(const QString& scheme) const {
  const auto cats = categoriesWithScheme(scheme);
  // Only the first matching category is used. If several categories share the scheme, the rest are
  // ignored.
  return cats.isEmpty() ? QString() : cats.first()->term();
}

QString GDataEntryYouTubeOther::channelType() const { return categoryTermForScheme(kGDataSchemeYouTubeChannelType); }
QString GDataEntryYouTubeOther::userEventType() const { return categoryTermForScheme(kGDataSchemeYouTubeUserEvents); }
QString GDataEntryYouTubeOther::subscriptionType() const {
  return categoryTermForScheme(kGDataSchemeYouTubeSubscription);
}

void GDataEntryYouTubeOther::setUserEventType(const QString& type) {
  // Every category in the user-events scheme is removed first, so this setter leaves at most one.
  // A null type only clears, while an empty string adds a category with an empty term.
  for (const auto& c : categoriesWithScheme(kGDataSchemeYouTubeUserEvents)) removeCategory(c);
  if (!type.isNull()) addCategory(GDataCategory::categoryWithScheme(kGDataSchemeYouTubeUserEvents, type));
}

}  // namespace tessaly
