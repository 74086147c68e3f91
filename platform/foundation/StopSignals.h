#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace platform {

// The signals of a command-line program that writes a user's files, made at the start of main()
// before any other thread. A stop signal (an interrupt, a termination, a hang-up, a quit, the two
// user signals, an alarm or a spent CPU time limit: whatever would end the program unasked) is
// reported on standard error as "Stopping on signal N." (with `stop`, once it was called, so the
// line says that the stop was asked for); a stop signal that was ignored when the object was made
// (nohup, a shell's background job) stays ignored; a broken pipe and an exceeded file size
// limit are ignored, so that the write that fails reports itself and its temporary is removed on
// the usual path.
class StopSignals {
public:
    // Without `stop`, a stop signal removes the temporaries registered with removeOnStop() and
    // ends the program with status 1. With `stop`, each stop signal calls it (with the signal's
    // number, where it takes one) on a thread of this object's own, to which the stop signals are
    // left (the constructing thread, and the threads it starts later, hold them back), reports it
    // once the function has returned, then interrupts the threads of StopInterruptsThread; the
    // program then winds up its work and removes what it was writing itself.
    explicit StopSignals(std::function<void()> stop = {});
    explicit StopSignals(std::function<void(int)> stop);
    // Puts the previous dispositions of the stop signals back and ends the thread. A broken pipe
    // and a file size limit stay ignored, so that the last flush of standard output at the exit
    // reports itself too.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal that came in since the program started; 0 when none did.
    static int received();

private:
    std::function<void(int)> stop_;
    std::thread watcher_;
    struct sigaction previousInterrupt_ {};
    sigset_t previousMask_{};
    bool masked_ = false;
    int wake_[2] = {-1, -1};
};

// While it lives, the thread that made it is interrupted by every stop signal that a StopSignals
// with a stop function takes in: once the stop function has run, the thread gets a signal whose
// handler restarts nothing, so a blocking call it is in (the open or read of a FIFO, a stalled
// file) returns EINTR and its caller can look at what the stop function set.
class StopInterruptsThread {
public:
    StopInterruptsThread();
    ~StopInterruptsThread();
    StopInterruptsThread(const StopInterruptsThread&) = delete;
    StopInterruptsThread& operator=(const StopInterruptsThread&) = delete;
};

// Holds the stop signals back from the calling thread while it lives, so that a temporary made
// and registered meanwhile is never left behind by a signal that came in between.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Registers a temporary that a stop signal ending the program removes; a handle for
// keepOnStop(), -1 when no more can be registered.
int removeOnStop(const std::string& path);
// Forgets the registration (the temporary was renamed or removed); -1 is ignored.
void keepOnStop(int handle);

} // namespace platform
