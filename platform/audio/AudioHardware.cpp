/*
 * Holds one process-wide backend behind a mutex, created as ALSA on first use, and maps device
 * UIDs to backend ids for queue-level questions. Callers receive shared_ptr copies, so a replaced
 * backend lives until its last user releases it.
 */
#include "platform/audio/AudioHardware.h"

#include "platform/audio/AlsaHardwareBackend.h"

#include <mutex>

namespace platform {

namespace {

// Never destroyed, so that threads still running at exit find them.
std::mutex& backendMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<IAudioHardwareBackend>& backendSlot()
{
    static auto* slot = new std::shared_ptr<IAudioHardwareBackend>;
    return *slot;
}

// The id of the output device whose UID is `uid`, or 0.
AudioDeviceID deviceWithUID(IAudioHardwareBackend& hw, const std::string& uid)
{
    std::vector<AudioDeviceID> ids;
    if (hw.devices(ids) != kAudioOk)
        return 0;
    for (AudioDeviceID id : ids) {
        std::string u;
        std::uint32_t streams = 0;
        // A UID counts only when the device reports at least one output stream. The id 0 is used
        // for "not found".
        if (hw.deviceUID(id, u) == kAudioOk && u == uid && hw.outputStreams(id, streams) == kAudioOk && streams > 0)
            return id;
    }
    return 0;
}

bool isDefaultName(const std::string& uid)
{
    return uid.empty() || uid == "default";
}

} // namespace

std::shared_ptr<IAudioHardwareBackend> AudioHardware::backend()
{
    std::lock_guard lock(backendMutex());
    if (!backendSlot())
        backendSlot() = std::make_shared<AlsaHardwareBackend>();
    return backendSlot();
}

std::shared_ptr<IAudioHardwareBackend> AudioHardware::setBackend(std::shared_ptr<IAudioHardwareBackend> backend)
{
    std::lock_guard lock(backendMutex());
    // The old backend is moved out before the new one goes in, and it is handed back so the caller
    // can restore it.
    auto previous = std::move(backendSlot());
    backendSlot() = std::move(backend);
    return previous;
}

bool AudioHardware::isOutputDevice(const std::string& uid)
{
    // Empty and "default" are accepted without consulting the backend.
    if (isDefaultName(uid))
        return true;
    auto hw = backend();
    return deviceWithUID(*hw, uid) != 0 || hw->isOtherOutputName(uid);
}

std::optional<double> AudioHardware::requestedSampleRate(const std::string& uid)
{
    auto hw = backend();
    AudioDeviceID id = 0;
    if (isDefaultName(uid)) {
        if (hw->defaultOutputDevice(id) != kAudioOk)
            return std::nullopt;
    } else {
        id = deviceWithUID(*hw, uid);
    }
    // An unknown UID gives id 0, so there is no requested rate.
    return id ? hw->requestedSampleRate(id) : std::nullopt;
}

} // namespace platform
