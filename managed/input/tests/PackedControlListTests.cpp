// The packed control list: elements stored as device and control positions and resolved at
// every read, grown ten at a time, slices and sorts in place, and reads refused once the
// block is gone or the position names nothing.
#include "input/Controls/InputControlPath.h"
#include "input/Controls/PackedControlList.h"
#include "input/Devices/InputManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace packed_control_list_tests
{
    using namespace KolviEngine::InputSystem;

    // Two gamepads in one manager. The lists in these tests hold positions, not pointers, so the
    // manager has to stay alive for as long as a list is read, and each test therefore declares
    // its Pads first.
    struct Pads
    {
        InputManager manager;
        Gamepad* first = nullptr;
        Gamepad* second = nullptr;
        Pads()
        {
            // The cast is to a reference, so a device of another class throws std::bad_cast here
            // and neither pointer is null once the constructor has finished.
            first = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            second = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        }
        // Entries 0 to 3 belong to the first pad and entry 4 to the second. Tests use b[4] where
        // they need an element whose packed device half differs from the others.
        std::vector<InputControl*> Buttons() const
        {
            return {first->buttonSouth, first->buttonNorth, first->buttonEast, first->buttonWest, second->buttonSouth};
        }
    };

    TEST(PackedControlList, PackedIndicesNameTheDevicePositionAndTheControlPosition)
    {
        Pads pads;
        // The device index fills the upper 32 bits. It is widened before the shift, because
        // shifting a 32-bit value by 32 is undefined; an index of 1 would give 4294967296.
        const uint64_t secondDevice = uint64_t(uint32_t(pads.second->deviceIndex())) << 32;
        EXPECT_EQ(PackedControlIndex::ToIndex(pads.second), secondDevice);
        // The lower half counts controls from one, as zero there means the device itself. The
        // first entry of allControls() therefore packs with a lower half of 1, not 0.
        EXPECT_EQ(PackedControlIndex::ToIndex(pads.second->allControls()[0]), secondDevice | 1u);
        EXPECT_EQ(PackedControlIndex::ToIndex(nullptr), PackedControlIndex::kNull);
        for (InputControl* control : {static_cast<InputControl*>(pads.second), pads.second->allControls()[0],
                                      static_cast<InputControl*>(nullptr)})
            EXPECT_EQ(PackedControlIndex::FromIndex(PackedControlIndex::ToIndex(control)), control);

        EXPECT_THROW(PackedControlIndex::FromIndex(uint64_t(7) << 32), ArgumentOutOfRangeException)
            << "no seventh device";
        // Here the device half is good and the control half runs past the device's controls. Both
        // halves are checked, each ending in the same exception.
        EXPECT_THROW(PackedControlIndex::FromIndex(secondDevice | 100000u), ArgumentOutOfRangeException);
        // The typed list resolves the position first and then checks the class. A position that
        // names a real button is thus a cast error for a list of gamepads, not a null.
        EXPECT_THROW(PackedControlList<Gamepad>::FromIndex(PackedControlIndex::ToIndex(pads.first->buttonSouth)),
                     InvalidCastException);
        EXPECT_EQ(PackedControlList<Gamepad>::FromIndex(PackedControlIndex::ToIndex(pads.first)), pads.first);
    }

    // A control no device owns has no position to pack: the list refuses it as a missing
    // reference and stores nothing.
    TEST(PackedControlList, AControlOfNoDeviceIsRefusedAndNothingIsStored)
    {
        Pads pads;
        ButtonControl loose;
        EXPECT_THROW(PackedControlIndex::ToIndex(&loose), NullReferenceException);
        PackedControlList<InputControl> list{pads.first->buttonSouth};
        // Searching for the unowned control throws as storing it does, so IndexOf does not answer
        // "not found" for it. The count and first element checked below show that the refused Add
        // and Set left the list as it was.
        EXPECT_THROW(list.Add(&loose), NullReferenceException);
        EXPECT_THROW(list.Set(0, &loose), NullReferenceException);
        EXPECT_THROW(list.IndexOf(&loose), NullReferenceException);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0], pads.first->buttonSouth);
    }

    // A range refused part-way keeps every element the list had, behind those stored before the
    // refusal, wherever the range was to go.
    TEST(PackedControlList, ARangeRefusedPartWayKeepsEveryElementTheListHad)
    {
        Pads pads;
        ButtonControl loose;
        const std::vector<InputControl*> b = pads.Buttons();
        using Controls = std::vector<InputControl*>;
        struct Case
        {
            const char* what;
            Controls source;
            int32_t destination;
            Controls expected;
        };
        // In the second row the range goes in at 1: b[3] is stored there, the loose button is
        // refused, and b[4] is never reached. The old b[1] and b[2] must close up behind b[3],
        // giving b[0], b[3], b[1], b[2]. A destination of -1 means the end.
        const Case cases[] = {
            {"refused first, at the front", {&loose, b[3]}, 0, {b[0], b[1], b[2]}},
            {"refused second, inside", {b[3], &loose, b[4]}, 1, {b[0], b[3], b[1], b[2]}},
            {"refused last, at the end", {b[3], b[4], &loose}, -1, {b[0], b[1], b[2], b[3], b[4]}},
        };
        for (const Case& c : cases)
        {
            // The list is built anew for each row, since a refused range still leaves the elements
            // stored before the refusal.
            PackedControlList<InputControl> list{b[0], b[1], b[2]};
            EXPECT_THROW(list.AddRange(c.source, -1, c.destination), NullReferenceException) << c.what;
            EXPECT_EQ(list.ToArray(), c.expected) << c.what;
        }

        // A sequence that yields fewer than the count asked for leaves no gap either.
        PackedControlList<InputControl> list{b[0], b[1]};
        // Three elements are asked for and one arrives. Room opened for three at the front has to
        // shrink to one, or two stray entries would stand between b[3] and b[0].
        list.AddRange(Controls{b[3]}, 3, 0);
        EXPECT_EQ(list.ToArray(), (Controls{b[3], b[0], b[1]}));
    }

    TEST(PackedControlList, GrowsTenAtATimeAndKeepsItsBlockWhenCleared)
    {
        Pads pads;
        PackedControlList<InputControl> list;
        EXPECT_EQ(list.Capacity(), 0);
        const ReadOnlyArrayView<InputControl*> all = pads.first->allControls();
        // This has to be an ASSERT: the lines below read up to all[10], so the test must stop if
        // the pad has fewer than eleven controls.
        ASSERT_GE(all.Count(), 11);
        list.Add(all[0]);
        EXPECT_EQ(list.Capacity(), 10);
        // Ten more adds bring the count to 11. The block of ten is full after the tenth element,
        // so the eleventh forces the second step, to 20.
        for (int32_t i = 1; i < 11; ++i)
            list.Add(all[i]);
        EXPECT_EQ(list.Capacity(), 20);
        EXPECT_EQ(list.Count(), 11);
        EXPECT_EQ(list[10], all[10]);

        list.Clear();
        EXPECT_EQ(list.Capacity(), 20);
        // An element goes back in so that SetCapacity(0) meets a list that holds something; it has
        // to drop the element along with the block.
        list.Add(all[0]);
        list.SetCapacity(0);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 0) << "a non-empty list releases its block";
        EXPECT_THROW(list.SetCapacity(-1), ArgumentException);

        // A list built from elements starts with room for at least ten, so three elements get ten
        // places.
        PackedControlList<InputControl> three{all[0], all[1], all[2]};
        EXPECT_EQ(three.Count(), 3);
        EXPECT_EQ(three.Capacity(), 10);
        // Above ten, the starting block matches the element count exactly: twelve places, not
        // twenty. Only eleven controls are certain to exist, so the last entry repeats the first,
        // which the list accepts.
        PackedControlList<InputControl> twelve{all[0], all[1], all[2], all[3], all[4],  all[5],
                                               all[6], all[7], all[8], all[9], all[10], all[0]};
        EXPECT_EQ(twelve.Capacity(), 12);
    }

    TEST(PackedControlList, RangesAndSlicesGoWhereTheyAreAsked)
    {
        Pads pads;
        const std::vector<InputControl*> b = pads.Buttons();
        InputControl *a0 = b[0], *a1 = b[1], *a2 = b[2], *x = b[3], *y = b[4];
        using Controls = std::vector<InputControl*>;
        // A count of -1 takes the whole source and a destination of -1 appends. The sourceIndex is
        // used by the slice rows only, as AddRange gets no such argument.
        struct Case
        {
            const char* what;
            Controls start;
            Controls source;
            int32_t count, destination, sourceIndex;
            bool slice;
            Controls expected;
        };
        // In the row with an offset, two elements are taken from {a2, x, y} starting at 1, which
        // gives x and y, and they go in at 0 ahead of a0. The empty slice must leave the list
        // alone without being refused.
        const Case cases[] = {
            {"range inside", {a0, a1, a2}, {x, y}, -1, 1, 0, false, {a0, x, y, a1, a2}},
            {"range at the end", {a0, a1, a2}, {x, y}, -1, -1, 0, false, {a0, a1, a2, x, y}},
            {"range of part", {a0}, {x, y}, 1, 0, 0, false, {x, a0}},
            {"slice of everything", {a0, a1}, {a2, x, y}, -1, -1, 0, true, {a0, a1, a2, x, y}},
            {"slice from an offset to the front", {a0}, {a2, x, y}, 2, 0, 1, true, {x, y, a0}},
            {"empty slice", {a0}, {}, -1, -1, 0, true, {a0}},
        };
        for (const Case& c : cases)
        {
            PackedControlList<InputControl> list(c.start, ControlListAllocator::Temp);
            if (c.slice)
                list.AddSlice(PackedControlList<InputControl>(c.source, ControlListAllocator::Temp), c.count,
                              c.destination, c.sourceIndex);
            else
                list.AddRange(c.source, c.count, c.destination);
            EXPECT_EQ(list.ToArray(), c.expected) << c.what;
        }

        PackedControlList<InputControl> list{a0};
        // Two elements from index 2 would need a source of four, and it has three. The bounds are
        // checked before anything is stored, so the list still holds only a0.
        EXPECT_THROW(list.AddSlice(PackedControlList<InputControl>{a2, x, y}, 2, -1, 2), ArgumentOutOfRangeException);
        EXPECT_EQ(list.ToArray(), Controls{a0}) << "unchanged by the refused slice";
        // With one element in the list, destinations 0 and 1 are valid and 2 is the first one past
        // the end. AddRange follows the same rule as AddSlice.
        EXPECT_THROW(list.AddSlice(PackedControlList<InputControl>{x, y}, -1, 2), ArgumentOutOfRangeException);
        EXPECT_THROW(list.AddRange(Controls{x, y}, -1, 5), ArgumentOutOfRangeException);
        EXPECT_EQ(list.ToArray(), Controls{a0}) << "unchanged by a destination past the end";
        list.AddSlice(PackedControlList<InputControl>{x}, -1, 1);
        EXPECT_EQ(list.ToArray(), (Controls{a0, x})) << "the end itself is a destination";

        PackedControlList<InputControl> fromEmpty;
        // The source may also be a plain view of controls, not just another packed list. Starting
        // without a block, the list reserves ten places for these three elements.
        fromEmpty.AddSlice(pads.first->allControls(), 3);
        EXPECT_EQ(fromEmpty.Capacity(), 10);
        EXPECT_EQ(fromEmpty[2], pads.first->allControls()[2]);
    }

    TEST(PackedControlList, RemovalSearchSwapAndBoundsKeepTheList)
    {
        Pads pads;
        const std::vector<InputControl*> b = pads.Buttons();
        PackedControlList<InputControl> list{b[0], b[1], b[2]};
        EXPECT_FALSE(list.Remove(b[4]));
        EXPECT_EQ(list.Count(), 3);
        // Removal moves later elements down and keeps their order, so b[2] goes from index 2 to
        // index 1.
        EXPECT_TRUE(list.Remove(b[1]));
        EXPECT_EQ(list.ToArray(), (std::vector<InputControl*>{b[0], b[2]}));
        EXPECT_EQ(list.IndexOf(b[2]), 1);
        EXPECT_FALSE(list.Contains(b[1]));

        // The message itself is inspected, so the exception is caught by hand. Both indices are
        // out of range, 2 and 7 for a list of two, and the error must name the first.
        try
        {
            list.SwapElements(list.Count(), 7);
            ADD_FAILURE() << "swap out of range";
        }
        catch (const ArgumentOutOfRangeException& error)
        {
            EXPECT_NE(std::string(error.what()).find("index1"), std::string::npos) << error.what();
        }
        list.SwapElements(0, 1);
        EXPECT_EQ(list[0], b[2]);
        // These are the nearest indices on either side of the valid range, 0 to 1.
        for (int32_t bad : {-1, 2})
        {
            EXPECT_THROW(list[bad], ArgumentOutOfRangeException);
            EXPECT_THROW(list.RemoveAt(bad), ArgumentOutOfRangeException);
            EXPECT_THROW(list.Set(bad, b[0]), ArgumentOutOfRangeException);
        }
        // Null is a legal element: it keeps its place in the count, reads back as null and prints
        // as nothing after the comma.
        list.Set(1, nullptr);
        EXPECT_EQ(list[1], nullptr);
        EXPECT_EQ(list.ToString(), "(" + b[2]->ToString() + ",)");
        list.RemoveAt(1);
        list.Add(b[3]);
        EXPECT_EQ(list.ToString(), "(" + b[2]->ToString() + "," + b[3]->ToString() + ")");
        EXPECT_EQ(PackedControlList<InputControl>().ToString(), "()");
        // The array has room for both elements, so the refusal of CopyTo cannot be about its size.
        // Neither operation is supported, whatever its arguments.
        InputControl* copies[4] = {};
        EXPECT_THROW(list.CopyTo(copies, 0), NotImplementedException);
        EXPECT_THROW(list.Insert(0, b[0]), NotImplementedException);
        EXPECT_EQ(list.Count(), 2) << "nothing inserted";
    }

    TEST(PackedControlList, SortPutsWhatTheComparerRanksHighestFirst)
    {
        Pads pads;
        const std::vector<InputControl*> b = pads.Buttons();
        // Ranked by position in the pads' button list.
        auto rank = [&](InputControl* control) { return int(std::find(b.begin(), b.end(), control) - b.begin()); };
        // A positive result means the left control ranks higher. Sort puts such elements first, so
        // a comparer written in the usual ascending way yields descending order: ranks 1, 3, 2
        // become 3, 2, 1.
        auto ascending = [&](InputControl* l, InputControl* r) { return rank(l) - rank(r); };

        PackedControlList<InputControl> three{b[1], b[3], b[2]};
        three.Sort(0, three.Count(), ascending);
        EXPECT_EQ(three.ToArray(), (std::vector<InputControl*>{b[3], b[2], b[1]}));

        PackedControlList<InputControl> five{b[0], b[1], b[2], b[3], b[4]};
        // The arguments are a start index and a count, not an end index. Only b[2], b[3] and b[4]
        // are reordered; b[0] and b[1] stay in front although they rank lowest.
        five.Sort(2, 3, ascending);
        EXPECT_EQ(five.ToArray(), (std::vector<InputControl*>{b[0], b[1], b[4], b[3], b[2]}));

        // Three equal elements cost two comparisons, one for each element after the first. More
        // would mean the sort goes over elements already in order again.
        int comparisons = 0;
        PackedControlList<InputControl> equal{b[2], b[0], b[1]};
        equal.Sort(0, 3,
                   [&](InputControl*, InputControl*)
                   {
                       ++comparisons;
                       return 0;
                   });
        EXPECT_EQ(equal.ToArray(), (std::vector<InputControl*>{b[2], b[0], b[1]})) << "equal elements keep order";
        EXPECT_EQ(comparisons, 2);

        // A start equal to the count is refused even when no elements are to be sorted. The last
        // of these calls starts inside the list but would end at 6, past the count of 5.
        EXPECT_THROW(five.Sort(5, 0, ascending), ArgumentOutOfRangeException);
        EXPECT_THROW(five.Sort(-1, 1, ascending), ArgumentOutOfRangeException);
        EXPECT_THROW(five.Sort(3, 3, ascending), ArgumentOutOfRangeException);
    }

    TEST(PackedControlList, APathSearchAppendsOnlyItsClassAndCountsWhatItAdded)
    {
        Pads pads;
        const std::vector<InputControl*> b = pads.Buttons();
        PackedControlList<InputControl> list{b[0], b[1], b[2]};
        // The leading separator at the start is skipped; the list keeps what it held.
        EXPECT_EQ(InputControlPath::FindControls<InputControl>(pads.second, "/Gamepad1/*Stick", 0, list), 2);
        // The search returns 2, the number it appended, while the list holds five: it adds behind
        // the existing elements and does not clear them.
        ASSERT_EQ(list.Count(), 5);
        EXPECT_EQ(list[0], b[0]);
        EXPECT_EQ(list[3], pads.second->leftStick);
        EXPECT_EQ(list[4], pads.second->rightStick);

        // The first path matches two sticks, but neither is a ButtonControl, so none is added or
        // counted. The second works without a leading separator. The third finds nothing because
        // it does not match the name of the device searched.
        struct
        {
            const char* path;
            int32_t buttons;
        } cases[] = {{"/Gamepad1/*Stick", 0}, {"Gamepad1/button*", 4}, {"/Gamepad/button*", 0}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            PackedControlList<ButtonControl> buttons;
            EXPECT_EQ(InputControlPath::FindControls<ButtonControl>(pads.second, c.path, 0, buttons), c.buttons);
            EXPECT_EQ(buttons.Count(), c.buttons);
        }

        // A missing root and a missing path raise the same exception. A default-built string_view
        // has a null data pointer, which is how the missing path is passed.
        PackedControlList<ButtonControl> untouched;
        EXPECT_THROW(InputControlPath::FindControls<ButtonControl>(nullptr, "/Gamepad1/*", 0, untouched),
                     ArgumentNullException);
        EXPECT_THROW(InputControlPath::FindControls<ButtonControl>(pads.first, std::string_view(), 0, untouched),
                     ArgumentNullException);
        EXPECT_EQ(untouched.Count(), 0);
    }

    TEST(PackedControlList, EnumeratesResolvesLateAndRefusesReadsAfterDispose)
    {
        Pads pads;
        const std::vector<InputControl*> b = pads.Buttons();
        PackedControlList<InputControl> list{b[0], b[1], b[4]};
        PackedControlList<InputControl>::Enumerator walk = list.GetEnumerator();
        EXPECT_THROW(walk.Current(), InvalidOperationException) << "before the first MoveNext";
        std::vector<InputControl*> seen;
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(walk.MoveNext());
            seen.push_back(walk.Current());
        }
        // Once past the end the enumerator stays there: further calls keep returning false and do
        // not wrap round to the start.
        EXPECT_FALSE(walk.MoveNext());
        EXPECT_FALSE(walk.MoveNext());
        EXPECT_EQ(seen, list.ToArray());
        EXPECT_THROW(PackedControlList<InputControl>().GetEnumerator().Current(), InvalidOperationException);

        std::vector<InputControl*> ranged;
        for (InputControl* control : list)
            ranged.push_back(control);
        EXPECT_EQ(ranged, seen);

        // Writing starts at slot 1, where count points. b[0] fills the last free slot, the next
        // element finds the vector full at 2 and grows it to 12, and count ends at 4. The vector
        // is not trimmed, so count, not size(), tells how much is in use.
        std::vector<InputControl*> counted(2, nullptr);
        int32_t count = 1;
        list.AppendTo(counted, count);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(counted.size(), 12u) << "grown by ten when full";
        EXPECT_EQ(counted[3], b[4]);

        // The second pad goes: its element's position now names nothing.
        pads.manager.RemoveDevice(*pads.second);
        EXPECT_THROW(list[2], ArgumentOutOfRangeException);

        PackedControlList<InputControl> copy = list;
        list.Dispose();
        EXPECT_EQ(list.Capacity(), 0);
        EXPECT_EQ(copy.Capacity(), 0) << "copies share the block";
        // The missing block is reported before the index is looked at, so index 0 gives an invalid
        // operation and not a range error.
        EXPECT_THROW(copy[0], InvalidOperationException);
        EXPECT_NO_THROW(list.Dispose());
    }
} // namespace packed_control_list_tests
