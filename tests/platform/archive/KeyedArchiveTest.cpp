// Keyed archives: round trips through our writer and reader, files written
// independently of us (Python's plistlib), and hostile files.

#include "Note.h"

#include "platform/Task.h"
#include "platform/archive/AtomicFile.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"
#include "platform/archive/PropertyList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>

#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly::test {
TESSALY_REGISTER_CODING(Note, "Note");
TESSALY_REGISTER_CODING(Picky, "Picky");
}  // namespace tessaly::test

using namespace tessaly;
using tessaly::test::Note;

namespace {

// Encodes with archivedData and decodes the bytes straight back; a writer failure is recorded as a
// test failure here, while decoding errors go to the caller through error so each test can check
// them itself.
QVariant roundTrip(const QVariant& value, QString* error = nullptr) {
  QString why;
  const QByteArray data = KeyedArchiver::archivedData(value, &why);
  EXPECT_TRUE(why.isEmpty()) << why.toStdString();
  return KeyedUnarchiver::unarchiveData(data, error);
}

// The Python script has two uses in this file: given an output directory it writes every fixture,
// and given --describe and a file it prints that archive as JSON.
QString fixtureScript() { return test::sourceDir() + "/tests/platform/archive/fixtures/make_fixtures.py"; }

// The fixtures are written once per test program by Python's plistlib.
const QString& fixtureDir() {
  // The lambda runs once, on first use, so every test in the program shares one fixture directory;
  // the 600000 ms bound only keeps a hung interpreter from stalling the run.
  static const QString dir = [] {
    const QString out = test::freshDir("fixtures");
    const Task::Result r = Task::run("python3", {fixtureScript(), out}, 600000);
    EXPECT_TRUE(r.ok()) << r.error.toStdString() << r.standardError.toStdString();
    return out;
  }();
  return dir;
}

// A missing fixture is recorded as a failure and the function returns empty bytes, so the caller's
// own checks fail as well instead of crashing.
QByteArray fixture(const QString& name) {
  QFile f(fixtureDir() + "/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

// Each field is chosen to stress one encoding: a title with a character outside the BMP, a
// negative count, a float and a double with no exact binary form, nil inside a list, a colour
// inside a map, a date with milliseconds, bytes holding 0x00 and 0xff, and a field whose stored
// key begins with a dollar sign.
std::shared_ptr<Note> fullNote() {
  auto n = std::make_shared<Note>();
  n->title = QString::fromUtf8("Caf\u00e9 \U0001F600");
  n->count = -42;
  n->ratio = 0.1f;
  n->weight = 1.0 / 3.0;
  n->flag = true;
  n->tags = {"a", QVariant(), 3};
  n->info = {{"FontName", "Vandera"}, {"FontColor", QColor::fromRgbF(0, 1, 0)}, {"FontSize", 80}};
  n->when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
  n->blob = QByteArray("\x00\x01\xff", 3);
  n->dollar = "escaped";
  return n;
}

}  // namespace

// Every value kind survives a round trip with its value and type.
TEST(KeyedArchive, ValueKindsRoundTrip) {
  struct Case {
    const char* name;
    QVariant in;
    QVariant expected;  // invalid: same as `in`
  };
  const QString longText = QString("x").repeated(300);
  QVariantList many;
  for (int i = 0; i < 20; ++i) many.append(QString::number(i));
  // The integer cases sit on both sides of each width change (255 and 256, then 70000 and 2^40),
  // and also cover the signed limits and the unsigned maximum. Only int, QStringList and
  // QVariantHash come back as another type: qint64, QVariantList and QVariantMap.
  const std::vector<Case> cases = {
      {"ascii string", QString("hello"), {}},
      {"empty string", QString(""), {}},
      {"utf16 string with surrogates", QString::fromUtf8("\u00e9\u4e2d\U0001F600"), {}},
      {"long string", longText, {}},
      {"zero", qint64(0), {}},
      {"one byte", qint64(255), {}},
      {"two bytes", qint64(256), {}},
      {"four bytes", qint64(70000), {}},
      {"eight bytes", qint64(1) << 40, {}},
      {"negative", qint64(-1), {}},
      {"min", std::numeric_limits<qint64>::min(), {}},
      {"max", std::numeric_limits<qint64>::max(), {}},
      {"unsigned max", std::numeric_limits<quint64>::max(), {}},
      {"int widens", 7, qint64(7)},
      {"float", 1.5f, {}},
      {"double", 0.1, {}},
      {"true", true, {}},
      {"false", false, {}},
      {"data", QByteArray("\x00\x01\x02\xff", 4), {}},
      {"empty data", QByteArray(""), {}},
      {"date", QDateTime::fromMSecsSinceEpoch(-86400000, Qt::UTC), {}},
      {"colour", QColor::fromRgbF(0.25f, 0.5f, 1.0f), {}},
      {"colour with alpha", QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f), {}},
      {"list with nil", QVariantList{"a", QVariant(), qint64(2)}, {}},
      {"string list", QStringList{"a", "b"}, QVariantList{"a", "b"}},
      {"long list", many, {}},
      {"nested", QVariantMap{{"k", QVariantList{QVariantMap{{"deep", true}}}}, {"", qint64(1)}}, {}},
      {"empty map", QVariantMap{}, {}},
      {"hash", QVariantHash{{"a", qint64(1)}}, QVariantMap{{"a", qint64(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const QVariant out = roundTrip(c.in, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QVariant& want = c.expected.isValid() ? c.expected : c.in;
    if (want.metaType().id() == QMetaType::QColor) {
      ASSERT_EQ(out.metaType().id(), QMetaType::QColor);
      const QColor a = out.value<QColor>(), b = want.value<QColor>();
      EXPECT_NEAR(a.redF(), b.redF(), 1e-3);
      EXPECT_NEAR(a.greenF(), b.greenF(), 1e-3);
      EXPECT_NEAR(a.blueF(), b.blueF(), 1e-3);
      EXPECT_NEAR(a.alphaF(), b.alphaF(), 1e-3);
      continue;
    }
    // The type is checked on its own first so that, for example, an int coming back where a qint64
    // is wanted fails here even if QVariant equality would convert between them.
    EXPECT_EQ(out.metaType(), want.metaType()) << out.typeName();
    EXPECT_EQ(out, want);
  }
}

// One Note is stored in four places: as the child, twice in peers and once inside a plain list in
// extra. It must come back as one object in all four, next to a separate fresh Note.
TEST(KeyedArchive, ObjectsRoundTripWithSharingAndOptionalKeys) {
  auto root = fullNote();
  auto shared = std::make_shared<Note>();
  shared->title = "shared";
  root->child = shared;
  root->peers = {shared, std::make_shared<Note>(), shared};
  // The shared object is wrapped as a CodingPtr inside a QVariantList, so sharing is tested
  // through a generic value as well as through typed fields.
  root->extra = QVariantList{QVariant::fromValue(CodingPtr(shared)), QString("tail")};

  const QString path = test::freshDir("objects") + "/SlideshowProject.dat";
  QString error;
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(root, path, &error)) << error.toStdString();
  auto back = std::dynamic_pointer_cast<Note>(KeyedUnarchiver::unarchiveObjectWithFile(path, &error));
  ASSERT_TRUE(back) << error.toStdString();
  EXPECT_EQ(back->title, root->title);
  EXPECT_EQ(back->count, -42);
  EXPECT_FLOAT_EQ(back->ratio, 0.1f);
  EXPECT_DOUBLE_EQ(back->weight, 1.0 / 3.0);
  EXPECT_TRUE(back->flag);
  EXPECT_EQ(back->tags, (QVariantList{"a", QVariant(), qint64(3)}));
  EXPECT_EQ(back->info.value("FontName"), "Vandera");
  EXPECT_EQ(back->info.value("FontColor").value<QColor>(), QColor::fromRgbF(0, 1, 0));
  EXPECT_EQ(back->when, root->when);
  EXPECT_TRUE(back->hasWhen);
  EXPECT_EQ(back->blob, root->blob);
  EXPECT_EQ(back->dollar, "escaped");
  // One object stored once comes back as one object wherever it was used.
  ASSERT_TRUE(back->child);
  ASSERT_EQ(back->peers.size(), 3);
  EXPECT_EQ(back->peers[0], back->child);
  EXPECT_EQ(back->peers[2], back->child);
  EXPECT_NE(back->peers[1], back->child);
  EXPECT_EQ(back->extra.toList().value(0).value<CodingPtr>(), back->child);
  // A key never written is absent and reads as zero / nil.
  EXPECT_FALSE(back->child->hasWhen);
  EXPECT_FALSE(back->child->when.isValid());
  EXPECT_FALSE(back->child->child);
}

TEST(KeyedArchive, WriterRefusesWhatCouldNotBeReadBack) {
  // An object that is its own child could not be rebuilt from the file, so the writer must give
  // empty data and an error rather than recurse without end.
  auto loop = std::make_shared<Note>();
  loop->child = loop;
  QString error;
  EXPECT_TRUE(KeyedArchiver::archivedData(loop, &error).isEmpty());
  EXPECT_TRUE(error.contains("contains itself")) << error.toStdString();
  // Breaks the shared_ptr cycle so that the Note is freed when loop goes out of scope.
  loop->child.reset();

  QVariant deep = QString("leaf");
  // Three hundred nested lists around one string give a value deeper than the writer accepts. The
  // error text is not pinned down, only that there is one.
  for (int i = 0; i < 300; ++i) deep = QVariantList{deep};
  EXPECT_TRUE(KeyedArchiver::archivedData(deep, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());

  // QPoint has no archive encoding, and the error must name the type.
  EXPECT_TRUE(KeyedArchiver::archivedData(QVariant::fromValue(QPoint(1, 2)), &error).isEmpty());
  EXPECT_TRUE(error.contains("QPoint")) << error.toStdString();

  // A failed save does not touch the file already there.
  const QString path = test::freshDir("refused") + "/a.dat";
  // Checks that a save refused while encoding leaves the earlier file readable with its old value.
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariant("old"), path, &error));
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(QVariant::fromValue(QPoint(1, 2)), path, &error));
  EXPECT_EQ(KeyedUnarchiver::unarchiveFile(path, &error), QVariant("old"));
}

namespace {

// Writes what its body encodes; reads every key back as a plain value.
class KeyProbe : public Coding {
 public:
  // The test sets this to the encoding calls it wants, so one class can write any sequence of
  // keys, repeats included.
  std::function<void(KeyedArchiver&)> body;
  QString archiveClassName() const override { return QStringLiteral("KeyProbe"); }
  void encodeWithCoder(KeyedArchiver& c) const override { body(c); }
  // Decoding ignores every key. The stored keys are checked through storedRootKeys and the Python
  // reader, not through this class.
  bool initWithCoder(KeyedUnarchiver&) override { return true; }
};

// The keys of the archive's root object as stored, duplicates included
// (readers that build a map would hide them).
QStringList storedRootKeys(const QByteArray& archive) {
  // This reads the raw binary list rather than using KeyedUnarchiver, which builds a map and would
  // merge repeated keys.
  bplist::BinaryPlistReader r;
  QString error;
  EXPECT_TRUE(r.open(archive, &error)) << error.toStdString();
  // A dictionary object holds count key references followed by count value references, so key i
  // pairs with reference count + i. The scan is linear, and the first key that matches wins.
  auto dictValue = [&](const bplist::Object& dict, const QString& key) {
    for (qsizetype i = 0; i < dict.count; ++i) {
      quint64 k = 0, v = 0;
      bplist::Object ko;
      r.reference(dict, i, &k, &error);
      r.object(k, &ko, &error);
      if (r.string(ko) != key) continue;
      r.reference(dict, dict.count + i, &v, &error);
      bplist::Object vo;
      r.object(v, &vo, &error);
      return vo;
    }
    ADD_FAILURE() << "no key " << key.toStdString();
    return bplist::Object{};
  };
  bplist::Object top, objects, root;
  r.object(r.topObject(), &top, &error);
  objects = dictValue(top, "$objects");
  // $top.root is a UID whose integer is an index into the $objects array. That array is then read
  // through its reference table to reach the root dictionary.
  const bplist::Object rootUid = dictValue(dictValue(top, "$top"), "root");
  quint64 index = 0;
  r.reference(objects, qsizetype(rootUid.integer), &index, &error);
  r.object(index, &root, &error);
  QStringList keys;
  for (qsizetype i = 0; i < root.count; ++i) {
    quint64 k = 0;
    bplist::Object ko;
    r.reference(root, i, &k, &error);
    r.object(k, &ko, &error);
    keys.append(r.string(ko));
  }
  return keys;
}

}  // namespace

// A key encoded again replaces its value in place, however the key is given
// and whatever was encoded in between; a buffer reused for another key
// names the other key.
TEST(KeyedArchive, KeysAreUniqueWithinAnObject) {
  auto child = std::make_shared<KeyProbe>();
  child->body = [](KeyedArchiver& c) {
    c.encodeInt("value", 2);
    c.encodeObject("name", QString("child"));
  };
  auto root = std::make_shared<KeyProbe>();
  // Encodes "value" four times: as an int, again through a QString key, and finally as a bool.
  // "child", "map" and the value 9 inside the map sit between the repeats. The same char buffer is
  // then filled with two different key names, and "$sign" is encoded once from a literal and once
  // from a QString.
  root->body = [child](KeyedArchiver& c) {
    c.encodeInt("value", 1);
    c.encodeObject("child", CodingPtr(child));
    c.encodeObject("map", QVariantMap{{"value", 9}});
    c.encodeInt(QStringLiteral("value"), 3);
    char buffer[16];
    std::strcpy(buffer, "alpha");
    c.encodeInt(buffer, 4);
    std::strcpy(buffer, "beta");
    c.encodeInt(buffer, 5);
    c.encodeObject("$sign", QString("a"));
    c.encodeObject(QStringLiteral("$sign"), QString("b"));
    c.encodeBool("value", true);
  };
  QString error;
  const QByteArray data = KeyedArchiver::archivedData(CodingPtr(root), &error);
  ASSERT_FALSE(data.isEmpty()) << error.toStdString();
  // Trace: "value" keeps its first place although it was replaced twice. The buffer gives two
  // keys, alpha and beta. "$sign" is stored once, escaped as "$$sign". The writer adds $class
  // last.
  EXPECT_EQ(storedRootKeys(data).join(' ').toStdString(), "value child map alpha beta $$sign $class");

  // The values as an independent reader sees them.
  const QString path = test::freshDir("keys") + "/keys.dat";
  ASSERT_TRUE(writeFileAtomically(path, data, &error)) << error.toStdString();
  // The independent reader must see the last value for each key: true for value, b for $$sign, and
  // the child's own value 2, not the root's.
  const Task::Result r = Task::run("python3", {fixtureScript(), "--describe", path}, 600000);
  ASSERT_TRUE(r.ok()) << r.standardError.toStdString();
  const QJsonObject doc = QJsonDocument::fromJson(r.standardOutput).object()["root"].toObject();
  EXPECT_EQ(doc["value"], QJsonValue(true));
  EXPECT_EQ(doc["alpha"].toInt(), 4);
  EXPECT_EQ(doc["beta"].toInt(), 5);
  EXPECT_EQ(doc["$$sign"].toString(), "b");
  EXPECT_EQ(doc["child"].toObject()["value"].toInt(), 2);
  EXPECT_EQ(doc["child"].toObject()["name"].toString(), "child");
}

// Python's plistlib reads what we write: the layout is the original's.
TEST(KeyedArchive, IndependentReaderReadsOurFiles) {
  auto root = fullNote();
  root->child = std::make_shared<Note>();
  root->child->title = "kid";
  const QString path = test::freshDir("python-reads") + "/note.dat";
  QString error;
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(root, path, &error)) << error.toStdString();
  const Task::Result r = Task::run("python3", {fixtureScript(), "--describe", path}, 600000);
  ASSERT_TRUE(r.ok()) << r.standardError.toStdString();
  const QJsonObject doc = QJsonDocument::fromJson(r.standardOutput).object();
  // These top-level keys and the $null placeholder are what mark the file as a keyed archive to
  // another reader.
  EXPECT_EQ(doc["$archiver"].toString(), "NSKeyedArchiver");
  EXPECT_EQ(doc["$version"].toInt(), 100000);
  EXPECT_EQ(doc["null"].toString(), "$null");
  const QJsonObject note = doc["root"].toObject();
  EXPECT_EQ(note["$class"].toString(), "Note");
  EXPECT_EQ(note["title"].toString(), root->title);
  EXPECT_EQ(note["count"].toInt(), -42);
  EXPECT_TRUE(note["flag"].toBool());
  EXPECT_EQ(note["$$dollar"].toString(), "escaped");
  EXPECT_EQ(note["child"].toObject()["title"].toString(), "kid");
  // A nil object field is written as a reference to the $null entry, which the describer prints as
  // JSON null.
  EXPECT_EQ(note["child"].toObject()["child"].type(), QJsonValue::Null);
  const QJsonObject info = note["info"].toObject();
  // A map is stored as an object with two parallel arrays, NS.keys and NS.objects, so a key's
  // value is found by its index in NS.keys.
  EXPECT_EQ(info["$class"].toString(), "NSMutableDictionary");
  const QJsonArray keys = info["NS.keys"].toArray();
  const QJsonArray values = info["NS.objects"].toArray();
  ASSERT_EQ(keys.size(), values.size());
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (keys[i].toString() != "FontColor") continue;
    const QJsonObject color = values[i].toObject();
    EXPECT_EQ(color["$class"].toString(), "NSColor");
    // A colour in colour space 1 keeps its channels as the text "0 1 0" ending in a NUL byte,
    // which here matches the green colour set in fullNote.
    EXPECT_EQ(color["NSColorSpace"].toInt(), 1);
    EXPECT_EQ(QByteArray::fromBase64(color["NSRGB"].toObject()["base64"].toString().toLatin1()),
              QByteArray("0 1 0\0", 6));
  }
  const QJsonObject when = note["when"].toObject();
  EXPECT_EQ(when["$class"].toString(), "NSDate");
  // NS.time counts seconds from 978307200 seconds after the Unix epoch: 1700000000.123 − 978307200
  // = 721692800.123.
  EXPECT_DOUBLE_EQ(when["NS.time"].toDouble(), 1700000000.123 - 978307200.0);
  EXPECT_EQ(note["tags"].toObject()["$class"].toString(), "NSMutableArray");
}

// A file laid out by another implementation, with the variations the
// original's files show.
TEST(KeyedArchive, ReadsIndependentlyWrittenArchive) {
  QString error;
  const QVariant v = KeyedUnarchiver::unarchiveData(fixture("note.dat"), &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  auto note = std::dynamic_pointer_cast<Note>(v.value<CodingPtr>());
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, QString::fromUtf8("Caf\u00e9 \U0001F600"));
  EXPECT_EQ(note->count, 7);       // stored as the real 7.9
  EXPECT_FLOAT_EQ(note->ratio, 3);  // stored as an integer
  EXPECT_DOUBLE_EQ(note->weight, 2.25);
  EXPECT_TRUE(note->flag);
  EXPECT_EQ(note->tags, (QVariantList{"a", "b"}));
  EXPECT_EQ(note->info.value("FontName"), "Vandera");
  EXPECT_EQ(note->info.value("FontSize"), qint64(80));
  EXPECT_EQ(note->info.value("FontAngle"), 1.5);
  EXPECT_EQ(note->info.value("nested").toMap().value("deep"), (QVariantList{qint64(1), "two", QVariant()}));
  // The fixture stores 100.5 seconds after that reference point, so the expected time is
  // (978307200 + 100.5) × 1000 = 978307300500 ms since the Unix epoch.
  EXPECT_EQ(note->when, QDateTime::fromMSecsSinceEpoch(qint64((978307200.0 + 100.5) * 1000), Qt::UTC));
  EXPECT_EQ(note->blob, QByteArray("\xff\x00raw", 5));
  EXPECT_EQ(note->dollar, "escaped");
  EXPECT_TRUE(note->nilKeyPresent);  // a present key holding "$null"
  EXPECT_FALSE(note->nilKey.isValid());
  ASSERT_TRUE(note->child);
  EXPECT_EQ(note->child->title, "shared");
  ASSERT_EQ(note->peers.size(), 3);
  EXPECT_EQ(note->peers[0], note->child);
  EXPECT_EQ(note->peers[2], note->child);
  EXPECT_EQ(note->peers[1]->title, "special");  // stored class unknown, superclass Note

  // extra holds a string, raw data, a two-entry map and a list of seven colours, which the fixture
  // writes in several different colour encodings.
  const QVariantList extra = note->extra.toList();
  ASSERT_EQ(extra.size(), 4);
  EXPECT_EQ(extra[0], QString::fromUtf8("mutable \u00e9t\u00e9"));
  EXPECT_EQ(extra[1], QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(extra[2], (QVariantMap{{"k0", qint64(1)}, {"k1", "v1"}}));
  const QVariantList colors = extra[3].toList();
  const std::vector<QColor> expected = {
      QColor::fromRgbF(0, 1, 0),         QColor::fromRgbF(1, 0.5f, 0.25f, 0.5f), QColor::fromRgbF(0.5f, 0.5f, 0.5f),
      QColor::fromRgbF(1, 1, 1, 0.25f),  QColor::fromRgbF(1, 0, 0),              QColor::fromRgbF(0, 0, 0),
      QColor::fromRgbF(0, 0, 1)};
  ASSERT_EQ(colors.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(colors[qsizetype(i)].metaType().id(), QMetaType::QColor);
    const QColor c = colors[qsizetype(i)].value<QColor>();
    EXPECT_NEAR(c.redF(), expected[i].redF(), 1e-3);
    EXPECT_NEAR(c.greenF(), expected[i].greenF(), 1e-3);
    EXPECT_NEAR(c.blueF(), expected[i].blueF(), 1e-3);
    EXPECT_NEAR(c.alphaF(), expected[i].alphaF(), 1e-3);
  }
}

// An archive whose objects share each other 10^40 times over reads in
// memory proportional to the file.
TEST(KeyedArchive, SharedReferencesAreNotExpanded) {
  // If each level's ten references were copied instead of shared, forty levels would mean 10^40
  // leaves. Reading must finish with the structure kept shared.
  QString error;
  const QVariant v = KeyedUnarchiver::unarchiveData(fixture("laughs.dat"), &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QVariant level = v;
  int depth = 0;
  // The loop follows the first element down; every level must hold exactly 10 entries, and the
  // bottom must be the string "lol".
  while (level.metaType().id() == QMetaType::QVariantList) {
    ASSERT_EQ(level.toList().size(), 10);
    level = level.toList().first();
    ++depth;
  }
  EXPECT_EQ(depth, 40);
  EXPECT_EQ(level, "lol");
}

TEST(KeyedArchive, HostileFilesAreRefusedWithAnError) {
  // Each fixture is paired with a piece of the error it must cause. Only the substring is checked,
  // so the rest of each message may change.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"not_keyed.dat", "not a keyed archive"},
      {"xml_plist.dat", "not a keyed archive"},
      {"other_archiver.dat", "not a keyed archive"},
      {"cycle.dat", "contain themselves"},
      {"cycle_array.dat", "contain themselves"},
      {"deep.dat", "levels deep"},
      {"uid_out_of_range.dat", "refers to object 9999"},
      {"class_out_of_range.dat", "refers to class 9999"},
      {"unregistered.dat", "unknown class NoSuchClass"},
      {"long_class_chain.dat", "unknown class Unknown0"},
      {"dict_mismatch.dat", "1 keys and 0 values"},
      {"wrong_type.dat", "\"count\" is not a number"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    QString error;
    const QVariant v = KeyedUnarchiver::unarchiveData(fixture(name), &error);
    EXPECT_FALSE(v.isValid());
    EXPECT_TRUE(error.contains(message)) << error.toStdString();
  }
  // An object of ours may refuse its stored data.
  auto picky = std::make_shared<test::Picky>();
  picky->value = -1;
  QString error;
  EXPECT_FALSE(KeyedUnarchiver::unarchiveData(KeyedArchiver::archivedData(picky), &error).isValid());
  EXPECT_TRUE(error.contains("must not be negative")) << error.toStdString();
}

// Every truncation, and every single-byte change of the trailer and offset
// table, gives an error or a value, never a crash (the sanitizers watch).
TEST(KeyedArchive, DamagedBytesNeverCrash) {
  const QByteArray good = KeyedArchiver::archivedData(fullNote());
  ASSERT_FALSE(good.isEmpty());
  // Every strict prefix, from the empty array up to one byte short, must give an error.
  for (qsizetype n = 0; n < good.size(); ++n) {
    QString error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveData(good.left(n), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
  }
  for (qsizetype i = 0; i < good.size(); ++i) {
    // Each position is set to four byte values, so 4 × size decodes are tried. A changed byte may
    // still decode to some value, so the only rule checked is that a reported error comes with an
    // invalid result.
    for (unsigned char b : {0x00, 0x0F, 0x7F, 0xFF}) {
      QByteArray bad = good;
      bad[i] = char(b);
      QString error;
      const QVariant v = KeyedUnarchiver::unarchiveData(bad, &error);
      if (!error.isEmpty()) {
        EXPECT_FALSE(v.isValid());
      }
    }
  }
}

// Hand-made binary lists: one object at offset 8, then the offset table.
QByteArray handMade(const QByteArray& object, quint64 claimedObjects = 1) {
  // The eight-byte header is followed by the single object, which always starts at offset 8.
  QByteArray file = QByteArray("bplist00") + object;
  const quint64 table = quint64(file.size());
  // The offset table is one byte, 8, the position of the object.
  file.append(char(8));
  // Six zero bytes, then offset entries one byte wide and object references one byte wide.
  file.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
  // Object count, top object index 0 and offset table position, each as an eight-byte big-endian
  // number. This completes the 32-byte trailer.
  for (quint64 v : {claimedObjects, quint64(0), table})
    for (int i = 7; i >= 0; --i) file.append(char((v >> (8 * i)) & 0xFF));
  return file;
}

TEST(KeyedArchive, SizeClaimsBeyondTheFileAreRefused) {
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"data claiming 2^62 bytes", QByteArray("\x4F\x13\x40\0\0\0\0\0\0\0xxxx", 14)},
      {"string claiming 200 characters", QByteArray("\x5F\x10\xC8" "abc", 6)},
      {"array claiming 14 elements", QByteArray("\xAE\0\0", 3)},
      {"dictionary referring past the table", QByteArray("\xD1\x05\x06", 3)},
      {"integer cut short", QByteArray("\x13\0\0", 3)},
      {"unknown type", QByteArray("\xF0", 1)},
  };
  for (const auto& [name, object] : cases) {
    SCOPED_TRACE(name);
    QString error;
    // Each malformed object must be refused by the plain property list parser and again by the
    // keyed unarchiver built on it.
    EXPECT_FALSE(PropertyList::fromData(handMade(object), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveData(handMade(object), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
  }
  QString error;
  // The frame claims 2^40 objects in a file of a few dozen bytes, which must be refused before
  // anything is allocated for them.
  EXPECT_FALSE(PropertyList::fromData(handMade("\x09", quint64(1) << 40), &error).isValid());
  EXPECT_TRUE(error.contains("more objects than the file holds")) << error.toStdString();
  EXPECT_EQ(PropertyList::fromData(handMade("\x09"), &error), QVariant(true));  // the frame itself is sound
}

TEST(KeyedArchive, LargeArchivesUseWideReferences) {
  // More than 65,536 objects need four-byte references.
  QVariantList list;
  // Seventy thousand distinct strings become separate objects, which pushes the object count past
  // what two-byte references can index.
  for (int i = 0; i < 70000; ++i) list.append(QString::number(i));
  QString error;
  const QVariant back = roundTrip(list, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(back.toList(), list);
}

TEST(KeyedArchive, SaveKilledBeforeRenameLeavesOldFileReadable) {
  const QString dir = test::freshDir("killed");
  const QString path = dir + "/SlideshowProject.dat";
  QString error;
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariant("old contents"), path, &error)) << error.toStdString();

  // The child process installs a hook that kills it with SIGKILL after the temporary file is
  // written but before the rename. The parent then checks that the child died from that signal.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    detail::setBeforeRenameHookForTesting([] { ::raise(SIGKILL); });
    // A nullptr error is passed; the call never returns in the child.
    KeyedArchiver::archiveRootObject(QVariant("new contents"), path, nullptr);
    ::_exit(0);  // not reached: the hook kills the process first
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(KeyedUnarchiver::unarchiveFile(path, &error), QVariant("old contents")) << error.toStdString();

  // The next save replaces the file as usual.
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariant("new contents"), path, &error));
  EXPECT_EQ(KeyedUnarchiver::unarchiveFile(path, &error), QVariant("new contents"));
}

TEST(KeyedArchive, LeftoversOfKilledSavesAreClearedButNotThoseOfRunningOnes) {
  const QString dir = test::freshDir("leftovers");
  const QString path = dir + "/SlideshowProject.dat";
  QString error;
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariant("old contents"), path, &error)) << error.toStdString();
  // Two saves killed before their rename each leave a partial temporary.
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      detail::setBeforeRenameHookForTesting([] { ::raise(SIGKILL); });
      KeyedArchiver::archiveRootObject(QVariant("new contents"), path, nullptr);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  const QStringList hidden = QDir(dir).entryList({".SlideshowProject.dat.*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(hidden.size(), 2) << hidden.join(' ').toStdString();

  // A write still running (its temporary locked), and files that only look
  // alike, stay.
  const QByteArray running = QFile::encodeName(dir + "/.SlideshowProject.dat.Run123");
  // An exclusive flock stands for a save still running. removeLeftoverTemporaries must leave this
  // file alone while the lock is held.
  const int held = ::open(running.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // These names differ from a real temporary in suffix length, suffix characters, leading dot or
  // base name, and none may be removed.
  const QStringList alike = {".SlideshowProject.dat.toolong", ".SlideshowProject.dat.ab-12_", "SlideshowProject.dat.abc123",
                             ".Other.dat.abc123"};
  for (const QString& name : alike) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

  // Only the two files from killed saves are removed. The locked file, the look-alikes and the
  // target stay.
  EXPECT_EQ(removeLeftoverTemporaries(path), 2);
  QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  QStringList expected = alike + QStringList{"SlideshowProject.dat", ".SlideshowProject.dat.Run123"};
  expected.sort();
  EXPECT_EQ(left, expected);
  ::close(held);
  // Closing the descriptor releases the lock, so the same file now counts as a leftover and is
  // removed.
  EXPECT_EQ(removeLeftoverTemporaries(path), 1);  // its write has ended
  EXPECT_EQ(KeyedUnarchiver::unarchiveFile(path, &error), QVariant("old contents"));
}

TEST(KeyedArchive, FailedWritesReportAndKeepTheOldFile) {
  const QString dir = test::freshDir("failed-write");
  QString error;
  // The parent directory does not exist, and the error must name it.
  EXPECT_FALSE(writeFileAtomically(dir + "/missing-folder/a.dat", "x", &error));
  EXPECT_TRUE(error.contains("missing-folder")) << error.toStdString();

  ASSERT_TRUE(QDir(dir).mkpath("taken/inner"));
  // The target path is a directory with contents; the write must fail and leave that directory in
  // place.
  EXPECT_FALSE(writeFileAtomically(dir + "/taken", "x", &error));
  EXPECT_TRUE(QFileInfo(dir + "/taken/inner").isDir());

  const QString path = dir + "/keep.dat";
  ASSERT_TRUE(writeFileAtomically(path, "old", &error));
  // Sets the file's mode to 0640 so the test can check that a rewrite keeps the old file's
  // permissions.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  ASSERT_TRUE(writeFileAtomically(path, "new", &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "new");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary files are left behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(KeyedArchive, ReadingMissingOrForeignFilesGivesErrors) {
  QString error;
  EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(test::scratchDir() + "/nope.dat", &error));
  EXPECT_TRUE(error.contains("nope.dat")) << error.toStdString();

  const QString path = test::freshDir("foreign") + "/value.dat";
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariant("just a string"), path, &error));
  // The file is a valid archive, but its root is a plain string, so asking for an object must give
  // null and an error.
  EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path, &error));
  EXPECT_TRUE(error.contains("no object of ours")) << error.toStdString();
}

// A list that repeats one reference past the archive's reference budget is
// refused before it is expanded (each element would become a value of its
// own); the same list one element shorter reads.
TEST(KeyedArchive, RepeatedReferencesCannotMultiplyTheWork) {
  // The hand-built archive's $objects are $null, an NSArray, the string "again" and the class
  // entry. The array's NS.objects repeat UID 2 count times. All those references point to one
  // stored string, so the file stays small however many elements it claims.
  auto archiveRepeating = [](qint64 count) {
    bplist::BinaryPlistWriter w;
    const auto str = [&](const char* s) { return w.addString(QString::fromLatin1(s)); };
    const auto element = w.addUid(2);
    const std::vector<bplist::BinaryPlistWriter::Ref> repeated(size_t(count), element);
    const auto list = w.addArray(repeated);
    const auto array = w.addDict({str("NS.objects"), str("$class")}, {list, w.addUid(3)});
    const auto classDict = w.addDict({str("$classname"), str("$classes")},
                                     {str("NSArray"), w.addArray({str("NSArray"), str("NSObject")})});
    const auto objects = w.addArray({str("$null"), array, str("again"), classDict});
    const auto top = w.addDict({str("root")}, {w.addUid(1)});
    return w.finish(w.addDict({str("$archiver"), str("$version"), str("$top"), str("$objects")},
                              {str("NSKeyedArchiver"), w.addInt(100000), top, objects}));
  };
  // The budget also pays for the few keys of the archive's own objects.
  const qint64 fits = archive_format::kMaxArchiveReferences - 16;
  QString error;
  const QVariant read = KeyedUnarchiver::unarchiveData(archiveRepeating(fits), &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(read.toList().size(), fits);
  EXPECT_EQ(read.toList().last(), "again");
  // One reference over the budget must be refused by the unarchiver and by the plain parser, both
  // with a "refers to more than" error.
  const QByteArray hostile = archiveRepeating(archive_format::kMaxArchiveReferences + 1);
  EXPECT_FALSE(KeyedUnarchiver::unarchiveData(hostile, &error).isValid());
  EXPECT_TRUE(error.contains("refers to more than")) << error.toStdString();
  EXPECT_FALSE(PropertyList::fromData(hostile, &error).isValid());
  EXPECT_TRUE(error.contains("refers to more than")) << error.toStdString();
}
