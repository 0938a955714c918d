// The application program links no decoding code. Two tables name what
// decodes: the decoding libraries' read and decode functions, which a program
// that calls them names among its undefined dynamic symbols, and the
// readers' own code, which static linking puts among its defined symbols.
// None may appear in the application; every one must appear in the decode
// helper, so an entry that names nothing real cannot pass unseen.
//
// A third table names Qt's entry points that decode a picture from a file, a
// device or bytes. The application calls none of them: what it reads in
// process are its own pictures among its resources, through QImage::load and
// QPixmap::load of a resource path alone (that they are handed nothing else
// is app_picture_reads_test's to prove: it records every decode Qt makes in
// the application's process). Every entry must be one Qt's own library
// exports.
//
// A fifth names the script engine's entry points: proxy scripts run in
// their own helper (PacScript.h), which calls them, and the application
// makes no engine at all.
//
// A fourth names Qt's parsers of colour profiles (ICC), input of no bounded
// size: the application parses none, so no profile a helper made is ever
// parsed here (a decoded picture's colours travel as a small checked number,
// DecodeProtocol.h); the helper's readers call them. Every entry is one Qt
// exports.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Entry {
  const char* name;  // a C function, or the start of a demangled C++ name
  bool prefix;       // any symbol starting with name (a class's members)
};

// Read and decode functions of the libraries the readers call.
const std::vector<Entry> kLibraryCalls = {
    {"sws_scale", false},                // a clip's pictures converted
    {"png_read_row", false},             // PNG
    {"png_read_info", false},
    {"DGifOpen", false},                 // GIF
    {"DGifGetLine", false},
    {"WebPDecode", false},               // WebP
    {"TIFFClientOpenExt", false},        // TIFF
    {"TIFFReadEncodedStrip", false},
    {"TIFFReadTile", false},
    {"LibRaw::open_buffer(", true},      // camera raw
    {"LibRaw::unpack(", true},
    {"QImageReader::read(", true},       // every kind Qt reads
    {"avformat_open_input", false},      // clips and sound files
    {"avformat_find_stream_info", false},
    {"av_read_frame", false},
    {"avcodec_send_packet", false},
    {"avcodec_receive_frame", false},
    {"swr_convert", false},
};

// Qt's decoding entry points other than the two kept for the resources.
const std::vector<Entry> kQtLoaders = {
    {"QImage::QImage(QString const&, char const*)", false},
    {"QImage::fromData(", true},
    {"QImage::loadFromData(", true},
    {"QImage::load(QIODevice*", true},
    {"QPixmap::QPixmap(QString const&", true},
    {"QPixmap::loadFromData(", true},
    {"QImageReader::QImageReader(", true},
    {"QImageReader::imageFormat(", true},
    {"QIcon::QIcon(QString const&)", false},
    {"QIcon::addFile(", true},
    {"QMovie::QMovie(", true},
};

// Qt's parsers of colour profiles.
const std::vector<Entry> kProfileParsers = {
    {"QColorSpace::fromIccProfile(QByteArray const&)", false},
    {"operator>>(QDataStream&, QColorSpace&)", false},
};

// The script engine's entry points.
const std::vector<Entry> kScriptEngine = {
    {"QJSEngine::QJSEngine(", true},
    {"QJSEngine::evaluate(", true},
};

// The readers' own code.
const std::vector<Entry> kReaders = {
    {"tessaly::ImageDecoder::", true},
    {"tessaly::image_structure::", true},
    {"tessaly::raw_decoder::", true},
    {"tessaly::png_row_decoder::", true},
    {"tessaly::gif_row_decoder::", true},
    {"tessaly::tiff_strip_decoder::", true},
    {"tessaly::webp_decoder::", true},
    {"tessaly::bmp_band_decoder::", true},
    {"tessaly::ClipReader::", true},
    {"tessaly::ClipStill::", true},
    {"tessaly::media::DecoderBudget::", true},
    {"tessaly::media::declaredReferencePictures(", true},
    {"tessaly::AudioFileReader::", true},
    {"tessaly::media::soundHeaderFault(", true},
    {"tessaly::media::openLocalFile(", true},
    {"tessaly::media::fileFaultText(", true},
};

// The symbol names nm lists for `program` with `options`, demangled, without
// a version suffix ("@LIBAVFORMAT_59").
std::vector<QString> symbols(const QString& program, const QStringList& options) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), options + QStringList{QStringLiteral("-C"), program});
  // A hang guard only: nm reads a file.
  if (!nm.waitForFinished(tessaly::test::hangGuardMs(600000)) || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
    ADD_FAILURE() << "nm failed on " << program.toStdString() << ": " << nm.readAllStandardError().toStdString();
    return {};
  }
  // "<address> <kind> <name>", or "<kind> <name>" for an undefined symbol.
  static const QRegularExpression kLine(QStringLiteral("^\\s*(?:[0-9a-fA-F]+\\s+)?[A-Za-z?-]\\s+(.+)$"));
  std::vector<QString> names;
  for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
    const QRegularExpressionMatch match = kLine.match(QString::fromUtf8(line));
    if (match.hasMatch()) names.push_back(match.captured(1).section('@', 0, 0));
  }
  return names;
}

bool names(const std::vector<QString>& list, const Entry& entry) {
  const QString wanted = QString::fromLatin1(entry.name);
  for (const QString& symbol : list)
    if (entry.prefix ? symbol.startsWith(wanted) : symbol == wanted) return true;
  return false;
}

TEST(LinkBoundary, TheApplicationNamesNoDecodingCode) {
  const std::vector<QString> called = symbols(TESSALY_PROGRAM, {"-D", "--undefined-only"});
  const std::vector<QString> own = symbols(TESSALY_PROGRAM, {"--defined-only"});
  ASSERT_FALSE(called.empty());
  ASSERT_FALSE(own.empty());
  for (const Entry& entry : kLibraryCalls)
    EXPECT_FALSE(names(called, entry)) << "the application calls " << entry.name;
  for (const Entry& entry : kReaders)
    EXPECT_FALSE(names(own, entry)) << "the application holds " << entry.name;
  for (const Entry& entry : kQtLoaders)
    EXPECT_FALSE(names(called, entry)) << "the application decodes through " << entry.name;
  for (const Entry& entry : kProfileParsers)
    EXPECT_FALSE(names(called, entry)) << "the application parses colour profiles through " << entry.name;
}

TEST(LinkBoundary, OnlyTheProxyScriptHelperRunsScripts) {
  const std::vector<QString> application = symbols(TESSALY_PROGRAM, {"-D", "--undefined-only"});
  const std::vector<QString> helper = symbols(TESSALY_PAC_HELPER, {"-D", "--undefined-only"});
  ASSERT_FALSE(application.empty());
  for (const Entry& entry : kScriptEngine) {
    EXPECT_FALSE(names(application, entry)) << "the application calls " << entry.name;
    EXPECT_TRUE(names(helper, entry)) << "the proxy-script helper does not call " << entry.name;
  }
}

// The Qt GUI library the application runs with, as the dynamic linker finds it.
QString qtGuiLibrary() {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(TESSALY_PROGRAM)});
  // A hang guard only: ldd reads a file.
  if (!ldd.waitForFinished(tessaly::test::hangGuardMs(600000))) return {};
  static const QRegularExpression kLine(QStringLiteral("libQt6Gui\\.so\\S*\\s+=>\\s+(\\S+)"));
  const QRegularExpressionMatch match = kLine.match(QString::fromUtf8(ldd.readAllStandardOutput()));
  return match.hasMatch() ? match.captured(1) : QString();
}

// Every Qt entry is one Qt exports, so a misspelt one cannot pass unseen.
TEST(LinkBoundary, QtExportsEveryLoaderNamed) {
  const QString library = qtGuiLibrary();
  ASSERT_FALSE(library.isEmpty()) << "ldd names no Qt GUI library for the application";
  const std::vector<QString> exported = symbols(library, {"-D", "--defined-only"});
  ASSERT_FALSE(exported.empty());
  for (const Entry& entry : kQtLoaders) EXPECT_TRUE(names(exported, entry)) << "Qt does not export " << entry.name;
  for (const Entry& entry : kProfileParsers)
    EXPECT_TRUE(names(exported, entry)) << "Qt does not export " << entry.name;
}

// The shipped helper carries none of the tests' faults (they are built into
// the tests' own helper alone): the words that would switch one on are
// nowhere in its program.
TEST(LinkBoundary, TheShippedHelperCarriesNoTestFaults) {
  QFile program(QStringLiteral(TESSALY_DECODE_HELPER));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  const QByteArray bytes = program.readAll();
  for (const char* word : {"TESSALY_DECODE_HELPER_FAULT", "TESSALY_DECODE_HELPER_NO_LANDLOCK"})
    EXPECT_FALSE(bytes.contains(word)) << word;
}

// Every entry of both tables is something the
// helper really holds: a misspelt entry would make the check above pass on
// anything.
TEST(LinkBoundary, TheHelperNamesEveryEntry) {
  const std::vector<QString> called = symbols(TESSALY_DECODE_HELPER, {"-D", "--undefined-only"});
  const std::vector<QString> own = symbols(TESSALY_DECODE_HELPER, {"--defined-only"});
  for (const Entry& entry : kLibraryCalls)
    EXPECT_TRUE(names(called, entry)) << "the helper does not call " << entry.name;
  for (const Entry& entry : kReaders) EXPECT_TRUE(names(own, entry)) << "the helper does not hold " << entry.name;
}

}  // namespace
