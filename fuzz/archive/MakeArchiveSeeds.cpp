// Writes the seed inputs of the archive targets with the project's own
// writers: a saved project (photo, clip and composition slides with texts,
// transitions and a song), saved DVD-menu settings, a new project, a tree of
// every value kind the archiver stores, a binary list holding every object
// kind of the layout, and the forms of older programs that the unarchiver
// still reads (legacy keys, numbered elements, colours in other colour
// spaces, strings as bytes, classes known only by a superclass).
// Usage: fuzz_archive_seeds <corpus folder>   (the source tree's fuzz/corpus)

#include "ArchiveFuzzClasses.h"
#include "FuzzSupport.h"

#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/QuartzSlideItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowProjectManagerItem.h"
#include "model/SlideshowThemeManager.h"
#include "model/VideoSlideItem.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiver.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

using namespace tessaly;
using namespace tessaly::model;

// Creates the folder if needed and writes the bytes over any file of that name. Empty bytes count
// as a failure, because the builders below return empty when archiving fails; the || chain then
// stops before opening, so no empty seed file is left behind.
bool put(const QString& folder, const QString& name, const QByteArray& bytes) {
  QDir().mkpath(folder);
  QFile file(folder + "/" + name);
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    return false;
  }
  return true;
}

// Archives an object graph rooted at one stored object; on failure the archiver's message is
// printed and the empty result is passed on, which put then reports as unwritable.
QByteArray archived(const CodingPtr& root) {
  QString error;
  const QByteArray bytes = KeyedArchiver::archivedData(root, &error);
  if (bytes.isEmpty()) std::fprintf(stderr, "cannot archive: %s\n", qPrintable(error));
  return bytes;
}

// The font dictionary given to a slide's subtitle and text below, with one value of each sort it
// carries: a name, a double size, a colour, the text, signed fractional offsets and an integer
// angle.
QVariantMap fontInfo(const QString& text) {
  return {{kFontName, "Helvetica"},
          {kFontSize, 36.0},
          {kFontColor, QColor::fromRgbF(1.0f, 0.5f, 0.25f, 1.0f)},
          {kFontText, text},
          {kFontPositionOffsetX, 0.1},
          {kFontPositionOffsetY, -0.2},
          {kFontAngle, 15}};
}

// Builds a project with photo, clip and composition slides and a song, setting many fields, so the
// archive carries those keys and the nested stored objects under the project.
QByteArray savedProject() {
  auto project = std::make_shared<SlideshowProject>();
  // The escaped bytes are UTF-8 for one accented letter, so the title is not plain ASCII; a binary
  // property list stores such a string as UTF-16.
  project->setStrProjectTitle(QString::fromUtf8("Summer \xc3\xa0 la mer"));
  project->setBPlayLoop(false);
  project->themeManger()->setCurrentThemeID(2);
  project->setFltPhotoDuration(5.0f);
  project->setFltTransitionDuration(1.5f);
  project->setStrThemeBackground("dialogs/sky.jpg");
  // A fixed instant in UTC, so the seed's bytes do not depend on when or where the generator runs.
  project->dictFileRefreshDate().insert("video_1280x720_mp4", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

  auto photo = std::make_shared<SlideItem>();
  photo->setFileName("qmr_1.jpg");
  photo->setBackgroudImageFileName("qmr_bk_1.jpg");
  photo->setStrThumbFileName("thumb_1.jpg");
  photo->setStrPhotoDescription("Beach");
  photo->setTransitionInfo({{kTransitionName, "Door"}, {kTransitionIndex, 2}});
  photo->setSubtitleFontInfo(fontInfo("Subtitle"));
  photo->setTextInfo(fontInfo("Title"));
  photo->setPanStartPoint({0.25, 0.5});
  photo->setPanEndPoint({0.75, 0.5});
  photo->setZoomStart(1.0);
  photo->setZoomEnd(1.25);
  photo->setBPanZoomCustomized(true);
  photo->setFSecPhotoDuration(4.5f);
  photo->setBCustomDurationFlag(true);
  photo->setStrOriginalFileName("/home/u/Pictures/beach.jpg");
  project->slideshowArray().append(photo);

  auto clip = std::make_shared<VideoSlideItem>();
  clip->setFileName("qmr_2.jpg");
  clip->setStrVideoFilePath("videos/clip.mp4");
  clip->setStrSoundFileName("videos/clip.m4a");
  project->slideshowArray().append(clip);

  auto composition = std::make_shared<QuartzSlideItem>();
  composition->setStrQuartzFilePath("composition.qtz");
  project->slideshowArray().append(composition);

  auto song = std::make_shared<MusicItem>();
  // The song's values are given as one dictionary rather than through setters, mixing strings, a
  // double, an integer and a nested list of strings.
  song->addEntriesFromDictionary({{kMusicFilePath, "/home/u/Music/song.mp3"},
                                  {kMusicPureFileName, "song.mp3"},
                                  {kMusicTitle, "Song"},
                                  {kMusicDuration, 123.5},
                                  {kMusicSampleRate, 44100},
                                  {kMusicAuthors, QVariantList{"A", "B"}}});
  project->musicArray().append(song);
  return archived(project);
}

// DVD-menu settings with one project entry, whose fields are plain members set directly, and a
// refresh date under a different video key than the project's.
QByteArray savedSettings() {
  auto settings = std::make_shared<SlideshowProjectManager>();
  settings->setDvdTitle("Holidays");
  settings->setDvdSubtitle("2026");
  settings->setDvdBackgroundMusicPath("menu.mp3");
  settings->setNCurrentDVDMenuSelected(2);
  auto item = std::make_shared<SlideshowProjectManagerItem>();
  item->projectShortFolderName = "Summer.TessalyProject";
  item->projectTitle = "Summer";
  item->thumbFilePath = "thumb.jpg";
  item->dictFileRefreshDate.insert("video_720x480_mp4", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  settings->slideshowProjectArray().append(item);
  return archived(settings);
}

// A map of value kinds archived without any stored class, so the unarchiver's value classes get a
// seed apart from the model. It also carries edge values: the largest qint64, a float beside a
// double, data holding a zero byte (hence the explicit length 4), a 26-letter ASCII string, and
// nested and empty containers.
QByteArray valueTree() {
  const QVariantMap tree{
      {"text", QString::fromUtf8("caf\xc3\xa9 \xe2\x98\x83")},
      {"ascii long enough for a length object", "abcdefghijklmnopqrstuvwxyz"},
      {"int", qint64(-7)},
      {"big", qint64(std::numeric_limits<qint64>::max())},
      {"double", 2.5},
      {"float", 0.25f},
      {"bool", true},
      {"data", QByteArray("\x00\x01\x02\xff", 4)},
      {"date", QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC)},
      {"colour", QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.5f)},
      {"list", QVariantList{1, "two", QVariantList{3.0}, QVariantMap{{"four", 4}}}},
      {"empty", QVariantMap{}},
  };
  QString error;
  // Passed as a QVariant rather than a CodingPtr, so this takes the archiver's value entry and
  // cannot go through archived().
  const QByteArray bytes = KeyedArchiver::archivedData(QVariant(tree), &error);
  if (bytes.isEmpty()) std::fprintf(stderr, "cannot archive: %s\n", qPrintable(error));
  return bytes;
}

// A plain binary list (not an archive) with every object kind and both
// length forms.
QByteArray everyKind() {
  // The list's reference is reserved first so it can be the top object, while its elements are
  // added after it; setArray fills it in once they all exist.
  bplist::BinaryPlistWriter w;
  using Ref = bplist::BinaryPlistWriter::Ref;
  const Ref list = w.reserve();
  // The integers step through the widths of the format's integer objects: -1, then values needing
  // two, four and eight bytes, then the largest unsigned 64-bit value beyond any signed one. The
  // accented string is stored as UTF-16.
  std::vector<Ref> items{w.addNull(),
                         w.addBool(true),
                         w.addBool(false),
                         w.addInt(-1),
                         w.addInt(300),
                         w.addInt(70000),
                         w.addInt(5000000000),
                         w.addUnsigned(std::numeric_limits<quint64>::max()),
                         w.addReal(3.5),
                         w.addFloat(1.5f),
                         w.addDate(86400.0),
                         w.addData(QByteArray(20, 'x')),
                         w.addString("short"),
                         w.addString("a string longer than fifteen"),
                         w.addString(QString::fromUtf8("\xc3\xa9t\xc3\xa9")),
                         w.addUid(1)};
  // The dictionary's second value is an empty array, so a container with no references is covered
  // too.
  std::vector<Ref> keys{w.addString("a"), w.addString("b")};
  std::vector<Ref> values{w.addInt(1), w.addArray(std::vector<Ref>{})};
  items.push_back(w.addDict(keys, values));
  w.setArray(list, items);
  return w.finish(list);
}

// Writes chosen keys under a stored class name, as an older program did.
class StoredKeys : public Coding {
 public:
  StoredKeys(QString name, QVariantMap values) : name_(std::move(name)), values_(std::move(values)) {}
  // Any name can be claimed, so the archive names a model class while holding only the keys given
  // here.
  QString archiveClassName() const override { return name_; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
      // qint64 values go through encodeInt, so olderProject's durations and theme number are
      // stored as integer keys; every other value, nested stored objects included, goes through
      // encodeObject.
      if (it.value().metaType().id() == QMetaType::LongLong) coder.encodeInt(it.key(), it.value().toLongLong());
      else coder.encodeObject(it.key(), it.value());
    }
  }
  // Returns false: these objects are only written here, never read.
  bool initWithCoder(KeyedUnarchiver&) override { return false; }

 private:
  QString name_;
  QVariantMap values_;
};

// A project as an older program stored it: durations in frames, a slide
// without most keys, the theme number alone.
QByteArray olderProject() {
  // Each StoredKeys is wrapped in a CodingPtr inside its parent's map, so the project refers to
  // the slide and theme as nested stored objects.
  auto slide = std::make_shared<StoredKeys>(
      kClassSlideItem, QVariantMap{{"fileName", "qmr_1.jpg"}, {"itemType", qint64(1)}, {"nSlideEffect", qint64(3)}});
  auto theme = std::make_shared<StoredKeys>(kClassThemeManager, QVariantMap{{"nThemeID", qint64(4)}});
  auto project = std::make_shared<StoredKeys>(
      kClassSlideshowProject,
      QVariantMap{{"projectTitle", "Old"},
                  {"nPhotoDuration", qint64(300)},
                  {"nTransitionDuration", qint64(90)},
                  {"themeManger", QVariant::fromValue(CodingPtr(theme))},
                  {"slideshowArray", QVariantList{QVariant::fromValue(CodingPtr(slide))}}});
  return archived(project);
}

// Values in the forms other programs write, built object by object: "$objects"
// starts with "$null", classes are dictionaries of "$classname" and
// "$classes", and the root is a dictionary of each form.
QByteArray otherForms() {
  // Built directly with the binary writer rather than the archiver, so the archive's layout is
  // exactly what is put together here.
  bplist::BinaryPlistWriter w;
  using Ref = bplist::BinaryPlistWriter::Ref;
  std::vector<Ref> objects{w.addString("$null")};
  // Appends an object to $objects and returns a UID holding its index; "$null" sits at index 0, so
  // the first added object gets UID 1.
  auto add = [&](Ref r) {
    objects.push_back(r);
    return w.addUid(objects.size() - 1);
  };
  // Makes a dictionary from key and value pairs, turning each key into a new string object; the
  // result is not in $objects unless passed to add.
  auto dict = [&](std::vector<std::pair<QString, Ref>> entries) {
    std::vector<Ref> k, v;
    for (const auto& [key, value] : entries) {
      k.push_back(w.addString(key));
      v.push_back(value);
    }
    return w.addDict(k, v);
  };
  // A class description whose $classname is the first name of the chain and whose $classes is the
  // whole chain, most specific first. It is added to $objects so $class entries can refer to it by
  // UID; the chain must not be empty.
  auto cls = [&](const QStringList& chain) {
    std::vector<Ref> names;
    for (const QString& n : chain) names.push_back(w.addString(n));
    return add(dict({{"$classname", w.addString(chain.first())}, {"$classes", w.addArray(names)}}));
  };
  const Ref colour = cls({"NSColor", "NSObject"});
  const Ref string = cls({"NSMutableString", "NSString", "NSObject"});
  // A colour given by its NSWhite bytes, which end in a zero byte and so need the explicit length
  // 9; it is reused below as the inner colour of the nested entry.
  const Ref white = add(dict({{"NSColorSpace", w.addInt(3)}, {"NSWhite", w.addData(QByteArray("0.5 0.75\0", 9))},
                              {"$class", colour}}));
  // One form under each readable key; the last is a float placed inline in the root dictionary
  // rather than added to $objects.
  std::vector<std::pair<QString, Ref>> entries{
      {"white", white},
      {"cmyk", add(dict({{"NSColorSpace", w.addInt(5)}, {"NSCMYK", w.addData("0 0.5 1 0 1")}, {"$class", colour}}))},
      {"components",
       add(dict({{"NSColorSpace", w.addInt(7)}, {"NSComponents", w.addData("0.1 0.2 0.3 1")}, {"$class", colour}}))},
      {"nested colour", add(dict({{"NSColorSpace", w.addInt(6)}, {"NSColor", white}, {"$class", colour}}))},
      {"string as bytes", add(dict({{"NS.bytes", w.addData("caf\xc3\xa9")}, {"$class", string}}))},
      {"string", add(dict({{"NS.string", w.addString("plain")}, {"$class", string}}))},
      {"data", add(dict({{"NS.data", w.addData("bytes")}, {"$class", cls({"NSMutableData", "NSData", "NSObject"})}}))},
      {"date", add(dict({{"NS.time", w.addReal(86400.5)}, {"$class", cls({"NSDate", "NSObject"})}}))},
      {"numbered", add(dict({{"NS.object.0", w.addInt(1)},
                             {"NS.object.1", w.addString("two")},
                             {"$class", cls({"NSSet", "NSObject"})}}))},
      {"superclass", add(dict({{"NS.objects", w.addArray(std::vector<Ref>{w.addReal(1.5)})},
                               {"$class", cls({"ShowList", "NSArray", "NSObject"})}}))},
      {"null", add(dict({{"$class", cls({"NSNull", "NSObject"})}}))},
      {"inline", w.addFloat(0.5f)},
  };
  // The root is an NSDictionary in archived form: each key becomes a string object in $objects,
  // and NS.keys and NS.objects hold matching references in the same order.
  std::vector<Ref> keys, values;
  for (const auto& [key, value] : entries) {
    keys.push_back(add(w.addString(key)));
    values.push_back(value);
  }
  const Ref root = add(dict({{"NS.keys", w.addArray(keys)},
                             {"NS.objects", w.addArray(values)},
                             {"$class", cls({"NSDictionary", "NSObject"})}}));
  // The top dictionary is the list's top object, not a member of $objects. The array is made from
  // the references gathered so far, so every add has to happen before this line.
  const Ref top = dict({{"$archiver", w.addString("NSKeyedArchiver")},
                        {"$version", w.addInt(100000)},
                        {"$top", dict({{"root", root}})},
                        {"$objects", w.addArray(objects)}});
  return w.finish(top);
}

}  // namespace

// Returns 2 on bad usage, 1 if any seed could not be written and 0 otherwise. Each put runs even
// after a failure, because ok stands right of the &&, so one bad seed does not hide the others.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // The Qt application and the stored classes' registrations must exist before anything is
  // archived, as in the targets' own start-up.
  tessaly::fuzz::ensureApplication();
  tessaly::fuzz::linkArchiveClasses();
  const QString corpus = QString::fromLocal8Bit(argv[1]);
  const QByteArray project = savedProject();
  const QByteArray settings = savedSettings();
  // A project straight from its constructor, so one seed holds nothing but what the constructor
  // sets.
  const QByteArray fresh = archived(std::make_shared<SlideshowProject>());
  const QByteArray values = valueTree();
  const QByteArray kinds = everyKind();
  bool ok = true;
  // The three project archives go into both archive targets' folders; the other seeds go only to
  // the targets that read their form.
  for (const char* target : {"keyed_unarchiver", "project_archive"}) {
    const QString folder = corpus + "/" + target;
    ok = put(folder, "project.dat", project) && ok;
    ok = put(folder, "settings.dat", settings) && ok;
    ok = put(folder, "new-project.dat", fresh) && ok;
  }
  ok = put(corpus + "/keyed_unarchiver", "values.dat", values) && ok;
  ok = put(corpus + "/keyed_unarchiver", "other-forms.dat", otherForms()) && ok;
  ok = put(corpus + "/keyed_unarchiver", "older-project.dat", olderProject()) && ok;
  ok = put(corpus + "/project_archive", "older-project.dat", olderProject()) && ok;
  ok = put(corpus + "/binary_plist", "project.dat", project) && ok;
  ok = put(corpus + "/binary_plist", "values.dat", values) && ok;
  ok = put(corpus + "/binary_plist", "every-kind.bplist", kinds) && ok;
  return ok ? 0 : 1;
}
