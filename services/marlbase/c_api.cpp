// The C interface of the base service: where C++ ends. No exception leaves these functions.
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "io.h"
#include "numbers.h"
#include "options.h"
#include "xml_reader.h"
#include "xpscommon/no_throw.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

namespace marlbase {
namespace {

// The reader's block: a mark that says it is in use, then the reader's address.
constexpr std::uint64_t kReaderMark = 0x52444c4d58425455ull;  // "UTBXMLDR"

// Being noexcept, this ends the process rather than let an exception unwind into a C caller.
template <typename Function>
std::uint16_t NoThrowStatus(Function&& function) noexcept {
    return xpscommon::NoThrowStatus<UT_STATUS_OUT_OF_MEMORY, UT_STATUS_BAD_ARGUMENT>(
        std::forward<Function>(function));
}

// Gives null for a null block and for one without the mark. The functions below test this first,
// so a reader that isn't set up is reported ahead of bad arguments.
XmlReader* ReaderFromBlock(const UTXMLReader* block) {
    if (block == nullptr || block->opaque[0] != kReaderMark) {
        return nullptr;
    }
    return std::bit_cast<XmlReader*>(block->opaque[1]);
}

void PutReaderInBlock(XmlReader* reader, UTXMLReader* block) {
    block->opaque[0] = kReaderMark;
    block->opaque[1] = std::bit_cast<std::uint64_t>(reader);
}

// The value is written only when a number was read, so a caller's earlier value survives text
// that holds none.
template <typename Value>
std::uint16_t GiveNumber(const NumberRead<Value>& read, Value* value, std::uint16_t* consumed) {
    if (value != nullptr && read.units != 0) {
        *value = read.value;
    }
    // The count is written even when it is 0. It fits 16 bits because the number readers stop at
    // 65535 units.
    if (consumed != nullptr) {
        *consumed = static_cast<std::uint16_t>(read.units);
    }
    return read.units == 0 ? UT_STATUS_NO_NUMBER : UT_STATUS_OK;
}

}  // namespace
}  // namespace marlbase

using marlbase::NoThrowStatus;
using xpscommon::NoThrow;

// Null stands for every failure: a null path, a file that can't be opened, or an exception. The
// handle is released with UTIOClose.
extern "C" void* UTIOOpenPath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    return NoThrow([&] { return marlbase::HandleFromIo(marlbase::FileIo::Open(path)); },
                   static_cast<void*>(nullptr));
}

extern "C" void* UTIOOpenMemory(const void* data, size_t size) {
    if (data == nullptr && size != 0) {
        return nullptr;
    }
    // The bytes are not copied: MemoryIo keeps this span, so the caller's memory must outlive the
    // handle. Null data with size 0 opens an empty source.
    const std::span<const std::uint8_t> block(static_cast<const std::uint8_t*>(data), size);
    return NoThrow(
        [&] { return marlbase::HandleFromIo(std::make_unique<marlbase::MemoryIo>(block)); },
        static_cast<void*>(nullptr));
}

// IoFromHandle gives the ownership back, and the reset destroys the object. A null handle does
// nothing.
extern "C" void UTIOClose(void* io) { marlbase::IoFromHandle(io).reset(); }

extern "C" void* UTOptionsCreate(void) {
    return NoThrow([] { return static_cast<void*>(new marlbase::Options()); },
                   static_cast<void*>(nullptr));
}

extern "C" void UTOptionsSet(void* options, uint32_t id, uint32_t value) {
    if (options == nullptr) {
        return;
    }
    // Storing a new id allocates and may throw. The 0 only gives NoThrow a result to pass on, as
    // this function reports none.
    NoThrow(
        [&] {
            static_cast<marlbase::Options*>(options)->Set(id, value);
            return 0;
        },
        0);
}

extern "C" void UTOptionsFree(void* options) { delete static_cast<marlbase::Options*>(options); }

extern "C" uint16_t UTGetOption(void* options, uint32_t id, void* value, uint32_t size) {
    // A larger buffer is accepted, but only its first four bytes are written.
    if (options == nullptr || value == nullptr || size < sizeof(std::uint32_t)) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    const auto found = static_cast<const marlbase::Options*>(options)->Find(id);
    if (!found) {
        return UT_STATUS_NOT_FOUND;
    }
    // Copied bytewise because `value` need not be aligned for a 32-bit integer.
    std::memcpy(value, &*found, sizeof(std::uint32_t));
    return UT_STATUS_OK;
}

extern "C" void UTSetGlobalOption(uint32_t id, const void* data, uint32_t size) {
    NoThrow(
        [&] {
            // Null data removes the option, whatever `size` says. Data that isn't null with size 0
            // stores an empty value, which UTGetGlobalOption then finds with a size of 0.
            const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                                      data == nullptr ? 0 : size);
            marlbase::SetGlobalOption(id, bytes, data == nullptr);
            return 0;
        },
        0);
}

// The question belongs to the calling thread, so it must be set on the thread that will ask it.
// `context` has to stay valid until the question is replaced or cleared with null.
extern "C" void UTSetStopQuestion(int (*question)(void* context), void* context) {
    marlbase::SetStopQuestion(question, context);
}

extern "C" int UTStopAsked(void) { return marlbase::StopAsked() ? 1 : 0; }

extern "C" uint16_t UTGetGlobalOption(uint32_t id, void* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus([&]() -> std::uint16_t {
        const auto found = marlbase::FindGlobalOption(id);
        if (!found) {
            return UT_STATUS_NOT_FOUND;
        }
        // `*size` is the buffer's capacity on entry and the value's length on success. For a
        // 6-byte value, a capacity of 4 gives UT_STATUS_BAD_ARGUMENT and leaves both buffer and
        // size as they were.
        if (found->size() > *size) {
            return UT_STATUS_BAD_ARGUMENT;
        }
        std::memcpy(buffer, found->data(), found->size());
        *size = static_cast<std::uint32_t>(found->size());
        return UT_STATUS_OK;
    });
}

extern "C" uint16_t UTXMLInit(UTXMLReader* reader, void* io) {
    // A marked block already holds a reader, whose address a second set-up would overwrite. As the
    // mark is read before anything is written, a new block must be initialised, for instance to
    // zeros.
    if (reader == nullptr || io == nullptr || reader->opaque[0] == marlbase::kReaderMark) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus([&]() -> std::uint16_t {
        // Where the part starts, so that a part that is not well formed can be read again.
        auto* handle = static_cast<UTIOHandle*>(io);
        // Asked before ReadToEnd moves the position. A handle that can't tell it still works, but
        // gets no reread function.
        std::uint64_t at = 0;
        const std::optional<std::uint64_t> start =
            UTIOTellPosition(handle, &at) == UTIO_STATUS_OK ? std::optional(at) : std::nullopt;
        // Captures by value, so it refers to no local of this call. The handle must still be open
        // whenever it runs.
        const auto reread = [handle, start]() -> std::optional<marlbase::Bytes> {
            if (!start || UTIOSeekTo(handle, *start) != UTIO_STATUS_OK) {
                return std::nullopt;
            }
            marlbase::ReadResult again = marlbase::ReadToEnd(handle);
            // Bytes read before a failure are still used; only a failed read that gave none counts
            // as nothing.
            if (!again.complete && again.bytes.Empty()) {
                return std::nullopt;
            }
            return std::move(again.bytes);
        };
        auto parsed = std::make_unique<marlbase::XmlReader>(
            marlbase::ReadToEnd(io), start ? marlbase::XmlReader::Reread(reread) : nullptr);
        // Ownership passes to the block only once the reader is built. If anything above throws,
        // the block stays unmarked and can be set up again.
        marlbase::PutReaderInBlock(parsed.release(), reader);
        return UT_STATUS_OK;
    });
}

extern "C" uint16_t UTXMLAddTagMap(UTXMLReader* reader, const char* namespace_name,
                                   uint32_t first_id, uint32_t namespace_id,
                                   const UTXMLTagMapEntry* map, uint16_t entry_count) {
    marlbase::XmlReader* xml = marlbase::ReaderFromBlock(reader);
    if (xml == nullptr) {
        return UT_STATUS_NOT_SET_UP;
    }
    // A null map is fine when the entry count is 0, and then gives an empty span.
    if (namespace_name == nullptr || (map == nullptr && entry_count != 0)) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus([&]() -> std::uint16_t {
        xml->AddTagMap(namespace_name, first_id, namespace_id,
                       std::span<const UTXMLTagMapEntry>(map, entry_count));
        return UT_STATUS_OK;
    });
}

extern "C" uint16_t UTXMLReadNextTag(UTXMLReader* reader, TagRecord* tag, uint32_t /*reserved*/) {
    marlbase::XmlReader* xml = marlbase::ReaderFromBlock(reader);
    if (xml == nullptr) {
        return UT_STATUS_NOT_SET_UP;
    }
    if (tag == nullptr) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    // The reader's own status is passed through as the result.
    return NoThrowStatus([&] { return xml->ReadNextTag(*tag); });
}

extern "C" uint16_t UTXMLGetAttribute(UTXMLReader* reader, uint32_t namespace_id, const char* name,
                                      const char16_t** value, uint32_t* value_units) {
    marlbase::XmlReader* xml = marlbase::ReaderFromBlock(reader);
    if (xml == nullptr) {
        return UT_STATUS_NOT_SET_UP;
    }
    if (name == nullptr || value == nullptr || value_units == nullptr) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus(
        [&] { return xml->FindAttribute(namespace_id, name, value, value_units); });
}

extern "C" uint16_t UTXMLGetNextAttribute(UTXMLReader* reader, uint32_t* namespace_id,
                                          const char16_t** name, const char16_t** value,
                                          uint32_t* name_units, uint32_t* value_units) {
    marlbase::XmlReader* xml = marlbase::ReaderFromBlock(reader);
    if (xml == nullptr) {
        return UT_STATUS_NOT_SET_UP;
    }
    if (namespace_id == nullptr || name == nullptr || value == nullptr || name_units == nullptr ||
        value_units == nullptr) {
        return UT_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus(
        [&] { return xml->NextAttribute(namespace_id, name, value, name_units, value_units); });
}

extern "C" uint16_t UTXMLDeInit(UTXMLReader* reader) {
    marlbase::XmlReader* xml = marlbase::ReaderFromBlock(reader);
    if (xml == nullptr) {
        return UT_STATUS_NOT_SET_UP;
    }
    // Clearing the block after the delete takes away the mark and the stale address: later calls
    // give UT_STATUS_NOT_SET_UP, and UTXMLInit accepts the block again.
    delete xml;
    *reader = {};
    return UT_STATUS_OK;
}

// "12.75pt" gives 12.75 with 5 units consumed; "1e" gives 1 with one unit, as an exponent without
// digits is not taken. Null text counts as no number.
extern "C" uint16_t UTXMLGetDouble(const char16_t* text, double* value, uint16_t* consumed) {
    return marlbase::GiveNumber(marlbase::ReadDouble(text), value, consumed);
}

// Takes no sign, so "-3" holds no number. Larger values stop at 4294967295, while their remaining
// digits are still consumed.
extern "C" uint16_t UTXMLGetDecDWord(const char16_t* text, uint32_t* value, uint16_t* consumed) {
    return marlbase::GiveNumber(marlbase::ReadDecimal(text), value, consumed);
}

// No prefix is skipped: "0x1F" gives 0 with one unit consumed.
extern "C" uint16_t UTXMLHexToDW(const char16_t* text, uint32_t* value, uint16_t* consumed) {
    return marlbase::GiveNumber(marlbase::ReadHexadecimal(text), value, consumed);
}

// Gives the difference of the first units that differ, so "ab" against "ac" is -1. Null sorts
// before any text and equals null.
extern "C" int32_t UTwsstrcmp(const char16_t* text, const char* narrow) {
    return marlbase::CompareWideToNarrow(text, narrow);
}
