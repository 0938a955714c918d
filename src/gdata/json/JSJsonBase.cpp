/*
 * Appends errors to the trace, each wrapping its predecessor, and keeps a limit refusal as the
 * last, reported error.
 */
#include "gdata/json/JSJsonBase.h"

#include <memory>

namespace tessaly {

const char* const kJSJsonErrorDomain = "org.morvilean.JSON.ErrorDomain";

void JSJsonBase::addErrorWithCode(int code, const QString& description) {
  const ErrorPtr previous = errorTrace_.isEmpty() ? ErrorPtr() : errorTrace_.last();
  errorTrace_ << Error::make(QString::fromLatin1(kJSJsonErrorDomain), code, description, previous);
}

void JSJsonBase::addContextError(int code, const QString& description) {
  // After "Nested too deep" no array or object context is stacked on top, however many levels
  // unwind.
  if (!errorTrace_.isEmpty() && (errorTrace_.last()->code() == EDEPTH || errorTrace_.last()->code() == EINPUT)) return;
  addErrorWithCode(code, description);
}

}  // namespace tessaly
