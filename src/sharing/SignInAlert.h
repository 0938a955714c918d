#pragma once
// What the uploaders tell a person when signing in to a service did not give
// them a token: nothing when the person closed the sign-in window or pressed
// its Cancel (their own choice); otherwise an alert whose title names the
// service, whose message says in plain words what happened and what to do
// (a service that could not be reached: check the connection), and whose
// detail carries the network library's or the provider's own words.

#include "platform/Error.h"
#include "sharing/UploadText.h"

#include <QString>

#include <optional>

namespace tessaly {

// True when `error` says the person ended the sign-in themselves.
bool signInWasCancelled(const ErrorPtr& error);

// True when `error` is a failure to reach the server at all (no such host,
// no connection, the connection lost or timed out, no secure connection),
// from the fetcher or from the request library.
bool isUnreachableError(const ErrorPtr& error);

// The alert for a sign-in to `service` ("YouTube", "Facebook") that ended
// with `error`; none when the person cancelled it.
std::optional<UploadAlert> signInFailureAlert(const ErrorPtr& error, const QString& service);

// The alert for a step of the sign-in that failed with a text only
// (`unreachable` when the server could not be reached at all).
UploadAlert signInFailureAlert(const QString& detail, bool unreachable, const QString& service);

// The alert for a sign-out from `service` whose stored sign-in could not be
// removed, `error` saying why (its keyring is locked, the keyring service
// did not answer): the person is still signed in.
UploadAlert signOutFailureAlert(const QString& service, const QString& error);

}  // namespace tessaly
