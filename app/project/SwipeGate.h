#pragma once
// The swipe gate in front of grown-ups' actions: one of four arrows, chosen at random, and
// the guarded action runs only after a swipe in the arrow's direction longer than 0.4 of
// the screen along that axis (strictly). Coordinate A is measured against the screen
// height, B against its width. Main thread only.
#include <functional>
#include <string>

namespace studio
{
    enum class GateDirection
    {
        Left,  // B decreases
        Down,  // A decreases
        Up,    // A increases
        Right, // B increases
    };

    // "GateArrow" followed by the direction word ("Left", "Down", "Up", "Right").
    std::string GateArrowName(GateDirection direction);

    struct Swipe
    {
        float startA = 0, endA = 0, startB = 0, endB = 0;
    };

    // Whether `swipe` passes the arrow named `arrowName` on a screen of the given size (pixels);
    // a name of no known direction never passes.
    bool SwipePassesArrow(const std::string& arrowName, const Swipe& swipe, int screenWidth, int screenHeight);

    class SwipeGate
    {
      public:
        // Shows arrow `pick` (0..3, the caller's random pick) guarding `onPassed`.
        void Open(int pick, std::function<void()> onPassed);
        // Checks the swipe that just ended: when it passes, the gate closes and the action
        // runs. True when it passed.
        bool Check(const Swipe& swipe, int screenWidth, int screenHeight);
        void Cancel();

        bool Active() const { return m_Active; }
        const std::string& ArrowName() const { return m_ArrowName; }

      private:
        bool m_Active = false;
        std::string m_ArrowName;
        std::function<void()> m_OnPassed;
    };
} // namespace studio
