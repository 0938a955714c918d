#pragma once
// Test-only: keeps the GL driver that libGL loaded on demand mapped until the
// process ends. The driver keeps some process-lifetime allocations; when it
// is unloaded before the leak check runs, those show up as leaks from an
// unknown module that no suppression can name. Pinned, they are attributed
// to the driver and suppressed by tests/lsan.supp.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace tessaly::test {

inline void pinGLDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace tessaly::test
