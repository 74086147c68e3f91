/*
 * Exercises NotificationCenter. Posts are delivered synchronously on the posting thread, only to
 * observers of that name, in registration order. The object travels with the post and is null when
 * none is given. A post with no observers is dropped. Handlers may post and register during
 * delivery, and a removed observer is never called.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;
namespace note = platform::notification;

TEST(NotificationCenter, DeliversSynchronouslyInRegistrationOrderOnPostingThread)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    std::thread::id handlerThread;
    center.addObserver(note::play, [&](const Notification&) { calls.push_back("first"); });
    center.addObserver(note::next, [&](const Notification&) { calls.push_back("other name"); });
    center.addObserver(note::play, [&](const Notification& n) {
        calls.push_back("second:" + n.name);
        handlerThread = std::this_thread::get_id();
    });

    std::thread poster([&] { center.post(note::play); });
    poster.join();
    // "other name" is absent because only observers of the posted name run; the name arrives as
    // "play-notification".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second:play-notification"}));
    // The handler ran on the poster thread, not on the test thread.
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(NotificationCenter, PostWithoutObserverIsLostAndCarriesItsObject)
{
    NotificationCenter center;
    center.post(note::equalizerchange); // nobody listens yet: not kept for later
    std::vector<nlohmann::json> objects;
    center.addObserver(note::equalizerchange, [&](const Notification& n) { objects.push_back(n.object); });
    center.addObserver(note::popupsplitterdsf, [&](const Notification& n) { objects.push_back(n.object); });
    EXPECT_TRUE(objects.empty());

    center.post(note::popupsplitterdsf, "/music/disc.iso");
    center.post(note::equalizerchange);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], "/music/disc.iso");
    // A post without an object delivers a null json value.
    EXPECT_TRUE(objects[1].is_null());
}

TEST(NotificationCenter, HandlersMayPostAndRegisterAndRemovedObserversStaySilent)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver(note::topwindow, [&](const Notification&) {
        calls.push_back("player");
        // This nested post delivers "albumart" synchronously inside the player handler. The
        // observer added next is not called for the post already in progress.
        center.post(note::topwindow2);
        center.addObserver(note::topwindow, [&](const Notification&) { calls.push_back("late"); });
    });
    center.addObserver(note::topwindow2, [&](const Notification&) { calls.push_back("albumart"); });
    auto removed = center.addObserver(note::topwindow, [&](const Notification&) { calls.push_back("removed"); });
    center.removeObserver(removed);

    center.post(note::topwindow);
    EXPECT_EQ(calls, (std::vector<std::string>{"player", "albumart"}));
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsAreSafe)
{
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto id = center.addObserver(note::menuupdate, [&](const Notification&) { ++delivered; });
                center.post(note::menuupdate);
                center.removeObserver(id);
            }
        });
    for (auto& t : threads)
        t.join();
    // Each thread posts while its own observer is registered, which gives 4 × 200 = 800 deliveries
    // at least. Other threads' observers may add more, so the check is a lower bound.
    EXPECT_GE(delivered.load(), 800);
}
