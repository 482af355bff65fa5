/*
 * Tracks which picture each slot holds and how recently it was used, by stamping slots from a
 * counter that only grows. A caller tries Use first and calls Take on a miss, as Take does not
 * look for the key itself.
 */
#include "app/PictureSlots.h"

#include <algorithm>

namespace studio
{
    bool PictureSlots::Holds(const PngBytes& key) const
    {
        for (const Slot& s : m_Slots)
            if (s.key && s.key == key)
                return true;
        return false;
    }

    std::optional<size_t> PictureSlots::Use(const PngBytes& key)
    {
        ++m_Clock;
        for (size_t i = 0; i < m_Slots.size(); ++i)
            if (m_Slots[i].key == key)
            {
                m_Slots[i].used = m_Clock;
                return i;
            }
        return std::nullopt;
    }

    SlotTaken PictureSlots::Take(const PngBytes& key, const std::function<bool(size_t slot)>& onScreen)
    {
        size_t victim = m_Slots.size();
        // Unused slots have stamp 0 and go first; the strict < gives ties to the lowest index, so
        // slots fill 0, 1, 2.
        for (size_t i = 0; i < m_Slots.size(); ++i)
            if (!onScreen(i) && (victim == m_Slots.size() || m_Slots[i].used < m_Slots[victim].used))
                victim = i;
        const bool refill = victim < m_Slots.size();
        if (!refill)
            victim = 0;
        m_Slots[victim] = Slot{key, ++m_Clock};
        return {victim, refill};
    }

    void PictureSlots::Rekey(size_t slot, const PngBytes& key)
    {
        m_Slots[slot] = Slot{key, ++m_Clock};
    }

    void PictureSlots::Replace(const PngBytes& from, const PngBytes& to)
    {
        // Without the test of `from`, a null would match the empty slots and fill them.
        for (Slot& s : m_Slots)
            if (from && s.key == from)
                s.key = to;
    }

    void PictureSlots::Clear()
    {
        std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
    }
} // namespace studio
