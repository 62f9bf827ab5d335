/*
 * Checks two stores of numbers that a host sets by id: options kept on a handle, and global
 * options that need no handle. Each test writes through the setter, reads back through the getter,
 * and compares both the status and the caller's output, which a failed read must leave alone. The
 * global test takes its entry out again before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

namespace {

TEST(Options, AnswerWhatTheHostSet) {
    std::unique_ptr<void, decltype(&UTOptionsFree)> options(UTOptionsCreate(), &UTOptionsFree);
    ASSERT_NE(options, nullptr);
    UTOptionsSet(options.get(), UT_OPTION_TEXT_ONLY, 3);
    UTOptionsSet(options.get(), 7, 1);
    UTOptionsSet(options.get(), 7, 2);

    const struct {
        const char* name;
        void* handle;
        std::uint32_t id;
        std::uint32_t size;
        std::uint16_t status;
        std::uint32_t value;
    } cases[] = {
        {"set", options.get(), UT_OPTION_TEXT_ONLY, 4, UT_STATUS_OK, 3},
        {"set twice", options.get(), 7, 4, UT_STATUS_OK, 2},
        {"not set leaves the value", options.get(), 8, 4, UT_STATUS_NOT_FOUND, 0xAA},
        {"too small a value", options.get(), 7, 2, UT_STATUS_BAD_ARGUMENT, 0xAA},
        {"no handle", nullptr, 7, 4, UT_STATUS_BAD_ARGUMENT, 0xAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xAA is a marker: the failing rows expect it back, which shows that a refused call wrote
        // nothing.
        std::uint32_t value = 0xAA;
        EXPECT_EQ(UTGetOption(c.handle, c.id, &value, c.size), c.status);
        EXPECT_EQ(value, c.value);
    }
    UTOptionsFree(nullptr);
}

TEST(GlobalOptions, AnswerWhatWasStored) {
    const std::uint32_t block[4] = {64, 0, 0, 0};
    UTSetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, block, sizeof block);

    std::uint8_t buffer[16] = {};
    std::uint32_t size = sizeof buffer;
    ASSERT_EQ(UTGetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, buffer, &size), UT_STATUS_OK);
    EXPECT_EQ(size, 16u);
    std::uint32_t kib = 0;
    std::memcpy(&kib, buffer, sizeof kib);
    EXPECT_EQ(kib, 64u);

    std::uint8_t small[8] = {};
    size = sizeof small;
    EXPECT_NE(UTGetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, small, &size), UT_STATUS_OK)
        << "a buffer too small for the option";
    // The size goes in as the buffer's capacity and comes back as the stored size, 16 above; a
    // failed call leaves the 8.
    EXPECT_EQ(size, 8u);
    size = sizeof buffer;
    EXPECT_NE(UTGetGlobalOption(9999, buffer, &size), UT_STATUS_OK);

    // A null block of length 0 removes the option.
    UTSetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, nullptr, 0);
    EXPECT_NE(UTGetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, buffer, &size), UT_STATUS_OK);
}

}  // namespace
