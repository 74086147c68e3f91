// main() of every test executable: the environment every case expects (no display, no sound
// card, a fast audio clock, a UTF-8 locale), unless the caller set it already.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORN_TSAN 1
#endif
#elif defined(__SANITIZE_THREAD__)
#define VORN_TSAN 1
#endif

#ifdef VORN_TSAN
// ThreadSanitizer sees no order made inside the uninstrumented Qt and GLib: their locks, atomics
// and futex waits are invisible to it, so memory they hand between their own threads (image
// loading pool, bus connection) looks raced. What these libraries allocate and free goes unchecked.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6DBus.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("VORN_AUDIO_SINK", "null", 0);
    ::setenv("VORN_AUDIO_CLOCK", "fast", 0);
    ::setenv("LC_ALL", "C.UTF-8", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
