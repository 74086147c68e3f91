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

    // The work-slot variant, or the tag writer's metadata variant (log-option pre-scan and
    // report, reader threads for two or more inputs, benchmark lines, and in the command-line
    // program the terminal and keyboard commands).
    enum class Variant { WorkSlot, Metadata };

    DriverInstance(std::string name, std::string debugTsName, Variant variant = Variant::WorkSlot);
    DriverInstance(const DriverInstance&) = delete;
    DriverInstance& operator=(const DriverInstance&) = delete;

    // Work-slot instances 0 to 4.
    static DriverInstance& workSlot(int n);
    static constexpr int kWorkSlots = 5;
    // The splitter's own instance, beside the work slots.
    static DriverInstance& splitter();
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
    // The metadata variant's entry: an empty vector is allowed (usage, -1); a run stopped before
    // its outputs were complete returns 1.
    int metaMain(int argc, char** argv, DriverMetaProgressFn progress);
    int metaMain(const std::vector<std::string>& args, DriverMetaProgressFn progress);

    void cancel() { state_.stop_flag.store(1, std::memory_order_relaxed); }
    void resetCancel() { state_.stop_flag.store(0, std::memory_order_relaxed); }

    // Parse-and-open of a vector whose element 0 is the program name. With keep, the groups
    // of the split are handed over instead of being freed.
    int parseAndOpen(const std::vector<std::string>& args, ParsedGroups* keep = nullptr);

    // What this instance's runs may do to the process (nothing by default).
    void setProcessAccess(const ProcessAccess& access) { state_.access = access; }

private:
    int openGroups(OptionParser& parser, std::vector<DriverOptionGroup>& groups, const char* kind,
                   const Stages::OpenFile& open);
    int enter(int32_t encodeIndex, const std::vector<std::string>& args, DriverProgressFn progress,
              DriverMetaProgressFn metaProgress);
    int run(int32_t encodeIndex, std::vector<std::string> args, DriverProgressFn progress,
            DriverMetaProgressFn metaProgress);
    void echo(const std::vector<std::string>& args) const;
    // A stop signal of the command-line program: the run winds up; a fourth ends the process.
    void stopOnSignal(int sig);

    std::string name_;
    Variant variant_;
    int64_t lastKeyTime_ = 0;
    std::vector<DriverOptionDef> table_;
    DriverRunState state_;
    Stages stages_;
    std::atomic<bool> running_{false};
    size_t inputGroups_ = 0;
    size_t outputGroups_ = 0;
};

} // namespace driver
