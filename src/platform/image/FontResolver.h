#pragma once
// Fonts by the names stored in projects. Projects name fonts as the original
// platform did: by family ("Georgia") or by PostScript name ("Georgia-Bold",
// "Helvetica-BoldOblique", "TimesNewRomanPSMT"); many of those families are
// not installed here. A name is mapped to an installed family as follows:
//   1. an installed family of that name (case and spaces ignored);
//   2. the PostScript name taken apart: the part after the last "-" and
//      words such as "Bold", "Italic", "Oblique", "Light" set weight and
//      slant; a trailing "PSMT", "PS" or "MT" is dropped; "TimesNewRoman"
//      is tried as "Times New Roman";
//   3. otherwise fontconfig's metric-compatible stand-in for that family
//      when it knows one (Courier, Helvetica, Times New Roman, Arial, ...);
//   4. otherwise the installed family fontconfig substitutes for the kind
//      of font the name suggests: serif for the classic book faces
//      (Georgia, Times, Palatino, Baskerville, ...), monospace for the
//      typewriter faces (Courier, Menlo, Monaco, ...), cursive for the
//      script and hand-lettered faces, sans serif for everything else.
// The result always names an installed family. Any thread (needs a
// QGuiApplication to exist).

#include <QFont>
#include <QString>

namespace tessaly {

class FontResolver {
 public:
  // The font for a stored name, sized in pixels (one point per pixel).
  static QFont fontForName(const QString& name, int pixelSize);

  // The installed family fontForName settles on.
  static QString resolvedFamily(const QString& name);
};

}  // namespace tessaly
