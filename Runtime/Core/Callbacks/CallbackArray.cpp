/*
 * Stores type-erased callbacks in a packed, growing array and keeps its slots stable while a typed
 * Invoke walks them. Removal shifts entries down at once when no Invoke runs; otherwise it blanks
 * slots and sets a flag, and the outermost EndInvoke closes the gaps.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

CallbackArrayBase::~CallbackArrayBase()
{
    m_Entries.reset();
    m_Capacity = 0;
    m_Count = 0;
}

bool CallbackArrayBase::IsEmpty() const
{
    // A non-zero m_Count is not enough, since slots blanked during an Invoke still count.
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].function != nullptr)
            return false;
    }
    return true;
}

void CallbackArrayBase::Clear()
{
    if (m_InvokeDepth != 0)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            m_Entries[i] = Entry();
        // m_Count stays as it is, so a callback registered later in this pass lands beyond the
        // running loop's index and is still reached.
        m_NeedsCompaction = true;
        return;
    }
    for (uint32_t i = 0; i < m_Count; ++i)
        m_Entries[i] = Entry();
    m_Count = 0;
}

bool CallbackArrayBase::RegisterEntry(AnyFunction function, const void* userData, bool hasUserData)
{
    if (function == nullptr)
        return false;
    if (m_Count >= (uint32_t)kMaxCallback)
    {
        DebugStringToFile("Callback registration failed. Increase kMaxCallback.",
                          "Runtime/Core/Callbacks/CallbackArray", __LINE__, kLogMessageFlagError);
        return false;
    }
    if (m_Count == m_Capacity)
    {
        // Capacity runs 4, 8, 16 up to 128; the limit check above guarantees that growing here
        // adds at least one slot.
        const uint32_t capacity = std::min<uint32_t>(m_Capacity == 0 ? 4 : m_Capacity * 2, kMaxCallback);
        std::unique_ptr<Entry[]> grown(new Entry[capacity]());
        std::copy(m_Entries.get(), m_Entries.get() + m_Count, grown.get());
        m_Entries = std::move(grown);
        m_Capacity = capacity;
    }
    Entry& entry = m_Entries[m_Count++];
    entry.function = function;
    // Plain entries store null because the plain Unregister and IsRegistered search with null user
    // data.
    entry.userData = hasUserData ? userData : nullptr;
    entry.hasUserData = hasUserData;
    return true;
}

bool CallbackArrayBase::UnregisterEntry(AnyFunction function, const void* userData)
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.function != function || entry.userData != userData)
            continue;
        if (m_InvokeDepth != 0)
        {
            // The running loop indexes this array: keep the slots where they are.
            entry = Entry();
            m_NeedsCompaction = true;
            return true;
        }
        // Shifting, rather than moving the last entry into the gap, preserves call order.
        for (uint32_t j = i + 1; j < m_Count; ++j)
            m_Entries[j - 1] = m_Entries[j];
        --m_Count;
        m_Entries[m_Count] = Entry();
        return true;
    }
    return false;
}

bool CallbackArrayBase::ContainsEntry(AnyFunction function, const void* userData) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].function == function && m_Entries[i].userData == userData)
            return true;
    }
    return false;
}

void CallbackArrayBase::EndInvoke()
{
    // A nested Invoke only lowers the depth, as an outer loop still holds an index.
    if (--m_InvokeDepth != 0 || !m_NeedsCompaction)
        return;
    // Slots A, blank, C become A, C with kept = 2; kept never passes i, so no unread entry is
    // overwritten.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].function != nullptr)
            m_Entries[kept++] = m_Entries[i];
    }
    for (uint32_t i = kept; i < m_Count; ++i)
        m_Entries[i] = Entry();
    m_Count = kept;
    m_NeedsCompaction = false;
}
