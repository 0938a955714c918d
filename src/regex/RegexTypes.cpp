#include "regex/RegexTypes.h"

#include "regex/RegexConstants.h"

namespace tessaly {

qint64 RegexError::line() const { return userInfo.value(RGXICURegexLineErrorKey, -1).toLongLong(); }
qint64 RegexError::offset() const { return userInfo.value(RGXICURegexOffsetErrorKey, -1).toLongLong(); }

RegexException::RegexException(QString name, QString reason, QVariantMap userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)), what_(reason_.toUtf8()) {}

}  // namespace tessaly
