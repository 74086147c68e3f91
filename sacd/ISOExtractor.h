#pragma once

#include "sacd/ISODriverClient.h"

// Extracts SACD images for the splitter: runs the driver instance isodsd_extract_main.
class ISOExtractor final : public ISODriverClient {
public:
    ISOExtractor();
    static std::shared_ptr<ISOExtractor> create() { return std::make_shared<ISOExtractor>(); }
};
