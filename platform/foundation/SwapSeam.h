#pragma once

#include <functional>

namespace platform {

// Test seam: the moments between a program's check of a file or a folder and the create, write,
// rename or open that relies on it, where another user would swap something in. Empty (the
// default) calls nothing. The hook runs on the thread that passes the moment.
enum class SwapMoment {
    Replacement,   // a FileReplacement is about to look its target up (the caller read it)
    Committing,    // a FileReplacement's caller wrote it and commits it; it is about to examine its target
    Commit,        // a FileReplacement examined its target and is about to take its place
    Create,        // a new output (a reservation, a track's temporary) is about to be made
    Open,          // a checked local input is about to be read
    Locked,        // a RewriteLock was taken; its holder reads the file next
    Prepared,      // a FileReplacement examined its target and made its temporary; its caller reads
                   // what it writes into it next
};
void setSwapHook(std::function<void(SwapMoment)> hook);
void atSwapMoment(SwapMoment moment);

} // namespace platform
