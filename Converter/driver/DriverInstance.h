#pragma once

#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRunState.h"
#include "Converter/driver/OptionParser.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace driver {

// One conversion driver instance: its run state, its option table and its entry. A run
// executes on the calling thread; cancel() and resetCancel() may be called from any thread.
class DriverInstance {
public:
    // The steps of parse-and-open and the transcode; replaceable so that parsing can be
    // observed on its own.
    struct Stages {
        using OpenFile = std::function<int(OptionParser&, DriverOptionsContext&, const std::string& name)>;
        OpenFile openInput;
        OpenFile openOutput;
        std::function<int(DriverRunState&, DriverFilterGraph&)> initComplexGraph;
        std::function<int(DriverRunState&, DriverFilterGraph&)> configureGraph;
        std::function<int(DriverRunState&)> transcode;
    };

    DriverInstance(std::string name, std::string debugTsName);
    DriverInstance(const DriverInstance&) = delete;
    DriverInstance& operator=(const DriverInstance&) = delete;

    // Work-slot instances 0 to 4.
    static DriverInstance& workSlot(int n);
    static constexpr int kWorkSlots = 5;
    // The instance of the tag writer.
    static DriverInstance& metadataInstance();

    const std::string& name() const { return name_; }
    DriverRunState& state() { return state_; }
    const std::vector<DriverOptionDef>& optionTable() const { return table_; }
    Stages& stages() { return stages_; }

    // Runs one conversion: -1 when the vector could not be parsed and opened, names no
    // output, or the transcode set-up failed; else 0, or 1 after a failed packet write.
    int main(int32_t encodeIndex, int argc, char** argv, DriverProgressFn progress);
    int main(int32_t encodeIndex, const std::vector<std::string>& args, DriverProgressFn progress);

    void cancel() { state_.stop_flag.store(1, std::memory_order_relaxed); }
    void resetCancel() { state_.stop_flag.store(0, std::memory_order_relaxed); }

    // Parse-and-open of a vector whose element 0 is the program name. With keep, the groups
    // of the split are handed over instead of being freed.
    int parseAndOpen(const std::vector<std::string>& args, ParsedGroups* keep = nullptr);

    // The standalone program: installs signal handlers per run and allows -timelimit.
    void setCommandLine(bool on) { state_.command_line = on; }

private:
    int openGroups(OptionParser& parser, std::vector<DriverOptionGroup>& groups, const char* kind,
                   const Stages::OpenFile& open);
    int run(int32_t encodeIndex, std::vector<std::string> args, DriverProgressFn progress);
    void echo(const std::vector<std::string>& args) const;
    void installSignalHandlers();

    std::string name_;
    std::vector<DriverOptionDef> table_;
    DriverRunState state_;
    Stages stages_;
    std::atomic<bool> running_{false};
    size_t inputGroups_ = 0;
    size_t outputGroups_ = 0;
};

} // namespace driver
