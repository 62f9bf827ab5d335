// The XML reader over any bytes: every tag, and every attribute of every start tag.
#include <cstddef>
#include <cstdint>

#include "markup/markup.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    void* io = UTIOOpenMemory(data, size);
    UTXMLReader reader{};
    if (UTXMLInit(&reader, io) == UT_STATUS_OK) {
        for (const xpsfilter::TagMap& map : xpsfilter::PageTagMaps()) {
            UTXMLAddTagMap(&reader, map.namespace_name, map.first_id, map.namespace_id,
                           map.entries.data(), static_cast<std::uint16_t>(map.entries.size()));
        }
        TagRecord tag{};
        std::uint16_t result = UT_STATUS_OK;
        for (int tags = 0;
             tags < 1000000 &&
             ((result = UTXMLReadNextTag(&reader, &tag, 0)) == UT_STATUS_OK ||
              result == UT_STATUS_READ_AGAIN || result == UT_STATUS_TAG_STILL_DELIVERED);
             ++tags) {
            if ((tag.flags & UT_TAG_END) != 0) {
                continue;
            }
            std::uint32_t namespace_id = 0;
            const char16_t* name = nullptr;
            const char16_t* value = nullptr;
            std::uint32_t name_units = 0;
            std::uint32_t value_units = 0;
            while (UTXMLGetNextAttribute(&reader, &namespace_id, &name, &value, &name_units,
                                         &value_units) == UT_STATUS_OK) {
                double number = 0;
                UTXMLGetDouble(value, &number, nullptr);
            }
            UTXMLGetAttribute(&reader, 1024, "Source", &value, &value_units);
        }
        UTXMLDeInit(&reader);
    }
    UTIOClose(io);
    return 0;
}
