#include "Modules/GameCenter/SavedGamesPlugin.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <string>
#include <vector>

namespace
{
    SavedGameData View(const gamecenter::SavedGameRecord& r)
    {
        return {r.deviceName.c_str(), r.name.c_str(), r.modificationDate};
    }

    gamecenter::SavedGameRecord Copy(const SavedGameData& d)
    {
        return {d.deviceName ? d.deviceName : "", d.name ? d.name : "", d.modificationDate};
    }

    // The back end's service keeps no conflicts; the listener is kept for when one does.
    SavedGamesCallback g_Conflicts = nullptr;
    SavedGameCallback g_Modified = nullptr;
} // namespace

void RegisterSavedGameListener(SavedGamesCallback conflicts, SavedGameCallback modified)
{
    g_Conflicts = conflicts;
    g_Modified = modified;
}

void FetchSavedGames(SavedGamesCallback callback)
{
    gamecenter::Backend().FetchSavedGames(
        [callback](std::optional<std::vector<gamecenter::SavedGameRecord>> games)
        {
            gamecenter::QueueCallback(
                [callback, games]
                {
                    if (callback == nullptr)
                        return;
                    if (!games)
                        return callback(nullptr, 0);
                    std::vector<SavedGameData> views;
                    for (const auto& g : *games)
                        views.push_back(View(g));
                    callback(views.data(), static_cast<int32_t>(views.size()));
                });
        });
}

void ResolveConflictingSavedGames(const SavedGameData* records, int32_t count, const uint8_t* bytes, int32_t length,
                                  SavedGameResultCallback callback)
{
    // Without conflicts to resolve the newest bytes are saved under each named game.
    std::vector<gamecenter::SavedGameRecord> games;
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        games.push_back(Copy(records[i]));
    std::vector<uint8_t> data(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    if (games.empty())
    {
        gamecenter::QueueCallback(
            [callback]
            {
                if (callback)
                    callback(false);
            });
        return;
    }
    gamecenter::Backend().SaveGame(games.front().name, data,
                                   [callback](std::optional<gamecenter::SavedGameRecord> r)
                                   {
                                       gamecenter::QueueCallback(
                                           [callback, ok = r.has_value()]
                                           {
                                               if (callback)
                                                   callback(ok);
                                           });
                                   });
}

void DeleteSavedGame(const char* name, SavedGameResultCallback callback)
{
    gamecenter::Backend().DeleteGame(name ? name : "",
                                     [callback](bool ok)
                                     {
                                         gamecenter::QueueCallback(
                                             [callback, ok]
                                             {
                                                 if (callback)
                                                     callback(ok);
                                             });
                                     });
}

void SaveGameData(const uint8_t* bytes, int32_t length, const char* name, SavedGameCallback callback)
{
    std::vector<uint8_t> data(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0));
    gamecenter::Backend().SaveGame(name ? name : "", std::move(data),
                                   [callback](std::optional<gamecenter::SavedGameRecord> r)
                                   {
                                       gamecenter::QueueCallback(
                                           [callback, r]
                                           {
                                               if (callback == nullptr)
                                                   return;
                                               if (!r)
                                                   return callback(nullptr);
                                               SavedGameData view = View(*r);
                                               callback(&view);
                                           });
                                   });
}

void LoadSavedGameData(const SavedGameData* record, SavedGameBytesCallback callback)
{
    if (record == nullptr)
    {
        gamecenter::QueueCallback(
            [callback]
            {
                if (callback)
                    callback(nullptr, 0);
            });
        return;
    }
    gamecenter::Backend().LoadGame(Copy(*record),
                                   [callback](std::optional<std::vector<uint8_t>> bytes)
                                   {
                                       gamecenter::QueueCallback(
                                           [callback, bytes]
                                           {
                                               if (callback == nullptr)
                                                   return;
                                               if (!bytes)
                                                   return callback(nullptr, 0);
                                               callback(bytes->data(), static_cast<int32_t>(bytes->size()));
                                           });
                                   });
}
