#include "app/HVPlaySequencer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Kind = HVPlaySequencer::Kind;

// A sequencer over a queue of posted tasks the test serves one at a time.
struct Harness {
    std::deque<HVPlaySequencer::Task> posted;
    HVPlaySequencer s{[this](HVPlaySequencer::Task t) { posted.push_back(std::move(t)); }};
    std::vector<std::string> ran;

    // Serves the posted tasks, each as the event loop would, until none is left.
    void serve()
    {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    HVPlaySequencer::Task record(const std::string& name)
    {
        return [this, name] { ran.push_back(name); };
    }
};

// Requests made during an open wait for it: hand-overs and reports in the order they came, one
// choice (the last one made) in the place of the last; each is served by an event of its own,
// and one that opens again holds the others until its own open ends.
TEST(PlaySequencer, RequestsDuringAnOpenAreServedInOrderOnceItEnds)
{
    Harness h;
    EXPECT_FALSE(h.s.defer(Kind::HandOver, h.record("idle")));  // nothing in progress: run it now
    {
        const HVPlaySequencer::Open open(h.s);
        EXPECT_TRUE(h.s.busy());
        EXPECT_TRUE(h.s.defer(Kind::Choice, h.record("row 1")));
        EXPECT_TRUE(h.s.choiceWaiting());  // the open in progress may give up its wait for it
        EXPECT_TRUE(h.s.defer(Kind::HandOver, h.record("one.wav")));
        EXPECT_TRUE(h.s.defer(Kind::Choice, h.record("row 3")));
        EXPECT_FALSE(h.s.choiceWaiting());  // not while a hand-over waits before it
        EXPECT_TRUE(h.s.defer(Kind::Report, h.record("report")));
        EXPECT_TRUE(h.s.defer(Kind::HandOver, [&h] {
            h.ran.push_back("two.wav");
            const HVPlaySequencer::Open again(h.s);  // it opens, and a hand-over comes meanwhile
            h.s.defer(Kind::HandOver, h.record("three.wav"));
        }));
        EXPECT_TRUE(h.s.defer(Kind::Choice, h.record("row 5")));
        EXPECT_TRUE(h.posted.empty());
    }
    EXPECT_FALSE(h.s.busy());
    ASSERT_EQ(h.posted.size(), 1u);  // one event at a time
    h.serve();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"one.wav", "report", "two.wav", "row 5", "three.wav"}));
}

// Steps run only within their run: a new run, or a stop, drops the ones still queued. A stop also
// drops a waiting choice, never a hand-over. A playlist met as a row is added once in a run.
TEST(PlaySequencer, StepsAndListsBelongToTheirRun)
{
    Harness h;
    h.s.step(h.record("step 1"));
    h.serve();
    h.s.step(h.record("dropped by a new run"));
    h.s.beginRun();
    h.s.step(h.record("dropped by a stop"));
    h.s.stop();
    h.serve();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"step 1"}));

    {
        const HVPlaySequencer::Open open(h.s);
        h.s.defer(Kind::Choice, h.record("row"));
        h.s.defer(Kind::HandOver, h.record("handed over"));
        h.s.stop();
    }
    h.serve();
    EXPECT_EQ(h.ran, (std::vector<std::string>{"step 1", "handed over"}));

    EXPECT_TRUE(h.s.firstInRun("/m/self.m3u"));
    EXPECT_FALSE(h.s.firstInRun("/m/self.m3u"));
    EXPECT_TRUE(h.s.firstInRun("/m/other.m3u"));
    h.s.beginRun();
    EXPECT_TRUE(h.s.firstInRun("/m/self.m3u"));
}

// Each open has a number of its own: what a late report is settled against.
TEST(PlaySequencer, EachOpenHasANumber)
{
    Harness h;
    const std::uint64_t before = h.s.current();
    { const HVPlaySequencer::Open open(h.s); }
    const std::uint64_t first = h.s.current();
    { const HVPlaySequencer::Open open(h.s); }
    EXPECT_NE(first, before);
    EXPECT_NE(h.s.current(), first);
}

} // namespace
