#include "Converter/driver/DriverStages.h"

namespace driver {

// Output files, filter graphs and the transcode itself come with the output side.
int open_output_file(OptionParser& parser, DriverOptionsContext& o, const std::string& filename)
{
    (void)o;
    parser.state().log(AV_LOG_FATAL, "Output file %s cannot be written: output files are not supported yet.\n",
                       filename.c_str());
    return AVERROR(ENOSYS);
}

int init_complex_filtergraph(DriverRunState& state, DriverFilterGraph& graph)
{
    state.log(AV_LOG_FATAL, "Complex filtergraph %d is not supported yet.\n", graph.index);
    return AVERROR(ENOSYS);
}

int configure_filtergraph(DriverRunState& state, DriverFilterGraph& graph)
{
    state.log(AV_LOG_FATAL, "Filtergraph %d is not supported yet.\n", graph.index);
    return AVERROR(ENOSYS);
}

int run_transcode(DriverRunState& state)
{
    state.log(AV_LOG_FATAL, "Transcoding is not supported yet.\n");
    return AVERROR(ENOSYS);
}

} // namespace driver
