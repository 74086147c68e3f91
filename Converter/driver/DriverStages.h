#pragma once

#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRunState.h"
#include "Converter/driver/OptionParser.h"

#include <string>

// The open and transcode steps that parse-and-open and the run call by default.
namespace driver {

// Opens one "-i" input: demuxer, probing, seeking, one input stream record per stream.
int open_input_file(OptionParser& parser, DriverOptionsContext& o, const std::string& filename);
// Opens one output file: muxer, stream selection, output streams.
int open_output_file(OptionParser& parser, DriverOptionsContext& o, const std::string& filename);
// Opens the output's file, which open_output_file left for the set-up; 0 or the error.
int open_output_io(DriverRunState& state, DriverOutputFile& of);
// Parses a complex graph's description and binds its inputs.
int init_complex_filtergraph(DriverRunState& state, DriverFilterGraph& graph);
// Builds and configures a graph's library filter graph.
int configure_filtergraph(DriverRunState& state, DriverFilterGraph& graph);
// Set-up, main loop and flush of one run.
int run_transcode(DriverRunState& state);

} // namespace driver
