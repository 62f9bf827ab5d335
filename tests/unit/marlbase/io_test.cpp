/*
 * Runs the same checks on a handle over a file and a handle over memory, so that callers can use
 * either without knowing which they have. The fixture writes ten bytes to a temporary file before
 * each test and removes it afterwards; the tests open both handles over the same bytes and reach
 * them through the operations table in the handle. Owning pointers close the handles at the end of
 * each loop. The checks cover reading, seeking, the limits of 32-bit positions, the XML reader's
 * use of a handle, and which sources can't be opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

namespace {

using IoPointer = std::unique_ptr<void, decltype(&UTIOClose)>;

// The reference points into the handle, so it is valid only until the handle is closed.
const UTIOOperations& Ops(void* io) { return static_cast<UTIOHandle*>(io)->operations; }

// Reads until a count of 0, not until a short read: ten bytes in chunks of 3 come as 3, 3, 3, 1
// and then 0. The count starts at 99, so the loop ends only if the read itself sets it to 0.
std::string ReadAll(void* io, std::uint32_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
        std::uint32_t count = 99;
        EXPECT_EQ(Ops(io).read(io, buffer.data(), chunk, &count), UTIO_STATUS_OK);
        if (count == 0) {
            return out;
        }
        out.append(buffer, 0, count);
    }
}

class IoHandles : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from writing to each
        // other's file.
        path_ = std::filesystem::temp_directory_path() /
                ("io_test_" + std::to_string(::getpid()) + ".bin");
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a handle opens it.
        std::ofstream(path_, std::ios::binary) << data_;
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Each kind of handle over the same ten bytes.
    std::vector<std::pair<const char*, IoPointer>> Handles() {
        std::vector<std::pair<const char*, IoPointer>> handles;
        handles.emplace_back("file", IoPointer(UTIOOpenPath(path_.c_str()), &UTIOClose));
        // The bytes belong to the fixture and so outlive the handles that a test makes over them.
        handles.emplace_back("memory",
                             IoPointer(UTIOOpenMemory(data_.data(), data_.size()), &UTIOClose));
        return handles;
    }

    const std::string data_ = "0123456789";
    std::filesystem::path path_;
};

TEST_F(IoHandles, ReadSeekAndTell) {
    for (auto& [name, io] : Handles()) {
        SCOPED_TRACE(name);
        ASSERT_NE(io, nullptr);
        const UTIOOperations& ops = Ops(io.get());
        EXPECT_EQ(ops.slot0, nullptr);
        EXPECT_EQ(ops.slot2, nullptr);
        EXPECT_EQ(ops.slot6, nullptr);
        EXPECT_EQ(ReadAll(io.get(), 3), data_);

        std::uint32_t position = 0;
        std::uint64_t wide = 0;
        EXPECT_EQ(ops.tell(io.get(), &position), UTIO_STATUS_OK);
        EXPECT_EQ(position, 10u);
        // Reading 4 bytes from position 4 leaves the handle at 8, which the 64-bit tell must
        // report.
        EXPECT_EQ(ops.seek(io.get(), UTIO_SEEK_SET, 4), UTIO_STATUS_OK);
        char buffer[4] = {};
        std::uint32_t count = 0;
        EXPECT_EQ(ops.read(io.get(), buffer, 4, &count), UTIO_STATUS_OK);
        EXPECT_EQ(std::string(buffer, count), "4567");
        EXPECT_EQ(ops.tell64(io.get(), &wide), UTIO_STATUS_OK);
        EXPECT_EQ(wide, 8u);

        EXPECT_EQ(ops.query(io.get(), UTIO_QUERY_64BIT, nullptr), UTIO_STATUS_OK);
        EXPECT_NE(ops.query(io.get(), 25, nullptr), UTIO_STATUS_OK);
        // Only one byte is left at 9, so a read of 4 succeeds with a count of 1, and the next
        // succeeds with 0: the end of the data is not an error.
        EXPECT_EQ(ops.seek64(io.get(), UTIO_SEEK_SET, 9), UTIO_STATUS_OK);
        EXPECT_EQ(ops.read(io.get(), buffer, 4, &count), UTIO_STATUS_OK);
        EXPECT_EQ(std::string(buffer, count), "9");
        EXPECT_EQ(ops.read(io.get(), buffer, 4, &count), UTIO_STATUS_OK);
        EXPECT_EQ(count, 0u) << "end of data";

        // Past the end reads nothing; past 32 bits only the 64-bit tell answers.
        EXPECT_EQ(ops.seek64(io.get(), UTIO_SEEK_SET, 1ull << 33), UTIO_STATUS_OK);
        EXPECT_EQ(ops.read(io.get(), buffer, 4, &count), UTIO_STATUS_OK);
        EXPECT_EQ(count, 0u);
        // 1 << 33 cut to 32 bits would be 0, a wrong but believable position, so the call must
        // fail instead.
        EXPECT_NE(ops.tell(io.get(), &position), UTIO_STATUS_OK);
        EXPECT_EQ(ops.tell64(io.get(), &wide), UTIO_STATUS_OK);
        EXPECT_EQ(wide, 1ull << 33);

        EXPECT_NE(ops.seek(io.get(), 1, 0), UTIO_STATUS_OK) << "only absolute positions";
        EXPECT_NE(ops.read(io.get(), buffer, 4, nullptr), UTIO_STATUS_OK);
    }
}

// The XML reader takes a part from the handle's position to its end, whatever the handle; the
// handle then stands at the end.
TEST_F(IoHandles, AReaderTakesThePartFromThePositionToTheEnd) {
    // The first tag takes 14 bytes and the second 15. Position 14 is thus the start of the second
    // tag, 15 is just inside it, 29 is the end and 99 lies beyond it.
    const std::string bytes = "<x n=\"first\"/><x n=\"second\"/>";
    const struct {
        std::uint32_t position;
        std::u16string first_value;  // of the first tag's attribute; empty when none is read
    } cases[] = {{0, u"first"}, {14, u"second"}, {15, u""}, {29, u""}, {99, u""}};
    // Replaces the fixture's ten bytes, and must do so before Handles opens the file.
    std::ofstream(path_, std::ios::binary) << bytes;
    for (const auto& c : cases) {
        for (auto& [name, io] : Handles()) {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(c.position));
            if (std::string_view(name) == "memory") {
                // Handles made this one over the fixture's digits; reset closes it and puts one
                // over the tags in its place.
                io.reset(UTIOOpenMemory(bytes.data(), bytes.size()));
            }
            ASSERT_EQ(Ops(io.get()).seek(io.get(), UTIO_SEEK_SET, c.position), UTIO_STATUS_OK);
            UTXMLReader reader{};
            ASSERT_EQ(UTXMLInit(&reader, io.get()), UT_STATUS_OK);
            TagRecord tag{};
            std::u16string value;
            if (UTXMLReadNextTag(&reader, &tag, 0) == UT_STATUS_OK) {
                std::uint32_t namespace_id = 0;
                const char16_t* name_text = nullptr;
                const char16_t* value_text = nullptr;
                std::uint32_t units = 0;
                if (UTXMLGetNextAttribute(&reader, &namespace_id, &name_text, &value_text, &units,
                                          &units) == UT_STATUS_OK) {
                    // Copied while the reader is still set up, since the pointer came from it.
                    value = value_text;
                }
            }
            UTXMLDeInit(&reader);
            EXPECT_EQ(value, c.first_value);
            std::uint64_t position = 0;
            EXPECT_EQ(Ops(io.get()).tell64(io.get(), &position), UTIO_STATUS_OK);
            // From 0 or 14 the handle ends at 29, but from 99 it stays at 99 and is not moved
            // back.
            EXPECT_EQ(position, std::max<std::uint64_t>(c.position, bytes.size()));
        }
    }
}

TEST_F(IoHandles, OpenOnlyWhatCanBeRead) {
    EXPECT_EQ(UTIOOpenPath("/nonexistent/file.xps"), nullptr);
    EXPECT_EQ(UTIOOpenPath(std::filesystem::temp_directory_path().c_str()), nullptr);
    EXPECT_EQ(UTIOOpenPath(nullptr), nullptr);
    // Null with a size is refused, while null with size 0 below is a valid, empty source.
    EXPECT_EQ(UTIOOpenMemory(nullptr, 1), nullptr);
    IoPointer empty(UTIOOpenMemory(nullptr, 0), &UTIOClose);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ReadAll(empty.get(), 8), "");
    // Closing null must simply return.
    UTIOClose(nullptr);
}

}  // namespace
