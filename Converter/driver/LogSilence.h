#pragma once

namespace driver {

// While one exists on a thread, nothing that thread logs reaches the process's FFmpeg log sink
// (the driver's own messages and the libraries' alike); other threads log as before. Nests.
class ThreadLogSilence {
public:
    ThreadLogSilence();
    ~ThreadLogSilence();
    ThreadLogSilence(const ThreadLogSilence&) = delete;
    ThreadLogSilence& operator=(const ThreadLogSilence&) = delete;
};

bool log_silenced_on_this_thread();

} // namespace driver
