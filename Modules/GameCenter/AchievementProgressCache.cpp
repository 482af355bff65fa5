/*
 * Keeps achievement progress in an optional map, so "nothing loaded yet" stays distinct from
 * "loaded, but empty". Loads fill the map, and reports pass through Raise, which stores a higher
 * value and tells the caller whether to send it.
 */
#include "Modules/GameCenter/AchievementProgressCache.h"

namespace gamecenter
{
    void AchievementProgressCache::Replace(const std::vector<AchievementRecord>& loaded)
    {
        // Starting from an empty map drops identifiers the new load lacks. An empty load still
        // makes Exists() true.
        m_Progress.emplace();
        for (const AchievementRecord& a : loaded)
            (*m_Progress)[a.identifier] = a.percentComplete;
    }

    void AchievementProgressCache::CreateIfAbsent(const std::vector<AchievementRecord>& loaded)
    {
        if (!Exists())
            Replace(loaded);
    }

    bool AchievementProgressCache::Raise(const std::string& identifier, double percent)
    {
        if (!Exists())
            m_Progress.emplace();
        // try_emplace leaves an existing entry alone, so below `it` still holds the old progress.
        auto [it, added] = m_Progress->try_emplace(identifier, percent);
        if (added)
            return true;
        // A complete achievement, or one already at least this far, is not reported again.
        if (it->second >= 100 || it->second >= percent)
            return false;
        it->second = percent;
        return true;
    }

    std::optional<double> AchievementProgressCache::ProgressOf(const std::string& identifier) const
    {
        if (!Exists())
            return std::nullopt;
        auto it = m_Progress->find(identifier);
        if (it == m_Progress->end())
            return std::nullopt;
        return it->second;
    }

    AchievementProgressCache& LocalAchievementCache()
    {
        static AchievementProgressCache cache;
        return cache;
    }
} // namespace gamecenter
