#pragma once

#include <cstddef>
#include <string>

// The tag editor's fields in an ASF file's attributes (core/AsfHeader.h).
namespace metaedit {

// The field an attribute's name belongs to (names compare without ASCII case: the format's own
// names and those of the fields' container keys), or kMetaFieldCount.
std::size_t asfFieldOf(const std::string& name);
// The name a new value of the field is stored under.
const char* asfFieldName(std::size_t field);
// Whether the field is one of the content description's texts.
bool asfInContentDescription(std::size_t field);

} // namespace metaedit
