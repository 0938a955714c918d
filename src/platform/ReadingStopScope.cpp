/*
 * Keeps each thread's innermost stop token in a thread-local; a scope swaps its token in and
 * restores the previous one when destroyed.
 */
#include "platform/ReadingStopScope.h"

#include <utility>

namespace tessaly {

namespace {
thread_local std::stop_token t_current;
}  // namespace

ReadingStopScope::ReadingStopScope(std::stop_token token) : previous_(std::exchange(t_current, std::move(token))) {}

ReadingStopScope::~ReadingStopScope() { t_current = std::move(previous_); }

std::stop_token ReadingStopScope::current() { return t_current; }

}  // namespace tessaly
