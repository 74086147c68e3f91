#include "Converter/encoder/ToolCall.h"

#include <cstring>

namespace converter {

ToolArgv::ToolArgv(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > static_cast<size_t>(kMaxArgs))
        return;
    const size_t size = args.size() * kBytesPerArg;
    for (const auto& a : args) {
        if (a.size() + 1 > size)
            return;
    }
    argc_ = static_cast<int>(args.size());
    buffers_.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        auto buffer = std::make_unique<char[]>(size);
        std::memset(buffer.get(), 0, kBytesPerArg);
        std::memcpy(buffer.get(), args[i].c_str(), args[i].size() + 1);
        table_[i] = buffer.get();
        buffers_.push_back(std::move(buffer));
    }
    valid_ = true;
}

} // namespace converter
