#pragma once

extern "C" {
#include <libavutil/dict.h>
}

#include <string>

namespace driver {

// Owning handle of an FFmpeg dictionary; copies duplicate every entry.
class Dict {
public:
    Dict() = default;
    Dict(const Dict& other) { av_dict_copy(&d_, other.d_, 0); }
    Dict(Dict&& other) noexcept : d_(other.d_) { other.d_ = nullptr; }
    Dict& operator=(Dict other) noexcept
    {
        std::swap(d_, other.d_);
        return *this;
    }
    ~Dict() { av_dict_free(&d_); }

    AVDictionary* get() const { return d_; }
    AVDictionary** ptr() { return &d_; }
    bool empty() const { return av_dict_count(d_) == 0; }
    int count() const { return av_dict_count(d_); }
    void clear() { av_dict_free(&d_); }

    int set(const std::string& key, const std::string& value, int flags = 0)
    {
        return av_dict_set(&d_, key.c_str(), value.c_str(), flags);
    }
    // The value under key, or nullptr.
    const char* find(const std::string& key) const
    {
        const AVDictionaryEntry* e = av_dict_get(d_, key.c_str(), nullptr, 0);
        return e ? e->value : nullptr;
    }
    // Copies entries of other; with AV_DICT_DONT_OVERWRITE existing keys stay.
    void merge(const Dict& other, int flags = 0) { av_dict_copy(&d_, other.d_, flags); }

private:
    AVDictionary* d_ = nullptr;
};

} // namespace driver
