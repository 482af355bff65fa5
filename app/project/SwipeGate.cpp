/*
 * Holds an action back until a swipe matches the chosen arrow. Open stores the arrow's name and
 * the action, Check passes that name to SwipePassesArrow, which reads the direction back from its
 * ending, and Cancel drops the action. A swipe that fails changes nothing, so the gate stays open
 * for another try.
 */
#include "app/project/SwipeGate.h"

#include <cmath>

namespace studio
{
    namespace
    {
        constexpr const char kArrowPrefix[] = "GateArrow";
        // Indexed by GateDirection's value, so the order must match the enum's.
        constexpr const char* kWords[] = {"Left", "Down", "Up", "Right"};
    } // namespace

    std::string GateArrowName(GateDirection direction)
    {
        return kArrowPrefix + std::string(kWords[int(direction)]);
    }

    bool SwipePassesArrow(const std::string& arrowName, const Swipe& s, int screenWidth, int screenHeight)
    {
        const size_t k = sizeof(kArrowPrefix) - 1;
        if (arrowName.compare(0, k, kArrowPrefix) != 0)
            return false;
        const std::string word = arrowName.substr(k);
        const float width = float(screenWidth) * 0.4f, height = float(screenHeight) * 0.4f;
        if (word == kWords[0])
            return s.endB < s.startB && std::fabs(s.startB - s.endB) > width;
        if (word == kWords[1])
            return s.endA < s.startA && std::fabs(s.startA - s.endA) > height;
        if (word == kWords[2])
            return s.endA > s.startA && std::fabs(s.startA - s.endA) > height;
        if (word == kWords[3])
            return s.endB > s.startB && std::fabs(s.startB - s.endB) > width;
        return false;
    }

    void SwipeGate::Open(int pick, std::function<void()> onPassed)
    {
        m_Active = true;
        // Brings a negative pick into 0..3 too: -1 % 4 is -1, which becomes 3, Right.
        m_ArrowName = GateArrowName(GateDirection(((pick % 4) + 4) % 4));
        m_OnPassed = std::move(onPassed);
    }

    bool SwipeGate::Check(const Swipe& swipe, int screenWidth, int screenHeight)
    {
        if (!m_Active || !SwipePassesArrow(m_ArrowName, swipe, screenWidth, screenHeight))
            return false;
        m_Active = false;
        // Closed and emptied before the call, so an action that opens the gate again keeps its new
        // state.
        std::function<void()> action = std::move(m_OnPassed);
        m_OnPassed = nullptr;
        if (action)
            action();
        return true;
    }

    void SwipeGate::Cancel()
    {
        m_Active = false;
        m_OnPassed = nullptr;
    }
} // namespace studio
