#pragma once

#include <cstdint>
#include <string>

// What the convert-list views ask of the converter window controller.
class HVConvertlistCommands {
public:
    virtual ~HVConvertlistCommands() = default;
    virtual void convertSelectedFiles() = 0;
    virtual void convertAllFiles() = 0;
    virtual void removeSelectedPlaylist() = 0;
    virtual void selectConvertlistAll() = 0;
    // The output folder text.
    virtual std::string getOutputDirectory() const = 0;
    virtual void refreshConvertlistTable() = 0;
    virtual void scrollRowToVisibleConvertlist(int64_t row) = 0;
};
