/*
 * Rewrites an ASF file with edited metadata by planning a new header and copying everything after
 * the old one. The planner parses the attributes of every content description, extended content
 * description, Metadata and Metadata Library object, top-level or inside a header extension,
 * applies each edited field in Home order, and rebuilds only the objects it changed. Header
 * extension size, header size, object count and file size are then recomputed. The output is read
 * back and its header, attributes and trailing bytes are compared with the plan and the source.
 */
#include "tagging/editor/AsfTagSave.h"

#include "core/AsfHeader.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/AsfFields.h"
#include "tagging/editor/MetaFileReplace.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace metaedit {

namespace asf = asfheader;

namespace {

using asf::Attribute;
using asf::Home;

constexpr uint64_t kLargestShort = 0xffff;

// An object whose attributes the save may change, and where it is: a top-level object, or one of
// a header extension's.
struct Described {
    // Index into the header's top-level objects; when inner is set, the object is that entry of
    // this top-level object's inner list.
    std::size_t top = 0;
    std::optional<std::size_t> inner;
    Home home = Home::ExtendedContent;
    std::vector<Attribute> attributes;
    // Set when attributes were edited or the object was created; only such objects get new bytes.
    bool changed = false;
};

Home homeOf(std::string_view guid)
{
    // Any GUID but the first three maps to MetadataLibrary, so only the four described kinds may
    // be passed.
    return guid == asf::kContentDescriptionGuid ? Home::ContentDescription
           : guid == asf::kExtendedContentGuid  ? Home::ExtendedContent
           : guid == asf::kMetadataGuid         ? Home::Metadata
                                                : Home::MetadataLibrary;
}

std::string shortLength(uint64_t length)
{
    return asf::leBytes(length, 2);
}

// An object's bytes anew from its attributes.
std::string describedBytes(std::string_view guid, const std::vector<Attribute>& attributes)
{
    std::string content;
    // The content description has no count: all lengths come first, then all texts, so its
    // attributes must keep the number and order they were read in, which is why edits clear its
    // slots instead of erasing them.
    if (guid == asf::kContentDescriptionGuid) {
        for (const Attribute& text : attributes)
            content += shortLength(text.value.size());
        for (const Attribute& text : attributes)
            content += text.value;
    } else {
        content = shortLength(attributes.size());
        // Extended content entries are name length, name, type, 2-byte value length and value;
        // Metadata and Metadata Library entries are language, stream, name length, type, 4-byte
        // value length, then name and value.
        for (const Attribute& a : attributes) {
            if (guid == asf::kExtendedContentGuid)
                content += shortLength(a.storedName.size()) + a.storedName + asf::leBytes(a.type, 2) + shortLength(a.value.size()) + a.value;
            else
                content += asf::leBytes(a.language, 2) + asf::leBytes(a.stream, 2) + shortLength(a.storedName.size())
                           + asf::leBytes(a.type, 2) + asf::leBytes(a.value.size(), 4) + a.storedName + a.value;
        }
    }
    return std::string(guid) + asf::leBytes(asf::kObjectHead + content.size(), 8) + content;
}

// Whether the attributes fit in their object's length fields.
bool fits(const Described& described)
{
    if (described.attributes.size() > kLargestShort)
        return false;
    for (const Attribute& a : described.attributes) {
        // Values of the content description and extended content have 2-byte lengths; the other
        // kinds have 4-byte ones.
        const bool shortFields = a.home == Home::ContentDescription || a.home == Home::ExtendedContent;
        if (a.storedName.size() > kLargestShort || (shortFields && a.value.size() > kLargestShort) || a.value.size() > 0xffffffffu)
            return false;
    }
    return true;
}

// The objects in the order readers take their attributes (Home), each kind in file order.
std::vector<std::reference_wrapper<Described>> byHome(std::vector<Described>& described)
{
    std::vector<std::reference_wrapper<Described>> ordered(described.begin(), described.end());
    // stable_sort keeps file order among objects of one Home; the wrappers refer into `described`,
    // so edits through them land there.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Described& a, const Described& b) { return a.home < b.home; });
    return ordered;
}

struct Plan {
    asf::Header header;          // the header to write
    std::vector<Attribute> attributes; // all of them, in file order
};

// The source's header with the edit.
std::optional<Plan> plannedHeader(const asf::Header& source, const AsfTagEdit& edit, std::string& problem)
{
    std::vector<Described> described;
    const auto describe = [&](const asf::Object& object, std::size_t top, std::optional<std::size_t> inner) {
        // One object whose attributes fail to parse fails the whole plan, whatever its kind.
        const std::optional<std::vector<Attribute>> attributes = asf::attributesOf(object);
        if (!attributes)
            return false;
        if (object.guid() == asf::kContentDescriptionGuid || object.guid() == asf::kExtendedContentGuid
            || object.guid() == asf::kMetadataGuid || object.guid() == asf::kMetadataLibraryGuid)
            described.push_back({top, inner, homeOf(object.guid()), *attributes, false});
        return true;
    };
    for (std::size_t top = 0; top < source.objects.size(); ++top) {
        bool parsed = describe(source.objects[top], top, std::nullopt);
        for (std::size_t inner = 0; parsed && inner < source.objects[top].inner.size(); ++inner)
            parsed = describe(source.objects[top].inner[inner], top, inner);
        if (!parsed) {
            problem = "the attributes of an object of its header do not fit in it";
            return std::nullopt;
        }
    }
    Plan plan{source, {}};
    // The plan starts as a copy of the source header, and objectOf resolves into that copy, never
    // into the source.
    const auto objectOf = [&plan](const Described& d) -> asf::Object& {
        asf::Object& top = plan.header.objects[d.top];
        return d.inner ? top.inner[*d.inner] : top;
    };
    const auto findOrMake = [&](std::string_view guid) -> Described& {
        // The first object of the kind in `described` order, top-level or inner, is reused.
        for (Described& d : described)
            if (objectOf(d).guid() == guid)
                return d;
        const std::string empty(guid == asf::kContentDescriptionGuid ? 10 : 2, '\0'); // five lengths, or a count
        // A new object is appended after every top-level object and parsed back to get its empty
        // attribute slots.
        plan.header.objects.push_back({std::string(guid) + asf::leBytes(asf::kObjectHead + empty.size(), 8) + empty, {}});
        std::vector<Attribute> attributes = *asf::attributesOf(plan.header.objects.back());
        described.push_back({plan.header.objects.size() - 1, std::nullopt, homeOf(guid), std::move(attributes), true});
        return described.back();
    };
    for (std::size_t field = 0; field < kMetaFieldCount; ++field) {
        if (!edit.edited[field])
            continue;
        const std::string& value = edit.values[field];
        // An empty value removes the field; any other value must convert to the stored text form.
        std::optional<std::string> stored = value.empty() ? std::string() : asf::storedText(value);
        if (!stored) {
            problem = "an edited value is not UTF-8 text";
            return std::nullopt;
        }
        bool placed = false;
        for (Described& d : byHome(described)) {
            for (auto a = d.attributes.begin(); a != d.attributes.end();) {
                // Skipped: attributes of other fields, and empty content description slots, which
                // hold no value for the field.
                if (asfFieldOf(a->name) != field || (a->home == Home::ContentDescription && a->value.empty())) {
                    ++a;
                    continue;
                }
                d.changed = true;
                // The first attribute of the field in Home order takes the new value as text; each
                // later one is cleared in the content description and erased elsewhere, and an
                // empty value removes them all.
                if (!placed && !value.empty()) {
                    a->type = asf::Text;
                    a->value = *stored;
                    placed = true;
                    ++a;
                } else if (a->home == Home::ContentDescription) {
                    a->value.clear();
                    ++a;
                } else {
                    a = d.attributes.erase(a);
                }
            }
        }
        if (placed || value.empty())
            continue;
        if (asfInContentDescription(field)) {
            Described& d = findOrMake(asf::kContentDescriptionGuid);
            // The slot whose name belongs to the field takes the value.
            for (Attribute& a : d.attributes)
                if (asfFieldOf(a.name) == field)
                    a.value = *stored;
            d.changed = true;
        } else {
            // Other fields go at the end of the first extended content description, created when
            // there is none.
            Described& d = findOrMake(asf::kExtendedContentGuid);
            Attribute a;
            a.name = asfFieldName(field);
            a.storedName = *asf::storedText(a.name);
            a.value = *stored;
            d.attributes.push_back(std::move(a));
            d.changed = true;
        }
    }
    for (const Described& d : described) {
        if (!d.changed)
            continue;
        if (!fits(d)) {
            problem = "an edited value does not fit in its attribute";
            return std::nullopt;
        }
        asf::Object& object = objectOf(d);
        object.bytes = describedBytes(object.guid(), d.attributes);
    }
    // A header extension holds its objects, and the header all of them.
    uint64_t size = asf::kHeaderFixed;
    for (asf::Object& object : plan.header.objects) {
        if (object.guid() == asf::kHeaderExtensionGuid) {
            // The extension keeps its fixed part and gets its inner objects' current bytes
            // appended; its size goes at offset 16, and at offset 42 the length of everything past
            // the fixed part.
            object.bytes.resize(asf::kExtensionFixed);
            for (const asf::Object& inner : object.inner)
                object.bytes += inner.bytes;
            asf::putLe(object.bytes, 16, object.bytes.size(), 8);
            asf::putLe(object.bytes, 42, object.bytes.size() - asf::kExtensionFixed, 4);
        }
        size += object.bytes.size();
    }
    // The header's total size at offset 16 and its 4-byte top-level object count at offset 24.
    asf::putLe(plan.header.fixed, 16, size, 8);
    asf::putLe(plan.header.fixed, 24, plan.header.objects.size(), 4);
    // The file properties' file size (after its file id); 0 is a writer's that did not know it.
    for (asf::Object& object : plan.header.objects)
        if (object.guid() == asf::kFilePropertiesGuid && object.bytes.size() >= asf::kObjectHead + 24)
            if (const uint64_t fileSize = asf::le(object.bytes, 40, 8); fileSize != 0)
                asf::putLe(object.bytes, 40, fileSize + size - source.size, 8);
    plan.header.size = size;
    std::string unused;
    // Every attribute of the planned header in file order, kept for comparison with the read-back;
    // the reason for a failure is dropped.
    std::optional<std::vector<Attribute>> attributes = asf::headerAttributes(plan.header, unused);
    if (!attributes) {
        problem = "its new header does not hold together";
        return std::nullopt;
    }
    plan.attributes = std::move(*attributes);
    return plan;
}

std::string headerBytes(const asf::Header& header)
{
    // Inner objects are not added here: they already sit in their header extension's bytes.
    std::string bytes = header.fixed;
    for (const asf::Object& object : header.objects)
        bytes += object.bytes;
    return bytes;
}

bool sameObjects(const std::vector<asf::Object>& a, const std::vector<asf::Object>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].bytes != b[i].bytes || !sameObjects(a[i].inner, b[i].inner))
            return false;
    return true;
}

} // namespace

bool writeAsfTags(const std::string& source, const AsfTagEdit& edit, platform::FileReplacement& output,
                  std::string& problem)
{
    std::string why;
    const std::optional<asf::Header> header = asf::readHeader(source, why);
    platform::ReadStream in(source);
    const long long size = in.size();
    if (!header || !in || size < 0) {
        // A failure for which readHeader gives no reason is reported as unreadable.
        problem = "its header cannot be taken apart: " + (why.empty() ? std::string("it cannot be read") : why);
        return false;
    }
    const std::optional<Plan> plan = plannedHeader(*header, edit, problem);
    if (!plan)
        return false;
    // Everything after the source header, from its data object on, is copied unchanged.
    const uint64_t rest = uint64_t(size) - header->size;
    if (!output.write(headerBytes(plan->header)) || !copyFileRange(in, header->size, rest, output)) {
        problem = output.error().empty() ? "it cannot be read" : output.error();
        return false;
    }
    // Read back: the header object by object and attribute by attribute, then the rest.
    const std::string& written = output.temporaryPath();
    const std::optional<asf::Header> held = asf::readHeader(written, why);
    const std::optional<std::vector<Attribute>> attributes = held ? asf::headerAttributes(*held, why) : std::nullopt;
    // The written header must match the plan exactly: fixed part, every object's bytes, inner
    // objects and parsed attributes.
    if (!held || !attributes || held->fixed != plan->header.fixed || !sameObjects(held->objects, plan->header.objects)
        || *attributes != plan->attributes) {
        problem = "the header written does not read back as written";
        return false;
    }
    // The file's length must be the new header plus the copied rest, and that rest must equal the
    // source's bytes.
    if (platform::ReadStream(written).size() != static_cast<long long>(held->size + rest)
        || !sameFileBytes(source, header->size, written, held->size, rest)) {
        problem = "the audio written is not the file's";
        return false;
    }
    return true;
}

} // namespace metaedit
