/*
 * Works out the project counters from the stored preferences and the highest project file number,
 * which callers get from HighestProjectNumber and pass on. Its -1 for an empty folder makes
 * highest + 1 zero, so no function needs a special case for it.
 */
#include "app/home/ProjectNumbering.h"

#include "app/home/HomeNames.h"
#include "app/project/ProjectFolder.h"

#include <algorithm>

namespace home
{
    int32_t HighestProjectNumber(const studio::ProjectFolder& folder)
    {
        const std::vector<int32_t> numbers = folder.ListProjects();
        // Taking the last entry as the highest needs ListProjects to return ascending numbers.
        return numbers.empty() ? -1 : numbers.back();
    }

    Recount RecountProjects(PreferenceBackend& prefs, int32_t tiles, int32_t highest)
    {
        Recount r;
        const int32_t stored = prefs.GetInt(kNextProjectNumberKey, 0);
        r.tileCount = tiles;
        int32_t wanted = stored == tiles ? stored : tiles;
        // Stored 3, 2 tiles and highest 4 give 5, not 2.
        if (highest >= 0)
            wanted = std::max(wanted, highest + 1);
        r.nextNumber = wanted;
        if (wanted != stored)
            r.written = prefs.TrySetInt(kNextProjectNumberKey, wanted);
        return r;
    }

    void RestoreProjectCounters(PreferenceBackend& prefs, int32_t highest)
    {
        const int32_t next = highest + 1;
        if (next <= 0)
            return;
        // Each counter is only ever raised, so a larger stored value stays.
        if (prefs.GetInt(kNextProjectNumberKey, 0) < next)
            prefs.TrySetInt(kNextProjectNumberKey, next);
        if (prefs.GetInt(kProjectCountKey, 0) < next)
            prefs.TrySetInt(kProjectCountKey, next);
    }

    int32_t GalleryProjectSlots(PreferenceBackend& prefs, int32_t highest)
    {
        // The 0 keeps a negative stored count from giving negative slots.
        return std::max({0, prefs.GetInt(kProjectCountKey, 0), highest + 1});
    }
} // namespace home
