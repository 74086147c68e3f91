/*
 * Exercises HVSystemSound's device listing, name and default lookups, bit depth, volume, mute and
 * DAC sample-rate calls against a fake audio backend. Each test fills hw->deviceList and the
 * default-device fields, sets per-property read statuses, and calls the functions. It then checks
 * the fake's stored values, its write counters and the log lines captured by CoreTestHome. Failed
 * reads are expected to give neutral results such as an empty list, nullopt or zero, sometimes
 * with a log line, and no write.
 */
#include "core/HVSystemSound.h"
#include "core/OutputDeviceEntry.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/FakeAudioHardwareBackend.h"
#include "tests/core/CoreTestHome.h"

#include <cmath>
#include <limits>

using platform::FakeAudioDevice;
using platform::kAudioErrHardware;
using platform::kAudioErrUnknownProperty;

namespace {

// Builds a device whose every property reads well. The manufacturer embeds the id, so 101 gives
// "Maker 101", and the driver is a non-USB one.
FakeAudioDevice device(platform::AudioDeviceID id, std::string name, std::string uid)
{
    FakeAudioDevice d;
    d.id = id;
    d.uid = std::move(uid);
    d.name = std::move(name);
    d.manufacturer = "Maker " + std::to_string(id);
    d.driver = "HDA-Intel";
    return d;
}

// The entry getOutputAudioDeviceList should produce: the numeric id as a string plus UID, name and
// manufacturer, with no driver field.
nlohmann::json entry(const FakeAudioDevice& d)
{
    return {{OutputDeviceEntry::deviceID, std::to_string(d.id)},
            {OutputDeviceEntry::deviceUID, d.uid},
            {OutputDeviceEntry::deviceName, d.name},
            {OutputDeviceEntry::deviceManufacturer, d.manufacturer}};
}

class HVSystemSoundTest : public CoreTestHome {
protected:
    // Declared before use so it is constructed first, since members initialize in declaration
    // order and use takes hw.
    std::shared_ptr<platform::FakeAudioHardwareBackend> hw = std::make_shared<platform::FakeAudioHardwareBackend>();
    // Installs hw as the audio backend for the lifetime of each test.
    platform::ScopedAudioHardware use{hw};
};

TEST_F(HVSystemSoundTest, ListsOutputDevicesAndSkipsThoseItCannotRead)
{
    FakeAudioDevice ok = device(101, "Card A: Analog", "hw:CARD=A,DEV=0");
    FakeAudioDevice noUID = device(102, "Card A: Digital", "hw:CARD=A,DEV=1");
    noUID.uidStatus = kAudioErrHardware;
    FakeAudioDevice noName = device(103, "x", "hw:CARD=A,DEV=2");
    noName.nameStatus = -5;
    FakeAudioDevice noMaker = device(104, "y", "hw:CARD=A,DEV=3");
    noMaker.manufacturerStatus = -6;
    FakeAudioDevice inputOnly = device(201, "Mic", "hw:CARD=M,DEV=0");
    // An input-only device and one whose stream count cannot be read are dropped without a log
    // line, unlike the three property failures above.
    inputOnly.outputStreams = 0;
    FakeAudioDevice noStreams = device(202, "Odd", "hw:CARD=O,DEV=0");
    noStreams.streamsStatus = -7;
    FakeAudioDevice usb = device(301, "USB DAC: Audio", "hw:CARD=Dac,DEV=0");
    usb.driver = "USB-Audio";
    hw->deviceList = {ok, noUID, noName, noMaker, inputOnly, noStreams, usb};

    const nlohmann::json list = HVSystemSound::getOutputAudioDeviceList();
    EXPECT_EQ(list, nlohmann::json::array({entry(ok), entry(usb)}));
    // Only the UID, name and manufacturer failures log, in device order, each naming the property
    // and its status.
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceUID) failed: -70",
                            "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceNameCFString) failed: -5",
                            "AudioObjectGetPropertyData (kAudioDevicePropertyDeviceManufacturerCFString) failed: -6"}));
    EXPECT_FALSE(HVSystemSound::isUSBDevice(list[0]));
    EXPECT_TRUE(HVSystemSound::isUSBDevice(list[1]));
    // The id must match as a whole string: "301x" is not device 301 even though its prefix
    // matches.
    EXPECT_FALSE(HVSystemSound::isUSBDevice({{OutputDeviceEntry::deviceID, "301x"}}));
}

TEST_F(HVSystemSoundTest, AnUnreadableDeviceListGivesAnEmptyList)
{
    hw->deviceList = {device(1, "A", "a")};
    hw->devicesStatus = kAudioErrHardware;
    // When the device-count query fails, the copy holds no value and the public list becomes an
    // empty JSON array.
    EXPECT_FALSE(copy_output_device_list().has_value());
    EXPECT_EQ(HVSystemSound::getOutputAudioDeviceList(), nlohmann::json::array());
    EXPECT_TRUE(logged("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices) failed: -70"));
}

TEST_F(HVSystemSoundTest, LookupsTakeTheLaterOfTwoDevices)
{
    hw->deviceList = {device(1, "Speakers", "first"), device(2, "Speakers", "second"), device(3, "Phones", "third")};
    hw->defaultDevice = 3;
    // Two devices share "Speakers", and the lookup returns the UID of the later one.
    EXPECT_EQ(HVSystemSound::getDeviceUIDFromDeviceName("Speakers"), "second");
    EXPECT_EQ(HVSystemSound::getDeviceUIDFromDeviceName("Nothing"), std::nullopt);
    EXPECT_EQ(HVSystemSound::getDefaultDeviceUID(), "third");
    // A default id absent from the list yields nullopt rather than some other device's UID.
    hw->defaultDevice = 9;
    EXPECT_EQ(HVSystemSound::getDefaultDeviceUID(), std::nullopt);
}

TEST_F(HVSystemSoundTest, WithoutADefaultDeviceEverythingIsNeutral)
{
    hw->deviceList = {device(1, "A", "a")};
    // With no default device, every read returns 0 and both setters leave device 1 untouched.
    hw->defaultStatus = kAudioErrUnknownProperty;
    EXPECT_EQ(HVSystemSound::systemBitPerChannel(), 0u);
    EXPECT_EQ(HVSystemSound::systemVolume(), 0.0f);
    HVSystemSound::setSystemVolume(0.7f);
    HVSystemSound::setMute(true);
    EXPECT_EQ(hw->device(1).volumeWrites + hw->device(1).muteWrites, 0);
    EXPECT_TRUE(logged("Unable to get default audio device"));
    logLines.clear();
    // A hardware error logs a different message from the unknown-property case above, and the id
    // falls back to 0.
    hw->defaultStatus = kAudioErrHardware;
    EXPECT_EQ(default_output_device_id(), 0u);
    EXPECT_EQ(logLines, (std::vector<std::string>{"Unable to get output audio device"}));
}

TEST_F(HVSystemSoundTest, BitDepthAndVolumeReads)
{
    FakeAudioDevice a = device(1, "A", "a");
    a.bitsPerChannel = 32;
    a.volume = 1.4f; // a backend over full scale still reads as 1
    FakeAudioDevice b = device(2, "B", "b");
    // An unreadable bit depth reads as 0, and a device without volume control reads as 0.0.
    b.bitsStatus = kAudioErrUnknownProperty;
    b.hasVolume = false;
    hw->deviceList = {a, b};
    hw->defaultDevice = 1;
    EXPECT_EQ(HVSystemSound::systemBitPerChannel(), 32u);
    EXPECT_EQ(HVSystemSound::systemBitPerChannelWithDevice(2), 0u);
    EXPECT_EQ(HVSystemSound::systemVolume(), 1.0f);
    EXPECT_EQ(HVSystemSound::deviceVolume(2), 0.0f);
}

// One table row: the requested volume, which controls the device has, and the expected final
// volume, mute state and write counts.
struct VolumeCase {
    const char* what;
    float volume;
    bool hasVolume, hasMute;
    float volumeAfter;
    bool muteAfter;
    int volumeWrites, muteWrites;
};

TEST_F(HVSystemSoundTest, SettingAVolumeClampsMutesAndUnmutes)
{
    // Every case starts at volume 0.5, muted. 0.004 and negative levels count as silence: they
    // write mute only, even though the device is already muted, and leave the volume. NaN, or a
    // device without volume control, writes nothing at all.
    const VolumeCase cases[] = {
        {"above 1 sets 1 and clears mute", 1.7f, true, true, 1.0f, false, 1, 1},
        {"audible level clears mute", 0.3f, true, true, 0.3f, false, 1, 1},
        {"audible level without mute", 0.3f, true, false, 0.3f, true, 1, 0},
        {"near silence mutes, keeps volume", 0.004f, true, true, 0.5f, true, 0, 1},
        {"near silence without mute: nothing", 0.004f, true, false, 0.5f, true, 0, 0},
        {"negative is silence", -0.3f, true, true, 0.5f, true, 0, 1},
        {"no volume control: nothing", 0.8f, false, true, 0.5f, true, 0, 0},
        {"not a number: nothing", std::numeric_limits<float>::quiet_NaN(), true, true, 0.5f, true, 0, 0},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioDevice d = device(5, "D", "d");
        d.volume = 0.5f;
        d.mute = true;
        d.hasVolume = c.hasVolume;
        d.hasMute = c.hasMute;
        hw->deviceList = {d};
        HVSystemSound::setDeviceVolume(5, c.volume);
        const FakeAudioDevice& after = hw->device(5);
        EXPECT_FLOAT_EQ(after.volume, c.volumeAfter);
        EXPECT_EQ(after.mute, c.muteAfter);
        EXPECT_EQ(after.volumeWrites, c.volumeWrites);
        EXPECT_EQ(after.muteWrites, c.muteWrites);
    }
}

TEST_F(HVSystemSoundTest, VolumeStepsAndMuteGoThroughTheSameRules)
{
    FakeAudioDevice d = device(5, "D", "d");
    d.volume = 0.95f;
    hw->deviceList = {d};
    hw->defaultDevice = 5;
    // 0.95 + 0.2 = 1.15, which is clamped to 1.0 before it is written.
    HVSystemSound::systemVolumeUp(0.2f);
    EXPECT_FLOAT_EQ(hw->device(5).volume, 1.0f);
    // 1.0 - 0.25 leaves 0.75 on the device chosen by id.
    HVSystemSound::deviceVolumeDown(5, 0.25f);
    EXPECT_FLOAT_EQ(hw->device(5).volume, 0.75f);
    HVSystemSound::setMute(true);
    EXPECT_TRUE(hw->device(5).mute);
    HVSystemSound::setDeviceMute(5, false);
    EXPECT_FALSE(hw->device(5).mute);
}

TEST_F(HVSystemSoundTest, DacRateIsWrittenOnlyWhenItChanges)
{
    // DAC mode is on and output is not the default device, so the rate goes to the device named by
    // id.
    FreshGlobalData g;
    g.setIsDACModeOn(true);
    g.setOutIsDeviceDefault(false);
    FakeAudioDevice dac = device(7, "DAC", "hw:CARD=Dac,DEV=0");
    dac.sampleRate = 96000;
    FakeAudioDevice unknownRate = device(8, "Other", "other");
    unknownRate.sampleRate = std::numeric_limits<double>::quiet_NaN();
    FakeAudioDevice unreadable = device(9, "Broken", "broken");
    unreadable.rateStatus = kAudioErrHardware;
    hw->deviceList = {dac, unknownRate, unreadable};
    hw->defaultDevice = 8;

    // Device 7 already runs at 96000, so nothing is written, but the call is still logged with
    // source and target ids.
    HVSystemSound::setDACSampleRate(7, 96000, g);
    EXPECT_EQ(hw->device(7).rateWrites, 0);
    EXPECT_EQ(logLines, (std::vector<std::string>{"setDACSampleRate[1] device[7]->[7] :  96000.000000"}));
    HVSystemSound::setDACSampleRate(7, 384000, g);
    EXPECT_EQ(hw->device(7).rateWrites, 1);
    EXPECT_EQ(hw->device(7).requestedRate, 384000);
    // The requested rate is also recorded under the device's UID.
    EXPECT_EQ(platform::AudioHardware::requestedSampleRate("hw:CARD=Dac,DEV=0"), 384000);
    // An unreadable current rate stops the write, and so does a NaN target rate below.
    HVSystemSound::setDACSampleRate(9, 44100, g);
    EXPECT_EQ(hw->device(9).rateWrites, 0);
    HVSystemSound::setDACSampleRate(7, std::numeric_limits<double>::quiet_NaN(), g);
    EXPECT_EQ(hw->device(7).rateWrites, 1);

    g.setOutIsDeviceDefault(true); // the default device takes the rate instead
    logLines.clear();
    HVSystemSound::setDACSampleRate(7, 48000, g);
    // Device 8's current rate is NaN, yet the write happens, so an unknown current rate does not
    // block it. The rate is recorded under "default".
    EXPECT_EQ(hw->device(8).rateWrites, 1);
    EXPECT_EQ(hw->device(7).rateWrites, 1);
    EXPECT_EQ(logLines, (std::vector<std::string>{"setDACSampleRate[1] device[7]->[8] :  48000.000000"}));
    EXPECT_EQ(platform::AudioHardware::requestedSampleRate("default"), 48000);

    // When the default device cannot be found, that failure is the only line logged.
    hw->defaultStatus = kAudioErrUnknownProperty;
    logLines.clear();
    HVSystemSound::setDACSampleRate(7, 44100, g);
    EXPECT_EQ(logLines, (std::vector<std::string>{"Unable to get default audio device"}));
}

} // namespace
