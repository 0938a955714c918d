#pragma once
// One sentence for people about a failed sign-in: what failed, and the
// provider's own words when it gave any. A provider that refuses the
// application's client itself (not registered with it, or retired) is said
// to have done so, since no amount of trying again helps: the person has to
// point the uploader at a registered client of their own.

#include "platform/Error.h"

#include <QString>

namespace tessaly {

QString signInFailureText(const ErrorPtr& error);

// True when the provider's answer in `error` refuses the client itself
// ("invalid_client", "unauthorized_client", "deleted_client",
// "disabled_client", or the social service's invalid application, code 101).
bool signInRefusedClient(const ErrorPtr& error);

}  // namespace tessaly
