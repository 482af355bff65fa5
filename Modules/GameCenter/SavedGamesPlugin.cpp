/*
 * Bridges plain-pointer calls for saved games to the back-end and hands the answers back through
 * the callback queue. Each request copies its caller's names, records and bytes before it goes
 * out. Each answer is copied into a queued closure, and when the queue is flushed the callback
 * gets pointers into that copy, valid only until it returns. Conflict notices and fetches also
 * refresh two global lists, and a resolution can name only games found there, so one of the two
 * has to come first.
 */
#include "Modules/GameCenter/SavedGamesPlugin.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Borrows the record's strings without copying them, so the record must outlive the view and
    // stay unchanged meanwhile.
    SavedGameData View(const gamecenter::SavedGameRecord& r)
    {
        return {r.deviceName.c_str(), r.name.c_str(), r.modificationDate};
    }

    // Makes an owned record that can outlast the caller's pointers. A null string becomes an empty
    // one, since std::string cannot be built from null.
    gamecenter::SavedGameRecord Copy(const SavedGameData& d)
    {
        return {d.deviceName ? d.deviceName : "", d.name ? d.name : "", d.modificationDate};
    }

    // The games of the last fetch (also a failed one: then none) and of the last conflict
    // notice, the candidates a resolution picks its games from. Main thread.
    std::vector<gamecenter::SavedGameRecord> g_LastFetchedGames;
    // Each notice replaces the whole list. A resolution reads it but does not clear it.
    std::vector<gamecenter::SavedGameRecord> g_LastConflictingGames;

    // A null pointer is how a callback hears of a failure; an empty vector's storage may be
    // null too, so a successful empty answer points here instead.
    const SavedGameData g_NoGames[1] = {};
    const uint8_t g_NoBytes[1] = {};

    // A failed request is logged in the service's own words, as the platform's error
    // descriptions are.
    void LogServiceError(const std::string& error)
    {
        // An empty error writes no line at all, which is how a failure can pass without a word.
        if (!error.empty())
            LogString(error.c_str());
    }

    // Names must be equal, with null counting as empty, while dates may differ by less than 0.01:
    // 100.005 matches 100.0, but 100.02 does not.
    bool Matches(const SavedGameData& wanted, const gamecenter::SavedGameRecord& game)
    {
        return game.deviceName == (wanted.deviceName ? wanted.deviceName : "") &&
               game.name == (wanted.name ? wanted.name : "") &&
               std::fabs(game.modificationDate - wanted.modificationDate) < double(0.01f);
    }
} // namespace

// Either callback may be null. The notices are still logged, and the conflict list is still kept
// for a later resolution.
void RegisterSavedGameListener(SavedGamesCallback conflicts, SavedGameCallback modified)
{
    gamecenter::Backend().SetSavedGameListener(
        [conflicts](std::vector<gamecenter::SavedGameRecord> games)
        {
            gamecenter::QueueCallback(
                [conflicts, games]
                {
                    // Stored before the callback is called, so the callback can resolve the
                    // conflict right away.
                    g_LastConflictingGames = games;
                    std::vector<SavedGameData> views;
                    for (const auto& g : games)
                        views.push_back(View(g));
                    LogString("Conflicting saved games");
                    if (conflicts != nullptr)
                        conflicts(views.data(), static_cast<int32_t>(views.size()));
                });
        },
        [modified](gamecenter::SavedGameRecord game)
        {
            gamecenter::QueueCallback(
                [modified, game]
                {
                    // The view points into the game held by this closure, so a callback that needs
                    // the strings later must copy them.
                    SavedGameData view = View(game);
                    LogString("Modified saved game");
                    if (modified != nullptr)
                        modified(&view);
                });
        });
}

void FetchSavedGames(SavedGamesCallback callback)
{
    gamecenter::Backend().FetchSavedGames(
        [callback](std::optional<std::vector<gamecenter::SavedGameRecord>> games, std::string error)
        {
            gamecenter::QueueCallback(
                [callback, games, error]
                {
                    // Done before the callback is looked at, so a fetch without a callback still
                    // supplies candidates for a resolution.
                    g_LastFetchedGames = games ? *games : std::vector<gamecenter::SavedGameRecord>();
                    if (!games)
                        LogServiceError(error);
                    if (callback == nullptr)
                        return;
                    if (!games)
                        return callback(nullptr, 0);
                    std::vector<SavedGameData> views;
                    for (const auto& g : *games)
                        views.push_back(View(g));
                    // The count is 0 for an empty success and for a failure alike; the pointer is
                    // what differs.
                    callback(views.empty() ? g_NoGames : views.data(), static_cast<int32_t>(views.size()));
                });
        });
}

// Works on the two lists as they are at the time of the call, so it belongs on the thread that
// flushes the queue and changes them.
void ResolveConflictingSavedGames(const SavedGameData* records, int32_t count, const uint8_t* bytes, int32_t length,
                                  SavedGameResultCallback callback)
{
    // Each asked-for record names the first candidate it matches, the conflicting ones first;
    // a record without a match adds nothing (the service then resolves what is left, maybe
    // nothing, and still answers).
    std::vector<gamecenter::SavedGameRecord> candidates = g_LastConflictingGames;
    candidates.insert(candidates.end(), g_LastFetchedGames.begin(), g_LastFetchedGames.end());
    std::vector<gamecenter::SavedGameRecord> games;
    // Null records skip the loop, and the request goes out with no games.
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        for (const gamecenter::SavedGameRecord& c : candidates)
            if (Matches(records[i], c))
            {
                // Sends the stored record, with its exact date, and not the caller's. Stopping at
                // the first match keeps a game found in both lists from being added twice for one
                // record.
                games.push_back(c);
                break;
            }
    // Copied because the caller's buffer need not last beyond this call. Null bytes or a length of
    // 0 or less make the range empty.
    std::vector<uint8_t> data(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    gamecenter::Backend().ResolveConflicts(games, std::move(data),
                                           [callback](bool ok, std::string error)
                                           {
                                               gamecenter::QueueCallback(
                                                   [callback, ok, error]
                                                   {
                                                       // The failure is logged even without a callback,
                                                       // unlike that of a save.
                                                       if (!ok)
                                                           LogServiceError(error);
                                                       if (callback)
                                                           callback(ok);
                                                   });
                                           });
}

// A null name is sent as an empty one. The answer reaches the callback as a plain true or false,
// and the reason for a failure goes to the log alone.
void DeleteSavedGame(const char* name, SavedGameResultCallback callback)
{
    gamecenter::Backend().DeleteGame(name ? name : "",
                                     [callback](bool ok, std::string error)
                                     {
                                         gamecenter::QueueCallback(
                                             [callback, ok, error]
                                             {
                                                 if (!ok)
                                                     LogServiceError(error);
                                                 if (callback)
                                                     callback(ok);
                                             });
                                     });
}

// The callback gets the new record, or null on failure. The bytes are copied first, so the caller
// may reuse its buffer as soon as this returns.
void SaveGameData(const uint8_t* bytes, int32_t length, const char* name, SavedGameCallback callback)
{
    std::vector<uint8_t> data(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    // Logged before the request goes out, so the line appears whether or not the save succeeds.
    LogString((std::string("Trying to save under name ") + (name ? name : "")).c_str());
    gamecenter::Backend().SaveGame(name ? name : "", std::move(data),
                                   [callback](std::optional<gamecenter::SavedGameRecord> r, std::string error)
                                   {
                                       gamecenter::QueueCallback(
                                           [callback, r, error]
                                           {
                                               // Only a save someone waits for says why it failed.
                                               if (callback == nullptr)
                                                   return;
                                               if (!r)
                                               {
                                                   LogServiceError(error);
                                                   return callback(nullptr);
                                               }
                                               // The record belongs to this closure, so the view
                                               // and its strings end with the callback.
                                               SavedGameData view = View(*r);
                                               callback(&view);
                                           });
                                   });
}

void LoadSavedGameData(const SavedGameData* record, SavedGameBytesCallback callback)
{
    if (record == nullptr)
    {
        // Even without a request, the failure goes through the queue, so the callback does not run
        // inside the caller's own call.
        gamecenter::QueueCallback(
            [callback]
            {
                if (callback)
                    callback(nullptr, 0);
            });
        return;
    }
    // The record is copied, so the caller's strings need not last until the answer comes.
    gamecenter::Backend().LoadGame(Copy(*record),
                                   [callback](std::optional<std::vector<uint8_t>> bytes, std::string error)
                                   {
                                       gamecenter::QueueCallback(
                                           [callback, bytes, error]
                                           {
                                               // A record that matched no game fails without a word.
                                               if (!bytes)
                                                   LogServiceError(error);
                                               // Checked after the logging, so a failed load with a
                                               // reason is logged even when nobody waits for the
                                               // bytes.
                                               if (callback == nullptr)
                                                   return;
                                               if (!bytes)
                                                   return callback(nullptr, 0);
                                               // A game of no bytes gives a non-null pointer and
                                               // length 0, while a failed load gives null and 0.
                                               // The bytes belong to the closure and must be copied
                                               // to be kept.
                                               callback(bytes->empty() ? g_NoBytes : bytes->data(),
                                                        static_cast<int32_t>(bytes->size()));
                                           });
                                   });
}
