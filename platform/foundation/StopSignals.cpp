#include "platform/foundation/StopSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};
constexpr std::array kIgnoredSignals = {SIGPIPE, SIGXFSZ};

// The registered temporaries, read by the signal handler: a slot's path is written only while
// the slot is claimed and is read only while it is armed.
enum SlotState : int { Free, Claimed, Armed };
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX] = {};
};
std::array<Slot, 32> slots;

// Write end of the pipe to the watcher thread; -1 when a stop signal ends the program.
std::atomic<int> wakeFd{-1};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, kStopSignals.size()> previous;

constexpr int kFirstRepeatMs = 20;
constexpr int kInterruptRepeats = 5;

// The signal that interrupts a registered thread's blocking call; its handler does nothing.
int interruptSignal() { return SIGRTMIN; }
extern "C" void onInterruptSignal(int) {}

// The threads that stop signals interrupt; the watcher signals them under the lock, so a thread
// is never signalled once it has left the list.
std::mutex interruptedLock;
std::vector<pthread_t>& interruptedThreads()
{
    static std::vector<pthread_t> threads;
    return threads;
}

void interruptThreads()
{
    std::lock_guard<std::mutex> guard(interruptedLock);
    for (pthread_t thread : interruptedThreads())
        ::pthread_kill(thread, interruptSignal());
}

void report(int sig)
{
    char text[40] = "\nStopping on signal ";
    std::size_t length = std::strlen(text);
    char digits[8];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(sig); count == 0 || value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '.';
    text[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

// Only async-signal-safe work: write, unlink and _exit.
extern "C" void onStopSignal(int sig)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, sig);
    const int wake = wakeFd.load();
    if (wake >= 0) {
        // The watcher reports it once the stop was asked for.
        const unsigned char byte = static_cast<unsigned char>(sig);
        [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
        errno = savedErrno;
        return;
    }
    report(sig);
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Armed)
            ::unlink(slot.path);
    ::_exit(1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> stop)
    : StopSignals(stop ? std::function<void(int)>([stop = std::move(stop)](int) { stop(); }) : std::function<void(int)>())
{
}

StopSignals::StopSignals(std::function<void(int)> stop) : stop_(std::move(stop))
{
    if (stop_ && ::pipe2(wake_, O_CLOEXEC) == 0) {
        // A zero byte, which no signal number is, ends the thread.
        watcher_ = std::thread([this] {
            // After a stop the interrupted threads are signalled again a few times, for a thread
            // that was between its check of the stop and its blocking call the first time.
            int repeats = 0, wait = -1;
            for (;;) {
                pollfd wake{wake_[0], POLLIN, 0};
                const int ready = ::poll(&wake, 1, wait);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready == 0) {
                    interruptThreads();
                    wait = ++repeats < kInterruptRepeats ? wait * 2 : -1;
                    continue;
                }
                unsigned char sig = 0;
                const ssize_t n = ready > 0 ? ::read(wake_[0], &sig, 1) : -1;
                if (n < 0 && errno == EINTR)
                    continue;
                if (n != 1 || sig == 0)
                    return;
                // Said once the stop is asked for, so that the work the message is seen to stop
                // cannot outrun it.
                stop_(sig);
                report(sig);
                interruptThreads();
                repeats = 0;
                wait = kFirstRepeatMs;
            }
        });
        wakeFd.store(wake_[1]);
        // The stop signals reach the watcher alone: a thread of the program is interrupted
        // only by the signal below, which comes after the stop function has run.
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : kStopSignals)
            sigaddset(&stops, sig);
        ::pthread_sigmask(SIG_BLOCK, &stops, &previousMask_);
        masked_ = true;
        struct sigaction interrupt {};
        sigemptyset(&interrupt.sa_mask);
        interrupt.sa_handler = onInterruptSignal; // without SA_RESTART: the blocking call returns EINTR
        ::sigaction(interruptSignal(), &interrupt, &previousInterrupt_);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int sig : kStopSignals)
        sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onStopSignal;
    std::size_t at = 0;
    for (int sig : kStopSignals) {
        // One ignored when the program started (nohup, a shell's background job) stays ignored.
        struct sigaction& was = previous[at++];
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            ::sigaction(sig, &action, nullptr);
    }
    action.sa_handler = SIG_IGN;
    for (int sig : kIgnoredSignals)
        ::sigaction(sig, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // A stop signal held back meanwhile arrives here, while the handler is still the program's.
    if (masked_)
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    std::size_t at = 0;
    for (int sig : kStopSignals)
        ::sigaction(sig, &previous[at++], nullptr);
    wakeFd.store(-1);
    if (watcher_.joinable()) {
        const unsigned char end = 0;
        while (::write(wake_[1], &end, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
        ::sigaction(interruptSignal(), &previousInterrupt_, nullptr);
    }
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

int StopSignals::received()
{
    return firstSignal.load();
}

StopInterruptsThread::StopInterruptsThread()
{
    std::lock_guard<std::mutex> guard(interruptedLock);
    interruptedThreads().push_back(::pthread_self());
}

StopInterruptsThread::~StopInterruptsThread()
{
    std::lock_guard<std::mutex> guard(interruptedLock);
    auto& threads = interruptedThreads();
    for (auto it = threads.begin(); it != threads.end(); ++it) {
        if (::pthread_equal(*it, ::pthread_self())) {
            threads.erase(it);
            break;
        }
    }
}

StopSignalsHeld::StopSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kStopSignals)
        sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopSignalsHeld::~StopSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int removeOnStop(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed, std::memory_order_acquire)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(Armed, std::memory_order_release);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void keepOnStop(int handle)
{
    if (handle >= 0 && static_cast<std::size_t>(handle) < slots.size())
        slots[static_cast<std::size_t>(handle)].state.store(Free, std::memory_order_release);
}

} // namespace platform
