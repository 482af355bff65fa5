/*
 * Carries saved-game requests from managed code to the plug-in and turns the plug-in's C structs
 * and bytes back into managed objects for the answers. A request stores its callback and raises
 * its busy flag in one shared state, then passes a plain function that lowers the flag and invokes
 * the callback when the answer comes. Listener callbacks sit in the same state but answer no
 * request. The probe drives the path from end to end: listen, save, fetch, load, then resolve the
 * conflicts it has collected.
 */
#include "SavedGamesBridge.h"

#include "HomeShared.h"
#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Modules/GameCenter/SavedGamesPlugin.h"
#include "xk/register.h"

#include <string>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(studio::SavedGameRecord, "Assembly-CSharp.dll", "", "SavedGameRecord", xk::TA_Public)
    XK_FIELD(deviceName, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
    XK_FIELD(modificationDate, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SavedGamesBridge, "Assembly-CSharp.dll", "", "SavedGamesBridge", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::SavedGamesProbe, "Assembly-CSharp.dll", "", "SavedGamesProbe", xk::TA_Public)
    XK_FIELD(started, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The functions handed to the plug-in are plain pointers without a caller argument, so
        // each finds its callback here. A request's callback stays stored after its answer until
        // the next accepted request of its kind replaces it.
        struct Stored
        {
            Ref<SavedGamesBridge::GamesCallback> conflicts, fetch;
            Ref<SavedGamesBridge::GameCallback> modified, save;
            Ref<SavedGamesBridge::ResultCallback> resolve, remove;
            Ref<SavedGamesBridge::BytesCallback> load;
            bool listenerRegistered = false, fetchBusy = false, deleteBusy = false, saveBusy = false, loadBusy = false,
                 resolveBusy = false;
        };

        Stored& State()
        {
            static Stored* s = new Stored();
            return *s;
        }

        Ref<SavedGameRecord> RecordOf(const SavedGameData& d)
        {
            Ref<SavedGameRecord> r = xk::New<SavedGameRecord>();
            r->deviceName = Str(d.deviceName ? d.deviceName : "");
            r->name = Str(d.name ? d.name : "");
            r->modificationDate = d.modificationDate;
            return r;
        }

        // A count of 0 gives an empty array, which receivers can tell apart from null.
        Ref<xk::Array<Ref<SavedGameRecord>>> RecordsOf(const SavedGameData* records, int32_t count)
        {
            Ref<xk::Array<Ref<SavedGameRecord>>> out = xk::Array<Ref<SavedGameRecord>>::New(count);
            for (int32_t i = 0; i < count; ++i)
                (*out)[i] = RecordOf(records[i]);
            return out;
        }

        std::vector<uint8_t> Bytes(const Ref<xk::Array<uint8_t>>& bytes)
        {
            if (!bytes || bytes->get_Length() == 0)
                return {};
            const uint8_t* first = &bytes->at_unchecked(0);
            return std::vector<uint8_t>(first, first + bytes->get_Length());
        }

        void OnGamesFetched(const SavedGameData* records, int32_t count)
        {
            // The flag falls before the callback runs, so the callback may start another fetch
            // from inside; lowered afterwards, that fetch would be refused as busy. The other
            // answer functions keep the same order.
            State().fetchBusy = false;
            HomeLog("[Saved] fetched " + std::to_string(count));
            // The local reference keeps the delegate alive during the call, even when a nested
            // fetch replaces the stored one.
            if (Ref<SavedGamesBridge::GamesCallback> cb = State().fetch)
                cb->Invoke(records != nullptr ? RecordsOf(records, count) : nullptr);
        }
        void OnConflictingGames(const SavedGameData* records, int32_t count)
        {
            if (Ref<SavedGamesBridge::GamesCallback> cb = State().conflicts)
                cb->Invoke(RecordsOf(records, count));
        }
        void OnGameModified(const SavedGameData* record)
        {
            Ref<SavedGamesBridge::GameCallback> cb = State().modified;
            if (!cb)
            {
                HomeLog("[Saved] a game was modified; nobody listens");
                return;
            }
            cb->Invoke(record != nullptr ? RecordOf(*record) : nullptr);
        }
        void OnGameSaved(const SavedGameData* record)
        {
            HomeLog("[Saved] save finished");
            State().saveBusy = false;
            Ref<SavedGamesBridge::GameCallback> cb = State().save;
            if (!cb)
            {
                HomeLog("[Saved] a game was saved; nobody waits for it");
                return;
            }
            cb->Invoke(record != nullptr ? RecordOf(*record) : nullptr);
        }
        void OnConflictsResolved(bool ok)
        {
            State().resolveBusy = false;
            if (Ref<SavedGamesBridge::ResultCallback> cb = State().resolve)
                cb->Invoke(ok);
        }
        void OnGameDeleted(bool ok)
        {
            State().deleteBusy = false;
            if (Ref<SavedGamesBridge::ResultCallback> cb = State().remove)
                cb->Invoke(ok);
        }
        void OnGameLoaded(const uint8_t* bytes, int32_t length)
        {
            State().loadBusy = false;
            Ref<SavedGamesBridge::BytesCallback> cb = State().load;
            if (!cb)
                return;
            // Null bytes are passed on as null, while a non-null pointer with length 0 yields an
            // empty array.
            if (bytes == nullptr)
                return cb->Invoke(nullptr);
            Ref<xk::Array<uint8_t>> out = xk::Array<uint8_t>::New(length);
            for (int32_t i = 0; i < length; ++i)
                (*out)[i] = bytes[i];
            cb->Invoke(out);
        }
    } // namespace

    // Only the first call registers. A later one keeps the existing pair, answers its own
    // conflicts callback once with null and drops its modified callback.
    void SavedGamesBridge::RegisterListener(Ref<GamesCallback> conflicts, Ref<GameCallback> modified)
    {
        Stored& s = State();
        if (s.listenerRegistered)
        {
            if (conflicts)
                conflicts->Invoke(nullptr);
            return;
        }
        // Both callbacks are in place before registration, so a report that comes during the call
        // already finds them.
        s.conflicts = conflicts;
        s.modified = modified;
        s.listenerRegistered = true;
        RegisterSavedGameListener(&OnConflictingGames, &OnGameModified);
    }

    void SavedGamesBridge::FetchGames(Ref<GamesCallback> callback)
    {
        Stored& s = State();
        if (s.fetchBusy)
        {
            if (callback)
                callback->Invoke(nullptr);
            return;
        }
        // State is set before the plug-in is called: if the answer came during the call,
        // OnGamesFetched would lower the flag, and raising it afterwards would leave later fetches
        // refused as busy.
        s.fetch = callback;
        s.fetchBusy = true;
        FetchSavedGames(&OnGamesFetched);
    }

    // Flattens the managed records into C structs whose text pointers refer to the local texts
    // vector. That vector and the byte copy last until this method returns, so the pointers hold
    // for the call itself and no longer. A null games array is sent as zero records.
    void SavedGamesBridge::ResolveConflicts(Ref<xk::Array<Ref<SavedGameRecord>>> games, Ref<xk::Array<uint8_t>> bytes,
                                            Ref<ResultCallback> callback)
    {
        Stored& s = State();
        if (s.resolveBusy)
        {
            if (callback)
                callback->Invoke(false);
            return;
        }
        s.resolve = callback;
        s.resolveBusy = true;
        const int32_t n = games ? games->get_Length() : 0;
        HomeLog("[Saved] resolving " + std::to_string(n));
        std::vector<std::string> texts;
        // Two texts a record, device then name: record 1 uses entries 2 and 3.
        texts.reserve(size_t(n) * 2);
        std::vector<SavedGameData> records;
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<SavedGameRecord> g = (*games)[i];
            // A null entry still adds two empty texts, and later the date 0, so the indices of the
            // records after it do not shift.
            texts.push_back(g ? Utf8(g->deviceName) : std::string());
            texts.push_back(g ? Utf8(g->name) : std::string());
        }
        // The pointers are taken in a second pass, once texts has stopped growing, because a
        // reallocation would move the strings and leave earlier c_str results dangling.
        for (int32_t i = 0; i < n; ++i)
            records.push_back({texts[size_t(i) * 2].c_str(), texts[size_t(i) * 2 + 1].c_str(),
                               (*games)[i] ? (*games)[i]->modificationDate : 0});
        std::vector<uint8_t> data = Bytes(bytes);
        ResolveConflictingSavedGames(records.data(), n, data.data(), int32_t(data.size()), &OnConflictsResolved);
    }

    void SavedGamesBridge::DeleteGame(Ref<System::String> name, Ref<ResultCallback> callback)
    {
        Stored& s = State();
        if (s.deleteBusy)
        {
            if (callback)
                callback->Invoke(false);
            return;
        }
        s.remove = callback;
        s.deleteBusy = true;
        // The temporary UTF-8 string lives until the end of this full expression, which covers the
        // call but not a later answer.
        DeleteSavedGame(Utf8(name).c_str(), &OnGameDeleted);
    }

    void SavedGamesBridge::SaveGame(Ref<xk::Array<uint8_t>> bytes, Ref<System::String> name, Ref<GameCallback> callback)
    {
        Stored& s = State();
        HomeLog(std::string("[Saved] save busy=") + (s.saveBusy ? "True" : "False"));
        if (s.saveBusy)
        {
            if (callback)
                callback->Invoke(nullptr);
            return;
        }
        s.save = callback;
        s.saveBusy = true;
        HomeLog("[Saved] saving " + Utf8(name));
        std::vector<uint8_t> data = Bytes(bytes);
        SaveGameData(data.data(), int32_t(data.size()), Utf8(name).c_str(), &OnGameSaved);
    }

    void SavedGamesBridge::LoadGame(Ref<SavedGameRecord> game, Ref<BytesCallback> callback)
    {
        Stored& s = State();
        // A null game takes the busy path and leaves the flag as it was, since no load starts.
        if (s.loadBusy || !game)
        {
            if (callback)
                callback->Invoke(nullptr);
            return;
        }
        s.load = callback;
        s.loadBusy = true;
        std::string device = Utf8(game->deviceName), name = Utf8(game->name);
        SavedGameData record{device.c_str(), name.c_str(), game->modificationDate};
        LoadSavedGameData(&record, &OnGameLoaded);
    }

    namespace
    {
        // The probe's run: the conflicting versions heard of, and whether the round trip is over
        // (the conflicts are resolved after it, so the resolution does not change the game it
        // loads).
        Ref<xk::Array<Ref<SavedGameRecord>>>& ProbeConflicts()
        {
            static auto* games = new Ref<xk::Array<Ref<SavedGameRecord>>>();
            return *games;
        }
        bool g_ProbeRoundTripDone = false;

        // Called from both the conflicts listener and the end of the load, and acts only once both
        // have happened. Conflicts heard first are held while the flag is false; the load's
        // callback then sets it and resolves them. Conflicts heard after the round trip are
        // resolved at once.
        void ResolveProbeConflicts()
        {
            Ref<xk::Array<Ref<SavedGameRecord>>> games = ProbeConflicts();
            if (!games || !g_ProbeRoundTripDone)
                return;
            // Cleared before the request so the same set is not sent twice; the local games still
            // holds it.
            ProbeConflicts() = nullptr;
            Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(4);
            for (int32_t i = 0; i < 4; ++i)
                (*bytes)[i] = uint8_t(10 + i);
            SavedGamesBridge::ResolveConflicts(
                games, bytes,
                xk::MakeDelegate<SavedGamesBridge::ResultCallback>(
                    [](bool ok) { HomeLog(std::string("[Saved] resolved ok=") + (ok ? "True" : "False")); }));
        }
    } // namespace

    void SavedGamesProbe::Update()
    {
        using KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
        // Waits for the sign-in another behaviour asks for.
        if (started || !GameCenterPlatform::get_localUser()->get_authenticated())
            return;
        // Latched before the first request, so later frames return at the check above and the
        // sequence starts once.
        started = true;
        // The listener comes before the save, so conflicts reported while the slot is being
        // written are heard.
        SavedGamesBridge::RegisterListener(
            xk::MakeDelegate<SavedGamesBridge::GamesCallback>(
                [](Ref<xk::Array<Ref<SavedGameRecord>>> games)
                {
                    // A null array logs as -1, which tells a refused registration from an empty
                    // report of 0.
                    std::string line = "[Saved] conflicts count=" + std::to_string(games ? games->get_Length() : -1);
                    for (int32_t i = 0; games && i < games->get_Length(); ++i)
                        line += " (" + Utf8((*games)[i]->name) + " on " + Utf8((*games)[i]->deviceName) + ")";
                    HomeLog(line);
                    ProbeConflicts() = games;
                    ResolveProbeConflicts();
                }),
            xk::MakeDelegate<SavedGamesBridge::GameCallback>(
                [](Ref<SavedGameRecord> game)
                { HomeLog("[Saved] modified " + (game ? Utf8(game->name) : std::string("none"))); }));
        Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(3);
        (*bytes)[0] = 7;
        (*bytes)[1] = 8;
        (*bytes)[2] = 9;
        SavedGamesBridge::SaveGame(
            bytes, Str("probe slot"),
            xk::MakeDelegate<SavedGamesBridge::GameCallback>(
                [](Ref<SavedGameRecord> saved)
                {
                    HomeLog("[Saved] saved " + (saved ? Utf8(saved->name) : std::string("none")));
                    if (!saved)
                        return;
                    // Each step starts from the previous answer. The fetched list is only counted;
                    // the load uses the record captured from the save, so it runs even when the
                    // fetch answers null.
                    SavedGamesBridge::FetchGames(xk::MakeDelegate<SavedGamesBridge::GamesCallback>(
                        [saved](Ref<xk::Array<Ref<SavedGameRecord>>> games)
                        {
                            HomeLog("[Saved] games " + std::to_string(games ? games->get_Length() : -1));
                            SavedGamesBridge::LoadGame(
                                saved, xk::MakeDelegate<SavedGamesBridge::BytesCallback>(
                                           [](Ref<xk::Array<uint8_t>> data)
                                           {
                                               bool ok = data && data->get_Length() == 3 && (*data)[0] == 7 &&
                                                         (*data)[1] == 8 && (*data)[2] == 9;
                                               HomeLog(std::string("[Saved] round trip ok=") + (ok ? "True" : "False"));
                                               // Set whatever the comparison gave: the flag means
                                               // the load was answered, not that the bytes matched.
                                               g_ProbeRoundTripDone = true;
                                               ResolveProbeConflicts();
                                           }));
                        }));
                }));
    }
} // namespace studio
