#pragma once
// Hand-overs that ThreadSanitizer cannot see, made visible to it. Qt is not
// built with the sanitizer, so the lock under which its event queue takes a
// posted event from one thread and gives it to another leaves no trace: the
// sanitizer would report the task's captured data, and Qt's queue itself, as
// shared without order. These helpers mark such a hand-over as the release
// and acquire it is, and keep the posting thread's accesses inside Qt's
// queue (guarded by Qt's own lock) out of the sanitizer's record. Without
// ThreadSanitizer they compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define TESSALY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSALY_THREAD_SANITIZER 1
#endif
#endif

#if defined(TESSALY_THREAD_SANITIZER)
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace tessaly::sanitizer {

// What this thread did before handing `token` over happens before what the
// thread that takes it over does after takeOver(token).
inline void handOver([[maybe_unused]] const void* token) {
#if defined(TESSALY_THREAD_SANITIZER)
  __tsan_release(const_cast<void*>(token));
#endif
}
inline void takeOver([[maybe_unused]] const void* token) {
#if defined(TESSALY_THREAD_SANITIZER)
  __tsan_acquire(const_cast<void*>(token));
#endif
}

// While it lives, this thread's memory accesses are not recorded: only
// around a call into a library's own lock-guarded structure.
class UnrecordedAccesses {
 public:
  UnrecordedAccesses() {
#if defined(TESSALY_THREAD_SANITIZER)
    __tsan_ignore_thread_begin();
#endif
  }
  ~UnrecordedAccesses() {
#if defined(TESSALY_THREAD_SANITIZER)
    __tsan_ignore_thread_end();
#endif
  }
  UnrecordedAccesses(const UnrecordedAccesses&) = delete;
  UnrecordedAccesses& operator=(const UnrecordedAccesses&) = delete;
};

}  // namespace tessaly::sanitizer
