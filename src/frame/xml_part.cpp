#include "frame/xml_part.h"

#include <cstring>

namespace xpsfilter {

void ClearReader(FilterInstance* instance) {
    UTXMLReader& reader = instance->stream.reader;
    if (reader.opaque[0] != 0) {
        // The reader is dropped whatever its end says: the part it read is done with.
        static_cast<void>(UTXMLDeInit(&reader));
    }
    reader = {};
}

Status SetUpReader(FilterInstance* instance, PKGFile* part, std::span<const TagMap> maps,
                   std::size_t required) {
    return SetUpReaderOn(instance, PKGGetHIOFILE(part), maps, required);
}

Status SetUpReaderOn(FilterInstance* instance, void* io, std::span<const TagMap> maps,
                     std::size_t required) {
    ClearReader(instance);
    UTXMLReader* reader = &instance->stream.reader;
    const std::uint16_t status = UTXMLInit(reader, io);
    if (status != UT_STATUS_OK) {
        return StatusOf(status);
    }
    const auto add = [reader](const char* namespace_name, const TagMap& map) {
        return UTXMLAddTagMap(reader, namespace_name, map.first_id, map.namespace_id,
                              map.entries.data(), static_cast<std::uint16_t>(map.entries.size()));
    };
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const TagMap& map = maps[i];
        std::uint16_t added = add(map.namespace_name, map);
        if (added == UT_STATUS_OK && std::strcmp(map.namespace_name, kXpsNamespace) == 0) {
            added = add(kOpenXpsNamespace, map);
        }
        if (added != UT_STATUS_OK && i < required) {
            ClearReader(instance);
            return StatusOf(added);
        }
    }
    return kStatusOk;
}

Status CloseReader(FilterInstance* instance) {
    return StatusOf(UTXMLDeInit(&instance->stream.reader));
}

Status ReadNumber(const char16_t* value, double* number) {
    return StatusOf(UTXMLGetDouble(value, number, nullptr));
}

}  // namespace xpsfilter
