#pragma once

#include <cstdint>

// The work-slot entries of the conversion driver: instance N serves work slot N.
extern "C" {

typedef void (*av_encoder_progress_fn)(int32_t* encodeIndex, int32_t* duration, uint32_t* position);

int32_t av_0_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);
int32_t av_1_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);
int32_t av_2_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);
int32_t av_3_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);
int32_t av_4_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);

void av_0_encoder_cancel(void);
void av_1_encoder_cancel(void);
void av_2_encoder_cancel(void);
void av_3_encoder_cancel(void);
void av_4_encoder_cancel(void);

// The splitter's instance, so that a split and the converter's jobs never share one.
int32_t av_split_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress);
void av_split_encoder_cancel(void);
void av_split_encoder_reset_cancel(void);

// The tag writer's metadata variant: one instance, no cancel or reset hook.
typedef void (*meta_encoder_progress_fn)(int32_t* duration, uint32_t* position);
int32_t meta_encoder_main(int argc, char** argv, meta_encoder_progress_fn progress);

void av_0_encoder_reset_cancel(void);
void av_1_encoder_reset_cancel(void);
void av_2_encoder_reset_cancel(void);
void av_3_encoder_reset_cancel(void);
void av_4_encoder_reset_cancel(void);
}
