/*
 * Builds a RegexException; what_ is declared after reason_, so it is initialized from the moved-in
 * reason and keeps its UTF-8 bytes for what().
 */
#include "regex/RegexTypes.h"

namespace tessaly {

RegexException::RegexException(QString name, QString reason, QVariantMap userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)), what_(reason_.toUtf8()) {}

}  // namespace tessaly
