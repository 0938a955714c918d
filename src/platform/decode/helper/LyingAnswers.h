#pragma once
// For tests only: answers a helper taken over by a crafted file could give,
// so that the application's checks of every answer (AnswerChecks.h) are
// tried against the real helper. Built into the tests' helper alone
// (TestFaults.h); in the shipped helper each function below is an inline one
// that answers honestly. TESSALY_DECODE_HELPER_FAULT="lie-WHAT:NAME" makes
// the tests' helper lie in its answers about a file whose name contains NAME:
//   extra-fd   the reply carries a descriptor, which no reply may (the
//              helper's /dev/null), many-fds 65 (past the room the
//              application gives them);
//   side       a picture's own size, a clip's sides: 2147483647;
//   overfill   a picture's sides claim more pixels than its reply file
//              holds (within the pictures' cap when the file is);
//   negative   a picture's own size, a clip's width: negative;
//   nan, inf, huge  a clip's or a sound's length NaN, infinite or 1e308;
//   time-nan   a clip stream's third picture at NaN seconds;
//   rate       a clip's frame rate NaN, a sound's sample rate 2147483647;
//   channels   a sound's channels 2147483647;
//   tags       200,002 tags; tag-value  a tag's value of 1,000,000
//              characters (each written as it is: the honest encoding
//              bounds them);
//   back       a clip stream's third picture before the second;
//   resize     a clip stream's third picture half as wide as the others;
//   edit-unturned  an edit answered with the picture unchanged;
//   short-rows     a picture's rows a pixel shorter than its width;
//   words          a refusal of 1,800 characters (past the words' bound,
//                  within what a picture's reply holds), with line breaks,
//                  a terminal's escape sequences, tag characters and a
//                  surrogate without its pair; flood  one of 31 million;
//   giant      the reply's header claims a payload of 1 GiB;
//   form       a picture's pixel form 256 (no QImage::Format);
//   colour     a picture's colour description 7 (none the helper gives);
//   twice      every reply sent twice (a stream's from its third picture
//              or block), both in one write, so the second is there as the
//              first is read;
//   number     every reply numbered one past its request's (a stream's
//              from its third picture or block);
//   unasked    (any NAME: the helper has read no file yet) a picture reply
//              numbered as the first request will be, sent with Ready,
//              before anything was asked.

#include "platform/decode/DecodeProtocol.h"

#include <QByteArray>
#include <QString>

namespace tessaly::decode_helper {

#ifdef TESSALY_DECODE_HELPER_TEST_FAULTS

// The lie asked for the file `name` ("side", "nan", ...); empty for none.
QByteArray lieFor(const QString& name);

void lieAboutPicture(const QByteArray& lie, ImageResult* result);
// What the Picture reply says, `replyFile` being the file it is answered in.
void lieAboutPictureFacts(const QByteArray& lie, int replyFile, decode_protocol::PictureFacts* facts);
// The Picture reply's payload: the facts as encodePictureFacts writes them,
// or with "words" and "flood" with the long refusal written as it is (the
// honest encoding cuts it).
QByteArray lyingPictureFacts(const QByteArray& lie, const decode_protocol::PictureFacts& facts);
void lieAboutClip(const QByteArray& lie, ClipInfo* info);
// The Sound reply's payload, as encodeSoundReply writes it but for the lie.
QByteArray lyingSoundReply(const QByteArray& lie, AudioFileInfo info, const QString& error);
// A clip stream's `picture`-th picture time (counted from 1).
double lieAboutFrameTime(const QByteArray& lie, int picture, double seconds);
// A clip stream's `picture`-th picture width (counted from 1).
qint32 lieAboutFrameWidth(const QByteArray& lie, int picture, qint32 width);
// The change an edit works instead of the one asked ("edit-unturned": none).
void lieAboutEdit(const QByteArray& lie, PictureEdit* edit);
// The lie that applies to a stream's reply to its `picture`-th picture or
// block (0: any other request): "twice" and "number" from the third on.
QByteArray lieAboutStreamReply(const QByteArray& lie, int picture);
// Sends `reply` as writeMessage does, with the descriptors the lie adds
// ("extra-fd", "many-fds") though the header declares one at most, twice
// ("twice"), numbered one past its request's ("number") or with a header
// claiming 1 GiB of payload ("giant"); false when the peer has gone.
bool writeLyingMessage(int socket, const QByteArray& lie, const decode_protocol::Message& reply);
// The bytes of the helper's Ready as framed, and with "unasked" a reply
// nothing asked for after them, to go in one write (sendReady). Made
// before the helper's allocations are counted: the send allocates nothing.
QByteArray readyBytes(const decode_protocol::Message& ready);
// Sends them; false when the peer has gone.
bool sendReady(int socket, const QByteArray& bytes);

#else

inline QByteArray lieFor(const QString&) { return {}; }
inline void lieAboutPicture(const QByteArray&, ImageResult*) {}
inline void lieAboutPictureFacts(const QByteArray&, int, decode_protocol::PictureFacts*) {}
inline QByteArray lyingPictureFacts(const QByteArray&, const decode_protocol::PictureFacts& facts) {
  return decode_protocol::encodePictureFacts(facts);
}
inline void lieAboutClip(const QByteArray&, ClipInfo*) {}
inline QByteArray lyingSoundReply(const QByteArray&, const AudioFileInfo& info, const QString& error) {
  return decode_protocol::encodeSoundReply(info, error);
}
inline double lieAboutFrameTime(const QByteArray&, int, double seconds) { return seconds; }
inline qint32 lieAboutFrameWidth(const QByteArray&, int, qint32 width) { return width; }
inline void lieAboutEdit(const QByteArray&, PictureEdit*) {}
inline QByteArray lieAboutStreamReply(const QByteArray&, int) { return {}; }
inline bool writeLyingMessage(int socket, const QByteArray&, const decode_protocol::Message& reply) {
  return decode_protocol::writeMessage(socket, reply);
}
// The Ready goes as it is: writeMessage allocates nothing.
inline decode_protocol::Message readyBytes(const decode_protocol::Message& ready) { return ready; }
inline bool sendReady(int socket, const decode_protocol::Message& ready) {
  return decode_protocol::writeMessage(socket, ready);
}

#endif

}  // namespace tessaly::decode_helper
