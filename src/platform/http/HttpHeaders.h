#pragma once
// The header fields of one HTTP message, in the order they were added or
// received. Names compare without regard to case; a name may occur more than
// once (several "Set-Cookie" lines, say). Text is kept as QString holding the
// wire bytes one to one (Latin-1), so a received header can be sent back
// unchanged.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tessaly {

class HttpHeaders {
 public:
  using Field = std::pair<QString, QString>;

  bool isEmpty() const { return fields_.isEmpty(); }
  qsizetype size() const { return fields_.size(); }
  const QList<Field>& fields() const& { return fields_; }
  // Of a temporary, a copy: a loop over a function's returned headers stays safe.
  QList<Field> fields() && { return std::move(fields_); }

  bool contains(const QString& name) const;
  // The value of `name`; several fields of that name are joined with ", ".
  // Empty when absent.
  QString value(const QString& name) const;
  // Every value of `name`, in order (one per field).
  QStringList values(const QString& name) const;
  // The distinct names, spelled as first seen, in order.
  QStringList names() const;

  void append(const QString& name, const QString& value);
  // Replaces every field of that name with one field (at the first one's place).
  void set(const QString& name, const QString& value);
  void remove(const QString& name);
  // Continues the last field's value (a folded header line).
  void continueLast(const QString& more) {
    if (!fields_.isEmpty()) fields_.last().second += QLatin1Char(' ') + more;
  }
  void clear() { fields_.clear(); }

  // True when name is a valid field name (an RFC 9110 token) and value holds
  // no CR, LF or NUL: anything else could smuggle extra lines into a message.
  static bool isValidField(const QString& name, const QString& value);

  bool operator==(const HttpHeaders& other) const = default;

 private:
  QList<Field> fields_;
};

}  // namespace tessaly
