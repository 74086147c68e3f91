#pragma once

#include "Converter/driver/DriverOptions.h"

#include <string>
#include <vector>

namespace driver {

// The driver's 133 option rows in lookup order; debugTsName names the instance's
// timestamp-debugging row ("av_0_debug_ts" ... "av_4_debug_ts", "meta_debug_ts").
std::vector<DriverOptionDef> makeOptionTable(const std::string& debugTsName);

} // namespace driver
