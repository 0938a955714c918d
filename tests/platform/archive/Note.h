/*
 * Note round-trips one of each kind of stored value through the keyed archiver: encodeWithCoder
 * writes each field under its own key, and initWithCoder reads the same keys back into the fields.
 * Some keys are written only when they hold something, and for "when" and "nilKey" the reader
 * records whether the key was stored at all. SpecialNote changes only the stored class name and
 * hierarchy. Picky shows a decoder refusing data by calling fail and returning false.
 */
#pragma once
// A small stored class for the archive tests: every typed field, nested and
// shared objects, and a catch-all for values read back as they are.

#include "platform/archive/Coding.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QDateTime>

namespace tessaly::test {

class Note : public Coding {
 public:
  QString title;
  qint64 count = 0;
  float ratio = 0;
  double weight = 0;
  bool flag = false;
  QVariantList tags;
  QVariantMap info;
  QDateTime when;
  // Set only by initWithCoder, from whether "when" was stored; encoding never looks at it.
  bool hasWhen = false;
  QByteArray blob;
  std::shared_ptr<Note> child;
  QList<std::shared_ptr<Note>> peers;
  QVariant extra;
  QString dollar;
  // encodeWithCoder never writes "nilKey", so these two fields are filled only from archives that
  // already hold that key.
  bool nilKeyPresent = false;
  QVariant nilKey;

  QString archiveClassName() const override { return QStringLiteral("Note"); }
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeObject("title", title);
    c.encodeInt("count", count);
    c.encodeFloat("ratio", ratio);
    c.encodeDouble("weight", weight);
    c.encodeBool("flag", flag);
    c.encodeObject("tags", tags);
    c.encodeObject("info", info);
    // An invalid date is left out, so after a round trip hasWhen is false rather than true with an
    // invalid value.
    if (when.isValid()) c.encodeObject("when", when);
    c.encodeObject("blob", blob);
    c.encodeObject("child", CodingPtr(child));
    // An empty peer list writes no "peers" key.
    if (!peers.isEmpty()) c.encodeObject("peers", toCodingList(peers));
    c.encodeObject("extra", extra);
    // Only a null string is left out: an empty but non-null one is still written under "$dollar".
    if (!dollar.isNull()) c.encodeObject("$dollar", dollar);
  }
  bool initWithCoder(KeyedUnarchiver& c) override {
    title = c.decodeObject("title").toString();
    count = c.decodeInt("count");
    ratio = c.decodeFloat("ratio");
    weight = c.decodeDouble("weight");
    flag = c.decodeBool("flag");
    tags = c.decodeObject("tags").toList();
    info = c.decodeObject("info").toMap();
    hasWhen = c.containsValueForKey("when");
    when = c.decodeObject("when").toDateTime();
    blob = c.decodeObject("blob").toByteArray();
    child = c.decodeObjectOfClass<Note>("child");
    bool ok = true;
    // ok becomes false when any stored peer is not a Note; the failure is reported and decoding
    // stops before extra, dollar and nilKey are read.
    peers = fromCodingList<Note>(c.decodeObject("peers").toList(), &ok);
    if (!ok) {
      c.fail("peers are not notes");
      return false;
    }
    extra = c.decodeObject("extra");
    dollar = c.decodeObject("$dollar").toString();
    nilKeyPresent = c.containsValueForKey("nilKey");
    nilKey = c.decodeObject("nilKey");
    return true;
  }
};

// Objects stored as "SpecialNote" are read as notes through their stored
// superclass; this subclass exists only to write such objects.
class SpecialNote : public Note {
 public:
  QString archiveClassName() const override { return QStringLiteral("SpecialNote"); }
  // Listing "Note" after "SpecialNote" lets a reader without SpecialNote fall back to Note.
  QStringList archiveClassHierarchy() const override { return {"SpecialNote", "Note", "NSObject"}; }
};

// A class that refuses some stored data.
class Picky : public Coding {
 public:
  qint64 value = 0;
  QString archiveClassName() const override { return QStringLiteral("Picky"); }
  void encodeWithCoder(KeyedArchiver& c) const override { c.encodeInt("value", value); }
  bool initWithCoder(KeyedUnarchiver& c) override {
    value = c.decodeInt("value");
    // A stored -1 is refused and decoding fails, while 0 is accepted.
    if (value < 0) {
      c.fail("value must not be negative");
      return false;
    }
    return true;
  }
};

}  // namespace tessaly::test
