#pragma once
// What the uploaders tell a person when signing in to a service, or sending
// the movie to it, fails on the way there.
//
// One mapping turns such a failure into plain words, whichever road it came
// by (the video service's fetcher or the request library): a service that
// could not be reached, a server whose identity could not be checked (its
// certificate is not one the system trusts), or an answer whose header was
// too long to read. The sign-in alert and the upload windows both say those
// words first and keep the network library's own words as the details.
//
// A sign-in gives nothing when the person closed its window or pressed its
// Cancel (their own choice); otherwise an alert whose title names the
// service, whose message says what happened and what to do, and whose detail
// carries the network library's or the provider's own words.

#include "platform/Error.h"
#include "sharing/UploadText.h"

#include <QString>

#include <optional>

namespace tessaly {

// True when `error` says the person ended the sign-in themselves.
bool signInWasCancelled(const ErrorPtr& error);

// What a failed exchange with a service comes to for the person.
enum class TransferTrouble {
  Other,            // none of the below: the error's own words say it
  Unreachable,      // no such host, no connection, the connection lost or timed out, no secure connection
  UntrustedServer,  // the server's certificate is not one the system trusts for its name
  HeadTooLong,      // an answer (the server's or a proxy's) whose header is too long to read
};
TransferTrouble transferTrouble(const ErrorPtr& error);

// True when `error` is a failure to reach the server at all, from the
// fetcher or from the request library.
inline bool isUnreachableError(const ErrorPtr& error) {
  return transferTrouble(error) == TransferTrouble::Unreachable;
}

// The plain words for `error` in an exchange with `service` ("YouTube",
// "Facebook"): what happened and what to do. Empty for TransferTrouble::Other.
QString transferFailureWords(const ErrorPtr& error, const QString& service);

// The alert for a sign-in to `service` that ended with `error`; none when
// the person cancelled it.
std::optional<UploadAlert> signInFailureAlert(const ErrorPtr& error, const QString& service);

// The alert for a step of the sign-in that failed with a text only: `words`
// from transferFailureWords (the sign-in did not complete when empty), and
// `detail` the network library's own.
UploadAlert signInFailureAlert(const QString& detail, const QString& words, const QString& service);

// The alert for a sign-out from `service` whose stored sign-in could not be
// removed, `error` saying why (its keyring is locked, the keyring service
// did not answer): the person is still signed in.
UploadAlert signOutFailureAlert(const QString& service, const QString& error);

}  // namespace tessaly
