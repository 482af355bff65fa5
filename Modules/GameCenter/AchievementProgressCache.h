#pragma once
// The local player's achievements as the engine last loaded them, with the progress it has
// reported since. A progress report is sent only when it raises an achievement that is not
// complete yet: reporting 50 after 60, or anything after 100, answers false without asking
// the service.

#include "Modules/GameCenter/GameCenterBackend.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gamecenter
{
    class AchievementProgressCache
    {
      public:
        // None until the first achievement load that succeeded.
        bool Exists() const { return m_Progress.has_value(); }
        // Every load that succeeded replaces what is kept; resets leave it alone.
        void Replace(const std::vector<AchievementRecord>& loaded);
        // A report that had to load the achievements first builds the cache from them, unless
        // another load made one meanwhile.
        void CreateIfAbsent(const std::vector<AchievementRecord>& loaded);
        // Whether `percent` for `identifier` is worth reporting; when it is, the cache keeps it
        // (an achievement it does not hold yet is added, whatever its progress). Needs Exists().
        bool Raise(const std::string& identifier, double percent);
        std::optional<double> ProgressOf(const std::string& identifier) const;
        void Clear() { m_Progress.reset(); }

      private:
        std::optional<std::map<std::string, double>> m_Progress;
    };

    // The one cache of the engine's achievement reports. Main thread.
    AchievementProgressCache& LocalAchievementCache();
} // namespace gamecenter
