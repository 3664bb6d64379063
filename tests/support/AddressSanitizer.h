// KORVANE_ASAN is defined in a build with the address sanitizer; KORVANE_SANITIZED in a build with
// it or with the thread sanitizer, neither of which can run under a limit on address space or
// keeps only the program's own memory.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN 1
#endif
#endif

#if defined(KORVANE_ASAN) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_SANITIZED 1
#endif
#endif
