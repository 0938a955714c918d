/*
 * Makes and reads back the file names the model stores: the last component of a stored name, a
 * title fit for a file name, a numbered path not yet taken, and names stamped with the shared
 * clock in hundredths of a second. Stamps handed out are remembered per folder, prefix and suffix
 * under a mutex, so two calls within the same hundredth get different names even before either
 * file exists.
 */
#include "model/MediaFileNames.h"

#include "model/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace tessaly {

namespace {

// Most Linux file systems take 255 bytes a name; leave room for "-NNN" and
// the longest extension we add (".TessalyProject").
constexpr int kMaxComponentBytes = 200;

std::mutex g_stampMutex;
// Last hundredth handed out per (folder, prefix, suffix).
QHash<QString, qint64>& lastStamps() {
  static QHash<QString, qint64> stamps;
  return stamps;
}

QString stampText(qint64 hundredths) {
  return QString::asprintf("%.2f", static_cast<double>(hundredths) / 100.0);
}

}  // namespace

QString storedFileName(const QString& name) {
  const qsizetype slash = name.lastIndexOf('/');
  QString last = slash < 0 ? name : name.mid(slash + 1);
  // A name that would point at its own folder or its parent, or that holds a NUL, yields an empty
  // name, which callers treat as missing.
  if (last == "." || last == ".." || last.contains(QChar(0))) return {};
  return last;
}

QString safeFileNameComponent(const QString& title) {
  QString out;
  out.reserve(title.size());
  for (const QChar c : title) {
    if (c == '/' || c.category() == QChar::Other_Control) {
      out.append('-');
    } else {
      out.append(c);
    }
  }
  out = out.trimmed();
  while (out.toUtf8().size() > kMaxComponentBytes) {
    // Cut whole characters (keeping surrogate pairs together).
    qsizetype cut = out.size() - 1;
    if (cut > 0 && out.at(cut).isLowSurrogate()) --cut;
    out.truncate(cut);
  }
  if (out == "." || out == "..") return {};
  return out;
}

QString firstFreeNumberedPath(const QString& folder, const QString& base, const QString& ext) {
  const QString dotExt = ext.isEmpty() ? QString() : "." + ext;
  QString path = folder + "/" + base + dotExt;
  // A dangling link counts as taken, because exists() follows the link and reports false for it.
  // Example: with "Show" and "Show-1" present, the answer is folder/Show-2.
  for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
    path = folder + "/" + base + "-" + QString::number(n) + dotExt;
  }
  return path;
}

QString uniqueTimestampedName(const QString& folder, const QString& prefix, const QString& suffix) {
  const double seconds = Clock::shared()->secondsSinceReferenceDate();
  // Example: 12.346 seconds gives 1235 hundredths, which stampText writes as "12.35".
  qint64 hundredths = static_cast<qint64>(std::llround(seconds * 100.0));
  const QString key = folder + QChar(0) + prefix + QChar(0) + suffix;

  std::lock_guard lock(g_stampMutex);
  auto& stamps = lastStamps();
  auto it = stamps.constFind(key);
  // A second call within the same hundredth, or after the clock went back, takes one past the last
  // stamp handed out.
  if (it != stamps.constEnd() && hundredths <= it.value()) hundredths = it.value() + 1;
  QString name = prefix + stampText(hundredths) + suffix;
  while (QFileInfo::exists(folder + "/" + name)) {
    ++hundredths;
    name = prefix + stampText(hundredths) + suffix;
  }
  stamps.insert(key, hundredths);
  return name;
}

QString uniqueTimestampedName(const QString& folder, const char* format) {
  const QString f = QString::fromUtf8(format);
  // A format without "%.2f" is used whole as the prefix, so the stamp goes at its end.
  const qsizetype at = f.indexOf("%.2f");
  if (at < 0) return uniqueTimestampedName(folder, f, QString());
  return uniqueTimestampedName(folder, f.left(at), f.mid(at + 4));
}

QString uniqueSongCopyName(const QString& folder, const QString& sourcePath) {
  // "%@-%.2f.%@": base name (up to the last dot), seconds, extension.
  const QFileInfo info(sourcePath);
  const QString base = info.completeBaseName();
  const QString ext = info.suffix();
  return uniqueTimestampedName(folder, base + "-", ext.isEmpty() ? QString(".") : "." + ext);
}

QString songCopySourceName(const QString& copyName) {
  const QString name = storedFileName(copyName);
  const QFileInfo info(name);
  QString base = info.completeBaseName();
  // "-<seconds>.<hundredths>" at the end of the base name.
  static const QRegularExpression stamp(QStringLiteral("-[0-9]+\\.[0-9]{2}$"));
  const QRegularExpressionMatch match = stamp.match(base);
  // A base that does not end in a stamp, or that is nothing but a stamp, comes back whole.
  // Example: "song-12.34.mp3" gives "song.mp3".
  if (!match.hasMatch() || match.capturedStart() == 0) return name;
  base.truncate(match.capturedStart());
  const QString ext = info.suffix();
  return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString fileInsideBundle(const QString& bundle, const QString& folder, const QString& name) {
  const QString file = storedFileName(name);
  if (file.isEmpty() || folder.isEmpty()) return {};
  const QString path = folder + QLatin1Char('/') + file;
  const QFileInfo info(path);
  // Nothing there (a dangling link included): missing in any case.
  if (!info.exists()) return info.isSymLink() ? QString() : path;
  const QString root = QDir(bundle).canonicalPath();
  if (root.isEmpty()) return path;
  const QString real = info.canonicalFilePath();
  return real.startsWith(root + QLatin1Char('/')) ? path : QString();
}

}  // namespace tessaly
