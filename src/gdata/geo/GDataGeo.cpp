/*
 * A location is kept as the flat list values_ and mapped to one of three XML forms chosen by the
 * class id: a GeoRSS point with the numbers as content, a GeoRSS where wrapping gml:Point and
 * gml:pos, or a W3C point with lat and long children. parseFromElement fills values_, and
 * addBeforeUnknownsToElement writes it back only when isPoint holds. The static helpers read or
 * replace a location on a parent object.
 */
#include "gdata/geo/GDataGeo.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace tessaly {

GDataGeo::Ptr GDataGeo::geoWithLatitude(GDataClassId cls, double latitude, double longitude) {
  auto g = GDataObject::make<GDataGeo>(cls);
  g->setValues({latitude, longitude});
  return g;
}

GDataNamespaces GDataGeo::geoNamespaces() {
  return {{kGDataNamespaceGeoRSSPrefix, kGDataNamespaceGeoRSS},
          {kGDataNamespaceGeoW3CPrefix, kGDataNamespaceGeoW3C},
          {kGDataNamespaceGeoGMLPrefix, kGDataNamespaceGeoGML}};
}

QList<double> GDataGeo::valuesWithCoordinateString(const QString& text) {
  QList<double> out;
  // Whitespace splitting ignores leading and trailing blanks, and parsing stops at the first token
  // that is not a C-locale number.
  const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QList<double> numbers;
  for (const QString& p : pieces) {
    bool ok = false;
    const double d = QLocale::c().toDouble(p, &ok);
    if (!ok) break;
    numbers << d;
  }
  // Only whole pairs are kept: "45.5 -122.6 10" gives [45.5, -122.6], and "45 x 3 4" stops after
  // 45 and gives an empty list.
  for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) out << numbers[i] << numbers[i + 1];
  return out;
}

QString GDataGeo::coordinateStringWithValues(const QList<double>& values) {
  QStringList texts;
  for (double v : values) texts << QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
  return texts.join(QLatin1Char(' '));
}

std::vector<GDataExtensionDeclaration> GDataGeo::geoExtensionDeclarations(GDataClassId parentClass) {
  return {{parentClass, GDataClassId::GDataGeoRSSPoint, false},
          {parentClass, GDataClassId::GDataGeoRSSWhere, false},
          {parentClass, GDataClassId::GDataGeoW3CPoint, false}};
}

GDataGeo::Ptr GDataGeo::geoLocationForObject(const GDataObject& object) {
  for (GDataClassId c : {GDataClassId::GDataGeoRSSPoint, GDataClassId::GDataGeoRSSWhere, GDataClassId::GDataGeoW3CPoint})
    if (auto g = object.objectForExtensionClass<GDataGeo>(c)) return g;
  return nullptr;
}

void GDataGeo::setGeoLocation(const Ptr& geo, GDataObject& object) {
  // All three classes are cleared first, so replacing a W3C point with a GeoRSS point does not
  // leave both, and a null geo just removes the location.
  for (GDataClassId c : {GDataClassId::GDataGeoRSSPoint, GDataClassId::GDataGeoRSSWhere, GDataClassId::GDataGeoW3CPoint})
    object.setObject(nullptr, c);
  if (!geo) return;
  // The base GDataGeo class id has no XML form; it is rejected after the clearing, so the old
  // location is gone even then.
  if (geo->classId() == GDataClassId::GDataGeo) {
    std::fprintf(stderr, "GData: setGeoLocation requires an instance of a subclass of GDataGeo\n");
    return;
  }
  object.setObject(geo, geo->classId());
}

// Both coordinates read as NaN unless the values form a point.
double GDataGeo::latitude() const { return isPoint() ? values_[0] : std::nan(""); }
double GDataGeo::longitude() const { return isPoint() ? values_[1] : std::nan(""); }

void GDataGeo::parseFromElement(const GDataXMLNode::ElementPtr& element) {
  switch (info_->id) {
    case GDataClassId::GDataGeoRSSPoint: {
      const auto v = valuesWithCoordinateString(stringValueFromElement(element));
      // Text without a full pair leaves any earlier values_ unchanged.
      if (!v.isEmpty()) values_ = v;
      break;
    }
    case GDataClassId::GDataGeoRSSWhere: {
      const auto points = element->elementsForLocalName(QStringLiteral("Point"), kGDataNamespaceGeoGML);
      if (points.isEmpty()) break;
      handleParsedElement(points.first());
      const auto pos = points.first()->elementsForLocalName(QStringLiteral("pos"), kGDataNamespaceGeoGML);
      if (pos.isEmpty()) break;
      const auto v = valuesWithCoordinateString(pos.first()->stringValue());
      if (!v.isEmpty()) values_ = v;
      break;
    }
    case GDataClassId::GDataGeoW3CPoint: {
      const auto lat = element->elementsForLocalName(QStringLiteral("lat"), kGDataNamespaceGeoW3C);
      const auto lon = element->elementsForLocalName(QStringLiteral("long"), kGDataNamespaceGeoW3C);
      if (lat.isEmpty() || lon.isEmpty()) break;
      handleParsedElement(lat.first());
      handleParsedElement(lon.first());
      // Missing or unparseable numbers inside existing lat and long children become 0 rather than
      // rejecting the point.
      values_ = {GDataUtilities::doubleNumberOrInfForString(lat.first()->stringValue()).value_or(0),
                 GDataUtilities::doubleNumberOrInfForString(lon.first()->stringValue()).value_or(0)};
      break;
    }
    default:
      std::fprintf(stderr, "GData: Subclass of %s should handle initWithXMLElement:\n", qPrintable(info_->className));
      break;
  }
}

void GDataGeo::addBeforeUnknownsToElement(const GDataXMLNode::ElementPtr& element) const {
  // Nothing is written unless the values form a point, so latitude and longitude below can index
  // values_[0] and values_[1].
  if (!isPoint()) return;
  const QString coords = coordinateString();
  switch (info_->id) {
    case GDataClassId::GDataGeoRSSPoint: addStringValue(element, coords); break;
    case GDataClassId::GDataGeoRSSWhere: {
      auto point = GDataXMLNode::elementWithQualifiedName(QStringLiteral("gml:Point"), kGDataNamespaceGeoGML);
      point->adoptChild(GDataXMLNode::elementWithQualifiedName(QStringLiteral("gml:pos"), kGDataNamespaceGeoGML));
      // The gml:pos just adopted is the point's only child, so first() reaches it to set the
      // coordinate text.
      point->childElements().first()->setStringValue(coords);
      element->adoptChild(point);
      break;
    }
    case GDataClassId::GDataGeoW3CPoint: {
      QString prefix = GDataXMLNode::prefixForName(elementName_);
      // The lat and long children reuse the element's own prefix, so "w3:Point" gives "w3:lat"; an
      // unprefixed element falls back to "geo".
      if (prefix.isEmpty()) prefix = QStringLiteral("geo");
      for (const auto& [name, value] : {std::pair{QStringLiteral("lat"), values_[0]}, {QStringLiteral("long"), values_[1]}}) {
        auto child = GDataXMLNode::elementWithQualifiedName(QStringLiteral("%1:%2").arg(prefix, name), kGDataNamespaceGeoW3C);
        child->setStringValue(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
        element->adoptChild(child);
      }
      break;
    }
    default: break;
  }
}

QStringList GDataGeo::itemsForDescription() const {
  QStringList items;
  // The description holds only the coordinate text and no base items.
  addItem(items, QStringLiteral("values"), coordinateString());
  return items;
}

}  // namespace tessaly
