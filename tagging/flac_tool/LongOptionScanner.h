#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace vorn::flac_tool {

struct LongOption {
    const char* name;
    bool takesValue;
};

// A long-options-only command-line scanner in the manner of getopt_long. Its whole state lives
// in the object, so every run starts at argument 1 and runs in other threads do not interfere.
// Non-option arguments are collected in order (permuted past the options) unless
// POSIXLY_CORRECT is set, in which case the first of them ends the options; "--" ends them too.
class LongOptionScanner {
public:
    struct Result {
        enum class Type { Option, Error, End } type = Type::End;
        int index = -1;    // into the option table for Type::Option
        const char* value = nullptr;
    };

    LongOptionScanner(int argc, char* const* argv, std::span<const LongOption> options, std::FILE* err);

    Result next();
    // The non-option arguments, in order; complete once next() returned End.
    const std::vector<std::string>& operands() const { return operands_; }

private:
    Result scanLong(const char* text);
    Result error(const char* fmt, const std::string& what);

    int argc_;
    char* const* argv_;
    std::span<const LongOption> options_;
    std::FILE* err_;
    bool posixlyCorrect_;
    int pos_ = 1;
    std::vector<std::string> operands_;
};

} // namespace vorn::flac_tool
