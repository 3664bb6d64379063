// KORVANE_ASAN is defined in a build with the address sanitizer, which cannot run under a limit
// on address space.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN 1
#endif
#endif
