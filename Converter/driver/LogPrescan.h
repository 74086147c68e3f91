#pragma once

#include "Converter/driver/DriverOptions.h"

#include <string>
#include <vector>

namespace driver {

// Index of the first element of args that names the option, else 0 (elements after a row that
// takes an argument, and after an element the table does not know, are passed over).
size_t locate_option(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table,
                     const std::string& name);
// Whether the vector names standard output ("-", "pipe:", "pipe:1", or a name of the file it
// writes to, as /dev/stdout) as an output file: an element that is neither an option nor an
// option's argument.
bool writes_to_standard_output(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table);
// Applies a log level text ("repeat+info", "quiet", "32", ...); 0, or -1 after the fatal list.
int set_log_level(const std::string& text);
// The metadata variant's pre-scan: -loglevel / -v, and the report (-report or FFREPORT) with the
// command line written into it.
void prescan_log_options(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table,
                         const std::string& programName);

} // namespace driver
