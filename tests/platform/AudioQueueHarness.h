#pragma once

#include "platform/audio/AudioQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::test {

// Records what a queue reports, in order: "buffer N" (N = the buffer's userData index) and
// "running 0/1", and lets a test act inside the output callback.
class QueueEvents {
public:
    std::function<void(platform::AudioQueue&, platform::AudioQueueBuffer*)> onBuffer;

    static void output(void* user, platform::AudioQueue& queue, platform::AudioQueueBuffer* buffer)
    {
        auto* self = static_cast<QueueEvents*>(user);
        if (self->onBuffer)
            self->onBuffer(queue, buffer);
        self->add("buffer " + std::to_string(reinterpret_cast<std::uintptr_t>(buffer->userData)));
    }
    static void runningChanged(void* user, platform::AudioQueue& queue)
    {
        bool running = false;
        queue.isRunning(running);
        static_cast<QueueEvents*>(user)->add(running ? "running 1" : "running 0");
    }

    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Waits (at most 10 s) until `count` events of `kind` ("buffer" or "running 0") came.
    bool waitFor(const std::string& kind, std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return countLocked(kind) >= count; });
    }
    std::size_t count(const std::string& kind) const
    {
        std::lock_guard lock(mutex_);
        return countLocked(kind);
    }

private:
    void add(std::string e)
    {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(e));
        changed_.notify_all();
    }
    std::size_t countLocked(const std::string& kind) const
    {
        std::size_t n = 0;
        for (const auto& e : log_)
            n += e.rfind(kind, 0) == 0;
        return n;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> log_;
};

// Allocates a buffer, fills it with `bytes` and tags it with `index`.
inline platform::AudioQueueBuffer* filledBuffer(platform::AudioQueue& queue, const std::string& bytes, std::uintptr_t index)
{
    platform::AudioQueueBuffer* b = nullptr;
    if (queue.allocateBuffer(static_cast<std::uint32_t>(bytes.size() + 64), 8, b) != platform::kAudioOk)
        return nullptr;
    std::memcpy(b->audioData, bytes.data(), bytes.size());
    b->audioDataByteSize = static_cast<std::uint32_t>(bytes.size());
    b->userData = reinterpret_cast<void*>(index);
    return b;
}

// Raw native-endian bytes of a sample vector.
template <typename T>
std::string bytesOf(const std::vector<T>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(T));
}

} // namespace vorn::test
