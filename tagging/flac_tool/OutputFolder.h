#pragma once

#include <string>

// The folder checks of the tag writers: true when a folder is at the path, false when something
// else is there (a file, a dangling link); when nothing is there the folder is created with its
// missing parents (true), or the failure is logged (false).
bool checkOutputFolder(const std::string& folder);
