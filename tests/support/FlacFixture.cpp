#include "tests/support/FlacFixture.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <memory>
#include <stdexcept>

namespace vorn::test {

namespace {
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
struct MetadataDeleter {
    void operator()(FLAC__StreamMetadata* m) const { FLAC__metadata_object_delete(m); }
};
using Metadata = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("FLAC fixture: ") + what);
}
} // namespace

void writeFlac(const std::string& path, const PcmSpec& spec,
               const std::vector<std::pair<std::string, std::string>>& comments, const FlacPicture* picture)
{
    require(!spec.isFloat && (spec.bits == 16 || spec.bits == 24), "16 or 24 bits");
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    require(encoder != nullptr, "encoder");
    FLAC__stream_encoder_set_channels(encoder.get(), spec.channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder.get(), spec.bits);
    FLAC__stream_encoder_set_sample_rate(encoder.get(), spec.sampleRate);
    FLAC__stream_encoder_set_compression_level(encoder.get(), 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder.get(), spec.frames);

    std::vector<Metadata> blocks;
    if (!comments.empty()) {
        Metadata vc(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
        for (const auto& [name, value] : comments) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            require(FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str()),
                    "comment entry");
            require(FLAC__metadata_object_vorbiscomment_append_comment(vc.get(), entry, false), "append comment");
        }
        blocks.push_back(std::move(vc));
    }
    if (picture) {
        Metadata pic(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE));
        pic->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(picture->type);
        std::string mime = picture->mime;
        require(FLAC__metadata_object_picture_set_mime_type(pic.get(), mime.data(), true), "mime");
        FLAC__byte empty[] = "";
        require(FLAC__metadata_object_picture_set_description(pic.get(), empty, true), "description");
        std::string data = picture->data;
        require(FLAC__metadata_object_picture_set_data(pic.get(), reinterpret_cast<FLAC__byte*>(data.data()),
                                                       static_cast<FLAC__uint32>(data.size()), true),
                "picture data");
        pic->data.picture.width = 16;
        pic->data.picture.height = 16;
        pic->data.picture.depth = 24;
        blocks.push_back(std::move(pic));
    }
    std::vector<FLAC__StreamMetadata*> raw;
    for (auto& b : blocks)
        raw.push_back(b.get());
    if (!raw.empty())
        require(FLAC__stream_encoder_set_metadata(encoder.get(), raw.data(), static_cast<unsigned>(raw.size())), "metadata");

    require(FLAC__stream_encoder_init_file(encoder.get(), path.c_str(), nullptr, nullptr) ==
                FLAC__STREAM_ENCODER_INIT_STATUS_OK,
            "init");
    const auto samples = pcmIntegers(spec);
    require(FLAC__stream_encoder_process_interleaved(encoder.get(), samples.data(), static_cast<unsigned>(spec.frames)),
            "encode");
    require(FLAC__stream_encoder_finish(encoder.get()), "finish");
}

} // namespace vorn::test
