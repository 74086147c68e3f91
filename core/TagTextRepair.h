#pragma once

#include <string>
#include <string_view>

// Tag text repair shared by the decoder, the metadata reader, the converter and the tag editor.
//
// ID3 tags may store text as bytes of no named encoding (ID3v2 encoding 0, which the demuxer
// hands over read as Latin-1, and ID3v1 and RIFF INFO values, handed over as raw bytes). Those
// bytes are read by the one rule for undeclared text (platform::text::decodeUndeclaredText):
// UTF-8, then Korean or Japanese where the text reads as that script, else Windows-1252. Text
// that came as Unicode stays as the demuxer gave it.

// YES for demuxers whose tags can be Latin-1 bytes: ID3 in MP3, AIFF, WAV, DSF and DSDIFF.
bool tagsMayBeLatin1(std::string_view demuxerName);

// The repaired text as UTF-8. storedAsLatin1: the text (UTF-8) came as Latin-1 bytes, which are
// read again by the undeclared-text rule; text that is not UTF-8 at all is read by that rule too.
std::string repairTagText(std::string_view text, bool storedAsLatin1);
