#pragma once
// The shell's game services: the internal calls of the managed GameCenterPlatform over the
// back end of Modules/GameCenter, results sent to managed code by the platform class's static
// callback methods, always on the main thread (the player-loop step
// "PostLateUpdate/ExecuteGameCenterCallbacks" delivers one queued result per frame).
//
// The back end is absent (sign-in answers "GameCenter is not supported") unless the
// environment variable KOLVI_FAKE_GAME_SERVICES names a sandbox folder: then the in-process
// fake back end of the tests serves the player, scores and saved games from there.

namespace iphone
{
    void InstallGameCenter();
}
