/*
 * Checks the mapping from routine IDs to slots in the host's table: the valid IDs get distinct
 * slots within the table, and the rest get -1. One test sweeps the whole ID range for collisions
 * and gaps, the other pins single IDs to fixed slots, since a consistent shift would pass the
 * sweep.
 */
#include <gtest/gtest.h>

#include <set>

#include "xpsfilter/routines.h"

namespace {

// The filter names its routines' slots at compile time.
static_assert(XpsRoutineSlot(XPS_ROUTINE_OUT_BREAK) == 10);

TEST(RoutineSlots, EveryIdButTwoHasExactlyOneSlot) {
    std::set<int> slots;
    for (int id = 1; id <= XPS_ROUTINE_ID_MAX; ++id) {
        const int slot = XpsRoutineSlot(id);
        if (id == 119 || id == 120) {
            EXPECT_EQ(slot, -1) << id;
            continue;
        }
        ASSERT_GE(slot, 0) << id;
        ASSERT_LT(slot, XPS_ROUTINE_SLOT_COUNT) << id;
        // insert reports false for a slot already in the set, which exposes two IDs sharing one.
        EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " taken twice";
    }
    EXPECT_EQ(slots.size(), 148u);
    // The two slots that no ID fills stand right after ID 118's.
    EXPECT_FALSE(slots.contains(XpsRoutineSlot(118) + 1));
    EXPECT_FALSE(slots.contains(XpsRoutineSlot(118) + 2));
    // With 118 at slot 126 and 121 at 129, slots 127 and 128 stay free.
    EXPECT_EQ(XpsRoutineSlot(121), XpsRoutineSlot(118) + 3);
    for (const int id : {0, -1, 151}) {
        EXPECT_EQ(XpsRoutineSlot(id), -1) << id;
    }
}

TEST(RoutineSlots, LieInTheHostsOrder) {
    const struct {
        int id;
        int slot;
    } cases[] = {{1, 0},     {138, 1},   {2, 7},     {5, 10},    {26, 31},
                 {135, 32},  {113, 38},  {104, 48},  {122, 83},  {114, 90},
                 {118, 126}, {121, 129}, {143, 141}, {141, 142}, {150, 149}};
    for (const auto& c : cases) {
        EXPECT_EQ(XpsRoutineSlot(c.id), c.slot) << c.id;
    }
}

}  // namespace
