/*
 * Prints the sources or sinks that libavdevice devices report, for the devices whose class
 * category matches the requested direction. listDevices splits the optional argument into a device
 * name and an options dictionary with parseDeviceArgument, then walks the audio device list and
 * then the video device list. Each device is filtered with wanted, queried with the shared options
 * and printed by printList. The two exported functions only choose the direction, and parse errors
 * are the only failures they return.
 */
#include "Converter/driver/DeviceListing.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <string>

namespace driver {

namespace {

// The device name and its options from "name[,key=value:...]".
int parseDeviceArgument(const char* arg, std::string* dev, AVDictionary** opts)
{
    // Both out-pointers are required; a missing one is logged at panic level and AVERROR_BUG is
    // returned before arg is read.
    if (!dev || !opts) {
        av_log(nullptr, AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "dev && opts", "halvoran_meta_encoder", __LINE__);
        return AVERROR_BUG;
    }
    // No argument is not an error: after the hint, dev stays empty so wanted accepts every device
    // of the kind, and 0 is returned.
    if (!arg) {
        printf("\nDevice name is not provided.\nYou can pass devicename[,opt1=val1[,opt2=val2...]] as an argument.\n");
        return 0;
    }
    const std::string text = arg;
    // Example: "alsa,card=1:rate=48000" has its comma at 4, so dev is "alsa" and
    // "card=1:rate=48000" is parsed with '=' inside a pair and ':' between pairs. Without a comma,
    // find gives npos and substr takes the whole text as the name.
    const size_t comma = text.find(',');
    *dev = text.substr(0, comma);
    if (comma != std::string::npos) {
        const int ret = av_dict_parse_string(opts, text.c_str() + comma + 1, "=", ":", 0);
        if (ret < 0) {
            // Entries added before the failure are freed and opts is set back to null, so the
            // caller's own free at the end has nothing left to release.
            av_dict_free(opts);
            return ret;
        }
    }
    return 0;
}

template <typename Format>
bool wanted(const Format* fmt, const std::string& dev, bool sources)
{
    // A format without a private class has no category to test and is never listed.
    if (!fmt->priv_class)
        return false;
    const AVClassCategory c = fmt->priv_class->category;
    const bool kind = sources ? (c == AV_CLASS_CATEGORY_DEVICE_VIDEO_INPUT || c == AV_CLASS_CATEGORY_DEVICE_AUDIO_INPUT
                                 || c == AV_CLASS_CATEGORY_DEVICE_INPUT)
                              : (c == AV_CLASS_CATEGORY_DEVICE_VIDEO_OUTPUT || c == AV_CLASS_CATEGORY_DEVICE_AUDIO_OUTPUT
                                 || c == AV_CLASS_CATEGORY_DEVICE_OUTPUT);
    // An empty dev accepts every device of the kind; otherwise fmt->name must match dev through
    // av_match_name.
    return kind && (dev.empty() || av_match_name(fmt->name, dev.c_str()));
}

void printList(const char* kind, const char* name, int ret, AVDeviceInfoList* list)
{
    printf("Audo-detected %s for %s:\n", kind, name);
    // AVERROR(ENOSYS) is the code libavdevice gives when a device has no listing support, so it
    // gets its own message. Any other negative result or a missing list is a plain failure. On
    // success the entry whose index equals default_device is marked with "*".
    if (ret == AVERROR(ENOSYS)) {
        printf("Cannot list %s. Not implemented.\n", kind);
    } else if (ret < 0 || !list) {
        printf("Cannot list %s.\n", kind);
    } else {
        for (int i = 0; i < list->nb_devices; i++) {
            printf("%s %s [%s]\n", list->default_device == i ? "*" : " ", list->devices[i]->device_name,
                   list->devices[i]->device_description);
        }
    }
}

int listDevices(const char* arg, bool sources)
{
    // The level is lowered to errors only while probing and restored on every path, because the
    // function has no early return.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    std::string dev;
    AVDictionary* opts = nullptr;
    int ret = parseDeviceArgument(arg, &dev, &opts);
    if (ret >= 0) {
        const char* kind = sources ? "sources" : "sinks";
        if (sources) {
            for (const AVInputFormat* f = nullptr; (f = av_input_audio_device_next(f));) {
                // lavfi is skipped by name in the audio input walk before its category is tested.
                if (strcmp(f->name, "lavfi") && wanted(f, dev, true)) {
                    AVDeviceInfoList* list = nullptr;
                    printList(kind, f->name, avdevice_list_input_sources(f, nullptr, opts, &list), list);
                    // The list is freed after each device, so no device's entries carry over to
                    // the next one.
                    avdevice_free_list_devices(&list);
                }
            }
            for (const AVInputFormat* f = nullptr; (f = av_input_video_device_next(f));) {
                if (wanted(f, dev, true)) {
                    AVDeviceInfoList* list = nullptr;
                    printList(kind, f->name, avdevice_list_input_sources(f, nullptr, opts, &list), list);
                    avdevice_free_list_devices(&list);
                }
            }
        } else {
            for (const AVOutputFormat* f = nullptr; (f = av_output_audio_device_next(f));) {
                if (wanted(f, dev, false)) {
                    AVDeviceInfoList* list = nullptr;
                    printList(kind, f->name, avdevice_list_output_sinks(f, nullptr, opts, &list), list);
                    avdevice_free_list_devices(&list);
                }
            }
            for (const AVOutputFormat* f = nullptr; (f = av_output_video_device_next(f));) {
                if (wanted(f, dev, false)) {
                    AVDeviceInfoList* list = nullptr;
                    printList(kind, f->name, avdevice_list_output_sinks(f, nullptr, opts, &list), list);
                    avdevice_free_list_devices(&list);
                }
            }
        }
        fflush(stdout);
    }
    // The same options dictionary is passed to every device and freed once here, whether or not
    // parsing succeeded.
    av_dict_free(&opts);
    av_log_set_level(level);
    return ret;
}

} // namespace

// The return value is only that of argument parsing; a device that cannot be listed is reported on
// standard output.
int list_device_sources(const char* arg)
{
    return listDevices(arg, true);
}

int list_device_sinks(const char* arg)
{
    return listDevices(arg, false);
}

} // namespace driver
