#pragma once

#include <memory>
#include <string>

// A decoded-and-checked picture (album art): the encoded bytes as found (PNG, JPEG, GIF or
// BMP) and the size they decode to. The user interface turns the bytes into its own image.
struct HVImage {
    std::string bytes;
    int width = 0;
    int height = 0;

    // nullptr when the bytes are not a picture that decodes.
    static std::shared_ptr<const HVImage> fromData(std::string bytes);
    // nullptr when the file cannot be read or does not decode as a picture.
    static std::shared_ptr<const HVImage> fromFile(const std::string& path);
};
