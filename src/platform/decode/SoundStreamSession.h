#pragma once
// A sound file read through a helper process of its own (StreamProtocol.h):
// the helper decodes the file and hands out its samples in blocks, each
// checked before it is taken (never more frames than asked, exactly
// frames x channels x 4 bytes). The helper is bounded and watched as
// StreamHelperLink says; a helper that fails is ended, and the stream reads
// nothing more, with readingStopped() and a message naming the file and why.
// A helper killed from outside or at its lifetime is replaced
// (StreamHelperLink.h) by a fresh one, which opens the file again and winds
// it to the sample the stream had reached, so the samples read on are those
// the first would have given.
//
// Threads: as SoundStream. The helper ends and is reaped when the stream goes.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/WarmStreamHelpers.h"
#include "platform/media/ReadingInterrupt.h"
#include "platform/media/SoundStream.h"

#include <QString>

#include <memory>

namespace tessaly {

// Opens `path` in a fresh helper started as `config` says, to hand out
// samples in `format`. nullptr with *error set when the path is not a
// regular file (refused as the pool refuses it, before any helper starts),
// the helper cannot be started, or refuses or stops on the file; every
// refusal and errorString() names the file. `interrupt` (may be null) ends
// the helper at once when interrupted: the open, a read or a seek waiting on
// it returns, and the stream is stopped. `warm` (may be null): helpers
// started ahead with `config`; the stream takes one of those when one is
// ready, and starts its own only when none is.
std::unique_ptr<SoundStream> openSoundStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                     AudioReadFormat format, QString* error,
                                                     const std::shared_ptr<ReadingInterrupt>& interrupt = {},
                                                     WarmStreamHelpers* warm = nullptr);

}  // namespace tessaly
