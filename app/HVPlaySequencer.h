#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>

// The order in which the player window opens what it is asked to play; main thread only.
//
// One open runs at a time (`busy()`: the play lock). A request made while an open is in
// progress (a file handed over, a row or a transport command chosen, from an event the open's
// waits serve) is kept and served once that open has returned: hand-overs each in the order they
// came, a choice replaced by a later choice. Every further step of a run (the row after one that
// failed) is queued as an event of its own, so the window answers and a quit is served between
// any two rows; a new run, a stop or the quit drops the steps still queued.
class HVPlaySequencer {
public:
    using Task = std::function<void()>;
    enum class Kind {
        HandOver,  // a file another program handed over: never dropped
        Report,    // what an engine reported about an open: never dropped
        Choice,    // a row, a track or a transport command chosen in the window
    };

    // `post` queues a task for the main thread's event loop.
    explicit HVPlaySequencer(std::function<void(Task)> post) : post_(std::move(post)) {}

    // The scope of one open; the requests kept meanwhile are served when the last one ends.
    class Open {
    public:
        explicit Open(HVPlaySequencer& s) : s_(s)
        {
            ++s_.opens_;
            ++s_.serial_;
        }
        ~Open() { s_.ended(); }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        HVPlaySequencer& s_;
    };

    bool busy() const { return opens_ > 0; }
    // The latest open's number: what a later report of its player is settled against.
    std::uint64_t current() const { return serial_; }
    // True when the request was kept for later: an open is in progress.
    bool defer(Kind kind, Task request);
    // A choice waits, with no hand-over before it: the open in progress need not wait any
    // longer for its file (a hand-over waiting gets its own open in full first).
    bool choiceWaiting() const;

    // The next step of the run, queued as an event; it does nothing once the run was left, or
    // when it comes while another open is in progress.
    void step(Task task);
    // A request from outside the run begins a new one: queued steps are dropped and the
    // playlist files handed over in the last run may be read again.
    void beginRun();
    // Playback stopped or the window quits: queued steps and a waiting choice are dropped.
    void stop();

    // A playlist file met as a row: true the first time in this run (its entries are added once).
    bool firstInRun(const std::string& playlistPath) { return listsOfRun_.insert(playlistPath).second; }

private:
    struct Waiting {
        Kind kind;
        Task request;
    };
    void ended();
    // Serves the request that waited longest, unless an open is in progress again.
    void serveNext();
    void postServe();

    std::function<void(Task)> post_;
    int opens_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t run_ = 0;  // steps carry the run they belong to
    std::deque<Waiting> waiting_;
    bool serving_ = false;  // a serveNext is queued
    std::set<std::string> listsOfRun_;
};
