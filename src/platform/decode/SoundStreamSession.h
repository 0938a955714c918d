#pragma once
// A sound file read through a helper process of its own (StreamProtocol.h):
// the helper decodes the file and hands out its samples in blocks, each
// checked before it is taken (never more frames than asked, exactly
// frames x channels x 4 bytes). The helper is bounded and watched as
// StreamHelperLink says; a helper that fails is ended, and the stream reads
// nothing more, with readingStopped() and a message naming the file and why.
//
// Threads: as SoundStream. The helper ends and is reaped when the stream goes.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/media/SoundStream.h"

#include <QString>

#include <memory>

namespace tessaly {

// Opens `path` in a fresh helper started as `config` says, to hand out
// samples in `format`. nullptr with *error set when the helper cannot be
// started, or refuses or stops on the file.
std::unique_ptr<SoundStream> openSoundStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                     AudioReadFormat format, QString* error);

}  // namespace tessaly
