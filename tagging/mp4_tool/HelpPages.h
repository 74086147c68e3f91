/*
 * Entry points that each print one of the tool's help pages to standard output.
 */
#pragma once

namespace vorn::mp4_tool {

void print_short_help();
void print_long_help();
void print_3gp_help();
void print_iso_help();
void print_file_help();
void print_uuid_help();
void print_reverse_dns_help();
void print_id3_help();

} // namespace vorn::mp4_tool
