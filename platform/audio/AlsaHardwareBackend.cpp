/*
 * Answers device queries for ALSA playback PCMs by enumerating every card again on each call and
 * looking the id up in that fresh list. Volume and mute open the card's mixer for each call and
 * pick one playback element through CardMixer. Requested sample rates are only recorded in
 * requestedRates_ under mutex_ and are not applied to hardware by any method of this class. Apart
 * from that map, no state is kept between calls.
 */
#include "platform/audio/AlsaHardwareBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace platform {

namespace {

// Holds copies of the card and PCM strings, so they stay valid after the control handle is closed.
struct PcmDevice {
    AudioDeviceID id = 0;
    int card = 0;
    int device = 0;
    std::uint32_t subdevices = 0;
    std::string cardId, cardName, pcmName, driver, mixerName;

    // A card id of Card0 and device 3 give "hw:CARD=Card0,DEV=3". This is the name bitsPerChannel
    // opens.
    std::string uid() const { return "hw:CARD=" + cardId + ",DEV=" + std::to_string(device); }
};

// Deleters for unique_ptr, so every early continue or return closes the ALSA handle.
struct CtlCloser {
    void operator()(snd_ctl_t* c) const { snd_ctl_close(c); }
};
struct MixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};

// Every playback PCM of every card, in card and device order.
std::vector<PcmDevice> listPcmDevices()
{
    std::vector<PcmDevice> out;
    // Starting at −1 makes snd_card_next yield the first card. It sets −1 after the last card,
    // which ends the loop.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* raw = nullptr;
        // A card whose control device cannot be opened is skipped, not treated as an error.
        if (snd_ctl_open(&raw, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
            continue;
        std::unique_ptr<snd_ctl_t, CtlCloser> ctl(raw);
        snd_ctl_card_info_t* info;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl.get(), info) < 0)
            continue;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl.get(), &device) == 0 && device >= 0) {
            snd_pcm_info_t* pcm;
            snd_pcm_info_alloca(&pcm);
            // Asks about subdevice 0 in the playback direction. snd_ctl_pcm_info fails for a
            // device that has no playback stream.
            snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcm, 0);
            snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(ctl.get(), pcm) < 0)
                continue; // capture only
            PcmDevice d;
            // Card 0, device 3 gives 103. The +1 makes card 0, device 0 give 100 rather than 0,
            // which AudioHardware treats as "no device".
            d.id = static_cast<AudioDeviceID>((card + 1) * 100 + device);
            d.card = card;
            d.device = device;
            // This count is what outputStreams reports, and AudioHardware needs it above 0 before
            // it accepts a UID.
            d.subdevices = snd_pcm_info_get_subdevices_count(pcm);
            d.cardId = snd_ctl_card_info_get_id(info);
            d.cardName = snd_ctl_card_info_get_name(info);
            d.pcmName = snd_pcm_info_get_name(pcm);
            d.driver = snd_ctl_card_info_get_driver(info);
            d.mixerName = snd_ctl_card_info_get_mixername(info);
            out.push_back(std::move(d));
        }
    }
    return out;
}

// Enumerates all cards on every call. The match is moved out of the temporary list, and on a miss
// `out` is left untouched.
bool findDevice(AudioDeviceID id, PcmDevice& out)
{
    for (PcmDevice& d : listPcmDevices()) {
        if (d.id == id) {
            out = std::move(d);
            return true;
        }
    }
    return false;
}

// Stores in `out` what `read` gives for the device `id`; kAudioErrHardware when there is none.
template <typename T, typename Read>
AudioStatus readDevice(AudioDeviceID id, T& out, Read read)
{
    // Each query re-finds the device, so an id whose card has gone answers kAudioErrHardware
    // rather than stale data.
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    out = read(d);
    return kAudioOk;
}

// The card that ALSA's configuration names as the default one (0 when it names none).
int defaultCard()
{
    // Loads or refreshes ALSA's global configuration tree. Any failure on the way falls back to
    // card 0.
    if (snd_config_update() < 0)
        return 0;
    snd_config_t* node = nullptr;
    if (snd_config_search(snd_config, "defaults.pcm.card", &node) < 0)
        return 0;
    // The key may hold either a card index or a card name, so both forms are tried.
    long index = 0;
    if (snd_config_get_integer(node, &index) == 0)
        return static_cast<int>(index);
    const char* name = nullptr;
    if (snd_config_get_string(node, &name) == 0 && name) {
        // An unknown card name also falls back to card 0.
        const int i = snd_card_get_index(name);
        return i >= 0 ? i : 0;
    }
    return 0;
}

// The main playback element of a card's mixer: the first of the usual names that has
// `capability`, else the first element that has it.
class CardMixer {
public:
    // Attaches to the card's control "hw:N". Any failure leaves mixer_ empty, so element() answers
    // nullptr.
    explicit CardMixer(const PcmDevice& d)
    {
        snd_mixer_t* raw = nullptr;
        if (snd_mixer_open(&raw, 0) < 0)
            return;
        // Ownership is taken before attaching, so the mixer is closed if a later step fails.
        mixer_.reset(raw);
        const std::string ctl = "hw:" + std::to_string(d.card);
        if (snd_mixer_attach(raw, ctl.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
            snd_mixer_load(raw) < 0)
            mixer_.reset();
    }

    snd_mixer_elem_t* element(int (*has)(snd_mixer_elem_t*)) const
    {
        if (!mixer_)
            return nullptr;
        snd_mixer_elem_t* first = nullptr;
        // Names are tried in priority order, and each name scans every element. With capable
        // "Headphone" and "PCM" elements, "PCM" wins because it is searched first. `first` is
        // filled during the "Master" pass, so the fallback is the first capable element in mixer
        // order.
        for (const char* name : {"Master", "PCM", "Speaker", "Headphone", "Front"}) {
            for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_.get()); e; e = snd_mixer_elem_next(e)) {
                // Inactive elements and elements without the capability are never chosen, not even
                // as the fallback.
                if (!snd_mixer_selem_is_active(e) || !has(e))
                    continue;
                if (!first)
                    first = e;
                if (std::string(snd_mixer_selem_get_name(e)) == name)
                    return e;
            }
        }
        return first;
    }

private:
    std::unique_ptr<snd_mixer_t, MixerCloser> mixer_;
};

// Whether the device's mixer has a playback element with `capability`.
AudioStatus readMixerHas(AudioDeviceID id, int (*capability)(snd_mixer_elem_t*), bool& has)
{
    // The mixer is opened and closed inside the lambda.
    return readDevice(id, has,
                      [capability](const PcmDevice& d) { return CardMixer(d).element(capability) != nullptr; });
}

} // namespace

AudioStatus AlsaHardwareBackend::defaultOutputDevice(AudioDeviceID& id)
{
    // Picks the first listed PCM on ALSA's default card, else the first PCM of all. An empty list
    // means no default.
    const auto list = listPcmDevices();
    if (list.empty())
        return kAudioErrUnknownProperty;
    const int card = defaultCard();
    auto it = std::find_if(list.begin(), list.end(), [&](const PcmDevice& d) { return d.card == card; });
    id = (it != list.end() ? *it : list.front()).id;
    return kAudioOk;
}

AudioStatus AlsaHardwareBackend::devices(std::vector<AudioDeviceID>& ids)
{
    // Cleared first, so the result lists only the current devices.
    ids.clear();
    for (const PcmDevice& d : listPcmDevices())
        ids.push_back(d.id);
    return kAudioOk;
}

AudioStatus AlsaHardwareBackend::deviceUID(AudioDeviceID id, std::string& uid)
{
    return readDevice(id, uid, [](const PcmDevice& d) { return d.uid(); });
}

AudioStatus AlsaHardwareBackend::deviceName(AudioDeviceID id, std::string& name)
{
    return readDevice(id, name, [](const PcmDevice& d) {
        // For example "Card: PCM name", or the card name alone when the PCM has no name.
        return d.pcmName.empty() ? d.cardName : d.cardName + ": " + d.pcmName;
    });
}

AudioStatus AlsaHardwareBackend::deviceManufacturer(AudioDeviceID id, std::string& manufacturer)
{
    // Falls back to the driver name when the card reports no mixer name.
    return readDevice(id, manufacturer,
                      [](const PcmDevice& d) { return d.mixerName.empty() ? d.driver : d.mixerName; });
}

AudioStatus AlsaHardwareBackend::deviceDriver(AudioDeviceID id, std::string& driver)
{
    return readDevice(id, driver, [](const PcmDevice& d) { return d.driver; });
}

AudioStatus AlsaHardwareBackend::outputStreams(AudioDeviceID id, std::uint32_t& count)
{
    return readDevice(id, count, [](const PcmDevice& d) { return d.subdevices; });
}

AudioStatus AlsaHardwareBackend::bitsPerChannel(AudioDeviceID id, std::uint32_t& bits)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    snd_pcm_t* pcm = nullptr;
    // Opens the hw:CARD= name, so format tests reflect the hardware itself rather than a
    // converting plugin. Non-blocking makes a busy device fail at once instead of waiting.
    if (snd_pcm_open(&pcm, d.uid().c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return kAudioErrHardware; // busy or gone: not known
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    AudioStatus status = kAudioErrUnknownProperty;
    if (snd_pcm_hw_params_any(pcm, hw) >= 0) {
        // Formats are tested widest first, and the first one accepted wins. A device taking
        // S24_3LE and S16 reports 24.
        const std::pair<snd_pcm_format_t, std::uint32_t> widest[] = {
            {SND_PCM_FORMAT_S32, 32}, {SND_PCM_FORMAT_S24, 24}, {SND_PCM_FORMAT_S24_3LE, 24}, {SND_PCM_FORMAT_S16, 16}};
        for (const auto& [format, width] : widest) {
            if (snd_pcm_hw_params_test_format(pcm, hw, format) == 0) {
                bits = width;
                status = kAudioOk;
                break;
            }
        }
    }
    // Reached on every path after a successful open, so the PCM is always closed.
    snd_pcm_close(pcm);
    return status;
}

AudioStatus AlsaHardwareBackend::sampleRate(AudioDeviceID id, double& rate)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    // Reports only the rate last requested through setSampleRate, or NaN when none was requested.
    // It never reports the hardware rate. The device must still be listed.
    std::lock_guard lock(mutex_);
    auto it = requestedRates_.find(id);
    rate = it != requestedRates_.end() ? it->second : std::numeric_limits<double>::quiet_NaN();
    return kAudioOk;
}

AudioStatus AlsaHardwareBackend::setSampleRate(AudioDeviceID id, double rate)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    // NaN, infinity, zero and negative rates are refused before anything is stored.
    if (!std::isfinite(rate) || rate <= 0)
        return kAudioErrInvalidParameter;
    std::lock_guard lock(mutex_);
    requestedRates_[id] = rate;
    return kAudioOk;
}

// Does not check that the device is still listed, so it answers whatever rate is stored for the
// id.
std::optional<double> AlsaHardwareBackend::requestedSampleRate(AudioDeviceID id)
{
    std::lock_guard lock(mutex_);
    auto it = requestedRates_.find(id);
    if (it == requestedRates_.end())
        return std::nullopt;
    return it->second;
}

AudioStatus AlsaHardwareBackend::volume(AudioDeviceID id, float& volume)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    CardMixer mixer(d);
    snd_mixer_elem_t* e = mixer.element(snd_mixer_selem_has_playback_volume);
    long lo = 0, hi = 0, value = 0;
    // hi <= lo is refused before the division below, which would otherwise divide by zero or go
    // negative. Only the front-left channel is read.
    if (!e || snd_mixer_selem_get_playback_volume_range(e, &lo, &hi) < 0 || hi <= lo ||
        snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
        return kAudioErrUnknownProperty;
    // On a range 0..87, a raw value of 58 gives 58/87 ≈ 0.667.
    volume = static_cast<float>(static_cast<double>(value - lo) / static_cast<double>(hi - lo));
    return kAudioOk;
}

AudioStatus AlsaHardwareBackend::isVolumeSettable(AudioDeviceID id, bool& settable)
{
    return readMixerHas(id, snd_mixer_selem_has_playback_volume, settable);
}

AudioStatus AlsaHardwareBackend::setVolume(AudioDeviceID id, float volume)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    CardMixer mixer(d);
    snd_mixer_elem_t* e = mixer.element(snd_mixer_selem_has_playback_volume);
    long lo = 0, hi = 0;
    if (!e || snd_mixer_selem_get_playback_volume_range(e, &lo, &hi) < 0)
        return kAudioErrNotSettable;
    // Out-of-range input is clamped. 0.5 on a range 0..87 gives lround(43.5) = 44, written to all
    // channels.
    const double v = std::clamp(static_cast<double>(volume), 0.0, 1.0);
    const long value = lo + std::lround(v * static_cast<double>(hi - lo));
    return snd_mixer_selem_set_playback_volume_all(e, value) < 0 ? kAudioErrHardware : kAudioOk;
}

AudioStatus AlsaHardwareBackend::isMuteSettable(AudioDeviceID id, bool& settable)
{
    return readMixerHas(id, snd_mixer_selem_has_playback_switch, settable);
}

AudioStatus AlsaHardwareBackend::setMute(AudioDeviceID id, bool mute)
{
    PcmDevice d;
    if (!findDevice(id, d))
        return kAudioErrHardware;
    CardMixer mixer(d);
    snd_mixer_elem_t* e = mixer.element(snd_mixer_selem_has_playback_switch);
    if (!e)
        return kAudioErrNotSettable;
    // The switch is "on" when sound passes.
    return snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1) < 0 ? kAudioErrHardware : kAudioOk;
}

// Searches ALSA's PCM name hints for an exact name match whose IOID is "Output" or absent. ALSA
// uses an absent IOID for names that serve both directions.
bool AlsaHardwareBackend::isOtherOutputName(const std::string& uid)
{
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return false;
    bool found = false;
    // Stops after the first match. Each hint string is a malloc'd copy, so it is freed on every
    // pass.
    for (void** h = hints; *h && !found; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* ioid = snd_device_name_get_hint(*h, "IOID");
        found = name && uid == name && (!ioid || std::string(ioid) == "Output");
        std::free(name);
        std::free(ioid);
    }
    snd_device_name_free_hint(hints);
    return found;
}

} // namespace platform
