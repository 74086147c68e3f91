#pragma once

#include <string>

// The covers of an ASF file (WMA): WM/Picture attributes of the extended content description
// object in its header.
namespace metaedit {

// Gives the rewritten ASF `output` (a temporary of the caller's own, changed in place) the
// WM/Picture attributes of `source`'s extended content description objects, each byte for byte
// and in order, after the rewrite's own attributes in its first such object (of which any picture goes: the writer stores
// none); the header grows by them and its file properties keep the file's size true. True with
// nothing done when the source holds no such picture; false, logged, when the header of either
// file cannot be taken apart or the output cannot be rewritten (it is then to be discarded).
bool keepAsfPictures(const std::string& source, const std::string& output);

} // namespace metaedit
