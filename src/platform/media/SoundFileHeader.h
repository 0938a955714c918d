#pragma once
// Reads the chunk headers of the two uncompressed sound formats whose
// demuxers turn certain damage into error codes that say nothing of the file
// (a frame count of 2^31 or more read as a negative error, a chunk claiming
// 4 GB or a rate that is no number read as "invalid data"). The checks run
// before the file is handed to the demuxer and name what is wrong in words.
// Private to src/platform/media.

#include <QIODevice>
#include <QString>

namespace tessaly::media {

// Why the AIFF or WAV file at `path` cannot be read, in words; empty for any
// other file and for one whose header is sound. Checked: an AIFF's "COMM"
// chunk (a frame count of 2^31 or more, a sample rate that is not a finite
// number), and every chunk of either format before its sound data (a size
// running past the end of the file).
QString soundHeaderFault(const QString& path);
// The same of the file `file` holds, open for reading at its start (a
// random-access device: its size is the file's).
QString soundHeaderFault(QIODevice* file);

}  // namespace tessaly::media
