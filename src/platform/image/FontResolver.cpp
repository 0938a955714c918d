/*
 * Maps a font name stored in a project to a QFont whose family is installed, or failing that the
 * family substituteFamily settles on. parse first looks up the whole trimmed name in a table of
 * installed families keyed by squashed names. If that fails, it splits the name at the last dash,
 * reads weight, slant and stretch words from the tail, drops a PSMT, PS or MT suffix and tries the
 * base and its camel-case-spaced form. A name still unmatched goes to substituteFamily, which asks
 * fontconfig through QFontInfo for the family itself, then with a style hint for the kind of font,
 * and finally falls back to the general system font. The family table and the default answer are
 * each filled once, under std::call_once.
 */
#include "platform/image/FontResolver.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QStringList>

#include <mutex>

namespace tessaly {
namespace {

// What parse found; weight, italic and stretch change from their defaults only when the whole name
// was not an installed family and had a tail after a dash.
struct ParsedName {
  QString family;                         // as found installed, or the humanised base name
  bool installed = false;
  QFont::Weight weight = QFont::Normal;
  bool italic = false;
  QFont::Stretch stretch = QFont::Unstretched;
};

// Lookup key: "Times New_Roman" and "times-new-roman" both become "timesnewroman".
QString squashed(const QString& s) {
  QString out = s.toLower();
  out.remove(QLatin1Char(' '));
  out.remove(QLatin1Char('-'));
  out.remove(QLatin1Char('_'));
  return out;
}

// Installed families by squashed name; the list is read once (fonts are not
// installed while the program runs often enough to matter).
const QHash<QString, QString>& installedFamilies() {
  // The first caller fills the table and concurrent callers wait for it; two families with the
  // same squashed key leave the one inserted last.
  static std::once_flag once;
  static QHash<QString, QString> families;
  std::call_once(once, [] {
    for (const QString& family : QFontDatabase::families()) families.insert(squashed(family), family);
  });
  return families;
}

// An empty result means no installed family matches; an empty candidate skips the lookup.
QString installedFamily(const QString& candidate) {
  if (candidate.isEmpty()) return {};
  return installedFamilies().value(squashed(candidate));
}

// The tests are substring tests, so the more specific words come first: "extralight" before
// "light", and "semibold", "extrabold" and "black" before "bold". Only one weight is chosen, but
// slant and stretch add to it, so "BoldOblique" gives Bold and italic.
void applyStyleWords(const QString& style, ParsedName& parsed) {
  const QString s = style.toLower();
  if (s.contains(QLatin1String("italic")) || s.contains(QLatin1String("oblique")) ||
      s.contains(QLatin1String("slanted")))
    parsed.italic = true;
  if (s.contains(QLatin1String("ultralight")) || s.contains(QLatin1String("thin")) ||
      s.contains(QLatin1String("hairline")))
    parsed.weight = QFont::Thin;
  else if (s.contains(QLatin1String("extralight")))
    parsed.weight = QFont::ExtraLight;
  else if (s.contains(QLatin1String("light")))
    parsed.weight = QFont::Light;
  else if (s.contains(QLatin1String("medium")))
    parsed.weight = QFont::Medium;
  else if (s.contains(QLatin1String("semibold")) || s.contains(QLatin1String("demibold")) ||
           s.contains(QLatin1String("demi")))
    parsed.weight = QFont::DemiBold;
  else if (s.contains(QLatin1String("extrabold")) || s.contains(QLatin1String("ultrabold")))
    parsed.weight = QFont::ExtraBold;
  else if (s.contains(QLatin1String("black")) || s.contains(QLatin1String("heavy")))
    parsed.weight = QFont::Black;
  else if (s.contains(QLatin1String("bold")))
    parsed.weight = QFont::Bold;
  if (s.contains(QLatin1String("condensed")) || s.contains(QLatin1String("narrow")))
    parsed.stretch = QFont::Condensed;
}

ParsedName parse(const QString& name) {
  ParsedName parsed;
  const QString trimmed = name.trimmed();
  // The whole name is tried first, so an installed family whose name has dashes keeps the default
  // weight and slant.
  if (QString family = installedFamily(trimmed); !family.isEmpty()) {
    parsed.family = family;
    parsed.installed = true;
    return parsed;
  }
  QString base = trimmed;
  const qsizetype dash = trimmed.lastIndexOf(QLatin1Char('-'));
  // A dash at index 0 is not a split point; with no dash the whole name is the base and no style
  // words apply.
  if (dash > 0) {
    base = trimmed.left(dash);
    applyStyleWords(trimmed.mid(dash + 1), parsed);
  }
  // "TimesNewRomanPSMT" becomes "TimesNewRoman", and "ArialMT" becomes "Arial".
  static const QRegularExpression kSuffix(QStringLiteral("(PSMT|PS|MT)$"));
  base.remove(kSuffix);
  // A space goes between each lower-case letter and a following capital: "TimesNewRoman" becomes
  // "Times New Roman".
  static const QRegularExpression kCamel(QStringLiteral("([a-z])([A-Z])"));
  const QString spaced = QString(base).replace(kCamel, QStringLiteral("\\1 \\2"));
  for (const QString& candidate : {base, spaced}) {
    if (QString family = installedFamily(candidate); !family.isEmpty()) {
      parsed.family = family;
      parsed.installed = true;
      return parsed;
    }
  }
  // Not installed: the spaced form is what substituteFamily works from.
  parsed.family = spaced;
  return parsed;
}

// The generic family fontconfig should stand in for a missing face.
QString genericFamilyFor(const QString& family) {
  // Mono words are tested first, then cursive, then serif, with sans-serif as the default. So
  // "Courier New" gives monospace, "Comic Sans" gives cursive, "Gill Sans" gives sans-serif and
  // "Times New Roman" gives serif.
  const QString f = family.toLower();
  static const char* const kSerif[] = {
      "georgia", "times", "palatino", "baskerville", "garamond", "didot", "bodoni", "hoefler",
      "cochin", "book antiqua", "cambria", "constantia", "big caslon", "caslon", "century",
      "charter", "minion", "plantagenet", "perpetua", "rockwell", "serif", "roman", "mincho",
      "songti", "bell mt", "bookman", "goudy", "optima"};
  static const char* const kMono[] = {"courier", "menlo", "monaco", "consolas", "andale mono",
                                      "mono", "typewriter", "source code", "lucida console"};
  static const char* const kCursive[] = {
      "script", "hand", "brush", "chalk", "marker", "felt", "zapfino", "snell", "apple chancery",
      "comic", "papyrus", "bradley", "noteworthy", "savoye", "lucida calligraphy", "chancery"};
  for (const char* word : kMono)
    if (f.contains(QLatin1String(word))) return QStringLiteral("monospace");
  for (const char* word : kCursive)
    if (f.contains(QLatin1String(word))) return QStringLiteral("cursive");
  // "sans" inside a serif word ("Gill Sans", "Lucida Sans") wins over it.
  if (!f.contains(QLatin1String("sans"))) {
    for (const char* word : kSerif)
      if (f.contains(QLatin1String(word))) return QStringLiteral("serif");
  }
  return QStringLiteral("sans-serif");
}

QFont::StyleHint hintFor(const QString& generic) {
  if (generic == QLatin1String("serif")) return QFont::Serif;
  if (generic == QLatin1String("monospace")) return QFont::TypeWriter;
  if (generic == QLatin1String("cursive")) return QFont::Cursive;
  return QFont::SansSerif;
}

// What fontconfig answers for a name it has no rule for.
const QString& defaultFamily() {
  static std::once_flag once;
  static QString family;
  std::call_once(once, [] { family = QFontInfo(QFont(QStringLiteral("Tessaly No Such Font"))).family(); });
  return family;
}

// fontconfig knows metric-compatible stand-ins for many well-known faces
// (Courier, Helvetica, Times New Roman, Arial, ...): take its answer when it
// has one. Otherwise ask for the kind of font the name suggests.
QString substituteFamily(const QString& family) {
  // The direct answer counts only if it is not the fallback and names an installed family; the
  // table's spelling of that family is returned.
  const QString aliased = QFontInfo(QFont(family)).family();
  if (!aliased.isEmpty() && aliased != defaultFamily() && !installedFamily(aliased).isEmpty())
    return installedFamily(aliased);
  QFont probe(family);
  probe.setStyleHint(hintFor(genericFamilyFor(family)));
  const QString matched = QFontInfo(probe).family();
  if (!installedFamily(matched).isEmpty()) return installedFamily(matched);
  return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
}

}  // namespace

QString FontResolver::resolvedFamily(const QString& name) {
  const ParsedName parsed = parse(name);
  if (parsed.installed) return parsed.family;
  return substituteFamily(parsed.family);
}

QFont FontResolver::fontForName(const QString& name, int pixelSize) {
  const ParsedName parsed = parse(name);
  QFont font(parsed.installed ? parsed.family : substituteFamily(parsed.family));
  // A size of zero or below becomes 1 pixel.
  font.setPixelSize(std::max(1, pixelSize));
  font.setWeight(parsed.weight);
  font.setItalic(parsed.italic);
  font.setStretch(parsed.stretch);
  font.setKerning(true);
  return font;
}

}  // namespace tessaly
