#pragma once

#include "sacd/ISODriverClient.h"

// Mounts SACD images for the player: runs the driver instance isodsd_mount_main.
class ISOMounter final : public ISODriverClient {
public:
    ISOMounter();
    static std::shared_ptr<ISOMounter> create() { return std::make_shared<ISOMounter>(); }
};
