/*
 * Writes the SDP description of the run's RTP outputs. It collects every muxer whose format is
 * rtp, builds one description for all of them in a 16 KiB buffer, and prints it to standard output
 * or writes it to -sdp_file.
 */
#include "Converter/driver/SdpOutput.h"

#include "Converter/driver/DriverRecords.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

namespace driver {

void write_sdp(DriverRunState& state)
{
    std::vector<AVFormatContext*> rtp;
    for (auto& of : state.output_files) {
        if (!strcmp(of->muxer->oformat->name, "rtp"))
            rtp.push_back(of->muxer);
    }
    // Two outputs with one of them RTP and no -sdp_file: nothing is written.
    if (rtp.empty() || (rtp.size() != state.output_files.size() && state.opts.sdp_filename.empty()))
        return;
    std::vector<char> sdp(16384);
    if (av_sdp_create(rtp.data(), static_cast<int>(rtp.size()), sdp.data(), static_cast<int>(sdp.size())) < 0) {
        state.log(AV_LOG_ERROR, "Could not create the SDP description.\n");
        return;
    }
    if (state.opts.sdp_filename.empty()) {
        printf("SDP:\n%s\n", sdp.data());
        fflush(stdout);
        return;
    }
    AVIOContext* out = nullptr;
    // The interrupt callback lets a stop cut short the opening of the file.
    const AVIOInterruptCB cb = state.interruptCallback();
    if (avio_open2(&out, state.opts.sdp_filename.c_str(), AVIO_FLAG_WRITE, &cb, nullptr) < 0) {
        state.log(AV_LOG_ERROR, "Failed to open sdp file '%s'\n", state.opts.sdp_filename.c_str());
        return;
    }
    avio_printf(out, "SDP:\n%s", sdp.data());
    avio_closep(&out);
    // Clearing the name means a later call on the same state no longer writes the file.
    state.opts.sdp_filename.clear();
}

} // namespace driver
