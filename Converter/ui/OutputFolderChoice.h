#pragma once

#include "core/HVGlobalData.h"
#include "platform/foundation/UserDefaults.h"

#include <optional>
#include <string>

// Asks the user for the folder converted files go to, starting in `startFolder`; the chosen
// folder's grant is stored (an alert says when it could not be, the folder is still used) and it
// becomes the last opened folder. None when the user chose none.
std::optional<std::string> chooseOutputFolder(const std::string& startFolder, HVGlobalData& globals,
                                              platform::UserDefaults& defaults);
