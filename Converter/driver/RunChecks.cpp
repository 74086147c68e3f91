/*
 * Finishes a run's outputs and checks its decoding. write_trailers finalises every output muxer,
 * and check_decode_error_rate measures refused packets against -max_error_rate. Both report only
 * through the shared state.outcome, where faults and outputs_finished decide the run's result.
 */
#include "Converter/driver/RunChecks.h"

#include "Converter/driver/DriverRecords.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

void write_trailers(DriverRunState& state)
{
    bool finished = true;
    // A failed trailer does not stop the loop, so every output file still gets its attempt.
    for (auto& of : state.output_files) {
        const int ret = av_write_trailer(of->muxer);
        of->trailer_written = ret >= 0;
        if (ret < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(ret, text, sizeof text);
            state.log(AV_LOG_ERROR, "Error writing trailer of %s: %s\n", of->muxer->url, text);
            state.outcome.fail(RunOutcome::Trailer);
            finished = false;
        }
    }
    state.outcome.outputs_finished = finished;
}

void check_decode_error_rate(DriverRunState& state)
{
    const double total = static_cast<double>(state.decoded_frames + state.decode_errors);
    // Example: 1000 decoded frames, 20 errors and a rate of 0.01 give a total of 1020; 20 > 10.2,
    // so the run fails. With no errors it never fails, even at a rate of 0.
    if (state.decode_errors && static_cast<double>(state.decode_errors) > total * state.opts.max_error_rate) {
        state.log(AV_LOG_ERROR, "Too many decoding errors: %llu of %llu, above the allowed rate %g.\n",
                  static_cast<unsigned long long>(state.decode_errors), static_cast<unsigned long long>(total),
                  state.opts.max_error_rate);
        state.outcome.fail(RunOutcome::DecodeErrors);
    }
}

} // namespace driver
