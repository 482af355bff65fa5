// The built-in binding names: composed from the human tables in their fixed order, found by
// their CRC-32 (case matters), and still found after the names are freed.

#include "Modules/Animation/ravelon/BuiltinBindings.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace builtin_bindings_tests
{
    using namespace ravelon::animation;

    // Hashes the characters without the terminating zero, the same bytes that the hash table
    // covers with c_str() and size(). Counting the terminator here would make every lookup miss.
    uint32_t Crc(const char* name)
    {
        return CRC32::Compute(name, std::strlen(name));
    }

    // Pins the whole index layout against a literal list instead of recomputing it from the human
    // tables. A reordered table therefore fails here, even if the composed names and their hashes
    // still agree with each other.
    TEST(BuiltinBindingNamesTest, TheNamesComeInTheirFixedOrderAndEachHashOnce)
    {
        // The position in this list is the expected index. The array bound makes an extra entry a
        // compile error, but a missing one would leave a null pointer at the end, so the list has
        // to be kept at full length by hand. Group starts help to find a place: 0 MotionT, 7
        // RootT, 14 LeftFootT, 42 the body muscles, 97 the left hand's fingers, 117 the right
        // hand's, 137 SpineTDOF.
        const char* const expected[kBuiltinBindingNameCount] = {
            "MotionT.x",
            "MotionT.y",
            "MotionT.z",
            "MotionQ.x",
            "MotionQ.y",
            "MotionQ.z",
            "MotionQ.w",
            "RootT.x",
            "RootT.y",
            "RootT.z",
            "RootQ.x",
            "RootQ.y",
            "RootQ.z",
            "RootQ.w",
            "LeftFootT.x",
            "LeftFootT.y",
            "LeftFootT.z",
            "LeftFootQ.x",
            "LeftFootQ.y",
            "LeftFootQ.z",
            "LeftFootQ.w",
            "RightFootT.x",
            "RightFootT.y",
            "RightFootT.z",
            "RightFootQ.x",
            "RightFootQ.y",
            "RightFootQ.z",
            "RightFootQ.w",
            "LeftHandT.x",
            "LeftHandT.y",
            "LeftHandT.z",
            "LeftHandQ.x",
            "LeftHandQ.y",
            "LeftHandQ.z",
            "LeftHandQ.w",
            "RightHandT.x",
            "RightHandT.y",
            "RightHandT.z",
            "RightHandQ.x",
            "RightHandQ.y",
            "RightHandQ.z",
            "RightHandQ.w",
            "Spine Front-Back",
            "Spine Left-Right",
            "Spine Twist Left-Right",
            "Chest Front-Back",
            "Chest Left-Right",
            "Chest Twist Left-Right",
            "UpperChest Front-Back",
            "UpperChest Left-Right",
            "UpperChest Twist Left-Right",
            "Neck Nod Down-Up",
            "Neck Tilt Left-Right",
            "Neck Turn Left-Right",
            "Head Nod Down-Up",
            "Head Tilt Left-Right",
            "Head Turn Left-Right",
            "Left Eye Down-Up",
            "Left Eye In-Out",
            "Right Eye Down-Up",
            "Right Eye In-Out",
            "Jaw Close",
            "Jaw Left-Right",
            "Left Upper Leg Front-Back",
            "Left Upper Leg In-Out",
            "Left Upper Leg Twist In-Out",
            "Left Lower Leg Stretch",
            "Left Lower Leg Twist In-Out",
            "Left Foot Up-Down",
            "Left Foot Twist In-Out",
            "Left Toes Up-Down",
            "Right Upper Leg Front-Back",
            "Right Upper Leg In-Out",
            "Right Upper Leg Twist In-Out",
            "Right Lower Leg Stretch",
            "Right Lower Leg Twist In-Out",
            "Right Foot Up-Down",
            "Right Foot Twist In-Out",
            "Right Toes Up-Down",
            "Left Shoulder Down-Up",
            "Left Shoulder Front-Back",
            "Left Arm Down-Up",
            "Left Arm Front-Back",
            "Left Arm Twist In-Out",
            "Left Forearm Stretch",
            "Left Forearm Twist In-Out",
            "Left Hand Down-Up",
            "Left Hand In-Out",
            "Right Shoulder Down-Up",
            "Right Shoulder Front-Back",
            "Right Arm Down-Up",
            "Right Arm Front-Back",
            "Right Arm Twist In-Out",
            "Right Forearm Stretch",
            "Right Forearm Twist In-Out",
            "Right Hand Down-Up",
            "Right Hand In-Out",
            "LeftHand.Thumb.1 Stretched",
            "LeftHand.Thumb.Spread",
            "LeftHand.Thumb.2 Stretched",
            "LeftHand.Thumb.3 Stretched",
            "LeftHand.Index.1 Stretched",
            "LeftHand.Index.Spread",
            "LeftHand.Index.2 Stretched",
            "LeftHand.Index.3 Stretched",
            "LeftHand.Middle.1 Stretched",
            "LeftHand.Middle.Spread",
            "LeftHand.Middle.2 Stretched",
            "LeftHand.Middle.3 Stretched",
            "LeftHand.Ring.1 Stretched",
            "LeftHand.Ring.Spread",
            "LeftHand.Ring.2 Stretched",
            "LeftHand.Ring.3 Stretched",
            "LeftHand.Little.1 Stretched",
            "LeftHand.Little.Spread",
            "LeftHand.Little.2 Stretched",
            "LeftHand.Little.3 Stretched",
            "RightHand.Thumb.1 Stretched",
            "RightHand.Thumb.Spread",
            "RightHand.Thumb.2 Stretched",
            "RightHand.Thumb.3 Stretched",
            "RightHand.Index.1 Stretched",
            "RightHand.Index.Spread",
            "RightHand.Index.2 Stretched",
            "RightHand.Index.3 Stretched",
            "RightHand.Middle.1 Stretched",
            "RightHand.Middle.Spread",
            "RightHand.Middle.2 Stretched",
            "RightHand.Middle.3 Stretched",
            "RightHand.Ring.1 Stretched",
            "RightHand.Ring.Spread",
            "RightHand.Ring.2 Stretched",
            "RightHand.Ring.3 Stretched",
            "RightHand.Little.1 Stretched",
            "RightHand.Little.Spread",
            "RightHand.Little.2 Stretched",
            "RightHand.Little.3 Stretched",
            "SpineTDOF.x",
            "SpineTDOF.y",
            "SpineTDOF.z",
            "ChestTDOF.x",
            "ChestTDOF.y",
            "ChestTDOF.z",
            "UpperChestTDOF.x",
            "UpperChestTDOF.y",
            "UpperChestTDOF.z",
            "NeckTDOF.x",
            "NeckTDOF.y",
            "NeckTDOF.z",
            "HeadTDOF.x",
            "HeadTDOF.y",
            "HeadTDOF.z",
            "LeftUpperLegTDOF.x",
            "LeftUpperLegTDOF.y",
            "LeftUpperLegTDOF.z",
            "LeftLowerLegTDOF.x",
            "LeftLowerLegTDOF.y",
            "LeftLowerLegTDOF.z",
            "LeftFootTDOF.x",
            "LeftFootTDOF.y",
            "LeftFootTDOF.z",
            "LeftToesTDOF.x",
            "LeftToesTDOF.y",
            "LeftToesTDOF.z",
            "RightUpperLegTDOF.x",
            "RightUpperLegTDOF.y",
            "RightUpperLegTDOF.z",
            "RightLowerLegTDOF.x",
            "RightLowerLegTDOF.y",
            "RightLowerLegTDOF.z",
            "RightFootTDOF.x",
            "RightFootTDOF.y",
            "RightFootTDOF.z",
            "RightToesTDOF.x",
            "RightToesTDOF.y",
            "RightToesTDOF.z",
            "LeftShoulderTDOF.x",
            "LeftShoulderTDOF.y",
            "LeftShoulderTDOF.z",
            "LeftUpperArmTDOF.x",
            "LeftUpperArmTDOF.y",
            "LeftUpperArmTDOF.z",
            "LeftLowerArmTDOF.x",
            "LeftLowerArmTDOF.y",
            "LeftLowerArmTDOF.z",
            "LeftHandTDOF.x",
            "LeftHandTDOF.y",
            "LeftHandTDOF.z",
            "RightShoulderTDOF.x",
            "RightShoulderTDOF.y",
            "RightShoulderTDOF.z",
            "RightUpperArmTDOF.x",
            "RightUpperArmTDOF.y",
            "RightUpperArmTDOF.z",
            "RightLowerArmTDOF.x",
            "RightLowerArmTDOF.y",
            "RightLowerArmTDOF.z",
            "RightHandTDOF.x",
            "RightHandTDOF.y",
            "RightHandTDOF.z",
        };
        // Needed before any name can be read, because the name table is empty until it is filled.
        InitGenericBindingNames();
        std::set<uint32_t> hashes;
        // Each index is checked both ways, index to name and hash to index. EXPECT lets the loop
        // go on after a mismatch, so one run shows whether a single name differs or everything
        // after some point has shifted.
        for (int32_t i = 0; i < kBuiltinBindingNameCount; ++i)
        {
            EXPECT_EQ(GetBuiltinBindingName(i), expected[i]) << "index " << i;
            // The hash comes from the literal, not from GetBuiltinBindingName, so a wrong composed
            // name cannot confirm itself.
            EXPECT_EQ(FindBuiltinBindingIndex(Crc(expected[i])), i) << expected[i];
            hashes.insert(Crc(expected[i]));
        }
        // The set drops duplicates, so its size reaches 200 only if no two names share a CRC-32.
        // The lookup returns a single index per hash, so with a collision one of the two names
        // could never be found. Anyone adding a name has to keep this true.
        EXPECT_EQ(hashes.size(), size_t(kBuiltinBindingNameCount));
        // The two nearest indices outside the range, one on each side: -1 is stopped by the sign
        // test and 200 by the size test. Both must give the empty name instead of reading outside
        // the vector.
        EXPECT_TRUE(GetBuiltinBindingName(-1).empty());
        EXPECT_TRUE(GetBuiltinBindingName(kBuiltinBindingNameCount).empty());
    }

    // Covers near misses first, then the life of the two tables: hash lookups must keep working
    // while the names are gone, and the names must come back after another start.
    TEST(BuiltinBindingNamesTest, LookupsAreExactAndOutliveTheNames)
    {
        // Each test fills the names itself, so neither depends on the other having run first.
        InitGenericBindingNames();
        // The hits sit at group edges, where a wrong group size would show: 13 closes the root
        // block (7 + 7 - 1), 42 opens the body muscles (14 + 4 * 7), 97 opens the fingers (42 +
        // 55) and 199 is the final slot. The misses differ from a real name by case or by one
        // trailing space, which shows that nothing is trimmed or folded before the comparison.
        struct Case
        {
            const char* name;
            int32_t index;
        } cases[] = {
            {"RootQ.w", 13}, {"Spine Front-Back", 42}, {"LeftHand.Thumb.1 Stretched", 97}, {"RightHandTDOF.z", 199},
            {"rootq.w", -1}, {"RootQ.W", -1},          {"Spine Front-Back ", -1},          {"", -1}};
        for (const Case& c : cases)
            EXPECT_EQ(FindBuiltinBindingIndex(Crc(c.name)), c.index) << "'" << c.name << "'";

        // The module's stop frees the names; curves bound afterwards still find their slot.
        ClearGenericBindingNames();
        // Index 13 is in range for a filled table, so an empty result here comes from the cleared
        // table and not from a bad index.
        EXPECT_TRUE(GetBuiltinBindingName(13).empty());
        // The hash table holds its own index and hash pairs and never reads the names, so the slot
        // is still found.
        EXPECT_EQ(FindBuiltinBindingIndex(Crc("RootQ.w")), 13);
        // Proves that a start after a stop refills the table, and leaves the names in place for
        // whatever runs next in the same process.
        InitGenericBindingNames();
        EXPECT_EQ(GetBuiltinBindingName(13), "RootQ.w");
    }
} // namespace builtin_bindings_tests
