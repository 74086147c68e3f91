#pragma once

#include "platform/foundation/UndeclaredText.h"

#include <optional>
#include <string>
#include <string_view>

// Tag text repair shared by the decoder, the metadata reader, the converter and the tag editor.
//
// ID3 tags may store text as bytes of no named encoding (ID3v2 encoding 0, which the demuxer
// hands over read as Latin-1, and ID3v1 and RIFF INFO values, handed over as raw bytes). Those
// bytes are read by the one decoder of undeclared text (platform/foundation/UndeclaredText.h),
// in the code page the file's Latin-1 texts read in together where that was told
// (TagTextOrigin). Text that came as Unicode stays as the demuxer gave it.

// YES for demuxers whose tags can be Latin-1 bytes: ID3 in MP3, AIFF, WAV, DSF and DSDIFF.
bool tagsMayBeLatin1(std::string_view demuxerName);

// The repaired text as UTF-8. storedAsLatin1: the text (UTF-8) came as Latin-1 bytes, which are
// read again as undeclared text, in tagPage when given and they convert in it; text that is not
// UTF-8 at all is read as undeclared text too.
std::string repairTagText(std::string_view text, bool storedAsLatin1,
                          std::optional<platform::text::CodePage> tagPage = std::nullopt);
