#pragma once

#include "dst_frame_state.h"

#include <cstddef>
#include <cstdint>

// Multithreaded DST decoding: frames go in in stream order, are decoded on up to one thread
// per processor and come out, in the same order, on one write thread.
struct dst_decoder;

// Called on the write thread for every frame with channels x 4704 bytes of DSD; the data is
// valid only during the call.
typedef void (*frame_decoded_callback_t)(uint8_t* data, size_t length, void* userdata);
// Called on the write thread, before the frame's data, for a frame that failed to decode.
typedef void (*frame_error_callback_t)(int frame_count, int frame_error_code,
                                       const char* frame_error_message, void* userdata);
typedef int (*dst_frame_decode_t)(const uint8_t* frame, uint8_t* output, int frame_size,
                                  int frame_nr, dst_frame_state* state);

inline constexpr size_t DST_DECODER_BUFFER_SIZE = 65536;

struct dst_decoder_options {
    int max_threads = 0;                     // 0: the number of processors
    dst_frame_decode_t decode = nullptr;     // nullptr: dst_decode_frame
};

// nullptr when the channel count is not 1 to 6, the callback is missing, or memory or threads
// run out.
dst_decoder* dst_decoder_create(int channels, frame_decoded_callback_t frame_decoded_callback,
                                frame_error_callback_t frame_error_callback, void* userdata);
dst_decoder* dst_decoder_create_with(int channels, frame_decoded_callback_t frame_decoded_callback,
                                     frame_error_callback_t frame_error_callback, void* userdata,
                                     const dst_decoder_options& options);

// Queues one frame (at most DST_DECODER_BUFFER_SIZE bytes); waits while the input buffers are
// all in use. 0, or -1 when the frame is rejected or the decoder has failed.
int dst_decoder_decode(dst_decoder* decoder, const uint8_t* frame, size_t length);

// Delivers every queued frame, stops the threads and frees the decoder. 0, or -1 when any part
// of the decoding failed (the decoder is freed either way).
int finish_decoding_jobs(dst_decoder* decoder);

// Stops the threads without delivering the frames still queued and frees the decoder, for a job
// whose output is thrown away. A frame being decoded or delivered is finished first. 0, or -1
// when any part of the decoding failed.
int dst_decoder_cancel(dst_decoder* decoder);

// Decode threads a new decoder uses: the number of processors, 1 when unknown.
int dst_processor_count();
