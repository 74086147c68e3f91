/*
 * Scans long options against a table. next walks argv from pos_, sets operands aside and hands
 * each "--name" argument to scanLong, which matches the name and takes its value.
 */
#include "tagging/flac_tool/LongOptionScanner.h"

#include <cstdlib>
#include <cstring>

namespace vorn::flac_tool {

// POSIXLY_CORRECT is read once, when the scanner is constructed.
LongOptionScanner::LongOptionScanner(int argc, char* const* argv, std::span<const LongOption> options,
                                     std::FILE* err)
    : argc_(argc), argv_(argv), options_(options), err_(err),
      posixlyCorrect_(std::getenv("POSIXLY_CORRECT") != nullptr)
{
}

LongOptionScanner::Result LongOptionScanner::error(const char* fmt, const std::string& what)
{
    // fmt receives the program name and then the text, as in "%s: option '--%s' ...".
    const char* program = (argc_ > 0 && argv_[0]) ? argv_[0] : "";
    std::fprintf(err_, fmt, program, what.c_str());
    return {Result::Type::Error, -1, nullptr};
}

LongOptionScanner::Result LongOptionScanner::next()
{
    while (pos_ < argc_) {
        const char* arg = argv_[pos_];
        if (std::strcmp(arg, "--") == 0) {
            for (++pos_; pos_ < argc_; ++pos_)
                operands_.emplace_back(argv_[pos_]);
            break;
        }
        // A lone "-" counts as an operand, not as an option.
        if (arg[0] != '-' || arg[1] == '\0') {
            if (posixlyCorrect_) {
                for (; pos_ < argc_; ++pos_)
                    operands_.emplace_back(argv_[pos_]);
                break;
            }
            operands_.emplace_back(arg);
            ++pos_;
            continue;
        }
        ++pos_;
        if (arg[1] != '-') {
            // No short options exist: report the first letter, as getopt does.
            return error("%s: invalid option -- '%s'\n", std::string(1, arg[1]));
        }
        return scanLong(arg + 2);
    }
    return {Result::Type::End, -1, nullptr};
}

LongOptionScanner::Result LongOptionScanner::scanLong(const char* text)
{
    const char* eq = std::strchr(text, '=');
    const size_t nameLen = eq ? size_t(eq - text) : std::strlen(text);
    const std::string name(text, nameLen);

    int found = -1;
    bool ambiguous = false;
    for (size_t i = 0; i < options_.size(); ++i) {
        const char* candidate = options_[i].name;
        if (std::strncmp(candidate, text, nameLen) != 0)
            continue;
        // Names match by prefix. With "remove" and "remove-all" in the table, "--remove" picks the
        // exact "remove", while "--rem" matches both and is reported as ambiguous.
        if (std::strlen(candidate) == nameLen) { // an exact name always wins
            found = int(i);
            ambiguous = false;
            break;
        }
        if (found < 0)
            found = int(i);
        else
            ambiguous = true;
    }
    if (ambiguous)
        return error("%s: option '--%s' is ambiguous\n", name);
    if (found < 0)
        return error("%s: unrecognized option '--%s'\n", name);

    const LongOption& option = options_[size_t(found)];
    if (!option.takesValue) {
        if (eq)
            return error("%s: option '--%s' doesn't allow an argument\n", option.name);
        return {Result::Type::Option, found, nullptr};
    }
    // A value after "=" may be empty. Without "=", the next argument becomes the value even when
    // it starts with "-".
    if (eq)
        return {Result::Type::Option, found, eq + 1};
    if (pos_ < argc_)
        return {Result::Type::Option, found, argv_[pos_++]};
    return error("%s: option '--%s' requires an argument\n", option.name);
}

} // namespace vorn::flac_tool
