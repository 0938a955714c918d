#pragma once
// A clip played through a helper process of its own (StreamProtocol.h): the
// helper decodes the clip and converts each picture, fitted inside the bound
// the caller asked for, into a ring of picture slots in a memory file this
// side made, sealed against shrinking and growing, and maps read-only; each
// frame handed out is its slot, lent until the frame goes (ClipPictureRing). The
// helper is bounded and watched as StreamHelperLink says; a helper that fails
// is ended, and the stream fails with readingStopped() and a message naming
// the clip and why. A helper killed from outside or at its lifetime is
// replaced (StreamHelperLink.h) by a fresh one, which opens the clip again
// and winds on to the picture the stream had reached (in one request), so
// the pictures read on are those the first would have given.
//
// Threads: as ClipStream; calls are serialised by the stream's lock. The
// helper ends and is reaped when the stream goes.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/media/ClipStream.h"
#include "platform/media/ReadingInterrupt.h"

#include <QSize>
#include <QString>

#include <memory>

namespace tessaly {

// The most pictures of a stream a caller may hold at once (its ring's lent
// slots; the ring has one spare beside them).
inline constexpr int kMaxClipStreamPicturesHeld = 8;

// Opens `path` in a fresh helper started as `config` says (its executable,
// bounds and environment; the pool's own helpers are not used), with a ring
// of `picturesHeld` picture slots lent to the frames it hands out
// (MediaStreamRoute::openClip). nullptr with *error set when the path is not
// a regular file (refused as the pool refuses it, before any helper starts),
// the helper cannot be started, or refuses or stops on the clip. `interrupt` (may be
// null) ends the helper at once when interrupted: the open, or a picture,
// skip or rewind waiting on it returns, and the stream is stopped.
std::shared_ptr<ClipStream> openClipStreamInHelper(const DecodeHelperPool::Config& config, const QString& path,
                                                   QSize bound, int picturesHeld, QString* error,
                                                   const std::shared_ptr<ReadingInterrupt>& interrupt = {});

}  // namespace tessaly
