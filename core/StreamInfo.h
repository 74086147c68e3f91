#pragma once

#include "core/StreamOpen.h"

#include <string>

struct AVFormatContext;

// avformat_find_stream_info with the messages of the decoders it probes with kept below the log's
// level: a damaged file would say one for every packet probed, and the player says a file's
// failure once, with its name. Its result.
int findStreamInfo(AVFormatContext* ctx);

// openInput and findStreamInfo for a read of a file's tags and properties: 0 with the input in
// `context`, -1 when it cannot be opened, -2 when its streams cannot be probed; a failure is said
// in the log.
int openProbedInput(InputContext& context, const std::string& path, InputWatch& watch);
