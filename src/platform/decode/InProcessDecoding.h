#pragma once
// Decoding in this process, for tests, tools and benchmarks: installs the
// readers themselves as the routes pictures, clip and sound probes, clip
// checks and stills, and playing clips go by (PictureDecodeRoute,
// MediaProbeRoute, ClipDecodeRoute, MediaStreamRoute). The application never
// links this (its library, tessaly_platform_decoders, holds the readers): it
// decodes in helper processes (IsolatedDecoding) and nowhere else.
//
// A later IsolatedDecoding replaces these routes for its life and puts them
// back when it ends.

namespace tessaly {

// Installs the in-process routes, replacing whatever was installed. Any
// thread; calls in progress keep the route they took.
void installInProcessDecoding();

}  // namespace tessaly
