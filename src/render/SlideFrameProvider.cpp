/*
 * Keeps the provider in an atomic pointer that any thread may read; the pointer is never owned or
 * deleted here.
 */
#include "render/SlideFrameProvider.h"

#include <atomic>

namespace tessaly {

namespace {
std::atomic<SlideFrameProvider*> g_provider{nullptr};
}

void setSlideFrameProvider(SlideFrameProvider* provider) { g_provider.store(provider); }
SlideFrameProvider* slideFrameProvider() { return g_provider.load(); }

}  // namespace tessaly
