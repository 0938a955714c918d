#pragma once
// The renderer's random numbers: random transitions, their directions,
// orders, colours and masks. By default they come from the C library's
// rand() (and random() for shuffles), as the rest of the application's
// random choices do; tests install a fixed source.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tessaly {

// A non-negative number from the installed source, else rand().
int renderRand();

// Installs a source for renderRand() and shuffles; nullptr restores the C
// library. Not synchronised: install it before drawing starts.
void setRenderRandomSource(std::function<int()> source);

// The number a shuffle uses: the installed source, else random(), which the
// first shuffle of the process seeds with the current time.
int shuffleRand();

// Shuffles in place: element i is exchanged with element i + r mod (n - i).
template <class Container>
void shuffle(Container& items) {
  const auto n = static_cast<std::int64_t>(items.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t j = i + static_cast<std::int64_t>(static_cast<std::uint32_t>(shuffleRand()) %
                                                         static_cast<std::uint32_t>(n - i));
    std::swap(items[i], items[j]);
  }
}

}  // namespace tessaly
