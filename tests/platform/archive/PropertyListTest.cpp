// Resource property lists, XML and binary, read as QVariant trees.

#include "platform/Task.h"
#include "platform/archive/PropertyList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;

namespace {

// The static lambda runs the fixture script only once per test process, with a fresh directory as
// its output argument, and every later call returns that same path. A failed run is only recorded
// by EXPECT_TRUE, so the path is still returned and the tests then fail when they read their
// files.
QString writtenByPython() {
  static const QString dir = [] {
    const QString out = test::freshDir("plist-fixtures");
    const Task::Result r =
        Task::run("python3", {test::sourceDir() + "/tests/platform/archive/fixtures/make_fixtures.py", out}, 600000);
    EXPECT_TRUE(r.ok()) << r.standardError.toStdString();
    return out;
  }();
  return dir;
}

}  // namespace

TEST(PropertyList, ReadsXmlAndBinaryAlike) {
  // One expected tree is checked against both the XML file and the binary file, so both readers
  // must produce the same types: integers as qint64, data as QByteArray.
  const QVariantList expected = {
      QVariantMap{{"Name", "Classic"}, {"Folder", "classic"}, {"Style", "nomenu"}, {"index", qint64(1)},
                  {"scale", 0.5}, {"on", true}, {"raw", QByteArray("\x01\x02")}, {"list", QVariantList{"x", qint64(2)}}},
      QVariantMap{{"Name", QString::fromUtf8("Caf\u00e9")}, {"Folder", "cafe"}, {"Style", "grid"}, {"index", qint64(-3)}}};
  for (const char* name : {"menu.plist", "menu_binary.plist"}) {
    SCOPED_TRACE(name);
    QString error;
    const QVariant v = PropertyList::fromFile(writtenByPython() + "/" + name, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(v.toList(), expected);
  }
}

TEST(PropertyList, SharedContainersAreReadOnce) {
  QString error;
  QVariant v = PropertyList::fromFile(writtenByPython() + "/laughs.plist", &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  int depth = 0;
  // Only the first entry is followed at each level, so 40 levels are walked without visiting the
  // ten-way branches below them.
  while (v.metaType().id() == QMetaType::QVariantList) {
    ASSERT_EQ(v.toList().size(), 10);
    v = v.toList().first();
    ++depth;
  }
  EXPECT_EQ(depth, 40);
  EXPECT_EQ(v, "lol");
}

TEST(PropertyList, BadInputGivesErrors) {
  QString deep;
  // 20000 opening tags followed by 20000 closing tags make XML that is well formed, so only its
  // depth can make the read fail.
  for (int i = 0; i < 20000; ++i) deep += "<array>";
  for (int i = 0; i < 20000; ++i) deep += "</array>";
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", QByteArray()},
      {"not a plist", "hello"},
      {"broken xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
      {"binary header only", "bplist00"},
      {"deep xml", ("<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep + "</plist>").toUtf8()},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    QString error;
    EXPECT_FALSE(PropertyList::fromData(data, &error).isValid());
    EXPECT_FALSE(error.isEmpty());
  }
  QString error;
  // A file that cannot be opened must also give an error, and that error must name the file.
  EXPECT_FALSE(PropertyList::fromFile(test::scratchDir() + "/missing.plist", &error).isValid());
  EXPECT_TRUE(error.contains("missing.plist"));
}
