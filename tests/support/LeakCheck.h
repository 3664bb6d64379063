// Keeps what the leak checker must see in view until the window tests end.
#pragma once

#include <dlfcn.h>

namespace korvane::test {

// Under the test display the browser engine draws through Mesa's software renderer, which keeps
// two blocks in its own globals and is unloaded at exit, before the leak check: the blocks would
// then count as leaks, allocated by code no longer mapped and so named after no library. Loaded
// here for good, the renderer's globals stay in view and the blocks are not leaks.
inline void KeepSoftwareRendererLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    (void)::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
}

}  // namespace korvane::test
