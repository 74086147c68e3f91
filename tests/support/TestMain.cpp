// main() of every test executable: the environment every case expects (no display, no sound
// card, a fast audio clock, a UTF-8 locale), unless the caller set it already.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("VORN_AUDIO_SINK", "null", 0);
    ::setenv("VORN_AUDIO_CLOCK", "fast", 0);
    ::setenv("LC_ALL", "C.UTF-8", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
