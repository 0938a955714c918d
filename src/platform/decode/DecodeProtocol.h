#pragma once
// The messages between the application and a decode helper over a Unix
// stream socket. A message is a fixed header (kind, which descriptors ride
// along, payload length, request number) followed by its payload, written
// with QDataStream. Each request to a helper carries the next number (from 1,
// per helper) and its reply repeats it: a reply with another number, one more
// after it, or one nothing asked for is damaged (DecodeHelperProcess). A
// decoded picture's pixels (a changed picture's too) travel in the
// helper's reply file: a memory file the application made and sealed at its
// size (ReplyFile), handed over with each request that answers in it, so
// they never pass through the socket. The person's file a request is about
// rides along opened (the helper opens nothing of the person's by name).
// Each request kind carries exactly its descriptors (requestDescriptors);
// replies carry none.
//
// The helper reads untrusted files: everything read from it is checked
// before use, each field in its wire type before it becomes anything else
// (no enumeration is made of an integer not yet checked): payload lengths,
// the descriptors the header declares and no more (readMessage refuses
// others, or control data cut short, closing every one), picture sizes against
// the reply file's size, and each fact against its kind's range
// (AnswerChecks.h). What is taken out of the reply file is copied first and
// checked on the copy: the helper may still be writing into it.

#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureEdit.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>
#include <span>
#include <sys/types.h>

namespace tessaly::decode_protocol {

enum class Kind : quint32 {
  // Requests.
  DecodeFile = 1,
  DecodeData = 2,
  ProbeClip = 3,
  ProbeSound = 4,
  // A picture file or encoded bytes decoded at full size and changed
  // (answered with Picture: the changed picture's pixels, which the
  // application encodes).
  EditPicture = 5,
  // A clip opened as ClipReader opens it (answered with Clip), and one still
  // of it fitted inside a size (answered with Picture).
  OpenClip = 20,
  ClipStill = 21,
  // Replies. Ready is the helper's first message: it is set up and waits
  // (its payload: encodeReady).
  Ready = 100,
  Picture = 101,
  Clip = 102,
  Sound = 103,
  // The helper ran out of its memory bound; it ends after sending this.
  OutOfMemory = 104,
};

struct Message {
  Kind kind = Kind::DecodeFile;
  QByteArray payload;
  int fd = -1;  // the reply file or a stream's ring passed along (owned by the receiver), or -1
  int file = -1;  // the person's file the request is about, opened for reading (likewise), or -1
  // A request's number; its reply repeats it. The helper's Ready has 0.
  quint64 number = 0;
};

// The descriptors a request of this kind carries, exactly: the reply file
// with those answered in it (a clip stream's open: its ring), and the file
// it reads with those that read a file of the person's (an edit only when
// it names one, `namesFile`; it may carry the bytes instead).
struct RequestDescriptors {
  bool fd = false;
  bool file = false;
};
RequestDescriptors requestDescriptors(Kind request, bool namesFile = true);
// Whether `request` carries exactly the descriptors of its kind.
bool carriesItsDescriptors(const Message& request, bool namesFile = true);

enum class ReadStatus { Ok, Closed, TimedOut, Damaged };

// The memory file a pool helper answers pictures and edits in: made by the
// application as the helper starts, sealed against shrinking and growing at
// `bytes` (the most one answer may be), handed over with every request that
// answers in it and reused for the helper's life (DecodeHelperProcess).
struct ReplyFile {
  int fd = -1;
  qint64 bytes = 0;
};
// Whether a request of this kind is answered in the reply file (which then
// rides along with it): decoding a picture, a clip's still, an edit.
bool answersInReplyFile(Kind request);

// One sendmsg of `size` bytes with `fds` attached in one control message
// (none when empty), retried when interrupted: the bytes the socket took
// (the descriptors went with the first), or -1 when the peer has gone.
ssize_t sendWithDescriptors(int socket, const void* data, size_t size, std::span<const int> fds);

// The most payload a reply to a request of this kind carries, honestly:
// a picture's facts or a clip's, a stream's picture or a refusal (words cut
// to kMaxReaderWordsChars by the helper) far below kMaxFactsReplyBytes; a
// sound's facts with its tags (AnswerChecks.h's bounds) below
// kMaxSoundFactsReplyBytes; a block of samples at most kMaxSoundBlockFrames
// of 8 channels. A reply whose header claims more is refused as it is read,
// before its payload is taken (readMessage): no text of the helper's is
// read beyond what its kind can hold.
inline constexpr qint64 kMaxFactsReplyBytes = 8 * 1024;
inline constexpr qint64 kMaxSoundFactsReplyBytes = 8 * 1024 * 1024;
qint64 maxReplyPayload(Kind request);

// Writes one message (and its descriptors, which stay the caller's). False
// when the peer has gone.
bool writeMessage(int socket, const Message& message);
// Reads one message; waits at most until deadline when one is given.
// Payloads longer than maxPayload are Damaged; so is a message with
// descriptors other than those the header declares (at most the two of a
// Message), one riding on the payload, or control data cut short (every
// descriptor received is closed).
ReadStatus readMessage(int socket, Message* message, qint64 maxPayload,
                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// Whether bytes wait to be read on the socket now (not its end): after a
// reply, or before a request, something the helper sent unasked.
bool unaskedBytesWaiting(int socket);

// Payloads. Each decoder returns false on a payload it cannot read.
struct PictureRequest {
  QString path;        // DecodeFile: the file's name; it is read through the descriptor handed along
  QByteArray bytes;    // DecodeData
  QString nameHint;    // DecodeData
  DecodeOptions options;
};
QByteArray encodePictureRequest(const PictureRequest& request);
bool decodePictureRequest(const QByteArray& payload, PictureRequest* request);

// EditPicture: the picture as PictureRequest names it (its options unused)
// and the change.
QByteArray encodeEditRequest(const PictureRequest& picture, const PictureEdit& edit);
bool decodeEditRequest(const QByteArray& payload, PictureRequest* picture, PictureEdit* edit);

// Ready: whether a Landlock domain binds the helper (HelperSandbox.h). Sent
// before the helper has read any file, so it is believed; a payload that
// cannot be read counts as not bound.
QByteArray encodeReady(bool landlocked);
bool decodeReady(const QByteArray& payload, bool* landlocked);

QByteArray encodePath(const QString& path);
bool decodePath(const QByteArray& payload, QString* path);

struct ClipStillRequest {
  QString path;
  double seconds = 0.0;
  QSize bound;  // the picture's largest size, upright
};
QByteArray encodeClipStillRequest(const ClipStillRequest& request);
bool decodeClipStillRequest(const QByteArray& payload, ClipStillRequest* request);

// A decoded picture: the reply's payload describes it (a refusal has no
// sides); its pixels go at the start of the reply file, rows without
// padding (writePictureFile). Its colours are described by a small number,
// never by a colour profile (which only a parser of unbounded input reads):
// the helper converts every picture to sRGB, the colour space the
// application draws in, and says so, or says nothing when the picture
// states no colour space (its bytes are then taken as sRGB too). The application copies them out
// (takePictureReply) once AnswerChecks took the facts: a picture larger than
// the reply file holds, or than was asked, is refused.
inline constexpr qint32 kColourUnstated = 0;
inline constexpr qint32 kColourSrgb = 1;
struct PictureFacts {
  QString error;
  // format: a QImage::Format's value, checked as an integer before it is one.
  qint32 width = 0, height = 0, format = 0;
  qint64 bytesPerLine = 0;
  qint32 colour = kColourUnstated;  // kColourUnstated or kColourSrgb
  QSize sourceSize;
};
// Whether a picture's pixel form is one the helper hands out
// (Format_RGB32, Format_ARGB32_Premultiplied), as its wire integer.
bool handedOutPixelForm(qint32 format);
PictureFacts pictureFacts(const ImageResult& result);
QByteArray encodePictureFacts(const PictureFacts& facts);
bool writePictureFile(int replyFile, const QImage& image);  // false when it does not fit
// What a Picture payload says of its picture; false when unreadable.
bool decodePictureFacts(const QByteArray& payload, PictureFacts* facts);
// The refusal, or the picture copied out of the reply file into memory of
// this process's own (a reply whose facts AnswerChecks took).
ImageResult takePictureReply(const Message& reply, int replyFile);

QByteArray encodeClipReply(const ClipInfo& info, const QString& error);
bool decodeClipReply(const QByteArray& payload, ClipInfo* info, QString* error);

// The tags go as boundedTags leaves them; they are read by readBoundedTags,
// the codec name by readBoundedCodecName. A codec name or tags past their
// bounds are named in *outOfRange (the facts then hold what came before
// them only); without it such a reply is not read (false).
QByteArray encodeSoundReply(const AudioFileInfo& info, const QString& error);
bool decodeSoundReply(const QByteArray& payload, AudioFileInfo* info, QString* error,
                      QString* outOfRange = nullptr);

}  // namespace tessaly::decode_protocol
