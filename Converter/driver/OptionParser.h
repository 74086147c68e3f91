#pragma once

#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRunState.h"

#include <string>
#include <vector>

namespace driver {

// Result of splitting a vector: the global group and the file groups in vector order.
struct ParsedGroups {
    DriverOptionGroup global;
    std::vector<DriverOptionGroup> inputs;
    std::vector<DriverOptionGroup> outputs;
};

// Turns an argument vector into option groups and writes option values; one per
// parse-and-open step, bound to one instance's run state and option table.
class OptionParser {
public:
    OptionParser(DriverRunState& state, const std::vector<DriverOptionDef>& table);

    DriverRunState& state() { return state_; }
    const std::vector<DriverOptionDef>& table() const { return table_; }

    // Splits args (element 0 is not read) into groups; 0 or a negative error code.
    int split(const std::vector<std::string>& args, ParsedGroups& groups);
    // Applies a group's entries into ctx (none for the global group).
    int applyGroup(DriverOptionsContext* ctx, const DriverOptionGroup& group);
    // Parses one option by name now; 1 when it takes an argument, 0 when not, negative on failure.
    int parseOptionNow(DriverOptionsContext* ctx, const std::string& name, const char* arg);
    // Routes a name unknown to the table into the current library dictionaries.
    int routeLibraryOption(const std::string& name, const std::string& arg);
    // Routes into fresh dictionaries copied into ctx's group; the current ones are kept.
    int setFileLibraryOption(DriverOptionsContext* ctx, const std::string& name, const std::string& arg);

    // Row named like name up to its first ':', or nullptr.
    const DriverOptionDef* findOption(const std::string& name) const;

private:
    int writeOption(DriverOptionsContext* ctx, const DriverOptionDef& def, const std::string& opt,
                    const std::string& arg);
    void finishGroup(ParsedGroups& groups, GroupKind kind, const std::string& fileName);

    DriverRunState& state_;
    const std::vector<DriverOptionDef>& table_;
    DriverOptionGroup current_;
};

// Number parse: value of numstr, checked against the range and the integer kind.
// 0 on success, AVERROR(EINVAL) after a fatal message otherwise.
enum class NumberKind { Int, Int64, Float, Double };
int parse_number(DriverRunState& state, const char* context, const std::string& numstr, NumberKind kind,
                 double min, double max, double& out);
// Time parse (duration or date) into microseconds; 0 or AVERROR(EINVAL) after a fatal message.
int parse_time(DriverRunState& state, const char* context, const std::string& timestr, bool isDuration,
               int64_t& out);

} // namespace driver
