#include "gdata/json/JSJsonBase.h"

#include <memory>

namespace tessaly {

const char* const kJSJsonErrorDomain = "org.morvilean.JSON.ErrorDomain";

void JSJsonBase::addErrorWithCode(int code, const QString& description) {
  const ErrorPtr previous = errorTrace_.isEmpty() ? ErrorPtr() : errorTrace_.last();
  errorTrace_ << Error::make(QString::fromLatin1(kJSJsonErrorDomain), code, description, previous);
}

}  // namespace tessaly
