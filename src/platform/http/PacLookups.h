#pragma once
// The name lookups of proxy scripts (dnsResolve, isInNet, isResolvable ask
// the application: PacScript.h), on threads of their own. Never on the shared
// pool, whose threads may all be running scripts that wait for these very
// lookups (a request's proxy choice runs there), and never on the thread
// that runs the script, which must stay free to end the run at its deadline.
//
// At most kMaxThreads lookup threads exist, started as lookups need them
// (one that finds no thread free starts one) and kept for the life of the
// process. A lookup the system's resolver holds up keeps its thread until
// the resolver lets go (its own time-outs bound that); its waiter does not
// wait past its deadline. With every thread held up so, a lookup waits for a
// thread only until its deadline and answers no address: held-up lookups
// never pile up threads.
//
// Threads: every function may be called from any thread.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace tessaly::pac_lookups {

inline constexpr int kMaxThreads = 8;

// Whether `host` names a host: a host name (labels of letters, digits, '-'
// and '_'), an IPv4 address in dotted form or an IPv6 address in brackets.
// A name of digits and dots that is no IPv4 address names none.
bool validHost(const QString& host);

// The first IPv4 address of `name`, in dotted form, or "" for none or when
// none came by `deadline`. An address in dotted form is its own answer, and
// a name of digits and dots that is no such address has none
// (pac_protocol::numericHost); so has a name that is no host name.
QByteArray resolve(const QByteArray& name, std::chrono::steady_clock::time_point deadline);

// The lookup threads that exist now.
int threads();

// For tests: answers lookups by `resolver` (called on a lookup thread)
// instead of the system's; an empty one gives the system's back.
using Resolver = std::function<QByteArray(const QByteArray& name)>;
void setResolverForTesting(Resolver resolver);

}  // namespace tessaly::pac_lookups
