#pragma once

#include <string>
#include <string_view>

// Tag text repair shared by the decoder, the metadata reader, the converter and the tag editor.
//
// ID3 tags may store text as Latin-1 bytes, and Korean text is often written there as EUC-KR
// bytes; the demuxer then hands it over as mis-decoded Latin-1. Only for text stored that way
// (TagTextOrigin tells), and only when its Latin-1 bytes form valid EUC-KR that differs from the
// text, is the EUC-KR reading taken; every other text stays as the demuxer gave it.

// YES for demuxers whose tags can be Latin-1 bytes: ID3 in MP3, AIFF, WAV, DSF and DSDIFF.
bool tagsMayBeLatin1(std::string_view demuxerName);

// The repaired text (UTF-8 in, UTF-8 out); storedAsLatin1: the text came as Latin-1 bytes.
std::string repairTagText(std::string_view utf8, bool storedAsLatin1);
