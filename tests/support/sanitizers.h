// Whether this build runs under a sanitizer, for tests whose time limits
// hold only in a plain build (a sanitizer slows every run several times).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TX26_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define TX26_TEST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TX26_TEST_ASAN)
#define TX26_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(TX26_TEST_TSAN)
#define TX26_TEST_TSAN 1
#endif

namespace testsan {
#ifdef TX26_TEST_TSAN
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#ifdef TX26_TEST_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitized;
#endif
}  // namespace testsan
