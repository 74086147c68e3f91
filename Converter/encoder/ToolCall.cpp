#include "Converter/encoder/ToolCall.h"

#include <cstring>

namespace converter {

ToolArgv::ToolArgv(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > static_cast<size_t>(kMaxArgs))
        return;
    const size_t size = bufferSize(args.size());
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

void fitMetadataArguments(std::vector<std::string>& args)
{
    const size_t limit = ToolArgv::bufferSize(args.size()) - 1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i - 1].rfind("-metadata", 0) != 0 || args[i].size() <= limit)
            continue;
        size_t keep = limit;
        while (keep > 0 && (static_cast<unsigned char>(args[i][keep]) & 0xC0) == 0x80)
            --keep;
        args[i].resize(keep);
    }
}

} // namespace converter
