#pragma once

#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// What went wrong with the files of playlist rows ("File does not exist.", "The file can not be
// played.", ...), by file path: shown on the rows' artist line in place of their artist, never
// written into the rows, so no stored or exported list carries it. Every row of a path shares
// its mark. Any thread.
class HVRowMarks {
public:
    void mark(const std::string& path, const QString& message)
    {
        std::lock_guard lock(mutex_);
        marks_[path] = message;
    }
    // The file opened again.
    void clear(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        marks_.erase(path);
    }
    std::optional<QString> find(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        const auto it = marks_.find(path);
        return it == marks_.end() ? std::nullopt : std::optional<QString>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, QString> marks_;
};
