#pragma once

struct AVFormatContext;

// avformat_find_stream_info with the messages of the decoders it probes with kept below the log's
// level: a damaged file would say one for every packet probed, and the player says a file's
// failure once, with its name. Its result.
int findStreamInfo(AVFormatContext* ctx);
