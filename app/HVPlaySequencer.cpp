#include "app/HVPlaySequencer.h"

#include <algorithm>

bool HVPlaySequencer::defer(Kind kind, Task request)
{
    if (!busy())
        return false;
    if (kind == Kind::Choice) {
        // The later choice is the one the user means.
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [](const Waiting& w) { return w.kind == Kind::Choice; }),
                       waiting_.end());
    }
    waiting_.push_back({kind, std::move(request)});
    return true;
}

bool HVPlaySequencer::choiceWaiting() const
{
    for (const Waiting& w : waiting_) {
        if (w.kind == Kind::HandOver)
            return false;
        if (w.kind == Kind::Choice)
            return true;
    }
    return false;
}

void HVPlaySequencer::step(Task task)
{
    post_([this, run = run_, task = std::move(task)] {
        // An open begun meanwhile (its events served this one) has taken the run over.
        if (run == run_ && !busy())
            task();
    });
}

void HVPlaySequencer::beginRun()
{
    ++run_;
    listsOfRun_.clear();
}

void HVPlaySequencer::stop()
{
    beginRun();
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [](const Waiting& w) { return w.kind == Kind::Choice; }),
                   waiting_.end());
}

void HVPlaySequencer::ended()
{
    if (--opens_ == 0 && !waiting_.empty())
        postServe();
}

void HVPlaySequencer::postServe()
{
    if (serving_)
        return;
    serving_ = true;
    post_([this] { serveNext(); });
}

void HVPlaySequencer::serveNext()
{
    serving_ = false;
    if (busy() || waiting_.empty())
        return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    next.request();
    // A request that opened nothing leaves the rest to be served all the same.
    if (!busy() && !waiting_.empty())
        postServe();
}
