#pragma once
// The messages between the application and the proxy-script helper
// (tessaly-pac-helper) over a Unix stream socket. A message is a header of
// five bytes, its kind and its payload's length (32 bits, big-endian),
// followed by the payload. Each side names the kinds it takes from the other
// and the most payload each may carry: a header that names another kind or
// claims more is refused before any of its payload is read, so what is read
// from the helper is counted as it is read and never more than a few KiB.
//
// The talk of one run, in order:
//   helper -> Ready                (set up and confined; waits for the request)
//   app    -> Request              (script, URL, host, this machine's address)
//   helper -> Question             (a name dnsResolve asks for; at most
//   app    -> Resolved              kMaxQuestions, each answered in turn)
//   helper -> Answer | Failed      (the script's answer, or why there is none)

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

namespace tessaly::pac_protocol {

enum class Kind : quint8 { Ready = 1, Request = 2, Question = 3, Resolved = 4, Answer = 5, Failed = 6 };

inline constexpr qsizetype kHeaderBytes = 5;
// The longest answer taken from a script, in UTF-8: a list of a few hundred
// proxies. A longer one is refused (the helper says so; the application
// would refuse its header).
inline constexpr qint64 kMaxAnswerBytes = 16 * 1024;
// A name asked after (dnsResolve) is a host name: at most 253 characters.
inline constexpr qint64 kMaxQuestionBytes = 253;
// The words of a failure (a script's error message cut to this).
inline constexpr qint64 kMaxFailureBytes = 512;
// An IPv4 address in dotted form, or nothing.
inline constexpr qint64 kMaxResolvedBytes = 15;
// A request: a script (at most a MiB) with the address it is asked about.
inline constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
// How many names one run may ask after; past this a question ends the run.
inline constexpr int kMaxQuestions = 16;

// The memory of the proxy-script helpers, held together to one bound: at
// most kScriptsAtOnce helpers exist at a time (PacScript waits for room
// before it starts one), and each may take kMemoryShareBytes of data beyond
// what it holds once set up (its data limit, RLIMIT_DATA, which counts the
// engine's heap pages, mapped by the engine itself, as it counts the C
// heap): kScriptsMemoryBytes together. A script of a MiB, its engine's heap
// and the strings of a busy run fit well within a share; a script that
// builds a string of a GiB does not.
inline constexpr int kScriptsAtOnce = 4;
inline constexpr long long kMemoryShareBytes = 64LL * 1024 * 1024;
inline constexpr long long kScriptsMemoryBytes = kScriptsAtOnce * kMemoryShareBytes;
// How the helper says why it ended without an answer.
inline constexpr int kExitOutOfMemory = 71;  // memory was refused it (a crash included, at its bound)
inline constexpr int kExitFailed = 72;       // it could not be set up
inline constexpr int kExitCrashed = 73;      // it crashed with room to spare (a stack overflow, a fault)
inline constexpr int kExitNoFilter = 74;     // its bounds or filter could not be installed

// A host written only in digits and dots is an IPv4 address in dotted
// form, four numbers of 0 to 255 without leading zeros (Address), or no
// address at all (Invalid: "999.999.999.999", "1.2.3", "010.0.0.1", which
// the system's resolver would read in octal). Anything else is a name.
enum class NumericHost { Name, Address, Invalid };
NumericHost numericHost(QStringView host);

struct Message {
  Kind kind = Kind::Ready;
  QByteArray payload;
};

// The most payload a message of `kind` may carry when the application reads
// it from the helper (-1: the helper never sends it).
qint64 maxFromHelper(quint8 kind);
// The same for what the helper reads from the application.
qint64 maxFromApplication(quint8 kind);

// How much of `bytes` one message takes. Complete: *message holds it and
// *used its length. Incomplete: more bytes are needed (*used says how many
// in all, header included, once the header is there, else kHeaderBytes).
// Damaged: its kind is not one `maxPayload` allows or it claims more.
enum class Parse { Complete, Incomplete, Damaged };
using PayloadBound = qint64 (*)(quint8 kind);
Parse parseMessage(QByteArrayView bytes, PayloadBound maxPayload, Message* message, qsizetype* used);

QByteArray encodeMessage(const Message& message);

enum class ReadStatus { Ok, Closed, TimedOut, Damaged };
// Writes a whole message; false when the peer has gone (or, with a
// deadline, it was not taken in time).
bool writeMessage(int socket, const Message& message,
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// Reads one message and nothing past it, waiting at most until `deadline`
// when one is given: the header first, then exactly the payload it claims
// once parseMessage took the header.
ReadStatus readMessage(int socket, PayloadBound maxPayload, Message* message,
                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

struct Request {
  QString script;
  QString url;
  QString host;
  QString myIpAddress;
};
QByteArray encodeRequest(const Request& request);
// False when the payload is not a request (fields past its end, or bytes
// left over).
bool decodeRequest(QByteArrayView payload, Request* request);

}  // namespace tessaly::pac_protocol
