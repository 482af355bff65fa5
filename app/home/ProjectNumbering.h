#pragma once
// The project counters the home screen and the boot scene keep in the preferences, held to one
// rule: the next project number never falls below the highest project file + 1, so that a new
// project never overwrites an old one, whatever the gallery counted or a data-version reset
// cleared.
//
// Thread: the main thread (the preference store is not shared).

#include "app/home/PrefsStore.h"

#include <cstdint>

namespace studio
{
    class ProjectFolder;
}

namespace home
{
    // The highest number of a project file in the folder; -1 when there is none.
    int32_t HighestProjectNumber(const studio::ProjectFolder& folder);

    struct Recount
    {
        int32_t tileCount = 0;  // the gallery's count of project tiles
        int32_t nextNumber = 0; // the next-project-number preference after the recount
        bool written = false;   // the preference changed
    };
    // The gallery registry's recount: `tiles` project tiles were built; the stored next number
    // is kept when it equals them, else set to them, but never below highest + 1.
    Recount RecountProjects(PreferenceBackend& prefs, int32_t tiles, int32_t highest);

    // After the preferences were cleared (a data-version reset): both counters rebuilt from the
    // project files.
    void RestoreProjectCounters(PreferenceBackend& prefs, int32_t highest);

    // How many gallery slots the home screen builds for user projects ("Project<N-1>" down to
    // "Project0"): the project count, but every existing project file shows.
    int32_t GalleryProjectSlots(PreferenceBackend& prefs, int32_t highest);
} // namespace home
