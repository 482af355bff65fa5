#pragma once
// A count of the changes made to every System.Collections.Hashtable through the table's own
// methods (adds, sets, removes and clears, counted before they run, so a change that throws is
// counted too). A reader that keeps something it read from a table can see with one load of a
// line every reader shares that no table has changed since, before it asks its own table's
// version, which sits on a line of that table's own.
//
// Any thread. The count only grows; 64 bits never wrap. Tables are not synchronised: a reader
// on another thread than the writer needs the synchronisation it needs for the table itself.

#include <atomic>
#include <cstdint>

namespace xk
{
    namespace tablewrites_detail
    {
        extern std::atomic<int64_t> g_HashtableWrites;
    } // namespace tablewrites_detail

    inline int64_t HashtableWrites()
    {
        return tablewrites_detail::g_HashtableWrites.load(std::memory_order_relaxed);
    }

    // Called by the table's changing methods.
    inline void CountHashtableWrite()
    {
        tablewrites_detail::g_HashtableWrites.fetch_add(1, std::memory_order_relaxed);
    }
} // namespace xk
