/*
 * Declares two element classes whose fields are XML attributes, read and written by name through
 * GDataObject's attribute helpers, and the service's namespace function, which is defined with the
 * video entries.
 */
#pragma once
// The video service's elements with behaviour of their own: statistics (zero
// counts are not written), access controls, and the namespaces of the service.

#include "gdata/base/GDataObject.h"

namespace tessaly {

// The service namespaces: Atom (default), "gd", "app", "yt", "media" and the
// three geo namespaces.
GDataNamespaces youTubeNamespaces();

class GDataYouTubeStatistics : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataYouTubeStatistics>;
  using GDataObject::GDataObject;
  // Counts come back as optional values, empty when the attribute is absent.
  std::optional<qint64> viewCount() const { return longLongNumberForAttribute(QStringLiteral("viewCount")); }
  void setViewCount(std::optional<qint64> v) { setIntNumberValue(v, QStringLiteral("viewCount")); }
  std::optional<qint64> videoWatchCount() const { return longLongNumberForAttribute(QStringLiteral("videoWatchCount")); }
  std::optional<qint64> subscriberCount() const { return longLongNumberForAttribute(QStringLiteral("subscriberCount")); }
  std::optional<qint64> favoriteCount() const { return longLongNumberForAttribute(QStringLiteral("favoriteCount")); }
  std::optional<qint64> totalUploadViews() const { return longLongNumberForAttribute(QStringLiteral("totalUploadViews")); }
  GDataDateTime::Ptr lastWebAccess() const { return dateTimeForAttribute(QStringLiteral("lastWebAccess")); }

 protected:
  // Any attribute whose text is "0" is left out when writing. For example, a viewCount of 0 is not
  // written and reads back as absent.
  bool shouldWriteAttribute(const QString&, const QString& value) const override { return value != QLatin1String("0"); }
};

class GDataYouTubeAccessControl : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataYouTubeAccessControl>;
  using GDataObject::GDataObject;
  // Sets both attributes on a fresh element built with the access-control class id.
  static Ptr accessControlWithAction(const QString& action, const QString& permission);
  QString action() const { return stringValueForAttribute(QStringLiteral("action")); }
  void setAction(const QString& v) { setStringValue(v, QStringLiteral("action")); }
  QString permission() const { return stringValueForAttribute(QStringLiteral("permission")); }
  void setPermission(const QString& v) { setStringValue(v, QStringLiteral("permission")); }
  QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
  // The value is the element's text content, kept apart from its attributes.
  QString value() const { return contentValue_; }
  void setValue(const QString& v) { contentValue_ = v; }
};

}  // namespace tessaly
