#pragma once
// The game services' table of managed classes ("KolviEngine.GameCenterModule.dll",
// namespace "KolviEngine.SocialPlatforms.GameCenter"): the platform class whose static
// methods receive every result, its 21 callback methods, and the four record classes the
// results are passed in. Built on the first call into managed code, then kept by the
// class-table passes; a missing entry is logged once per build. The class proxies of the same
// five classes join the proxy registry at start-up. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct GameCenterScriptingClasses
{
    ScriptingClassPtr gameCenterPlatform;
    ScriptingMethodPtr gameCenterPlatform_AchievementCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_AuthenticateCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_ClearAchievementDescriptions;
    ScriptingMethodPtr gameCenterPlatform_ClearFriends;
    ScriptingMethodPtr gameCenterPlatform_ClearUsers;
    ScriptingMethodPtr gameCenterPlatform_LeaderboardCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_PopulateLocalUser;
    ScriptingMethodPtr gameCenterPlatform_ProgressCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_SafeSetUserImage;
    ScriptingMethodPtr gameCenterPlatform_ScoreCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_ScoreLoaderCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_SetAchievementDescription;
    ScriptingMethodPtr gameCenterPlatform_SetAchievementDescriptionImage;
    ScriptingMethodPtr gameCenterPlatform_SetFriendImage;
    ScriptingMethodPtr gameCenterPlatform_SetFriends;
    ScriptingMethodPtr gameCenterPlatform_SetUser;
    ScriptingMethodPtr gameCenterPlatform_SetUserImage;
    ScriptingMethodPtr gameCenterPlatform_TriggerAchievementDescriptionCallback;
    ScriptingMethodPtr gameCenterPlatform_TriggerFriendsCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_TriggerResetAchievementCallback;
    ScriptingMethodPtr gameCenterPlatform_TriggerUsersCallbackWrapper;
    ScriptingClassPtr gcAchievementData;
    ScriptingClassPtr gcAchievementDescriptionData;
    ScriptingClassPtr gcScoreData;
    ScriptingClassPtr gcUserProfileData;
};

const GameCenterScriptingClasses& GetGameCenterScriptingClasses();
const ScriptingClassTableEntry* GetGameCenterScriptingClassEntries(size_t* count);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetGameCenterManagedProxies(size_t* count);
    void RegisterGameCenterManagedProxies();
} // namespace Scripting
