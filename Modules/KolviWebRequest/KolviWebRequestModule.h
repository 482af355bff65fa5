#pragma once
// The web request module's hooks: registration, the initialise hook (the manager and the
// player-loop step "EarlyUpdate/KolviWebRequestUpdate") and the cleanup hook (aborts what
// is still sending).

namespace KolviWebRequestModule
{
    void Register();
    void Initialize();
    void Cleanup();
} // namespace KolviWebRequestModule
