/*
 * Both generators first use one installed source, kept in a lazily constructed static; without
 * one, renderRand falls back to rand(), and shuffleRand falls back to random(), which the first
 * shuffle seeds with the current time.
 */
#include "render/RenderRandom.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace tessaly {

namespace {
std::function<int()>& installedSource() {
  static std::function<int()> source;
  return source;
}
std::atomic<bool> g_shuffleSeeded{false};
}  // namespace

int renderRand() {
  const auto& source = installedSource();
  // Masking the sign bit keeps an installed source's result non-negative, like rand()'s range.
  if (source) return source() & 0x7fffffff;
  return std::rand();
}

void setRenderRandomSource(std::function<int()> source) { installedSource() = std::move(source); }

int shuffleRand() {
  const auto& source = installedSource();
  if (source) return source() & 0x7fffffff;
  if (!g_shuffleSeeded.exchange(true)) srandom(static_cast<unsigned>(std::time(nullptr)));
  return static_cast<int>(random());
}

}  // namespace tessaly
