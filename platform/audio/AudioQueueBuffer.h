#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct AudioStreamPacketDescription {
    std::int64_t startOffset = 0;
    std::uint32_t variableFramesInPacket = 0;
    std::uint32_t dataByteSize = 0;
};

// A buffer owned by one AudioQueue. Its owner fills audioData, audioDataByteSize and the packet
// descriptions while the buffer is not queued, then enqueues it; the queue hands it back
// through the output callback once it was played.
struct AudioQueueBuffer {
    AudioQueueBuffer(void* data, std::uint32_t capacity, std::uint32_t descriptionCapacity)
        : audioDataBytesCapacity(capacity), audioData(data), packetDescriptionCapacity(descriptionCapacity)
    {
    }

    const std::uint32_t audioDataBytesCapacity;
    void* const audioData;
    std::uint32_t audioDataByteSize = 0;
    void* userData = nullptr;
    // Room for this many descriptions; the vector grows only as far as it is filled.
    const std::uint32_t packetDescriptionCapacity;
    std::vector<AudioStreamPacketDescription> packetDescriptions;
};

} // namespace platform
