#pragma once

#include <atomic>

// Marks that a file of the user's is being rewritten in place (tag writing), so that quitting
// can wait until the file is whole again. Any thread may hold a scope.
namespace HVFileRewrite {

std::atomic<int>& counter();

inline bool inProgress()
{
    return counter().load() > 0;
}

class Scope {
public:
    Scope() { counter().fetch_add(1); }
    ~Scope() { counter().fetch_sub(1); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace HVFileRewrite
