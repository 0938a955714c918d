/*
 * Models a feed query as three pieces of state: the feed URL, an ordered list of category filters,
 * and a map from parameter name to string value. Nearly every named property, here and in the
 * video subclass, is a thin getter/setter pair over that one map under a fixed name. Setting a
 * property is therefore the same as calling addCustomParameterWithName with that name. Typed
 * setters store nothing when given their default, which keeps defaults out of the generated URL.
 * URL() reads all three pieces at call time, so an edit shows up on the next call with no other
 * step.
 */
#pragma once
// Feed query URLs: a feed URL, category filters and named parameters.
// A plain value; copy freely.

#include "gdata/base/GDataDateTime.h"
#include "gdata/elements/GDataAtomElements.h"

#include <QMap>
#include <QUrl>

namespace tessaly {

// Holds categories to include and to exclude. GDataQuery turns each filter into its own path
// segment after "-", with this filter's parts joined by "|".
class GDataCategoryFilter {
 public:
  // Returns an empty filter; a filter left empty adds no segment to the URL.
  static GDataCategoryFilter categoryFilter() { return {}; }
  void addCategory(const GDataCategory::Ptr& c) { categories_ << c; }
  void addCategoryWithScheme(const QString& scheme, const QString& term);
  void addExcludeCategory(const GDataCategory::Ptr& c) { excludeCategories_ << c; }
  void addExcludeCategoryWithScheme(const QString& scheme, const QString& term);
  void setCategories(const QList<GDataCategory::Ptr>& c) { categories_ = c; }
  void setExcludeCategories(const QList<GDataCategory::Ptr>& c) { excludeCategories_ = c; }
  const QList<GDataCategory::Ptr>& categories() const { return categories_; }
  const QList<GDataCategory::Ptr>& excludeCategories() const { return excludeCategories_; }
  // "T1|-{S}T2": categories joined by "|", then each excluded one as "-...".
  QString stringValue() const;
  // Unlike the implicit copy, which shares category pointers, this copies each category.
  GDataCategoryFilter copy() const;
  // Debug text with the object address and stringValue().
  QString description() const;

 private:
  // Included categories, emitted in insertion order; duplicates are kept.
  QList<GDataCategory::Ptr> categories_;
  // Excluded categories, always emitted after the included ones with a "-" prefix.
  QList<GDataCategory::Ptr> excludeCategories_;
};

// Builds request URLs for a feed. All named properties below share customParameters_, so a getter
// for a name sees a value written through any route to that name.
class GDataQuery {
 public:
  GDataQuery() = default;
  explicit GDataQuery(const QUrl& feedURL) : feedURL_(feedURL) {}
  static GDataQuery queryWithFeedURL(const QUrl& feedURL) { return GDataQuery(feedURL); }
  // Virtual so a subclass object can be destroyed through a GDataQuery pointer.
  virtual ~GDataQuery() = default;

  QUrl feedURL() const { return feedURL_; }
  // The URL may carry its own query string; URL() keeps it ahead of the custom parameters.
  void setFeedURL(const QUrl& url) { feedURL_ = url; }
  // Recomputed on each call from the feed URL, filters and parameters; nothing is cached.
  QUrl URL() const;
  // Empty when there are no filters; otherwise "-" followed by one "/segment" per non-empty
  // filter.
  QString categoryFilterString() const;
  // "name=value" pairs joined by "&" in case-insensitive name order, form-encoded.
  QString queryParamString() const;

  const QList<GDataCategoryFilter>& categoryFilters() const { return categoryFilters_; }
  void setCategoryFilters(const QList<GDataCategoryFilter>& f) { categoryFilters_ = f; }
  // Filters accumulate in call order and appear in the URL in that order; adding the same filter
  // twice gives two segments.
  void addCategoryFilter(const GDataCategoryFilter& f) { categoryFilters_ << f; }
  void addCategoryFilterWithCategory(const GDataCategory::Ptr& c);
  void addCategoryFilterWithScheme(const QString& scheme, const QString& term);

  const QMap<QString, QString>& customParameters() const { return customParameters_; }
  // A null value removes the name; any other string, even an empty one, overwrites the old value.
  void addCustomParameterWithName(const QString& name, const QString& value);
  void removeCustomParameterWithName(const QString& name) { customParameters_.remove(name); }
  // A missing name returns a null QString, which every typed getter treats as absent.
  QString valueForParameterWithName(const QString& name) const { return customParameters_.value(name); }
  void addCustomParameterWithName(const QString& name, const GDataDateTime::Ptr& dateTime);
  GDataDateTime::Ptr dateTimeForParameterWithName(const QString& name) const;
  // Stores the decimal text of value, or removes the name when value equals removeForValue.
  void addCustomParameterWithName(const QString& name, int value, int removeForValue);
  int intValueForParameterWithName(const QString& name, int missingParameterValue) const;
  // Stores "true" or "false" only when value differs from defaultValue; otherwise removes the
  // name.
  void addCustomParameterWithName(const QString& name, bool value, bool defaultValue);
  bool boolValueForParameterWithName(const QString& name, bool defaultValue) const;

  // -1 means the parameter is absent; setting -1 removes it, so -1 itself can never be sent.
  int startIndex() const { return intValueForParameterWithName("start-index", -1); }
  void setStartIndex(int v) { addCustomParameterWithName("start-index", v, -1); }
  int maxResults() const { return intValueForParameterWithName("max-results", -1); }
  void setMaxResults(int v) { addCustomParameterWithName("max-results", v, -1); }
  QString fieldSelection() const { return valueForParameterWithName("fields"); }
  // As with every string setter here, a null string clears the entry, while an empty string still
  // sends "fields=".
  void setFieldSelection(const QString& v) { addCustomParameterWithName("fields", v); }
  QString fullTextQueryString() const { return valueForParameterWithName("q"); }
  void setFullTextQueryString(const QString& v) { addCustomParameterWithName("q", v); }
  QString author() const { return valueForParameterWithName("author"); }
  void setAuthor(const QString& v) { addCustomParameterWithName("author", v); }
  QString orderBy() const { return valueForParameterWithName("orderby"); }
  void setOrderBy(const QString& v) { addCustomParameterWithName("orderby", v); }
  bool isAscendingOrder() const;
  void setIsAscendingOrder(bool v);
  // Reads false unless "showdeleted" holds "true" in some letter case.
  bool shouldShowDeleted() const { return boolValueForParameterWithName("showdeleted", false); }
  void setShouldShowDeleted(bool v) { addCustomParameterWithName("showdeleted", v, false); }
  bool shouldRequireAllDeleted() const { return boolValueForParameterWithName("requirealldeleted", false); }
  void setShouldRequireAllDeleted(bool v) { addCustomParameterWithName("requirealldeleted", v, false); }
  bool shouldShowOnlyDeleted() const { return boolValueForParameterWithName("onlydeleted", false); }
  void setShouldShowOnlyDeleted(bool v) { addCustomParameterWithName("onlydeleted", v, false); }
  bool isStrict() const { return boolValueForParameterWithName("strict", false); }
  void setIsStrict(bool v) { addCustomParameterWithName("strict", v, false); }
  bool shouldPrettyPrint() const { return boolValueForParameterWithName("prettyprint", false); }
  void setShouldPrettyPrint(bool v) { addCustomParameterWithName("prettyprint", v, false); }
  QString protocolVersion() const { return valueForParameterWithName("v"); }
  void setProtocolVersion(const QString& v) { addCustomParameterWithName("v", v); }
  QString resultFormat() const { return valueForParameterWithName("alt"); }
  void setResultFormat(const QString& v) { addCustomParameterWithName("alt", v); }
  QString language() const { return valueForParameterWithName("hl"); }
  void setLanguage(const QString& v) { addCustomParameterWithName("hl", v); }
  // Parsed on each call from the RFC 3339 text that the setter stored.
  GDataDateTime::Ptr publishedMinDateTime() const { return dateTimeForParameterWithName("published-min"); }
  // A null pointer removes "published-min".
  void setPublishedMinDateTime(const GDataDateTime::Ptr& v) { addCustomParameterWithName("published-min", v); }
  GDataDateTime::Ptr publishedMaxDateTime() const { return dateTimeForParameterWithName("published-max"); }
  void setPublishedMaxDateTime(const GDataDateTime::Ptr& v) { addCustomParameterWithName("published-max", v); }
  GDataDateTime::Ptr updatedMinDateTime() const { return dateTimeForParameterWithName("updated-min"); }
  void setUpdatedMinDateTime(const GDataDateTime::Ptr& v) { addCustomParameterWithName("updated-min", v); }
  GDataDateTime::Ptr updatedMaxDateTime() const { return dateTimeForParameterWithName("updated-max"); }
  void setUpdatedMaxDateTime(const GDataDateTime::Ptr& v) { addCustomParameterWithName("updated-max", v); }
  bool shouldFormatErrorsAsXML() const;
  void setShouldFormatErrorsAsXML(bool v);

  QString description() const;

 private:
  // May carry its own query string; URL() keeps it and appends the custom parameters after it.
  QUrl feedURL_;
  // Kept in URL order; empty filters stay in the list but produce no segment.
  QList<GDataCategoryFilter> categoryFilters_;
  // One value per name. Names are case-sensitive here, so "Q" and "q" are separate entries, though
  // they sort next to each other in the URL.
  QMap<QString, QString> customParameters_;
};

// The video service's search parameters.
class GDataQueryYouTube : public GDataQuery {
 public:
  using GDataQuery::GDataQuery;
  // Same as queryWithFeedURL but returns the subclass type, so the video setters stay reachable.
  static GDataQueryYouTube youTubeQueryWithFeedURL(const QUrl& feedURL) { return GDataQueryYouTube(feedURL); }

  // Shares the "q" entry with fullTextQueryString(), so setting either one changes both.
  QString videoQuery() const { return fullTextQueryString(); }
  void setVideoQuery(const QString& v) { setFullTextQueryString(v); }
  QString format() const { return valueForParameterWithName("format"); }
  void setFormat(const QString& v) { addCustomParameterWithName("format", v); }
  QString captionTrackFormat() const { return valueForParameterWithName("fmt"); }
  void setCaptionTrackFormat(const QString& v) { addCustomParameterWithName("fmt", v); }
  QString timePeriod() const { return valueForParameterWithName("time"); }
  void setTimePeriod(const QString& v) { addCustomParameterWithName("time", v); }
  QString restriction() const { return valueForParameterWithName("restriction"); }
  void setRestriction(const QString& v) { addCustomParameterWithName("restriction", v); }
  QString languageRestriction() const { return valueForParameterWithName("lr"); }
  void setLanguageRestriction(const QString& v) { addCustomParameterWithName("lr", v); }
  QString location() const { return valueForParameterWithName("location"); }
  void setLocation(const QString& v) { addCustomParameterWithName("location", v); }
  QString locationRadius() const { return valueForParameterWithName("location-radius"); }
  void setLocationRadius(const QString& v) { addCustomParameterWithName("location-radius", v); }
  QString uploader() const { return valueForParameterWithName("uploader"); }
  void setUploader(const QString& v) { addCustomParameterWithName("uploader", v); }
  QString safeSearch() const { return valueForParameterWithName("safeSearch"); }
  void setSafeSearch(const QString& v) { addCustomParameterWithName("safeSearch", v); }
  // Flags like this one appear in the URL only when set to true.
  bool hasCaptions() const { return boolValueForParameterWithName("caption", false); }
  void setHasCaptions(bool v) { addCustomParameterWithName("caption", v, false); }
  bool shouldRequire3D() const { return boolValueForParameterWithName("3d", false); }
  void setShouldRequire3D(bool v) { addCustomParameterWithName("3d", v, false); }
  bool shouldInline() const { return boolValueForParameterWithName("inline", false); }
  void setShouldInline(bool v) { addCustomParameterWithName("inline", v, false); }
};

}  // namespace tessaly
