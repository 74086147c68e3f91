#pragma once

#include <string>
#include <vector>

namespace driver {

// The report file of the metadata variant (FFREPORT): while open, every FFmpeg log message of the
// process up to the report level is copied into it. Once open it stays open for the process, and
// every later run adds its command line.

// Opens the report for the text of FFREPORT (none: defaults); 0, or a negative error code after
// the message. 0 at once when a report is open.
int report_open(const char* text, const std::string& programName);
// Writes "Command line:" and the quoted elements; nothing without an open report.
void report_command_line(const std::vector<std::string>& args);
bool report_is_open();
// Makes the driver's sink the process's FFmpeg log sink (once): it writes as FFmpeg's default
// sink does (to a terminal with the control characters of the text escaped), copies into an open
// report, and drops what a silenced thread logs. Every run installs it.
void install_log_sink();
// Closes the report (process end, tests).
void report_close();

// An element as the report's command line shows it: unchanged when made of safe characters,
// else in double quotes with " $ \ ` escaped and other bytes outside 0x20-0x7e as \xNN.
std::string report_quoted(const std::string& element);

} // namespace driver
