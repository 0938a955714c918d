/*
 * Stores header fields as an ordered list of name/value pairs and answers every lookup with a
 * linear, case-insensitive scan, so duplicate names and their order are kept. set overwrites the
 * first matching field in place and drops the others. isValidField checks a name against the token
 * character set and a value for line-breaking characters.
 */
#include "platform/http/HttpHeaders.h"

namespace tessaly {

namespace {
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

bool HttpHeaders::contains(const QString& name) const {
  for (const auto& f : fields_)
    if (sameName(f.first, name)) return true;
  return false;
}

QString HttpHeaders::value(const QString& name) const { return values(name).join(QStringLiteral(", ")); }

QStringList HttpHeaders::values(const QString& name) const {
  QStringList out;
  for (const auto& f : fields_)
    if (sameName(f.first, name)) out.append(f.second);
  return out;
}

QStringList HttpHeaders::names() const {
  QStringList out;
  for (const auto& f : fields_) {
    bool seen = false;
    // The first spelling wins: with fields "Accept" and then "ACCEPT", only "Accept" is listed.
    for (const auto& n : out) seen = seen || sameName(n, f.first);
    if (!seen) out.append(f.first);
  }
  return out;
}

void HttpHeaders::append(const QString& name, const QString& value) { fields_.append({name, value}); }

void HttpHeaders::set(const QString& name, const QString& value) {
  qsizetype at = -1;
  // i advances only when nothing was removed, so after removeAt the field that moved into slot i
  // is examined next. Example: [A, B, a] with set("a", v) becomes [a=v, B]; the stored name takes
  // the caller's spelling.
  for (qsizetype i = 0; i < fields_.size();) {
    if (sameName(fields_[i].first, name)) {
      if (at < 0) {
        at = i;
        fields_[i] = {name, value};
        ++i;
      } else {
        fields_.removeAt(i);
      }
    } else {
      ++i;
    }
  }
  if (at < 0) fields_.append({name, value});
}

void HttpHeaders::remove(const QString& name) {
  fields_.removeIf([&](const Field& f) { return sameName(f.first, name); });
}

bool HttpHeaders::isValidField(const QString& name, const QString& value) {
  if (name.isEmpty()) return false;
  static const QString kTokenExtras = QStringLiteral("!#$%&'*+-.^_`|~");
  for (QChar c : name) {
    const ushort u = c.unicode();
    // Only ASCII letters and digits count as alphanumeric, so any non-ASCII character makes the
    // name invalid.
    const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (!alnum && !kTokenExtras.contains(c)) return false;
  }
  for (QChar c : value) {
    const ushort u = c.unicode();
    if (u == '\r' || u == '\n' || u == 0) return false;
  }
  return true;
}

}  // namespace tessaly
