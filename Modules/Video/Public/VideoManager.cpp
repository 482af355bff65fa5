/*
 * Drives all registered video players from one list and keeps the engine clock they can follow.
 * Each update advances the clock by elapsed real time, syncs the playbacks, updates the players
 * and then schedules decoding; target texture copies run in a separate pass.
 */
#include "Modules/Video/Public/VideoManager.h"

#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace Video
{
    namespace
    {
        VideoManager* g_Manager = nullptr;
    }

    void VideoManager::AddVideoPlayer(VideoPlayer* player)
    {
        if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
        {
            WarningString("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
            return;
        }
        // Grant 1 follows the current pause state, so a player added during a pause does not start
        // until the resume.
        player->SetPlayGrant(1, !m_Paused);
        m_Players.push_back(player);
    }

    void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
    {
        auto found = std::find(m_Players.begin(), m_Players.end(), player);
        if (found != m_Players.end())
            m_Players.erase(found);
    }

    void VideoManager::Update()
    {
        const TimeManager* time = GetTimeManagerPtr();
        const double now = time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
        // The negative start value marks the first update, which then adds 0 seconds and not the
        // whole time since startup.
        if (m_LastRealTime < 0.0)
            m_LastRealTime = now;
        const double delta = now - m_LastRealTime;
        m_LastRealTime = now;
        // m_LastRealTime moves on even while the clock is held, so releasing it does not add the
        // held time in one jump.
        if (m_Clock.state != VideoMasterTime::kHeld)
            m_Clock.seconds += delta;
        SyncVideoPlaybacks();
        // A player may add or remove players while it updates: the length is read each step.
        for (size_t i = 0; i < m_Players.size(); ++i)
            m_Players[i]->UpdatePlayer();
        ScheduleVideoDecoding();
    }

    void VideoManager::UpdateRenderTextures()
    {
        for (size_t i = 0; i < m_Players.size(); ++i)
            m_Players[i]->RenderTargetTexture();
    }

    void VideoManager::SetPaused(bool paused)
    {
        if (paused)
            PauseAll(1);
        else
            for (size_t i = 0; i < m_Players.size(); ++i)
                m_Players[i]->Play(1);
        // Remembered for players that are added later; those already listed were switched above.
        m_Paused = paused;
    }

    void VideoManager::PauseAll(int source)
    {
        for (size_t i = 0; i < m_Players.size(); ++i)
            m_Players[i]->Pause(source);
    }

    VideoManager* GetVideoManager()
    {
        return g_Manager;
    }

    void CreateVideoManager()
    {
        if (g_Manager == nullptr)
            g_Manager = KOLVI_NEW(VideoManager, kMemVideo)();
    }

    void DestroyVideoManager()
    {
        if (g_Manager != nullptr)
            KOLVI_DELETE(g_Manager, kMemVideo);
        g_Manager = nullptr;
        // Runs even when there was no manager.
        ReleaseAllVideoPlaybacks();
    }
} // namespace Video
