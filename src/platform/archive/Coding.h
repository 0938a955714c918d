#pragma once
// Keyed coding: how our stored classes (the project, slides, songs, the
// DVD-menu settings) write themselves into a keyed archive and read
// themselves back.
//
// Values that are not our classes travel as QVariant:
//   QString (NSString / NSMutableString), qint64 / int (integer NSNumber),
//   double and float (real NSNumber), bool (boolean NSNumber), QByteArray
//   (NSData), QDateTime (NSDate), QVariantList (NSArray), QVariantMap
//   (NSDictionary with string keys), QColor (NSColor), and CodingPtr for an
//   object of a registered class. An invalid QVariant is nil.
//
// The class registry may be used from any thread. An archiver or unarchiver
// belongs to the thread that made it.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tessaly {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
 public:
  virtual ~Coding() = default;
  // The stored class name ("$classname"), for example "SlideItem".
  virtual QString archiveClassName() const = 0;
  // The stored class chain ("$classes"), most derived first. The default is
  // { archiveClassName(), "NSObject" }.
  virtual QStringList archiveClassHierarchy() const;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
  // Reads the object's fields; returns false (after coder.fail(...)) when the
  // stored data cannot make a valid object. Optional keys are tested with
  // containsValueForKey before they are read.
  virtual bool initWithCoder(KeyedUnarchiver& coder) = 0;
};

using CodingPtr = std::shared_ptr<Coding>;

// Maps stored class names to factories that make empty objects to decode into.
class ClassRegistry {
 public:
  using Factory = std::function<CodingPtr()>;
  static ClassRegistry& shared();

  void registerClass(const QString& className, Factory factory);
  // Decode objects stored under `storedName` as the class registered under
  // `className` (the original's setClass:forClassName:).
  void setClassForClassName(const QString& className, const QString& storedName);
  // nullptr factory when neither the name nor a mapping is registered.
  Factory factoryFor(const QString& storedName) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  ClassRegistry();
};

// Registers T (default-constructible, derived from Coding) under `name` at
// static-initialisation time: `TESSALY_REGISTER_CODING(SlideItem, "SlideItem")`.
// Put it in the .cpp of a class that other code uses: a static library's
// object file that nothing references is not linked, and its registration
// would then never run.
#define TESSALY_REGISTER_CODING(Type, name)                                                   \
  static const bool tessaly_registered_##Type = [] {                                         \
    ::tessaly::ClassRegistry::shared().registerClass(name, [] { return std::make_shared<Type>(); }); \
    return true;                                                                               \
  }()

}  // namespace tessaly

Q_DECLARE_METATYPE(tessaly::CodingPtr)

namespace tessaly {

// Lists of our objects travel as QVariantList of CodingPtr values. These turn
// a typed list into one and back; fromCodingList gives false in *ok (and an
// empty list) when an element is not a T.
template <typename T>
QVariantList toCodingList(const QList<std::shared_ptr<T>>& items) {
  QVariantList out;
  out.reserve(items.size());
  for (const auto& item : items) out.append(QVariant::fromValue(CodingPtr(item)));
  return out;
}

template <typename T>
QList<std::shared_ptr<T>> fromCodingList(const QVariantList& values, bool* ok = nullptr) {
  QList<std::shared_ptr<T>> out;
  out.reserve(values.size());
  for (const QVariant& v : values) {
    auto item = std::dynamic_pointer_cast<T>(v.value<CodingPtr>());
    if (!item) {
      if (ok) *ok = false;
      return {};
    }
    out.append(std::move(item));
  }
  if (ok) *ok = true;
  return out;
}

}  // namespace tessaly
