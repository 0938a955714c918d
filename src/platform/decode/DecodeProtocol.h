#pragma once
// The messages between the application and a decode helper over a Unix
// stream socket. A message is a fixed header (kind, whether a descriptor
// rides along, payload length) followed by its payload, written with
// QDataStream. A decoded picture's pixels travel in a memory file (memfd)
// whose descriptor rides along with the reply, so the application maps them
// instead of copying them through the socket.
//
// The helper reads untrusted files: everything read from it is checked
// before use: payload lengths, at most one descriptor (readMessage refuses
// more, or control data cut short, closing every one), picture sizes against
// the memory file's size, and each fact against its kind's range
// (AnswerChecks.h).

#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureEdit.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <QByteArray>
#include <QColorSpace>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace tessaly::decode_protocol {

enum class Kind : quint32 {
  // Requests.
  DecodeFile = 1,
  DecodeData = 2,
  ProbeClip = 3,
  ProbeSound = 4,
  // A picture file or encoded bytes decoded at full size, changed and
  // encoded again as JPEG (answered with Edited).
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
  Edited = 105,
};

struct Message {
  Kind kind = Kind::DecodeFile;
  QByteArray payload;
  int fd = -1;  // a descriptor passed along (owned by the receiver), or -1
};

enum class ReadStatus { Ok, Closed, TimedOut, Damaged };

// Writes one message (and its descriptor, which stays the caller's). False
// when the peer has gone.
bool writeMessage(int socket, const Message& message);
// Reads one message; waits at most until deadline when one is given.
// Payloads longer than maxPayload are Damaged; so is a message with more
// than one descriptor, one the header does not declare, one riding on the
// payload, or control data cut short (every descriptor received is closed).
ReadStatus readMessage(int socket, Message* message, qint64 maxPayload,
                       std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Payloads. Each decoder returns false on a payload it cannot read.
struct PictureRequest {
  QString path;        // DecodeFile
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

// Edited: the refusal, or the encoded bytes in a memory file sealed at
// their size (attached to the reply), whose size the payload gives. The
// application takes only a file so sealed of exactly that size, and no more
// than `mostBytes`.
QByteArray encodeEditedReply(const QString& error, qint64 bytes);
int writeEncodedFile(const QByteArray& bytes);  // the memory file, or -1
EditedPicture decodeEditedReply(Message& reply, qint64 mostBytes);
// The refusal and the size an Edited payload gives; false when unreadable.
bool decodeEditedFacts(const QByteArray& payload, QString* error, qint64* bytes);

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

// A decoded picture: the reply's payload describes it; its pixels go in a
// memory file sealed at their size (writePictureFile: rows without padding;
// platform/decode/SealedMemory.h), attached to the reply. A reply whose
// file is not sealed or not exactly the picture's size is refused.
QByteArray encodePictureReply(const ImageResult& result);
int writePictureFile(const QImage& image);  // the memory file, or -1
ImageResult decodePictureReply(const Message& reply);
// What a Picture payload says of its picture; false when unreadable.
struct PictureFacts {
  QString error;
  qint32 width = 0, height = 0, format = 0;
  qint64 bytesPerLine = 0;
  QColorSpace colorSpace;
  QSize sourceSize;
};
bool decodePictureFacts(const QByteArray& payload, PictureFacts* facts);

QByteArray encodeClipReply(const ClipInfo& info, const QString& error);
bool decodeClipReply(const QByteArray& payload, ClipInfo* info, QString* error);

QByteArray encodeSoundReply(const AudioFileInfo& info, const QString& error);
bool decodeSoundReply(const QByteArray& payload, AudioFileInfo* info, QString* error);

}  // namespace tessaly::decode_protocol
