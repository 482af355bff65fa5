#pragma once
// The registry of seams: hooks (function pointers, and a few object pointers) through
// which one subsystem reaches another that is built later and fills them at start-up.
// Every seam is declared here once, with the subsystem that fills it, by a table
// beside the definition of its holder:
//
//   KOLVI_SEAMS(SceneLoadHooks, "SceneLoadHooks", &s_Hooks,
//               KOLVI_SEAM(SceneLoadHooks, isRealtimeGIEnabled, Subsystem::kRealtimeGI),
//               ...)
//   KOLVI_SEAM_VARIABLE(s_IdleCollectHook, "TimeManager.idleCollectHook", Subsystem::kScripting)
//
// A table must list every member of its struct (checked at compile time: the members'
// sizes add up to the struct's, and each is pointer-sized). kolvi-player lists the seams
// that are still empty after start-up (--list-unwired); an end-to-end test compares that
// list with the subsystems that are not built yet.
//
// Tables link themselves into one list while static initialisation runs and are never
// removed. ReportEmptySeams reads the holders without locks: call it on the main thread.

#include "Runtime/Core/Services/Subsystem.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

struct SeamEntry
{
    const char* name;
    Subsystem filledBy;
    uint32_t offset;
    uint32_t size;
    // A member of a seam struct that may stay null for good (an override with a default).
    bool optional = false;
};

class SeamTable
{
  public:
    // `locate` gives the holder now; null when its owner does not exist (every seam of
    // the table then counts as empty).
    SeamTable(const char* name, const void* (*locate)(), const SeamEntry* entries, int count);
    SeamTable(const SeamTable&) = delete;
    SeamTable& operator=(const SeamTable&) = delete;

    const char* Name() const { return m_Name; }
    const SeamEntry* Entries() const { return m_Entries; }
    int Count() const { return m_Count; }
    const void* Locate() const { return m_Locate(); }
    const SeamTable* Next() const { return m_Next; }

  private:
    const char* m_Name;
    const void* (*m_Locate)();
    const SeamEntry* m_Entries;
    int m_Count;
    const SeamTable* m_Next;
};

const SeamTable* FirstSeamTable();

// "<table>.<member>" and the filling subsystem of every seam that holds null, sorted by name.
typedef void (*EmptySeamReport)(const char* name, const char* subsystem, void* userData);
void ReportEmptySeams(EmptySeamReport report, void* userData);

namespace seams_detail
{
    template <size_t N> constexpr bool CoversStruct(const SeamEntry (&entries)[N], size_t structSize)
    {
        size_t total = 0;
        for (size_t i = 0; i < N; ++i)
        {
            if (entries[i].size != sizeof(void*))
                return false;
            for (size_t j = 0; j < i; ++j)
                if (entries[j].offset == entries[i].offset)
                    return false;
            total += entries[i].size;
        }
        return total == structSize;
    }
} // namespace seams_detail

#define KOLVI_SEAM(Holder, member, subsystem)                                                                          \
    SeamEntry                                                                                                          \
    {                                                                                                                  \
#member, subsystem, uint32_t(offsetof(Holder, member)), uint32_t(sizeof(std::declval <Holder&>().member))      \
    }

// A member that is listed for completeness but is not a seam: null is a valid setting.
#define KOLVI_NOT_A_SEAM(Holder, member)                                                                               \
    SeamEntry                                                                                                          \
    {                                                                                                                  \
#member, Subsystem::kCount, uint32_t(offsetof(Holder, member)),                                                \
            uint32_t(sizeof(std::declval <Holder&>().member)), true                                                    \
    }

#define KOLVI_SEAMS_CAT_(a, b) a##b
#define KOLVI_SEAMS_CAT(a, b) KOLVI_SEAMS_CAT_(a, b)
#define KOLVI_SEAMS_(id, Holder, name, locate, ...)                                                                    \
    namespace                                                                                                          \
    {                                                                                                                  \
        constexpr SeamEntry KOLVI_SEAMS_CAT(kSeamEntries, id)[] = {__VA_ARGS__};                                       \
        static_assert(seams_detail::CoversStruct(KOLVI_SEAMS_CAT(kSeamEntries, id), sizeof(Holder)),                   \
                      "a seam table lists every member of its struct once (each pointer-sized)");                      \
        const SeamTable KOLVI_SEAMS_CAT(g_SeamTable, id)(                                                              \
            name, []() -> const void* { return (locate); }, KOLVI_SEAMS_CAT(kSeamEntries, id),                         \
            int(sizeof(KOLVI_SEAMS_CAT(kSeamEntries, id)) / sizeof(SeamEntry)));                                       \
    }
// A struct of seams; `locate` is an expression giving a pointer to the holder (or null),
// evaluated each time the seams are read.
#define KOLVI_SEAMS(Holder, name, locate, ...) KOLVI_SEAMS_(__COUNTER__, Holder, name, locate, __VA_ARGS__)
// One pointer variable that is a seam of its own.
#define KOLVI_SEAM_VARIABLE(variable, name, subsystem)                                                                 \
    KOLVI_SEAMS_(__COUNTER__, decltype(variable), name, &variable,                                                     \
                 SeamEntry{"", subsystem, 0, uint32_t(sizeof(variable))})
