#pragma once
// The analytics module's hooks: at initialisation it makes the session service and the
// analytics core (in that order), installs the core's frame update as the player-loop step
// "EarlyUpdate/AnalyticsCoreStatsUpdate" and registers the configuration-tree reader; at
// cleanup it takes them down in the reverse order (the core's shutdown drains the
// dispatcher within seconds).
// Thread: main thread.

namespace KolviAnalyticsModule
{
    // Gives the module registry the hooks below; the player calls it before the modules start.
    void Install();
    void Register();
    void Initialize();
    void Cleanup();
} // namespace KolviAnalyticsModule
