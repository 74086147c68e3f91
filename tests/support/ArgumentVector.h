#pragma once

#include <string>
#include <vector>

namespace vorn::test {

// An argument vector of writable copies, as a shell gives it to a program's main.
struct Argv {
    explicit Argv(std::vector<std::string> args) : texts(std::move(args))
    {
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    Argv(const Argv&) = delete;
    Argv& operator=(const Argv&) = delete;
    int argc() const { return int(texts.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

} // namespace vorn::test
