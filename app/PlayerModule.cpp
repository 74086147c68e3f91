// The player as the module the vorn-player program loads once it catches the quit signals.
#include "app/HVAppMain.h"

extern "C" __attribute__((visibility("default"))) int vorn_player_main(int argc, char** argv, int quitFd)
{
    return HVAppMain(argc, argv, quitFd);
}
