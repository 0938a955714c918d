// The DVD road's rules that need no tool: progress from dvdauthor's lines,
// chapter marks, the subpicture's button lines, the menu's pixel geometry and
// colours, the ffmpeg options, the menu soundtrack's layout, the image
// size query's answer and the tools' output read within bounds.

#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDImageCreatorObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuAudioMixerObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/DVDPictureArea.h"
#include "dvd/DiscToolOutput.h"
#include "dvd/MKISOFSObject.h"
#include "dvd/SpumuxObject.h"
#include "encode/EncodeConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/burn/Burner.h"
#include "views/ViewsConstants.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>

using namespace tessaly;

// Each case gives a line, the show's size in MiB and the expected percent; -1.0 means the line
// carries no progress. A writing line is the share of the size written, halved: 50 of 200 MiB is
// 25%, so 12.5. A fixing line adds half its own percent to 50: 20% gives 60.
TEST(DVDAuthorProgress, LinesGiveTheirShareOfTheBar) {
  struct Case {
    const char* line;
    qint64 sizeMB;
    double percent;
  };
  const Case cases[] = {
      {"STAT: VOBU 120 at 50MB, 1 PGCs", 200, 12.5},
      // 300 / 7 = 42 in whole numbers, then halved.
      {"STAT: VOBU 7 at 3MB, 1 PGCs", 7, 21.0},
      {"STAT: fixing VOBU at 12MB (40/200, 20%)", 200, 60.0},
      {"STAT: fixing VOBU at 1MB (200/200, 100%)", 200, 100.0},
      // Text before the mark is skipped.
      {"INFO: STAT: VOBU 1 at 100MB, 1 PGCs", 200, 25.0},
      // A show under 1 MiB counts as 1 MiB and the writing phase stops at 50.
      {"STAT: VOBU 3 at 0MB, 1 PGCs", 0, 0.0},
      {"STAT: VOBU 9 at 2MB, 1 PGCs", 0, 50.0},
      {"STAT: VOBU 9 at 300MB, 1 PGCs", 200, 50.0},
      {"INFO: dvdauthor creating VTS", 200, -1.0},
      {"STAT: VOBU garbled", 200, -1.0},
      {"", 200, -1.0},
      // Numbers no show reaches, or below zero, keep the bar within its phase.
      {"STAT: VOBU 1 at 99999999999999999999999MB, 1 PGCs", 200, 50.0},
      {"STAT: VOBU 1 at 2147483648MB, 1 PGCs", 200, 50.0},
      {"STAT: VOBU 1 at -40MB, 1 PGCs", 200, 0.0},
      {"STAT: VOBU 1 at 100MB, 1 PGCs", -7, 50.0},
      {"STAT: fixing VOBU at 1MB (1/4, 250%)", 200, 100.0},
      {"STAT: fixing VOBU at 1MB (1/4, -30%)", 200, 50.0},
      {"STAT: fixing VOBU at 1MB (1/4, 99999999999999999999999%)", 200, 100.0},
  };
  // The line is streamed into the failure message, so a failing case names its input.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(DVDAuthorObject::progressForLine(QString::fromLatin1(c.line), c.sizeMB), c.percent) << c.line;
}

// Expects three posts, not four: the INFO line posts nothing. With 1 MiB counted, "VOBU 1 at 0MB"
// gives 0, the 25% fixing line gives 50 + 12.5 = 62.5, and the 50% line gives 75.
TEST(DVDAuthorProgress, AChunkPostsOncePerMatchingLineInOrder) {
  QList<double> posted;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(views::kNotifyDvdAuthorProgress,
                                                 [&](const Notification& n) { posted << n.object.toDouble(); }));
  auto author = std::make_shared<DVDAuthorObject>();
  // parseOutput() reads the show's size from the run; none was set, so the
  // writing phase counts 1 MiB.
  QString pending;
  // The chunk uses all three line ends. The text after the last break has no end yet, so it goes
  // into pending and is not returned.
  QStringList lines = DVDAuthorObject::splitLines(
      "INFO: dvdauthor creating VTS\r\nSTAT: VOBU 1 at 0MB, 1 PGCs\rSTAT: fixing VOBU at 1MB (1/4, 25%)\nSTAT: fix",
      &pending);
  author->parseOutput(lines);
  // The cut line waits for the rest of it.
  EXPECT_EQ(pending, "STAT: fix");
  // Pending is put before the next chunk, so the two halves come back as one whole line.
  lines = DVDAuthorObject::splitLines("ing VOBU at 2MB (2/4, 50%)\n", &pending);
  EXPECT_EQ(lines, QStringList{"STAT: fixing VOBU at 2MB (2/4, 50%)"});
  author->parseOutput(lines);
  // Posts can arrive after parseOutput() returns, so the test waits for them for at most
  // kHangGuardMs.
  ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 3; }, test::kHangGuardMs));
  EXPECT_EQ(posted, (QList<double>{0.0, 62.5, 75.0}));
}

// CR LF counts as a single break, while a lone CR or LF each ends a line.
TEST(DVDAuthorProgress, LineEndsOfEveryKindSplit) {
  QString pending;
  EXPECT_EQ(DVDAuthorObject::splitLines("a\r\nb\rc\n", &pending), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(DVDAuthorObject::splitLines(QString("x\n"), &pending), QStringList{"x"});
  // VT, FF, NEL and the Unicode line and paragraph separators also end lines. "\n\n" gives an
  // empty line, and the final "\n" leaves pending empty.
  EXPECT_EQ(DVDAuthorObject::splitLines(QString("p\x0Bq\x0Cr") + QChar(0x85) + "s" + QChar(0x2028) + "t" +
                                            QChar(0x2029) + "u\n\nv\n",
                                        &pending),
            (QStringList{"p", "q", "r", "s", "t", "u", "", "v"}));
  EXPECT_TRUE(pending.isEmpty());
}

TEST(DVDAuthorProgress, OutputReadInAnyPiecesGivesTheSameLinesWithinBounds) {
  // A progress line after a character cut between pieces, one after a stray
  // UTF-8 lead byte, and a character of every length. (A CR LF cut between
  // pieces is a CR, then an empty line.)
  const QByteArray output =
      "INFO: \xC3\xA9t\xE2\x82\xAC \xF0\x9F\x8E\xAC\nSTAT: VOBU 1 at 1MB, 1 PGCs\r\xF2STAT: fixing VOBU at "
      "1MB (1/4, 25%)\n\xE2\x82";
  // Feeds the bytes to take() in pieces of the given size and then calls finish(). Pieces of 1, 2,
  // 3 and 5 bytes split multi-byte characters and lines at different points, and every split must
  // give the same lines as one whole read.
  const auto read = [&](qsizetype piece) {
    ToolOutputLines reader;
    QStringList lines;
    for (qsizetype at = 0; at < output.size(); at += piece) lines += reader.take(output.mid(at, piece));
    return lines + reader.finish();
  };
  const QStringList whole = read(output.size());
  // There are four lines: the INFO line, the writing line ended by CR, the fixing line after the
  // stray byte, and the unfinished bytes that finish() hands back.
  ASSERT_EQ(whole.size(), 4);
  EXPECT_EQ(whole[0], QString::fromUtf8("INFO: \xC3\xA9t\xE2\x82\xAC \xF0\x9F\x8E\xAC"));
  // With 1 MiB, "1MB" is the whole writing phase, so 50. The stray byte before the mark is
  // skipped, and 25% of the fixing phase gives 62.5.
  EXPECT_EQ(dvdauthorProgress(whole[1], 1), 50.0);
  EXPECT_EQ(dvdauthorProgress(whole[2], 1), 62.5);
  for (qsizetype piece : {1, 2, 3, 5}) EXPECT_EQ(read(piece), whole) << piece;

  // A tool that never ends its line, and one that writes without pause:
  // what is kept stays bounded, and the line's end is what remains.
  ToolOutputLines reader;
  const QByteArray block(1 << 20, 'x');
  // Eight MiB without a line end returns no lines from take(). The kept tail must stay within
  // kToolMessagesKept.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(reader.take(block).isEmpty());
  EXPECT_LE(reader.tail().size(), kToolMessagesKept);
  reader.take(" STAT: fixing VOBU at 1MB (2/4, 50%)");
  const QStringList last = reader.finish();
  ASSERT_EQ(last.size(), 1);
  // The overlong line is cut to kMaxToolLineChars but keeps its end. Its STAT text therefore still
  // reads: 50% of the fixing phase gives 75.
  EXPECT_EQ(last[0].size(), kMaxToolLineChars);
  EXPECT_EQ(dvdauthorProgress(last[0], 1), 75.0);
}

TEST(DVDTools, AFailureShowsTheLastLinesEachCutShort) {
  const QByteArray longLine(1 << 20, 'y');
  // Takes the last two non-empty lines. The 200000 newlines are skipped, and the CR after "last"
  // ends it.
  const QString text = lastOutputLines("first\n" + longLine + "\r\n\n\n" + QByteArray(200000, '\n') + "last\r", 2);
  const QStringList lines = text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  // A line longer than kMaxShownLineChars is cut to that length and ends with an ellipsis.
  EXPECT_EQ(lines[0], QString(kMaxShownLineChars, QLatin1Char('y')) + QChar(0x2026));
  EXPECT_EQ(lines[1], "last");
  // Surrounding spaces are trimmed and blank lines are dropped.
  EXPECT_EQ(lastOutputLines("  one \n\ntwo\n three\n", 3), "one\ntwo\nthree");
  // Input made only of line ends gives an empty string.
  EXPECT_EQ(lastOutputLines("\n\r\n", 3), "");
}

// Ten marks at each tenth of the length, as hh:mm:ss joined by commas.
TEST(DVDAuthorXml, ChapterMarksAtEveryTenth) {
  EXPECT_EQ(DVDAuthorObject::chapterList(100.0),
            "00:00:00,00:00:10,00:00:20,00:00:30,00:00:40,00:00:50,00:01:00,00:01:10,00:01:20,00:01:30");
  // For 3725 s a tenth is 372.5 s, so the last mark is 3352.5 s. That prints as 00:55:52, with the
  // half second dropped.
  EXPECT_TRUE(DVDAuthorObject::chapterList(3725.0).endsWith(",00:55:52"));
  // A zero length still gives ten marks, joined by nine commas.
  EXPECT_EQ(DVDAuthorObject::chapterList(0.0).count(','), 9);
}

TEST(DVDAuthorXml, PathsAreWrittenAsXmlText) {
  // The &, quote, < and > in the file path become XML entities.
  const QString vob = DVDAuthorObject::vobText("/m/Tom & \"Jerry\" <1>.mpg", "00:00:00");
  EXPECT_EQ(vob, "<vob file=\"/m/Tom &amp; &quot;Jerry&quot; &lt;1&gt;.mpg\"  chapters=\"00:00:00\"/>\n<post>\njump "
                 "chapter 1;\n</post>");
  // Every VOB_FILE_LIST placeholder is replaced, including the repeated one.
  EXPECT_EQ(DVDAuthorObject::fillTemplate("<t>VOB_FILE_LIST|MENU_SECTION_DATA|VOB_FILE_LIST</t>", "V", "M"),
            "<t>V|M|V</t>");
}

TEST(Spumux, ButtonLinesAndNavigation) {
  const QList<QRectF> three{{10, 20, 30, 40}, {50, 60, 70, 80}, {100.6, 50.2, 200.9, 40.5}};
  // Position and size are each cut to whole pixels before x1 and y1 are summed: 100.6 becomes 100
  // and 200.9 becomes 200, so x1 is 300. Down and right go to the next button and wrap from the
  // last to 1. Up and left go to the previous button and stay at 1 on the first.
  EXPECT_EQ(SpumuxObject::buttonLines(three),
            "<button name=\"1\" x0=\"10\" y0=\"20\" x1=\"40\" y1=\"60\" up=\"1\" down=\"2\" left=\"1\" right=\"2\" />\n"
            "<button name=\"2\" x0=\"50\" y0=\"60\" x1=\"120\" y1=\"140\" up=\"1\" down=\"3\" left=\"1\" right=\"3\" />\n"
            "<button name=\"3\" x0=\"100\" y0=\"50\" x1=\"300\" y1=\"90\" up=\"2\" down=\"1\" left=\"2\" right=\"1\" />\n");
  // A single button points to itself in all four directions.
  EXPECT_EQ(SpumuxObject::buttonLines({QRectF(1, 2, 3, 4)}),
            "<button name=\"1\" x0=\"1\" y0=\"2\" x1=\"4\" y1=\"6\" up=\"1\" down=\"1\" left=\"1\" right=\"1\" />\n");
  EXPECT_EQ(SpumuxObject::buttonLines({}), "");
}

TEST(Spumux, MenuSectionAndTemplate) {
  // Gives one "jump title" button per title, numbered from 1, then the vob with its escaped path
  // and the post.
  EXPECT_EQ(SpumuxObject::menuCode(2, "/t/out.mpg"),
            "<button> jump title 1; </button>\n<button> jump title 2; </button>\n"
            "<vob file=\"/t/out.mpg\" pause=\"0\"/>\n<post>jump cell 1;</post>");
  EXPECT_EQ(SpumuxObject::menuCode(0, "/t/o&.mpg"), "<vob file=\"/t/o&amp;.mpg\" pause=\"0\"/>\n<post>jump cell 1;</post>");
  // The image paths are XML-escaped, so the quote becomes &quot;. The button array is put in as
  // given.
  EXPECT_EQ(SpumuxObject::fillTemplate("NORMAL_IMAGE_PATH HIGHLIGHT_IMAGE_PATH SELECTED_IMAGE_PATH\nBUTTON_ARRAY", "/a\"",
                                       "/b", "/c", "<button/>"),
            "/a&quot; /b /c\n<button/>");
}

TEST(DVDMenuPictures, GeometryColoursAndCounts) {
  // A 16:9 DVD fills its frame; a 4:3 one holds the picture in 720 x 360 of
  // 720 x 480 (NTSC) or 720 x 432 of 720 x 576 (PAL), bars above and below.
  struct Case {
    bool pal, wide;
    QVariantMap entry;
    QRectF onDisc;
  };
  const QVariantMap ntsc{{"xPos", 100}, {"yPos", 101}, {"width", 140}, {"height", 61}};
  const QVariantMap pal{{"xPos", 100}, {"yPos", 100}, {"width", 140}, {"height", 60}};
  // In every case x and width scale by 720/960: 100 becomes 75 and 140 becomes 105. For wide PAL,
  // y is 100 × 576 / 540 = 106.7, giving 106, and the height is 60 × 576 / 540 = 64.
  const Case cases[] = {
      // 101 x 480 / 540 = 89.78 -> 89 -> 88; 61 -> 54.2 -> 54.
      {false, true, ntsc, QRectF(75, 88, 105, 54)},
      {true, true, pal, QRectF(75, 106, 105, 64)},
      // 60 + (101 x 360 / 540 = 67.3 -> 66); 61 -> 40.7 -> 40.
      {false, false, ntsc, QRectF(75, 126, 105, 40)},
      // 72 + 100 x 432 / 540 = 72 + 80; 60 -> 48.
      {true, false, pal, QRectF(75, 152, 105, 48)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DVDMenuTemplateItem::buttonRectInDVDPixels(c.entry, c.pal, c.wide), c.onDisc) << c.pal << c.wide;
  // A 4:3 picture is centred with equal bars: (480 − 360) / 2 = 60 and (576 − 432) / 2 = 72.
  EXPECT_EQ(dvd::dvdPictureArea(false, false), QRect(0, 60, 720, 360));
  EXPECT_EQ(dvd::dvdPictureArea(true, false), QRect(0, 72, 720, 432));
  EXPECT_EQ(dvd::dvdPictureArea(true, true), QRect(0, 0, 720, 576));

  EXPECT_EQ(DVDMenuTemplateItem::colorFromHexRGB("#FF8000"), QColor(255, 128, 0));
  // The leading # is optional, and an empty string gives black.
  EXPECT_EQ(DVDMenuTemplateItem::colorFromHexRGB("FF8000"), QColor(255, 128, 0));
  EXPECT_EQ(DVDMenuTemplateItem::colorFromHexRGB(""), QColor(Qt::black));

  // At the counts checked, below 5 slides gives 3 images, 5 to 7 slides gives 5, and 8 or more
  // gives 8.
  const QMap<int, int> counts{{0, 3}, {3, 3}, {4, 3}, {5, 5}, {7, 5}, {8, 8}, {40, 8}};
  for (auto it = counts.begin(); it != counts.end(); ++it)
    EXPECT_EQ(DVDMenuTemplateItem::menuImageCount(it.key()), it.value()) << it.key() << " slides";
  // "-fs8" is added before the .png extension.
  EXPECT_TRUE(DVDMenuTemplateItem::quantizedPath("/t/spumux_normal.png").endsWith("/t/spumux_normal-fs8.png"));
}

TEST(DVDStream, TargetOptionsAndArguments) {
  EXPECT_EQ(DVDMPEGIICreateObject::targetString(true, true), "-target pal-dvd -acodec mp2 -ac 2 -ab 224k -aspect 16:9");
  EXPECT_EQ(DVDMPEGIICreateObject::targetString(true, false), "-target pal-dvd -acodec mp2 -ac 2 -ab 224k -aspect 4:3");
  EXPECT_EQ(DVDMPEGIICreateObject::targetString(false, true), "-target ntsc-dvd -acodec mp2 -ac 2 -ab 224k -aspect 16:9");
  EXPECT_EQ(DVDMPEGIICreateObject::targetString(false, false), "-target ntsc-dvd -acodec mp2 -ac 2 -ab 224k -aspect 4:3");

  const QStringList args = DVDMPEGIICreateObject::ffmpegArguments(
      QSizeF(960, 540), "/p/v", "/p/a.m4a", "", DVDMPEGIICreateObject::targetString(false, true), "-y.mpg");
  // The frame size and the rate of 30 come first. The target string is split into separate
  // arguments.
  EXPECT_EQ(args.mid(args.indexOf("-s"), 4), (QStringList{"-s", "960x540", "-r", "30"}));
  EXPECT_EQ(args.mid(args.indexOf("-target"), 2), (QStringList{"-target", "ntsc-dvd"}));
  EXPECT_EQ(args.value(args.indexOf("-i") + 1), "file:/p/v");
  EXPECT_TRUE(args.last().startsWith("file:/"));
  // An empty filter adds no -vf at all.
  EXPECT_FALSE(args.contains("-vf"));
  // A 4:3 DVD letterboxes the 16:9 frames; the filter goes before the output.
  const QString filter = DVDMPEGIICreateObject::videoFilter(false, false);
  const QStringList boxed = DVDMPEGIICreateObject::ffmpegArguments(
      QSizeF(960, 540), "/p/v", "/p/a.m4a", filter, DVDMPEGIICreateObject::targetString(false, false), "/o.mpg");
  EXPECT_EQ(boxed.mid(boxed.indexOf("-vf"), 2), (QStringList{"-vf", filter}));
  EXPECT_TRUE(DVDMPEGIICreateObject::videoFilter(true, true).isEmpty());

  // 59 frames drawn at 30 a second become about 49 at 25 and 59 at 29.97.
  EXPECT_TRUE(DVDMPEGIICreateObject::framesComplete(49, 60, true));
  EXPECT_TRUE(DVDMPEGIICreateObject::framesComplete(59, 60, false));
  EXPECT_FALSE(DVDMPEGIICreateObject::framesComplete(20, 60, false));
  // A negative frame count is never complete.
  EXPECT_FALSE(DVDMPEGIICreateObject::framesComplete(-1, 60, false));
}

TEST(DVDStream, ProgressStepsAndWorkFiles) {
  // The background music fills the first tenth of the bar, and the ffmpeg stage fills from 0.1 to
  // 1.0.
  const QVariantMap steps = DVDMPEGIICreateObject::dictEncodingProgressStep();
  EXPECT_FLOAT_EQ(steps["tempbackgroundmusic"].toMap()["start"].toFloat(), 0.0f);
  EXPECT_FLOAT_EQ(steps["tempbackgroundmusic"].toMap()["step"].toFloat(), 0.1f);
  EXPECT_FLOAT_EQ(steps["ffmmpegiidvd"].toMap()["start"].toFloat(), 0.1f);
  EXPECT_FLOAT_EQ(steps["ffmmpegiidvd"].toMap()["step"].toFloat(), 0.9f);
  // The m2v work file has a fixed name inside the temporary folder.
  EXPECT_TRUE(DVDMPEGIICreateObject::strTempM2VVideoFullPath().endsWith(
      "/10468DAE-4D11-4C1B-893C-A7C0DF8AA810_temp_video.m2v"));
  // In the private temporary folder, not the shared one.
  EXPECT_FALSE(DVDMPEGIICreateObject::strVideoFIFOName().startsWith("/tmp/1046"));
}

namespace {

// Looks up the length by file name without opening any file. Unknown names get hasAudio false and
// a duration of 0, the QMap default.
AudioAsset fakeAsset(const QString& path) {
  static const QMap<QString, double> lengths{{"a40", 40}, {"b30", 30}, {"c3", 3}, {"d12_5", 12.5},
                                             {"silence1s.mp3", 1}};
  const QString name = QFileInfo(path).fileName();
  AudioFileInfo info;
  info.hasAudio = lengths.contains(name);
  info.duration = lengths.value(name);
  return AudioAsset(name, info);
}

// "file@start+length" of every placed piece of sound, in track order.
QStringList pieces(const AudioComposition& c) {
  // Silent (empty) segments are left out, so only the placed songs show.
  QStringList out;
  for (const auto& t : c.tracks())
    for (const auto& s : t.segments())
      if (!s.isEmpty())
        out << QString("%1@%2+%3").arg(s.sourcePath).arg(s.target.start.seconds()).arg(s.target.duration.seconds());
  return out;
}

}  // namespace

TEST(DVDMenuSoundtrack, SongsRepeatToTheMenuLength) {
  DVDMenuAudioMixerObject mixer(&fakeAsset);
  mixer.mixProjectAudio_Sub(100.0, {"a40", "b30"});
  // At 100 s, a40 fills 0 to 40 and b30 fills 40 to 70. a40 then starts again and is cut to 30 s,
  // ending exactly at 100.
  EXPECT_EQ(pieces(mixer.composition()), (QStringList{"a40@0+40", "b30@40+30", "a40@70+30"}));
  EXPECT_DOUBLE_EQ(mixer.composition().duration().seconds(), 100.0);

  // A 12.5 s song moves the next one on by 12 s; a 3 s song fades for 1.4 s.
  mixer.mixProjectAudio_Sub(15.0, {"d12_5", "c3"});
  EXPECT_EQ(pieces(mixer.composition()), (QStringList{"d12_5@0+12.5", "c3@12+3"}));
  // There is one parameter entry per placed song.
  ASSERT_EQ(mixer.allAudioParams().size(), 2u);
  EXPECT_NEAR(mixer.allAudioParams()[1].ramps().front().range.duration.seconds(), 1.4, 0.01);
  EXPECT_NEAR(mixer.allAudioParams()[0].ramps().front().range.duration.seconds(), 3.0, 0.01);
}

TEST(DVDMenuSoundtrack, WithoutReadableSongsSilenceFillsTheMenu) {
  DVDMenuAudioMixerObject mixer(&fakeAsset);
  // No song is readable, so there are no volume entries, yet the menu keeps its length.
  mixer.mixProjectAudio_Sub(10.0, {"missing"});
  EXPECT_DOUBLE_EQ(mixer.composition().duration().seconds(), 10.0);
  EXPECT_TRUE(mixer.allAudioParams().empty());
  // An empty song list still gives a menu of the full length.
  mixer.mixProjectAudio_Sub(6.0, {});
  EXPECT_DOUBLE_EQ(mixer.composition().duration().seconds(), 6.0);
}

TEST(DiscImage, SizeAnswerTrackAndPreGap) {
  EXPECT_EQ(MKISOFSObject::parseImageSize("2350\n"), 2350);
  // When the tool prints more than one line, the last line is the size.
  EXPECT_EQ(MKISOFSObject::parseImageSize("Total extents scheduled to be written = 2350\n2350\n"), 2350);
  EXPECT_EQ(MKISOFSObject::parseImageSize("Error\n"), -1);
  EXPECT_EQ(MKISOFSObject::parseImageSize(""), -1);
  // Only a whole number of blocks an ISO 9660 image can hold is a size.
  struct SizeCase {
    const char* printed;
    qint64 blocks;
  };
  // Only whole numbers from 1 to 4294967295 are accepted. A CR LF end is allowed. Zero, negatives,
  // fractions, exponents, inf, nan, overflow and trailing words all give -1.
  const SizeCase sizes[] = {{"4294967295\r\n", 4294967295LL}, {"4294967296\n", -1}, {"99999999999999999999999\n", -1},
                            {"1e30\n", -1}, {"inf\n", -1}, {"nan\n", -1}, {"0\n", -1}, {"-2350\n", -1},
                            {"2350.5\n", -1}, {"2350 blocks\n", -1}};
  for (const SizeCase& c : sizes) EXPECT_EQ(MKISOFSObject::parseImageSize(c.printed), c.blocks) << c.printed;
  const auto track = DVDImageCreatorObject::createDefaultTrackWithSize(77);
  // The track keeps the given block count, uses 2048-byte blocks and is marked as the first track.
  EXPECT_EQ(track.blocks, 77);
  EXPECT_EQ(track.blockSize, 2048);
  EXPECT_TRUE(track.firstTrack);

  DVDImageCreatorObject creator;
  // The buffer is filled with 0x7f beforehand so the zero-fill can be seen. The return value is
  // the byte count written.
  QByteArray gap(4096, '\x7f');
  EXPECT_EQ(creator.producePreGap(reinterpret_cast<unsigned char*>(gap.data()), gap.size()), 4096);
  EXPECT_EQ(gap, QByteArray(4096, '\0'));
  // A folder name that looks like an option goes as an absolute path.
  EXPECT_TRUE(MKISOFSObject::imageArguments("L", "-o").last().startsWith("/"));
}

TEST(BurnSetup, OnlyWritableDVDsSuit) {
  struct Case {
    int profile;
    bool writable;
  };
  const Case cases[] = {{0x11, true},  {0x13, true},  {0x14, true},  {0x1a, true},  {0x1b, true},
                        {0x08, false}, {0x09, false}, {0x10, false}, {0x00, false}, {0xffff, false}};
  // Only the five profiles marked true are accepted. 0xffff checks a value outside the listed
  // ones.
  for (const Case& c : cases) EXPECT_EQ(Burner::isWritableDVDProfile(c.profile), c.writable) << c.profile;
  // libburn's counts as they come: the bar stays within empty and full.
  EXPECT_EQ((Burner::Progress{5, 4}.fraction()), 1.0);
  EXPECT_EQ((Burner::Progress{-1, 4}.fraction()), 0.0);
  EXPECT_EQ((Burner::Progress{1, 0}.fraction()), 0.0);
  EXPECT_EQ((Burner::Progress{1, 4}.fraction()), 0.25);
}
