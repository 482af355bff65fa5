#pragma once
// VideoManager: the list of active video players and the engine-clock record that
// players with the engine-clock time reference follow. The player-loop step
// "PreUpdate/UpdateVideo" updates every player (preparation, presentation, events);
// "PostLateUpdate/UpdateVideo" copies their pictures into target textures on rendered
// frames. The engine's pause withdraws every player's grant 1 and the resume gives it back.
//
// Lifetime: one instance while the video module is initialised (GetVideoManager is null
// otherwise). Thread: main thread.
#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include <vector>

class VideoPlayer;

namespace Video
{
    class VideoManager
    {
      public:
        // A null or already listed player logs "VideoManager::AddVideoPlayer() : Invalid
        // VideoPlayer" and changes nothing.
        void AddVideoPlayer(VideoPlayer* player);
        void RemoveVideoPlayer(VideoPlayer* player);
        void Update();
        void UpdateRenderTextures();
        void SetPaused(bool paused);
        void PauseAll(int source);
        const std::vector<VideoPlayer*>& GetPlayers() const { return m_Players; }
        double GetClockSeconds() const { return m_Clock.seconds; }
        // The engine clock: advanced by real time each update unless held.
        const VideoMasterTime& GetClock() const { return m_Clock; }
        VideoMasterTime& GetClock() { return m_Clock; }

      private:
        std::vector<VideoPlayer*> m_Players;
        double m_LastRealTime = -1.0;
        VideoMasterTime m_Clock;
        bool m_Paused = false;
    };

    VideoManager* GetVideoManager();
    void CreateVideoManager();
    void DestroyVideoManager();
} // namespace Video
