#pragma once
// The application's saved-games plug-in over the game services back end: fetch the local
// player's saved games, save bytes under a name, load one game's bytes, delete by name,
// resolve conflicting versions, and hear of conflicts and modifications.
//
// Every completion runs on the main thread (queued by the back end's thread and delivered by
// the player loop); record and byte pointers are valid during the call only.

#include <cstdint>

struct SavedGameData
{
    const char* deviceName;
    const char* name;
    double modificationDate;
};

using SavedGamesCallback = void (*)(const SavedGameData* records, int32_t count);
using SavedGameCallback = void (*)(const SavedGameData* record);
using SavedGameResultCallback = void (*)(bool success);
using SavedGameBytesCallback = void (*)(const uint8_t* bytes, int32_t length);

void RegisterSavedGameListener(SavedGamesCallback conflicts, SavedGameCallback modified);
// Null records and a count of 0 on failure.
void FetchSavedGames(SavedGamesCallback callback);
void ResolveConflictingSavedGames(const SavedGameData* records, int32_t count, const uint8_t* bytes, int32_t length,
                                  SavedGameResultCallback callback);
void DeleteSavedGame(const char* name, SavedGameResultCallback callback);
// The saved game's record, or null on failure.
void SaveGameData(const uint8_t* bytes, int32_t length, const char* name, SavedGameCallback callback);
// The bytes, or null and 0 when the game is not there (or has changed since the record).
void LoadSavedGameData(const SavedGameData* record, SavedGameBytesCallback callback);
