/*
 * Carries out the tag shorthand operations on a file's VORBIS_COMMENT block: showing the vendor
 * string or tags, removing tags, adding one tag from an argument or a file, and importing or
 * exporting whole tag lists. flac_tool_tag_operation finds the block, creating it only for the two
 * operations that add tags, then dispatches by kind. Each added tag goes through setTag or its
 * file variant. These convert from the local charset when ctx.options.utf8Convert is set, check
 * the result and append it; any change sets ctx.needsWrite. Errors are printed on ctx.io.err and
 * become a false return.
 */
#include "tagging/flac_tool/Charset.h"
#include "tagging/flac_tool/FileHandle.h"
#include "tagging/flac_tool/ExportFile.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/LineReader.h"
#include "tagging/flac_tool/OptionValues.h"
#include "tagging/flac_tool/ShorthandOperations.h"
#include "tagging/flac_tool/TagLine.h"

#include <FLAC/metadata.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace vorn::flac_tool {
namespace {

// A value file of 1048576 bytes or more is refused, so the largest accepted is 1048575 bytes.
constexpr off_t kMaxTagFileSize = 1024 * 1024;
constexpr size_t kMaxImportLine = 65535;

// A new VORBIS_COMMENT block appended to the chain; null when the chain refuses it.
FLAC__StreamMetadata* createVorbisComment(ShorthandContext& ctx)
{
    // new_vorbis_comment throws std::bad_alloc rather than returning null, so only the append can
    // fail here. On that failure the block never reached the chain, so it is deleted here.
    FLAC__StreamMetadata* block = new_vorbis_comment();
    if (!append_block(ctx.chain.get(), block)) {
        flac_tool_report_chain_error(ctx.io.err, ctx.chain, "%s: ERROR: adding new VORBIS_COMMENT block to metadata",
                                     ctx.filename);
        FLAC__metadata_object_delete(block);
        return nullptr;
    }
    return block;
}

const char* tagPrefix(const ShorthandContext& ctx)
{
    // Tag lines carry the file name only under WithFilename::Yes; otherwise they have no prefix.
    return ctx.options.withFilename == WithFilename::Yes ? ctx.filename.c_str() : nullptr;
}

// Appends NAME=VALUE, converted from the local character set unless raw.
bool setTag(ShorthandContext& ctx, FLAC__StreamMetadata* block, const std::string& field, const std::string& name)
{
    const char* file = ctx.filename.c_str();
    // field is the whole NAME=VALUE text; name is used only in an error message.
    std::string text = field;
    if (ctx.options.utf8Convert) {
        Conversion utf8 = utf8_encode_text(field);
        if (utf8.result == ConversionResult::Failed) {
            std::fprintf(ctx.io.err, "%s: ERROR: converting comment '%s' to UTF-8\n", file, field.c_str());
            return false;
        }
        text = std::move(utf8.text);
    }
    // The check runs after any conversion, so with conversion off the given bytes must already
    // form a legal entry.
    if (!FLAC__format_vorbiscomment_entry_is_legal(reinterpret_cast<const FLAC__byte*>(text.data()), unsigned(text.size()))) {
        std::fprintf(ctx.io.err, "%s: ERROR: tag value for '%s' is not valid UTF-8\n", file, name.c_str());
        return false;
    }
    FLAC__StreamMetadata_VorbisComment_Entry entry{FLAC__uint32(text.size()),
                                                   reinterpret_cast<FLAC__byte*>(text.data())};
    // The copy flag makes libFLAC duplicate the entry. That is needed because entry points into
    // text, a local that dies when this function returns.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) {
        std::fprintf(ctx.io.err, "%s: ERROR: memory allocation failure\n", file);
        return false;
    }
    ctx.needsWrite = true;
    return true;
}

bool setTagFromFile(ShorthandContext& ctx, FLAC__StreamMetadata* block, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    const char* valueFile = op.value.c_str();
    const char* name = op.fieldName.c_str();
    struct stat st{};
    if (stat(valueFile, &st) != 0) {
        std::fprintf(ctx.io.err, "%s: ERROR: can't open file '%s' for '%s' tag value\n", file, valueFile, name);
        return false;
    }
    if (st.st_size >= kMaxTagFileSize) {
        std::fprintf(ctx.io.err, "%s: ERROR: file '%s' for '%s' tag value is too large\n", file, valueFile, name);
        return false;
    }
    std::string contents(size_t(st.st_size), '\0');
    FilePtr f(std::fopen(valueFile, "rb"));
    // A read that returns fewer bytes than stat reported counts as a failure, just like a failed
    // open.
    if (!f || std::fread(contents.data(), 1, contents.size(), f.get()) != contents.size()) {
        std::fprintf(ctx.io.err, "%s: ERROR: while reading file '%s' for '%s' tag value: %s\n", file, valueFile, name,
                     std::strerror(errno));
        return false;
    }
    // The contents are passed on below as a C string, so an embedded NUL would silently cut the
    // value short; such files are refused instead.
    if (contents.find('\0') != std::string::npos) {
        std::fprintf(ctx.io.err, "%s: ERROR: file '%s' for '%s' tag value has embedded NULs\n", file, valueFile, name);
        return false;
    }
    if (ctx.options.utf8Convert) {
        Conversion utf8 = utf8_encode_text(contents);
        if (utf8.result == ConversionResult::Failed) {
            std::fprintf(ctx.io.err, "%s: ERROR: converting file '%s' contents to UTF-8 for tag value\n", file, valueFile);
            return false;
        }
        contents = std::move(utf8.text);
    }
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    // Builds NAME=VALUE in a newly allocated entry and rejects text that is not a legal entry.
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, contents.c_str())) {
        std::fprintf(ctx.io.err, "%s: ERROR: file '%s' for '%s' tag value is not valid UTF-8\n", file, valueFile, name);
        return false;
    }
    // With copy off, the block takes the allocated entry as it is. The entry is still ours to free
    // only when the append fails.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) {
        std::free(entry.entry);
        std::fprintf(ctx.io.err, "%s: ERROR: memory allocation failure\n", file);
        return false;
    }
    ctx.needsWrite = true;
    return true;
}

bool importTags(ShorthandContext& ctx, FLAC__StreamMetadata* block, const std::string& importFile)
{
    const char* file = ctx.filename.c_str();
    if (importFile.empty()) {
        std::fprintf(ctx.io.err, "%s: ERROR: empty import file name\n", file);
        return false;
    }
    // "-" reads the standard input, which owned does not hold; any other name is opened into
    // owned.
    const bool fromStdin = importFile == "-";
    FilePtr owned(fromStdin ? nullptr : std::fopen(importFile.c_str(), "r"));
    std::FILE* in = fromStdin ? stdin : owned.get();
    if (!in) {
        std::fprintf(ctx.io.err, "%s: ERROR: can't open import file %s: %s\n", file, importFile.c_str(), std::strerror(errno));
        return false;
    }
    LineReader reader(in, kMaxImportLine - 1); // the line end takes one byte of a line
    std::string field;
    for (LineReader::Status status; (status = reader.next(field)) != LineReader::Status::End;) {
        if (status == LineReader::Status::Error) {
            std::fprintf(ctx.io.err, "%s: ERROR: while reading import file %s: %s\n", file, importFile.c_str(),
                         std::strerror(errno));
            return false;
        }
        if (status == LineReader::Status::TooLong) {
            std::fprintf(ctx.io.err, "%s: ERROR: line too long, aborting\n", importFile.c_str());
            return false;
        }
        if (field.find('\0') != std::string::npos) {
            std::fprintf(ctx.io.err, "%s: ERROR: line with embedded NULs, aborting\n", importFile.c_str());
            return false;
        }
        // A last line without a line end is a line all the same.
        std::string name, value;
        const char* reason = nullptr;
        if (!parse_field(field, name, value, &reason)) {
            std::fprintf(ctx.io.err, "%s: ERROR: malformed vorbis comment field \"%s\",\n       %s\n", importFile.c_str(),
                         field.c_str(), reason);
            return false;
        }
        // The whole line goes to setTag; parse_field only validated it and gave the name for
        // messages. Tags appended from earlier lines stay in the block when a later line fails,
        // and needsWrite is already set by then.
        if (!setTag(ctx, block, field, name))
            return false;
    }
    return true;
}

bool exportTags(ShorthandContext& ctx, const FLAC__StreamMetadata_VorbisComment& comments, const std::string& exportFile)
{
    // With conversion off the bytes go out unconverted. There is no prefix, and TagOutput::Export
    // leaves control characters unescaped, so each line is exactly the stored or converted
    // NAME=VALUE.
    const bool raw = !ctx.options.utf8Convert;
    return export_to_file(ctx.io, ctx.filename, exportFile, [&](std::FILE* out) {
        write_tag_lines(out, nullptr, comments, nullptr, raw, TagOutput::Export);
        return true;
    });
}

} // namespace

FLAC__StreamMetadata* new_vorbis_comment()
{
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // Allocation failure is raised as std::bad_alloc instead of returning null, so callers need no
    // null check.
    if (!block)
        throw std::bad_alloc();
    // libFLAC gives a new block its own vendor string; this tool's replaces it.
    FLAC__StreamMetadata_VorbisComment_Entry vendor{FLAC__uint32(std::strlen(kVendorString)),
                                                    reinterpret_cast<FLAC__byte*>(const_cast<char*>(kVendorString))};
    // With copy set, libFLAC stores its own copy, so the const_cast constant is never written or
    // freed. On failure the half-built block is deleted before throwing.
    if (!FLAC__metadata_object_vorbiscomment_set_vendor_string(block, vendor, true)) {
        FLAC__metadata_object_delete(block);
        throw std::bad_alloc();
    }
    return block;
}

bool flac_tool_tag_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    // Only the adding operations may create the block. Any other operation on a file without
    // VORBIS_COMMENT succeeds doing nothing, so a show prints no line and an export writes
    // nothing.
    const bool creates = op.kind == OperationKind::SetTag || op.kind == OperationKind::ImportTagsFrom;
    FLAC__StreamMetadata* block = find_block(ctx.chain.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block) {
        if (!creates)
            return true;
        block = createVorbisComment(ctx);
        if (!block)
            return false;
    }
    FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    const bool raw = !ctx.options.utf8Convert;
    const char* file = ctx.filename.c_str();
    switch (op.kind) {
    case OperationKind::ShowVendorTag:
        write_tag_line(ctx.io.out, tagPrefix(ctx), vc.vendor_string, raw);
        return true;
    case OperationKind::ShowTag:
        write_tag_lines(ctx.io.out, tagPrefix(ctx), vc, op.fieldName.c_str(), raw);
        return true;
    case OperationKind::RemoveAllTags:
        // An empty list is left alone so that removing nothing does not force a rewrite; the
        // vendor string is never touched.
        if (vc.num_comments > 0) {
            if (!FLAC__metadata_object_vorbiscomment_resize_comments(block, 0)) {
                std::fprintf(ctx.io.err, "%s: ERROR: memory allocation failure\n", file);
                return false;
            }
            ctx.needsWrite = true;
        }
        return true;
    case OperationKind::RemoveTag:
    case OperationKind::RemoveFirstTag: {
        // The all-matches call returns how many entries it deleted, and the first-match call
        // returns 1 or 0. Both return -1 on allocation failure.
        const int removed = op.kind == OperationKind::RemoveTag
                                ? FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, op.fieldName.c_str())
                                : FLAC__metadata_object_vorbiscomment_remove_entry_matching(block, op.fieldName.c_str());
        if (removed < 0) {
            std::fprintf(ctx.io.err, "%s: ERROR: memory allocation failure\n", file);
            return false;
        }
        // The OR keeps a write requested by an earlier operation, and removing nothing does not
        // request one.
        ctx.needsWrite = ctx.needsWrite || removed > 0;
        return true;
    }
    case OperationKind::SetTag:
        // When op.valueIsFile is set, the value comes from the file named by op.value and the name
        // from op.fieldName. Otherwise op.field is the whole NAME=VALUE text.
        return op.valueIsFile ? setTagFromFile(ctx, block, op) : setTag(ctx, block, op.field, op.fieldName);
    case OperationKind::ImportTagsFrom:
        return importTags(ctx, block, op.fileName);
    case OperationKind::ExportTagsTo:
        return exportTags(ctx, vc, op.fileName);
    default:
        return false;
    }
}

} // namespace vorn::flac_tool
