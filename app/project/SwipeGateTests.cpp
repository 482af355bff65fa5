/*
 * Tests the swipe rule on its own through a table of cases, then one gate through Open, Check and
 * Cancel, counting how often its action runs.
 */
#include "app/project/SwipeGate.h"

#include <gtest/gtest.h>

using namespace studio;

TEST(SwipeGate, AcceptsOnlyLongEnoughSwipesInTheArrowsDirection)
{
    // A 1000 x 500 screen: 0.4 is 400 pixels along B (width), 200 along A (height).
    struct Case
    {
        GateDirection arrow;
        Swipe swipe;
        bool passes;
    };
    // Swipe values are startA, endA, startB, endB: {0, 0, 900, 100} moves B down by 800, past the
    // 400 needed for Left.
    const Case cases[] = {
        {GateDirection::Left, {0, 0, 900, 100}, true},
        {GateDirection::Left, {0, 0, 500, 100}, false}, // exactly 400: not longer
        {GateDirection::Left, {0, 0, 501, 100}, true},
        {GateDirection::Left, {0, 0, 100, 900}, false}, // the opposite way, however long
        {GateDirection::Left, {400, 0, 0, 0}, false},   // the other axis
        {GateDirection::Right, {0, 0, 100, 900}, true},
        {GateDirection::Right, {0, 0, 900, 100}, false},
        {GateDirection::Right, {0, 0, 100, 500}, false},
        {GateDirection::Down, {300, 99, 0, 0}, true},
        {GateDirection::Down, {300, 100, 0, 0}, false}, // exactly 200
        {GateDirection::Down, {0, 300, 0, 0}, false},
        {GateDirection::Up, {0, 300, 0, 0}, true},
        {GateDirection::Up, {0, 200, 0, 0}, false},
        {GateDirection::Up, {300, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwipePassesArrow(GateArrowName(c.arrow), c.swipe, 1000, 500), c.passes)
            << GateArrowName(c.arrow) << " " << c.swipe.startA << "->" << c.swipe.endA << ", " << c.swipe.startB << "->"
            << c.swipe.endB;
    // The first name has the prefix but no known word after it; the second has a known word
    // without the prefix.
    EXPECT_FALSE(SwipePassesArrow("GateArrowSideways", {0, 0, 0, 1000}, 1000, 500));
    EXPECT_FALSE(SwipePassesArrow("Left", {0, 0, 900, 0}, 1000, 500));
}

TEST(SwipeGate, RunsTheActionOnceWhenPassedAndNeverAfterACancel)
{
    SwipeGate gate;
    int runs = 0;
    gate.Open(3, [&] { ++runs; });
    EXPECT_TRUE(gate.Active());
    EXPECT_EQ(gate.ArrowName(), "GateArrowRight");
    // B falls here while Right needs it to rise; the gate stays open, so the next swipe can still
    // pass.
    EXPECT_FALSE(gate.Check({0, 0, 900, 0}, 1000, 500));
    EXPECT_TRUE(gate.Check({0, 0, 0, 900}, 1000, 500));
    EXPECT_FALSE(gate.Active());
    // The same swipe again finds the gate closed, so the count stays at 1.
    EXPECT_FALSE(gate.Check({0, 0, 0, 900}, 1000, 500));
    EXPECT_EQ(runs, 1);
    gate.Open(0, [&] { ++runs; });
    gate.Cancel();
    // This swipe would pass for Left, so it is the cancel alone that stops it.
    EXPECT_FALSE(gate.Check({0, 0, 900, 0}, 1000, 500));
    EXPECT_EQ(runs, 1);
}
