/*
 * Gathers small routines the tag tool shares: stdio and POSIX file access, a lazily opened source
 * file kept in ToolState, bounded atom reads, text conversion between Latin-1, UTF-8 and UTF-16 in
 * either byte order, packed language codes, 1904-based times, image signatures, error and warning
 * output, and a locked random source. The converters write into a caller buffer of outSize bytes
 * and stop before a character that would not fit. They return the bytes written, or -1 for a null
 * or empty buffer; the UTF-8 decoding ones return -2 for malformed input.
 */
#include "tagging/mp4_tool/Helpers.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::mp4_tool {

uint64_t file_size(const std::string& path)
{
    struct stat st {};
    // A path that cannot be stat'ed reads as size 0, the same as an empty file.
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::FILE* open_file(const std::string& path, const char* mode)
{
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) std::printf("VM error trying to fopen %s: %s\n", path.c_str(), std::strerror(errno));
    return f;
}

std::FILE* create_file(const std::string& path)
{
    // O_EXCL makes the call fail when the path already exists, so an existing file is never
    // truncated or reused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // errno is saved first because close and unlink below may change it.
        const int error = errno;
        // When fdopen fails after open succeeded, the file just created is closed and removed, so
        // no empty file is left behind.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        std::printf("VM error trying to fopen %s: %s\n", path.c_str(), std::strerror(error));
    }
    return f;
}

bool write_bytes(std::FILE* f, const std::vector<uint8_t>& bytes)
{
    // An empty vector's data() may be null, which fwrite must not be given.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

bool write_new_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = create_file(path);
    if (!f) return false;
    const bool ok = write_bytes(f, bytes);
    // fclose runs even after a failed write, and either failure removes the file, so the path ends
    // up with all the bytes or none.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

void source_open_close(ToolState& s, const std::string& path, bool open)
{
    // Opening keeps any existing SourceFile, so repeated opens are harmless; closing drops the
    // state's pointer.
    if (open && !s.source) s.source = std::make_shared<SourceFile>(path);
    else if (!open) s.source.reset();
}

const SourceFile& shared_source(const ToolState& s)
{
    // Creates the source from sourcePath on first use.
    if (!s.source) s.source = std::make_shared<SourceFile>(s.sourcePath);
    return *s.source;
}

std::vector<uint8_t> atom_bytes(const ToolState& s, const AtomRecord& r, uint64_t offset)
{
    const uint64_t size = atom_size(s, r);
    // The length comes from the file: never allocate more than the file holds.
    if (size <= offset || size > (uint64_t(1) << 30) || size > s.sourceSize || r.start > s.sourceSize - size) return {};
    std::vector<uint8_t> bytes(size_t(size - offset));
    if (!shared_source(s).readAt(r.start + offset, bytes.data(), bytes.size())) return {};
    return bytes;
}

size_t read_whole_file(ToolState& s, std::vector<uint8_t>& buffer, const SourceFile& file, uint64_t size)
{
    buffer.resize(size_t(size));
    // readSome may return fewer bytes than asked for; the buffer is cut to what arrived, and only
    // that count is added to s.fileSize.
    const size_t got = file.readSome(0, buffer.data(), buffer.size());
    buffer.resize(got);
    s.fileSize += got;
    return got;
}

bool test_readable(const std::string& path, bool fatal)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fclose(f);
        return true;
    }
    // fatal changes only the wording; both cases return false.
    if (fatal)
        std::fprintf(stderr, "VornMP4 error: can't open %s for reading: %s\n", path.c_str(), std::strerror(errno));
    else
        std::fprintf(stderr, "VornMP4 warning: can't open %s for reading but continuing anyway: %s\n", path.c_str(),
            std::strerror(errno));
    return false;
}

uint16_t pack_language(std::string_view text, size_t offset)
{
    // Each lowercase letter minus 0x60 gives 1 to 26 in five bits, packed high to low. Example:
    // "eng" gives 5<<10 | 14<<5 | 7 = 5575. Short text or any other character gives 0.
    if (text.size() < offset + 3) return 0;
    uint16_t packed = 0;
    for (size_t i = 0; i < 3; ++i) {
        char c = text[offset + i];
        if (c < 'a' || c > 'z') return 0;
        packed = uint16_t(packed << 5 | (c - 0x60));
    }
    return packed;
}

std::string unpack_language(uint16_t packed)
{
    return {char(((packed >> 10) & 0x1F) + 0x60), char(((packed >> 5) & 0x1F) + 0x60), char((packed & 0x1F) + 0x60)};
}

namespace {

// Decodes one UTF-8 sequence; returns its length, 0 when malformed.
size_t decode_utf8(const uint8_t* in, size_t left, uint32_t& cp)
{
    uint8_t b = in[0];
    size_t n;
    if (b < 0x80) { cp = b; return 1; }
    // Lead bytes 0xC0, 0xC1 and above 0xF4 are refused, as are stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; }
    else return 0;
    // A sequence cut off by the end of input counts as malformed and is never read past.
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((in[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (in[i] & 0x3F);
    }
    // Rejects overlong forms, values above 0x10FFFF and surrogates. Example: E2 82 AC builds 2,
    // then 130, then 8364 (0x20AC), with length 3.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

size_t encode_utf8(uint32_t cp, uint8_t* out)
{
    // There is no range check, so callers must pass a code point no higher than 0x10FFFF.
    if (cp < 0x80) { out[0] = uint8_t(cp); return 1; }
    if (cp < 0x800) { out[0] = uint8_t(0xC0 | cp >> 6); out[1] = uint8_t(0x80 | (cp & 0x3F)); return 2; }
    if (cp < 0x10000) {
        out[0] = uint8_t(0xE0 | cp >> 12); out[1] = uint8_t(0x80 | (cp >> 6 & 0x3F)); out[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | cp >> 18); out[1] = uint8_t(0x80 | (cp >> 12 & 0x3F));
    out[2] = uint8_t(0x80 | (cp >> 6 & 0x3F)); out[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

int latin1_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    if (!out || !outSize || !in) return -1;
    size_t o = 0;
    // Each input byte is its own code point, so bytes from 0x80 up take two output bytes.
    for (size_t i = 0; i < inSize; ++i) {
        uint8_t tmp[4];
        size_t n = encode_utf8(in[i], tmp);
        if (o + n > outSize) break;
        std::memcpy(out + o, tmp, n);
        o += n;
    }
    return int(o);
}

int utf8_to_latin1(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    if (!out || !outSize || !in) return -1;
    size_t o = 0;
    // Stops when out is full, so a short count can mean truncation; any character above 0xFF fails
    // the whole call with -2.
    for (size_t i = 0; i < inSize && o < outSize;) {
        uint32_t cp;
        size_t n = decode_utf8(in + i, inSize - i, cp);
        if (n == 0 || cp > 0xFF) return -2;
        out[o++] = uint8_t(cp);
        i += n;
    }
    return int(o);
}

namespace {

uint32_t unit_at(const uint8_t* p, bool little) { return little ? uint32_t(p[1] << 8 | p[0]) : uint32_t(p[0] << 8 | p[1]); }

void put_unit(uint8_t* p, uint32_t unit, bool little)
{
    p[little ? 1 : 0] = uint8_t(unit >> 8);
    p[little ? 0 : 1] = uint8_t(unit);
}

int utf16_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize, bool little)
{
    if (!out || !outSize || !in) return -1;
    size_t o = 0;
    // A trailing odd byte cannot form a unit and is dropped.
    inSize &= ~size_t(1);
    for (size_t i = 0; i < inSize;) {
        uint32_t cp = unit_at(in + i, little);
        i += 2;
        // A high surrogate must be followed by a low one. Example: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 > inSize) return -2;
            const uint32_t low = unit_at(in + i, little);
            if (low < 0xDC00 || low > 0xDFFF) return -2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        uint8_t tmp[4];
        size_t n = encode_utf8(cp, tmp);
        if (o + n > outSize) break;
        std::memcpy(out + o, tmp, n);
        o += n;
    }
    return int(o);
}

int utf8_to_utf16(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize, bool little)
{
    if (!out || !outSize || !in) return -1;
    size_t o = 0;
    for (size_t i = 0; i < inSize;) {
        uint32_t cp;
        size_t n = decode_utf8(in + i, inSize - i, cp);
        if (n == 0) return -2;
        i += n;
        // Code points from 0x10000 up are split into a surrogate pair: 0x1F600 gives v = 0xF600,
        // so D83D then DE00. A pair that would not fit whole is not started.
        if (cp >= 0x10000) {
            if (o + 4 > outSize) break;
            const uint32_t v = cp - 0x10000;
            put_unit(out + o, 0xD800 + (v >> 10), little);
            put_unit(out + o + 2, 0xDC00 + (v & 0x3FF), little);
            o += 4;
        } else {
            if (o + 2 > outSize) break;
            put_unit(out + o, cp, little);
            o += 2;
        }
    }
    return int(o);
}

} // namespace

int utf16be_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    return utf16_to_utf8(out, outSize, in, inSize, false);
}

int utf16le_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    return utf16_to_utf8(out, outSize, in, inSize, true);
}

int utf8_to_utf16be(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    return utf8_to_utf16(out, outSize, in, inSize, false);
}

int utf8_to_utf16le(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
{
    return utf8_to_utf16(out, outSize, in, inSize, true);
}

std::optional<std::vector<uint16_t>> utf8_text_to_utf16_units(std::string_view utf8)
{
    // Each UTF-8 byte yields at most two UTF-16 bytes, so twice the input length plus two always
    // has room and the output is never cut short.
    std::vector<uint8_t> be(utf8.size() * 2 + 2);
    const int n = utf8_to_utf16be(be.data(), be.size(), reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    if (n < 0) return std::nullopt;
    return utf16_units(be.data(), size_t(n) / 2);
}

int utf8_kind(const char* text)
{
    if (!text) return -1;
    // Scans to the terminating zero. The result is 1 when every byte is below 0x80; otherwise the
    // first byte at or above 0x80 decides, giving 8 for above and 0 for exactly 0x80.
    for (const char* p = text; *p; ++p) {
        const uint8_t b = uint8_t(*p);
        if (b > 0x80) return 8;
        if (b == 0x80) return 0;
    }
    return 1;
}

size_t utf8_char_count(std::string_view text, long n)
{
    size_t chars = 0, i = 0;
    while (i < text.size()) {
        // With n >= 0 the result is the byte offset where character n starts; with n < 0 it is the
        // character count.
        if (n >= 0 && long(chars) == n) return i;
        uint8_t b = uint8_t(text[i]);
        // The lead byte alone sets the length; a continuation byte or a byte from 0xF8 up ends the
        // scan as if the text stopped there.
        size_t len = b < 0x80 ? 1 : b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
        if (len == 0) break;
        i += len;
        ++chars;
    }
    // A truncated last sequence can push i past the end, hence the min. Example: "abc" with n = 5
    // gives 3, and with n = 1 gives 1.
    return n >= 0 ? std::min(i, text.size()) : chars;
}

uint32_t mac_time_now()
{
    // Seconds since 1970 plus kMacEpochOffset, cut to 32 bits.
    return uint32_t(uint64_t(std::time(nullptr)) + kMacEpochOffset);
}

std::string mac_time_text(uint64_t macTime)
{
    char text[50] = {};
    std::tm tm {};
    // Inside the range the C library converts the time; below kMacEpochOffset or past the upper
    // bound the manual calendar is used.
    if (macTime >= kMacEpochOffset && macTime < 6377812096ull) {
        std::time_t t = std::time_t(macTime - kMacEpochOffset);
        gmtime_r(&t, &tm);
    } else {
        // Plain calendar: 365-day years with a leap day every fourth year, from 1904.
        uint64_t days = macTime / 86400, secs = macTime % 86400;
        // Whole four-year cycles first, so a huge time from a file costs no long loop; years
        // past what the calendar fields hold stop at the last one they do.
        constexpr uint64_t kMaxCycles = 500000000;
        const uint64_t cycles = days / 1461;
        // Example: macTime 0 has zero days, giving 1904-01-01 00:00:00 with weekday (0 + 5) % 7 =
        // 5.
        int year = 1904 + 4 * int(std::min(cycles, kMaxCycles));
        // After the whole cycles fewer than 1461 days remain, so the year loop runs at most four
        // times. Past the cap the days reset to 0, which gives 1 January of the capped year.
        days = cycles > kMaxCycles ? 0 : days % 1461;
        for (;;) {
            uint64_t len = year % 4 == 0 ? 366 : 365;
            if (days < len) break;
            days -= len;
            ++year;
        }
        static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // December is never tested, so any days left after November fall in it.
        int month = 0;
        for (; month < 11; ++month) {
            int len = monthDays[month] + (month == 1 && year % 4 == 0);
            if (days < uint64_t(len)) break;
            days -= uint64_t(len);
        }
        tm.tm_year = year - 1900;
        tm.tm_mon = month;
        tm.tm_mday = int(days) + 1;
        tm.tm_hour = int(secs / 3600);
        tm.tm_min = int(secs / 60 % 60);
        tm.tm_sec = int(secs % 60);
        tm.tm_wday = int((macTime / 86400 + 5) % 7); // 1904-01-01 was a Friday
    }
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &tm);
    return text;
}

int image_signature_type(const uint8_t* bytes, size_t n)
{
    static const uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Returns 14 when the first eight bytes match the table, 13 for the JPEG start, and 0
    // otherwise, including buffers too short for either test.
    if (n >= 8 && std::memcmp(bytes, png, 8) == 0) return 14;
    // A JPEG start of image followed by any marker (JFIF, Exif, a comment, a table, ...).
    if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return 13;
    return 0;
}

void report_error(ToolState& s, const std::string& text)
{
    // Every error goes to standard error, but only the first is stored, so s.problem names what
    // first went wrong.
    std::fprintf(stderr, "VornMP4 error: %s\n", text.c_str());
    if (!s.problem.empty()) return;
    // The bell some messages ring is for a terminal.
    std::remove_copy(text.begin(), text.end(), std::back_inserter(s.problem), '\a');
}

bool warn_unless(bool condition, int code, const char* text)
{
    // Returns the condition and prints nothing when it holds.
    if (condition) return true;
    static const char* const messages[] = {
        "",
        "VM warning:\n\tSetting the %s tag is for ordinary MPEG-4 files.\n\tIt is not supported on 3gp/amc files.\nSkipping\n",
        "VM warning:\n\tSetting the %s asset is only available on 3GPP files branded 3gp6 or later.\nSkipping\n",
        "VornMP4 warning: ID3 tags requires a v2 compatible file, which was not found.\nSkipping.\n",
        "Major brand of given file: %s\n",
        "VM warning: skipping non-existing track number setting user data atom: %s.\n",
        "VM error: skipping non-existing track number setting frame %s for ID32 atom.\n",
        "VM warning: the 'meta' atom is being hangled by a %s handler.\n  Remove the 'meta' atom and its contents and try again.\n",
        "VM warning: unsupported external or referenced items were detected. Skipping this frame: %s\n",
        "VM warning: id3 frame %s cannot be deleted because it does not exist.\n",
        "VM warning: skipping setting unknown %s frame\n",
        "VM error: memory was not alloctated for frame %s. Exiting.\n",
    };
    // Codes outside 1 to 11 print nothing. Code 3 has no %s and is printed as it is; the others
    // take text, with null printed as empty.
    if (code >= 1 && code <= 11) {
        if (code == 3)
            std::fputs(messages[code], stdout);
        else
            std::printf(messages[code], text ? text : "");
    }
    return false;
}

uint64_t random_u64()
{
    constexpr int r = 64, s = 53, a = 33, b = 26, c = 27, d = 29;
    constexpr uint64_t weyl = 0x61c8864680b583ebull;
    static std::mutex mutex;
    static uint64_t w, x[r];
    // i = -1 marks the state as unseeded. The mutex covers seeding and every step, so concurrent
    // callers draw from one shared sequence.
    static int i = -1;
    std::lock_guard lock(mutex);
    uint64_t t, v;
    if (i < 0) {
        std::random_device device;
        v = uint64_t(device()) << 32 | device();
        // An all-zero seed would stay zero under the xorshift steps, so it is replaced.
        if (v == 0) v = ~uint64_t(0);
        for (int k = 0; k < 64; ++k) { v ^= v << 10; v ^= v >> 15; v ^= v << 4; v ^= v >> 13; }
        w = v;
        for (int k = 0; k < r; ++k) {
            v ^= v << 10; v ^= v >> 15; v ^= v << 4; v ^= v >> 13;
            x[k] = v + (w += weyl);
        }
        // Runs 4 * r mixing steps before the first output, so the seed spreads through every word
        // of x.
        for (i = r - 1, t = 4 * r; t > 0; --t) {
            // r is a power of two, so & (r - 1) wraps the index.
            uint64_t y = x[i = (i + 1) & (r - 1)];
            y ^= y << a; y ^= y >> b;
            uint64_t z = x[(i + (r - s)) & (r - 1)];
            z ^= z << c; z ^= z >> d;
            x[i] = y ^ z;
        }
    }
    t = x[i = (i + 1) & (r - 1)];
    v = x[(i + (r - s)) & (r - 1)];
    t ^= t << a; t ^= t >> b; v ^= v << c; v ^= v >> d;
    x[i] = (v ^= t);
    w += weyl;
    // The output adds the Weyl counter w, mixed by a shift, to the newly stored word.
    return v + (w ^ (w >> 27));
}

} // namespace vorn::mp4_tool
