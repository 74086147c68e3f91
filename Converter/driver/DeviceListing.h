#pragma once

namespace driver {

// The metadata variant's device listings: the sources of every input device (or the sinks of
// every output device) that libavdevice offers, written to standard output. arg is
// "devicename[,opt1=val1[:opt2=val2...]]" or none for every device. 0 or a negative error code.
int list_device_sources(const char* arg);
int list_device_sinks(const char* arg);

} // namespace driver
