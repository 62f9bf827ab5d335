// The filter's frame: the entry-point table, VwGetInfo, the routine table, the position, the
// tag stack and SkipElement.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/instance.h"
#include "frame/owned_text.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"
#include "test_heap.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

// Tests the filter's lower layers one at a time, without a package: the table of entry points a
// host receives, the instance with its routine slots and position, the tag stack, the skipping of
// an element, and the resolving of names and titles. Several tests fill memory with a known
// pattern first, so that a write too many or too few shows up. Allocation failures are set through
// FailAllocation, where n picks the nth allocation from then on; each test that sets it puts it
// back to 0 so that later ones are not disturbed. Instances are held in a unique_ptr that frees
// them with VwFreeProc.
struct InstanceFreer {
    void operator()(FilterInstance* instance) const { VwFreeProc(instance); }
};
using Instance = std::unique_ptr<FilterInstance, InstanceFreer>;

// Brings entry points of different signatures to the one type the table holds, so that they can be
// compared by address. A call through the result without casting it back would be undefined.
template <typename Entry>
VwEntryPoint Entry_(Entry entry) {
    return reinterpret_cast<VwEntryPoint>(entry);
}

TEST(EntryPoints, GetRtnsFillsTheSlotsItsVersionReaches) {
    // An address that is no real entry. It is only compared, and a slot that still holds it after
    // VwGetRtns was not written.
    const VwEntryPoint marker = Entry_(&VwSetSectionData) == nullptr
                                    ? nullptr
                                    : std::bit_cast<VwEntryPoint>(std::uintptr_t{0x5A5A5A5A});
    const VwEntryPoint returns_zero = Entry_(&VwStreamSeek);
    // The index is the slot number. Slots 3 and 4 share the entry that returns zero, 15 and 16 are
    // written with null, and 17 holds the dummy.
    const std::array<VwEntryPoint, 18> filled = {
        Entry_(&VwStreamOpen),
        Entry_(&VwStreamSection),
        Entry_(&VwStreamRead),
        returns_zero,
        returns_zero,
        Entry_(&VwGetInfo),
        Entry_(&VwGetData),
        Entry_(&VwSetData),
        Entry_(&VwLocalUp),
        Entry_(&VwLocalDown),
        Entry_(&VwAllocProc),
        Entry_(&VwFreeProc),
        Entry_(&VwSetUser),
        Entry_(&VwSetSoRtn),
        Entry_(&VwStreamClose),
        nullptr,
        nullptr,
        Entry_(&SODummy),
    };
    // The versions stand on both sides of each threshold: 18 and 19, 22 and 23, 29 and 30. With
    // 22, slots 0 to 17 are filled, 18 returns zero, 19 to 33 keep the marker and those from 34 on
    // are null.
    for (const std::uint16_t version : {0, 18, 19, 22, 23, 29, 30}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::array<VwEntryPoint, XPS_ENTRY_SLOT_COUNT> table;
        table.fill(marker);
        VwGetRtns(table.data(), version);
        for (int slot = 0; slot < XPS_ENTRY_SLOT_COUNT; ++slot) {
            VwEntryPoint expected = marker;
            // Has to come before the branch for version 0, since the slots from 34 on are cleared
            // for every version, 0 included.
            if (slot >= 34) {
                expected = nullptr;
            } else if (version == 0) {
                expected = marker;
            } else if (slot < 18) {
                expected = filled[slot];
            } else if (slot == 18) {
                expected = version >= 19 ? returns_zero : marker;
            } else if (slot <= 22) {
                expected = version >= 23 ? nullptr : marker;
            } else {
                expected = version >= 30 ? nullptr : marker;
            }
            EXPECT_EQ(table[slot], expected) << "slot " << slot;
        }
    }
}

// The address at run time: compilers take distinct names for distinct functions and would fold
// the comparison of two aliases.
template <typename Entry>
std::uintptr_t AddressOf(Entry entry) {
    volatile std::uintptr_t address = std::bit_cast<std::uintptr_t>(entry);
    return address;
}

TEST(EntryPoints, AliasesAreOneEntry) {
    EXPECT_EQ(AddressOf(&VwStreamTell), AddressOf(&VwStreamSeek));
    EXPECT_EQ(AddressOf(&VwDoSpecial), AddressOf(&VwStreamSeek));
    EXPECT_EQ(AddressOf(&VwStreamReadRecord), AddressOf(&SODummy));
    EXPECT_EQ(AddressOf(&VwGetSectionData), AddressOf(&SODummy));
    EXPECT_EQ(AddressOf(&VwSetSectionData), AddressOf(&SODummy));
    EXPECT_EQ(VwStreamSeek(), 0u);
}

TEST(EntryPoints, GetInfoAnswersEveryId) {
    struct Case {
        std::uint16_t id;
        std::uint32_t result;
        std::size_t bytes;  // written
        std::uint32_t value;
    };
    const Case cases[] = {
        {0, 0, 0, 0},           {1, 1, 2, 28}, {2, 1, 2, 720},  {3, 1, 2, 560}, {4, 1, 2, 400},
        {5, 1, 2, 440},         {6, 1, 2, 1},  {7, 1, 2, 1636}, {10, 1, 2, 28}, {11, 1, 2, 0},
        {12, 1, 4, 0x12345678}, {13, 1, 4, 0}, {14, 0, 0, 0},   {200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        std::array<std::uint8_t, 16> buffer;
        buffer.fill(0xEE);
        EXPECT_EQ(VwGetInfo(buffer.data(), c.id), c.result);
        std::uint32_t value = 0;
        // Copying just the written bytes into a zeroed value relies on little-endian order: ID 7
        // writes 64 06, read as 0x0664, which is 1636. A refused ID writes no bytes and leaves the
        // value at 0.
        std::memcpy(&value, buffer.data(), c.bytes);
        EXPECT_EQ(value, c.value);
        for (std::size_t i = c.bytes; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
        }
    }
}

TEST(EntryPoints, GetInfoGivesTheBuildDateAndTime) {
    char date[16];
    // The compiler's date has eleven characters, so the terminator falls at index 11, and index 12
    // must keep its x.
    std::memset(date, 'x', sizeof(date));
    ASSERT_EQ(VwGetInfo(date, XPS_INFO_BUILD_DATE), 1u);
    EXPECT_EQ(date[11], '\0');
    EXPECT_EQ(date[12], 'x');
    EXPECT_STREQ(date, __DATE__);  // this test's build, with the same compiler run
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    EXPECT_NE(months.find(std::string(date, 3)), std::string::npos);
    EXPECT_EQ(date[3], ' ');
    // The compiler pads a day below 10 with a space, so the first digit of the day may be missing.
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3'));

    char time[16];
    std::memset(time, 'x', sizeof(time));
    ASSERT_EQ(VwGetInfo(time, XPS_INFO_BUILD_TIME), 1u);
    EXPECT_EQ(time[8], '\0');
    EXPECT_EQ(time[9], 'x');
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST(Instance, AllocationFillsEverySlotWithTheDummy) {
    const Instance instance(VwAllocProc());
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->self, instance.get());
    for (const XpsRoutine slot : instance->routines) {
        EXPECT_EQ(slot, &SODummy);
    }
    EXPECT_EQ(instance->stream.tags.entries, nullptr);
    EXPECT_EQ(instance->stream.document_count, 0);
}

TEST(Instance, AllocationFailureGivesNull) {
    xpsfixtures::FailAllocation(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    xpsfixtures::FailAllocation(0);
}

// VwFreeProc goes by self: with a null self the instance stays allocated, and a null argument is
// accepted. An instance is exactly one block, which is why the counts move by one.
TEST(Instance, FreeFollowsTheSelfReference) {
    const std::int64_t before = xpsfixtures::LiveBlocks();
    FilterInstance* instance = VwAllocProc();
    ASSERT_EQ(xpsfixtures::LiveBlocks(), before + 1);
    instance->self = nullptr;
    VwFreeProc(instance);  // frees nothing
    EXPECT_EQ(xpsfixtures::LiveBlocks(), before + 1);
    instance->self = instance;
    VwFreeProc(instance);
    EXPECT_EQ(xpsfixtures::LiveBlocks(), before);
    VwFreeProc(nullptr);
}

void Routine1() {}
void Routine2() {}

TEST(Instance, SetSoRtnStoresInTheIdsSlotOnly) {
    struct Case {
        int id;
        XpsRoutine routine;
        int changed_slot;  // -1: nothing changes
        XpsRoutine stored;
    };
    // IDs and slots do not run in parallel: 138 goes to slot 1 and 118 to slot 126. The IDs tested
    // outside 1 to 150, and 119 and 120 within that range, belong to no slot and change nothing. A
    // null routine stores SODummy, so the slot does not become null.
    const Case cases[] = {
        {5, &Routine1, XpsRoutineSlot(5), &Routine1},
        {5, nullptr, XpsRoutineSlot(5), &SODummy},
        {1, &Routine1, 0, &Routine1},
        {138, &Routine1, 1, &Routine1},
        {118, &Routine1, 126, &Routine1},
        {121, &Routine1, 129, &Routine1},
        {147, &Routine1, 146, &Routine1},
        {150, &Routine1, 149, &Routine1},
        {0, &Routine1, -1, nullptr},
        {119, &Routine1, -1, nullptr},
        {120, &Routine1, -1, nullptr},
        {151, &Routine1, -1, nullptr},
        {-1, &Routine1, -1, nullptr},
        {-32768, &Routine1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        const Instance instance(VwAllocProc());
        for (XpsRoutine& slot : instance->routines) {
            // Prefilled with Routine2 and not with the dummy, because storing SODummy for a null
            // routine would otherwise look like no change.
            slot = &Routine2;
        }
        VwSetSoRtn(static_cast<std::int16_t>(c.id), c.routine, instance.get());
        for (int slot = 0; slot < XPS_ROUTINE_SLOT_COUNT; ++slot) {
            EXPECT_EQ(instance->routines[slot], slot == c.changed_slot ? c.stored : &Routine2)
                << "slot " << slot;
        }
    }
}

TEST(Instance, LocalUpStoresItsWordAndResetsEverySlot) {
    const Instance instance(VwAllocProc());
    for (XpsRoutine& slot : instance->routines) {
        slot = &Routine1;
    }
    std::uint64_t where = 0;
    // Besides writing its first argument to where, this puts every routine slot back to the dummy,
    // so routines registered before the call are lost and have to be set after it.
    VwLocalUp(0x1122334455667788, &where, instance.get());
    EXPECT_EQ(where, 0x1122334455667788u);
    for (const XpsRoutine slot : instance->routines) {
        EXPECT_EQ(slot, &SODummy);
    }
    VwLocalDown(42, &where);
    EXPECT_EQ(where, 42u);
    VwSetUser(7, 8, instance.get());
    EXPECT_EQ(instance->user1, 7u);
    EXPECT_EQ(instance->user2, 8u);
}

TEST(Instance, PositionRoundTripsWithoutTheTextOnlyFlag) {
    const Instance instance(VwAllocProc());
    // Seven little-endian 32-bit fields. The second is document_index 2; the fourth, all FF, is
    // canvas_index -1; the sixth, 00 00 01 00, is next_font_id 65536.
    const std::uint8_t bytes[28] = {1,    0,    0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF,
                                    0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0,    0};
    PositionRecord saved;
    std::memcpy(&saved, bytes, sizeof(saved));
    // Set before the restore and still 1 afterwards: the mode is not part of the saved position,
    // so restoring one cannot switch it.
    instance->stream.text_only = 1;
    VwSetData(&saved, instance.get());
    EXPECT_EQ(instance->stream.position.document_index, 2);
    EXPECT_EQ(instance->stream.position.canvas_index, -1);
    EXPECT_EQ(instance->stream.position.next_font_id, 65536u);
    PositionRecord loaded;
    std::memset(&loaded, 0xAB, sizeof(loaded));
    VwGetData(&loaded, instance.get());
    EXPECT_EQ(std::memcmp(&loaded, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(instance->stream.text_only, 1u);
}

TagRecord Start(std::uint32_t key, std::uint32_t id) { return {key, id, 0, 0, 1024}; }
TagRecord End(std::uint32_t key, std::uint32_t id) { return {key, id, UT_TAG_END, 0, 1024}; }

// The stack doubles from 16 entries, so that deep nesting costs linear copying.
TEST(TagStack, GrowsByDoublingAndChecksEndTags) {
    TagStack stack{};
    xpsfilter::ResetTagStack(stack);
    EXPECT_EQ(xpsfilter::PopTag(stack, End(1, 1)), xpsfilter::kStatusEndTagWithoutElement);
    for (std::uint32_t i = 0; i < 25; ++i) {
        ASSERT_TRUE(xpsfilter::PushTag(stack, Start(i, i + 1)));
        // depth is the index of the top entry and not a count: -1 means empty, and the first push
        // makes it 0. The capacity thus changes at i = 16, the seventeenth push.
        EXPECT_EQ(stack.depth, static_cast<std::int32_t>(i));
        EXPECT_EQ(stack.capacity, i < 16 ? 16 : 32);
    }
    // One end tag has the wrong id, the next the wrong key; either alone is a mismatch, and a
    // refused end tag leaves the stack as it was.
    EXPECT_EQ(xpsfilter::PopTag(stack, End(24, 99)), xpsfilter::kStatusMismatchedEndTag);
    EXPECT_EQ(xpsfilter::PopTag(stack, End(23, 25)), xpsfilter::kStatusMismatchedEndTag);
    EXPECT_EQ(stack.depth, 24);
    for (std::uint32_t i = 25; i-- > 0;) {
        ASSERT_EQ(xpsfilter::PopTag(stack, End(i, i + 1)), xpsfilter::kStatusOk);
    }
    EXPECT_EQ(stack.depth, -1);
    EXPECT_EQ(xpsfilter::PopTag(stack, End(0, 1)), xpsfilter::kStatusEndTagWithoutElement);
    xpsfilter::ResetTagStack(stack);
    EXPECT_EQ(stack.capacity, 32);  // the array stays for the next part
    xpsfilter::ReleaseTagStack(stack);
    EXPECT_EQ(stack.entries, nullptr);
}

TEST(TagStack, AFailingGrowthKeepsTheStack) {
    TagStack stack{};
    xpsfilter::ResetTagStack(stack);
    for (std::uint32_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(xpsfilter::PushTag(stack, Start(i, 1)));
    }
    // The sixteen entries are full, so the next push has to grow the array, and that allocation
    // fails. The old array must survive: its entries stay readable, and a later push grows it
    // after all.
    xpsfixtures::FailAllocation(1);
    EXPECT_FALSE(xpsfilter::PushTag(stack, Start(16, 1)));
    xpsfixtures::FailAllocation(0);
    EXPECT_EQ(stack.depth, 15);
    EXPECT_EQ(stack.capacity, 16);
    EXPECT_EQ(stack.entries[15].name_key, 15u);
    EXPECT_TRUE(xpsfilter::PushTag(stack, Start(16, 1)));
    xpsfilter::ReleaseTagStack(stack);
}

// A reader over `markup` with a map of the names used below, after its first start tag.
class ReaderAt {
  public:
    explicit ReaderAt(std::string markup) : markup_(std::move(markup)) {
        io_ = UTIOOpenMemory(markup_.data(), markup_.size());
        EXPECT_EQ(UTXMLInit(&reader_, io_), UT_STATUS_OK);
        EXPECT_EQ(UTXMLAddTagMap(&reader_, xpsfilter::kXpsNamespace, 1024, 1024, kMap, 4),
                  UT_STATUS_OK);
        xpsfilter::ResetTagStack(stack_);
    }
    ~ReaderAt() {
        UTXMLDeInit(&reader_);
        UTIOClose(io_);
        xpsfilter::ReleaseTagStack(stack_);
    }
    // The destructor closes io_ and releases the stack, so a copy would do both a second time.
    ReaderAt(const ReaderAt&) = delete;
    ReaderAt& operator=(const ReaderAt&) = delete;

    // Reads start tags until one of `tag_id`, pushing every tag it passes.
    void PushUntil(std::uint32_t tag_id) {
        TagRecord tag{};
        while (xpsfilter::DeliversTag(xpsfilter::ReadNextTag(&reader_, &tag))) {
            if (xpsfilter::IsEndTag(tag)) {
                // This element ended before the wanted one came, so its entry leaves the stack
                // again. When the wanted tag is found, the stack therefore holds exactly the open
                // elements, with that one on top.
                EXPECT_EQ(xpsfilter::PopTag(stack_, tag), xpsfilter::kStatusOk);
                continue;
            }
            EXPECT_TRUE(xpsfilter::PushTag(stack_, tag));
            if (tag.tag_id == tag_id) {
                return;
            }
        }
    }
    // The id of the next tag, "-" first for an end tag.
    std::string NextTag() {
        TagRecord tag{};
        if (!xpsfilter::DeliversTag(xpsfilter::ReadNextTag(&reader_, &tag))) {
            return "none";
        }
        return (xpsfilter::IsEndTag(tag) ? "-" : "+") + std::to_string(tag.tag_id);
    }
    UTXMLReader* reader() { return &reader_; }
    TagStack& stack() { return stack_; }

  private:
    static constexpr UTXMLTagMapEntry kMap[4] = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
    std::string markup_;
    void* io_;
    UTXMLReader reader_{};
    TagStack stack_{};
};

TEST(SkipElement, PassesOverAnElementWithItsContent) {
    const std::string ns = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    struct Case {
        const char* name;
        std::string markup;
        std::uint16_t status;
        std::int32_t depth_after;
        std::string next;          // the tag read after the skip
        bool foreign_top = false;  // an entry that no end tag closes pushed before the skip
    };
    // In the first case the stack holds A and B, depth 1; the skip pushes and pops all that is in
    // B, takes B itself off and ends at depth 0, with D, "+4", as the next tag. In the third case
    // the foreign entry lies on top, so the end tag of B finds no match: the status is 9 and the
    // depth still 2, but the tag has been consumed.
    const Case cases[] = {
        {"nested content", "<A" + ns + "><B><C><D/></C><B/>text</B><D/></A>", 0, 0, "+4"},
        {"an empty element", "<A" + ns + "><B/><C/></A>", 0, 0, "+3"},
        {"a mismatched end tag", "<A" + ns + "><B><C/></B><D/></A>", 9, 2, "+4", true},
        {"the part ends inside", "<A" + ns + "><B><C>", UT_STATUS_MALFORMED, 2, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderAt at(c.markup);
        at.PushUntil(2);
        ASSERT_EQ(at.stack().depth, 1);
        if (c.foreign_top) {
            ASSERT_TRUE(xpsfilter::PushTag(at.stack(), Start(999, 1)));
        }
        const std::uint16_t status =
            xpsfilter::CodeOf(xpsfilter::SkipElement(at.reader(), at.stack()));
        // UT_STATUS_MALFORMED in the table stands for any failure here; only a non-zero status is
        // asked for.
        if (c.status == UT_STATUS_MALFORMED) {
            EXPECT_NE(status, 0);
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(at.stack().depth, c.depth_after);
        if (c.next != "none") {
            EXPECT_EQ(at.NextTag(), c.next);
        }
    }
}

TEST(SkipElement, AFailingGrowthGivesOutOfMemory) {
    const std::string ns = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    std::string markup = "<A" + ns + "><B>";
    // A, B and fourteen of the C elements fill the sixteen entries. The fifteenth C needs the
    // array to grow, which fails, so the skip stops with depth 15.
    for (int i = 0; i < 20; ++i) {
        markup += "<C>";
    }
    ReaderAt at(markup);
    at.PushUntil(2);
    xpsfixtures::FailAllocation(1);
    EXPECT_EQ(xpsfilter::SkipElement(at.reader(), at.stack()), xpsfilter::kStatusOutOfMemory);
    xpsfixtures::FailAllocation(0);
    EXPECT_EQ(at.stack().depth, 15);
}

TEST(OwnedTexts, ResolvePartNamesFromTheirSource) {
    struct Case {
        std::u16string base;
        std::u16string reference;
        std::u16string resolved;
    };
    // The last segment of the base is dropped and the reference then applied: from
    // /Documents/1/Pages, three times ".." reaches the root, and Images/x.png goes below it. A
    // reference that starts with a slash ignores the base, and an empty base stands for the root.
    const Case cases[] = {
        {u"", u"FixedDocumentSequence.fdseq", u"/FixedDocumentSequence.fdseq"},
        {u"", u"/Documents/1/FixedDocument.fdoc", u"/Documents/1/FixedDocument.fdoc"},
        {u"/Documents/1/FixedDocument.fdoc", u"Pages/1.fpage", u"/Documents/1/Pages/1.fpage"},
        {u"/Documents/1/Pages/1.fpage", u"../../../Images/x.png", u"/Images/x.png"},
        {u"/Documents/1/Pages/1.fpage", u"/Resources/y.png", u"/Resources/y.png"},
        {u"/a/b/c", u"./d/./e", u"/a/b/d/e"},
        {u"/a/b", u"../../../../x", u"/x"},  // never above the root
        {u"/a/b", u"..", u"/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference.begin(), c.reference.end()));
        std::u16string base = c.base;
        base.push_back(u'\0');
        // The length counts the terminator. This text only borrows the string's buffer, so it is
        // not released, unlike name below.
        const OwnedText base_text{static_cast<std::uint32_t>(base.size()), base.data()};
        std::u16string reference = c.reference;
        reference.push_back(u'\0');
        OwnedText name{};
        ASSERT_TRUE(xpsfilter::ResolvePartName(c.base.empty() ? OwnedText{} : base_text,
                                               reference.data(),
                                               static_cast<std::uint32_t>(reference.size()), name));
        EXPECT_EQ(std::u16string(name.text, name.length - 1), c.resolved);
        xpsfilter::ReleaseText(name);
    }
}

// A name or URI resolves the markup's references once and then its percent escapes; a title
// resolves only the references. Whatever is no well-formed reference to a character stays.
TEST(OwnedTexts, NamesAndTitlesResolveTheMarkupsReferences) {
    struct Case {
        std::u16string value;
        std::u16string name;
        std::u16string title;
    };
    // References come first and percent escapes second, each once. So &#x25;41 becomes %41 and
    // then A in a name but stays %41 in a title, and %26amp; is not resolved a second time. An
    // upper-case X, a missing semicolon, zero, surrogates (56320 is 0xDC00) and values above
    // 0x10FFFF leave the text alone; 4294967296 is there because it would wrap to 0 in 32 bits.
    const Case cases[] = {
        {u"A&amp;B.ttf", u"A&B.ttf", u"A&B.ttf"},
        {u"&lt;&gt;&quot;&apos;&amp;", u"<>\"'&", u"<>\"'&"},
        {u"&#65;&#x42;&#0067;", u"ABC", u"ABC"},
        {u"&#x1F600;", u"\U0001F600", u"\U0001F600"},
        {u"&#x25;41", u"A", u"%41"},
        {u"%26amp;", u"&amp;", u"%26amp;"},
        {u"&amp;amp;", u"&amp;", u"&amp;"},
        {u"&amp;#65;", u"&#65;", u"&#65;"},
        {u"100%41", u"100A", u"100%41"},
        {u"&foo;", u"&foo;", u"&foo;"},
        {u"&#xZZ;", u"&#xZZ;", u"&#xZZ;"},
        {u"&#X41;", u"&#X41;", u"&#X41;"},
        {u"&#;&#x;", u"&#;&#x;", u"&#;&#x;"},
        {u"&#65", u"&#65", u"&#65"},
        {u"&amp", u"&amp", u"&amp"},
        {u"a&", u"a&", u"a&"},
        {u"&", u"&", u"&"},
        {u"&#0;&#x0;", u"&#0;&#x0;", u"&#0;&#x0;"},
        {u"&#xD800;&#56320;", u"&#xD800;&#56320;", u"&#xD800;&#56320;"},
        {u"&#x110000;&#4294967296;", u"&#x110000;&#4294967296;", u"&#x110000;&#4294967296;"},
        {u"&#x10FFFF;", u"\U0010FFFF", u"\U0010FFFF"},
        {u"&#x0000000041;", u"A", u"A"},
        {u"&a&amp;", u"&a&", u"&a&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        std::u16string value = c.value;
        value.push_back(u'\0');
        const auto units = static_cast<std::uint32_t>(value.size());
        OwnedText name{};
        OwnedText title{};
        ASSERT_TRUE(xpsfilter::CopyName(value.data(), units, name));
        ASSERT_TRUE(xpsfilter::CopyTitle(value.data(), units, title));
        // The length is unsigned, so 0 would turn length - 1 into a huge index; the test has to
        // stop here first.
        ASSERT_GE(name.length, 1u);
        ASSERT_GE(title.length, 1u);
        EXPECT_EQ(name.text[name.length - 1], u'\0');
        EXPECT_EQ(std::u16string(name.text, name.length - 1), c.name);
        EXPECT_EQ(title.text[title.length - 1], u'\0');
        EXPECT_EQ(std::u16string(title.text, title.length - 1), c.title);
        xpsfilter::ReleaseText(name);
        xpsfilter::ReleaseText(title);
    }
}

}  // namespace
