#pragma once
// SavedGamesBridge: the managed face of the saved-games plug-in (Modules/GameCenter): fetch the
// local player's saved games, save bytes under a name, load a game's bytes, delete by name,
// resolve conflicts, and hear of conflicts and modifications. One request of each kind at a
// time: a second while one runs is answered at once with null (or false). Every answer comes
// on the main thread.
//
// SavedGamesProbe: a test behaviour that, once the local player is signed in, listens for
// conflicts and modifications, saves three bytes as "probe slot", fetches the games, loads the
// slot back and logs "[Saved] ..." lines, among them "[Saved] round trip ok=<True|False>".
// Conflicting versions it hears of ("[Saved] conflicts count=<n> (<name> on <device>)...") are
// resolved after the round trip with four bytes, 10 to 13 ("[Saved] resolved ok=<True|False>").

#include "KolviEngine/MonoBehaviour.h"
#include "xk/actions.h"
#include "xk/array.h"
#include "xk/object.h"
#include "xk/string.h"

namespace studio
{
    using xk::Ref;

    class SavedGameRecord : public System::Object
    {
        XK_CLASS(SavedGameRecord, System::Object)
      public:
        Ref<System::String> deviceName;
        Ref<System::String> name;
        double modificationDate = 0;
    };

    class SavedGamesBridge : public System::Object
    {
        XK_CLASS(SavedGamesBridge, System::Object)
      public:
        using GamesCallback = System::Action1<Ref<xk::Array<Ref<SavedGameRecord>>>>;
        using GameCallback = System::Action1<Ref<SavedGameRecord>>;
        using ResultCallback = System::Action1<bool>;
        using BytesCallback = System::Action1<Ref<xk::Array<uint8_t>>>;

        static void RegisterListener(Ref<GamesCallback> conflicts, Ref<GameCallback> modified);
        static void FetchGames(Ref<GamesCallback> callback);
        static void ResolveConflicts(Ref<xk::Array<Ref<SavedGameRecord>>> games, Ref<xk::Array<uint8_t>> bytes,
                                     Ref<ResultCallback> callback);
        static void DeleteGame(Ref<System::String> name, Ref<ResultCallback> callback);
        static void SaveGame(Ref<xk::Array<uint8_t>> bytes, Ref<System::String> name, Ref<GameCallback> callback);
        static void LoadGame(Ref<SavedGameRecord> game, Ref<BytesCallback> callback);
    };

    class SavedGamesProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SavedGamesProbe, KolviEngine::MonoBehaviour)
      public:
        bool started = false;
        void Update();
    };
} // namespace studio
