#include "filter/xml_part.h"

namespace xpsfilter {

void ClearReader(FilterInstance* instance) {
    UTXMLReader& reader = instance->stream.reader;
    if (reader.opaque[0] != 0) {
        UTXMLDeInit(&reader);
    }
    reader = {};
}

std::uint16_t SetUpReader(FilterInstance* instance, PKGFile* part, std::span<const TagMap> maps,
                          std::size_t required) {
    ClearReader(instance);
    UTXMLReader* reader = &instance->stream.reader;
    const std::uint16_t status = UTXMLInit(reader, PKGGetHIOFILE(part));
    if (status != UT_STATUS_OK) {
        return status;
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const TagMap& map = maps[i];
        const std::uint16_t added =
            UTXMLAddTagMap(reader, map.namespace_name, map.first_id, map.namespace_id,
                           map.entries.data(), static_cast<std::uint16_t>(map.entries.size()));
        if (added != UT_STATUS_OK && i < required) {
            ClearReader(instance);
            return added;
        }
    }
    return UT_STATUS_OK;
}

}  // namespace xpsfilter
