#pragma once
// The checks every answer of a decode helper passes before the application
// uses any of it. A helper reads files a person brings; one taken over by a
// crafted file can answer anything, so each fact is held to the range its
// kind can have, and a picture edit's answer to the size it must have.
//
// Each check returns empty when the answer is within range, else a few
// words saying what is wrong ("a width of 2147483647 pixels"); refusal()
// makes the sentence that names the file. The receiving side then ends the
// helper as it would a crashed one.

#include "platform/decode/DecodeProtocol.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <QByteArray>
#include <QDataStream>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>

namespace tessaly::answer_checks {

// A sound's tags: the helper answers the first kMaxTags (boundedTags, which
// its reply's encoder applies), their keys and values cut to these lengths
// (the application shows a title, an artist, a genre; a lyrics tag of a few
// pages fits), so an answer past them is a lie (readBoundedTags).
inline constexpr int kMaxTags = 128;
inline constexpr int kMaxTagKeyChars = 256;
inline constexpr int kMaxTagValueChars = 16384;
// A codec's short name ("mp3", "aac") is far below this.
inline constexpr int kMaxCodecNameChars = 64;
// The least bytes a file holds for each second it plays: no reader's codec
// keeps a second of sound or pictures in less than one byte (silence in the
// leanest of them, and a still clip's unchanged pictures, take several
// bytes a second with their container), so a length past one second for
// each byte of the file is no length the file can hold.
inline constexpr double kMostSecondsPerFileByte = 1.0;

// The tags as the honest helper answers them (within the bounds above).
QMap<QString, QString> boundedTags(const QMap<QString, QString>& tags);

// No reply carries a descriptor: a picture's pixels (a changed one's too) come
// in the reply file the application made (DecodeProtocol.h), and a reply
// with one is damaged (DecodeHelperProcess, StreamHelperLink).

// A decoded picture: sides within the pictures' cap and within `maxSide`
// when one was asked (0: none), or within `bound` (a clip's still); its own
// upright size unknown (invalid) or within the cap; its pixels in the form
// the readers hand out, in unpadded rows no larger than the reply file of
// `replyFileBytes`. A refusal has no sides.
QString pictureOutOfRange(const decode_protocol::Message& reply, qint64 replyFileBytes, int maxSide,
                          QSize bound = {});

// A clip's facts: sides within the pictures' cap (0 while unknown), a
// length finite and within what `fileBytes` can hold, a frame rate finite
// and within the most a reader believes (0 when unknown), a rotation finite.
QString clipOutOfRange(const ClipInfo& info, qint64 fileBytes);
// A sound's facts: a length as a clip's; with sound, a rate and channels
// the mixer takes; tags and codec name within the bounds above.
QString soundOutOfRange(const AudioFileInfo& info, qint64 fileBytes);
// A clip stream's picture time: finite, not before zero, not before the
// picture before it (`previous`, negative for none).
QString frameTimeOutOfRange(double seconds, double previous);

// The size of the picture a JPEG's markers declare (its first SOFn header
// after SOI), read through `read(offset, length)`, which gives the file's
// bytes there (fewer at its end). Upright: swapped when the picture's Exif
// orientation (the first Exif APP1 segment) turns it a quarter. Invalid
// when the bytes are no JPEG with such a header.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;
QSize jpegUprightSize(const ReadAt& read);
QSize jpegUprightSize(const QByteArray& bytes);
// The size an edit's answer must have: the source's upright size, swapped
// for a quarter turn. Invalid when the source's size cannot be read.
QSize editedSize(QSize uprightSource, int quarterTurns);
// An edit's answer: a refusal, or a picture as pictureOutOfRange takes it
// of exactly the `expected` sides (the application encodes it).
QString editedPictureOutOfRange(const decode_protocol::Message& reply, qint64 replyFileBytes, QSize expected);

// A reader's words (a refusal, a stream's stop) as the person may read
// them: at most kMaxReaderWordsChars characters, cut between characters
// (a longer text ends in "..."), every control or format character (line
// breaks, a terminal's escape sequences, a direction override) a space,
// taken by code point: tag characters (U+E0000 to U+E007F, invisible) and
// surrogates without their pair are dropped. The honest helper sends its
// words so bounded (the encoders apply it); the application reads them
// with readBoundedWords.
inline constexpr int kMaxReaderWordsChars = 300;
QString boundedWords(const QString& words);
// Reads a text written as QDataStream writes a QString (a byte length, then
// UTF-16 units; a null string's length all ones) as the application reads
// every text a reply carries (DecodeProtocol, StreamProtocol): no more of it
// than the bound is decoded or copied, the rest is stepped over where it
// lies, and the words come out as boundedWords makes them. False, with the
// stream's status set, when the text is cut short or its length is odd.
bool readBoundedWords(QDataStream& stream, QString* words);
// Reads a sound's tags written as QDataStream writes a QMap<QString,
// QString> (a count, then each key and value as a text) as the application
// reads a reply's tags: nothing is made beyond the bounds above. A count
// more than the bytes left can hold, or a text cut short or of an odd
// length, is no map: false, with the stream's status set. A count past
// kMaxTags, or a key or value past its length, is an answer no honest
// helper gives: *outOfRange names it ("699050 tags", "a tag value of 20000
// characters") and the reading stops there, nothing made of what follows;
// of a long text no more than its bound is copied, the rest stepped over.
bool readBoundedTags(QDataStream& stream, QMap<QString, QString>* tags, QString* outOfRange);
// Reads a sound's codec name (a text as QDataStream writes it) copying at
// most kMaxCodecNameChars of it: a longer one is named in *outOfRange ("a
// codec name of 4000000 characters") and stepped over. False, with the
// stream's status set, when it is cut short or of an odd length.
bool readBoundedCodecName(QDataStream& stream, QString* name, QString* outOfRange);
// A reader's refusal as the application tells it: its words (bounded)
// after the application's naming of the file ("The picture "x" was not
// read. ..."; `subject` the first part, `name` the file's name as the
// application knows it), unless they name the file already (a reader's
// message that names it, or the application's own).
QString namedWords(const QString& subject, const QString& name, const QString& words,
                   const QString& outcome = QStringLiteral("was not read"));

// "The clip "x" could not be read: its reader answered a length of nan
// seconds, which no such file has; the answer was refused and the reader
// stopped."
QString refusal(const QString& subject, const QString& what);

// "The clip "x" could not be read: its reader broke off or answered out of
// turn (...)": a helper that broke the protocol (a reply out of turn, one
// that cannot be read, descriptors or a length no reply has). Nothing says
// the file is at fault: the words say so.
QString brokeProtocol(const QString& subject);

// The size of the regular file at `path` (0 when it cannot be told).
qint64 fileBytes(const QString& path);

}  // namespace tessaly::answer_checks
