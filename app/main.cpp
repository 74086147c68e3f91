// The vorn-player program: catches the quit signals first, then loads the player, whose
// libraries (Qt, FFmpeg and what they bring, some hundreds) take a noticeable time to load: a
// quit signal meanwhile waits in the pipe instead of ending the program with nothing saved.
#include "app/QuitSignals.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kModuleName = "libvorn_player_app.so";

// The player module: beside this program's own file (the build folder), else in the folder it
// is installed into, relative to the installed program.
std::string modulePath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    const std::string beside = folder + kModuleName;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return folder + VORN_MODULE_FROM_PROGRAM + "/" + kModuleName;
}

} // namespace

int main(int argc, char** argv)
{
    const int quitFd = catchQuitSignals();
    const std::string path = modulePath();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char**, int);
    const auto entry = module ? reinterpret_cast<Entry>(::dlsym(module, "vorn_player_main")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "vorn-player: cannot load %s: %s\n", path.c_str(), ::dlerror());
        return 1;
    }
    return entry(argc, argv, quitFd);
}
