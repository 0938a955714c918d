#pragma once
// A point location in one of three published encodings: GeoRSS simple
// ("georss:point"), GeoRSS GML ("georss:where" holding gml:Point/gml:pos) and
// W3C Basic Geo ("geo:Point" with "lat" and "long").

#include "gdata/base/GDataObject.h"

namespace tessaly {

class GDataGeo : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataGeo>;
  using GDataObject::GDataObject;

  // A point of the given encoding class (GDataGeoRSSPoint, GDataGeoRSSWhere, GDataGeoW3CPoint).
  static Ptr geoWithLatitude(GDataClassId cls, double latitude, double longitude);
  static GDataNamespaces geoNamespaces();
  static QList<double> valuesWithCoordinateString(const QString& text);
  static QString coordinateStringWithValues(const QList<double>& values);
  // Declarations of the three encodings as children of `parentClass`.
  static std::vector<GDataExtensionDeclaration> geoExtensionDeclarations(GDataClassId parentClass);
  static Ptr geoLocationForObject(const GDataObject& object);
  static void setGeoLocation(const Ptr& geo, GDataObject& object);

  const QList<double>& values() const { return values_; }
  void setValues(const QList<double>& v) { values_ = v; }
  bool isPoint() const { return values_.size() == 2; }
  // Not-a-number when the object is not a point.
  double latitude() const;
  double longitude() const;
  QString coordinateString() const { return coordinateStringWithValues(values_); }

  QStringList itemsForDescription() const override;

 protected:
  void parseFromElement(const GDataXMLNode::ElementPtr& element) override;
  void addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const override;
  void copyTo(GDataObject& target) const override { static_cast<GDataGeo&>(target).values_ = values_; }
  bool isEqualTo(const GDataObject& other) const override {
    return values_ == static_cast<const GDataGeo&>(other).values_;
  }

 private:
  QList<double> values_;
};

}  // namespace tessaly
