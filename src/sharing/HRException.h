#pragma once
// A programming error reported by throwing: a name and a reason, as the
// request library raises them (adding something other than a request to a
// network queue, a cache folder that cannot be made).

#include <QString>

#include <stdexcept>

namespace tessaly {

class HRException : public std::runtime_error {
 public:
  HRException(const QString& name, const QString& reason)
      : std::runtime_error((name + QStringLiteral(": ") + reason).toStdString()), name_(name), reason_(reason) {}
  const QString& name() const { return name_; }
  const QString& reason() const { return reason_; }

 private:
  QString name_;
  QString reason_;
};

}  // namespace tessaly
