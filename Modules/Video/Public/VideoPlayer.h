#pragma once
// VideoPlayer: the component that plays one video (a VideoClip or a URL) and puts its
// pictures where its settings say: a render texture, a renderer's texture property, a quad
// on a camera's far or near plane, or only its own texture. It decodes nothing itself: it
// owns at most one playback (made and released by the playback manager), drives it, keeps
// the output texture the playback presents into, turns playback status into error texts
// and raises its managed events at the end of its update.
//
// Playback runs while three grants hold: 0 (never withdrawn here), 1 (the engine pause,
// the video manager's) and 2 (scripts: Play grants it; Pause, Stop and a non-looping end
// withdraw it).
//
// Lifetime: registered with the video manager while enabled and active. Thread: main.
#include "Modules/Video/Public/Base/VideoPresentationClock.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioSource;
class Camera;
class RenderTexture;
class Renderer;
class Texture;
class VideoClip;
namespace Video
{
    class VideoPlayback;
}

enum class VideoSource : int32_t
{
    kClipAsset = 0,
    kUrl = 1,
};

enum class VideoRenderMode : int32_t
{
    kFarPlane = 0,
    kNearPlane = 1,
    kTargetTexture = 2,
    kMaterialTexture = 3,
    kTextureOnly = 4,
    kNoMode = 5, // before any reset: acts as kTextureOnly
};

enum class VideoAspectRatio : int32_t
{
    kNativeSize = 0,
    kFitHeight = 1,
    kFitWidth = 2,
    kFitWithin = 3,
    kFillTarget = 4,
    kStretchToTarget = 5,
};

enum class Video3DLayout : int32_t
{
    kMono = 0,
    kLeftRight = 1,
    kTopBottom = 2,
};

enum class VideoTimeReference : int32_t
{
    kOwnPace = 0,
    kEngineClock = 1,
    kExternalClock = 2,
};

enum class VideoAudioOutputMode : int32_t
{
    kSilent = 0,
    kThroughAudioSource = 1,
    kDirectOutput = 2,
    kSamplesOnly = 3,
};

class VideoPlayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(VideoPlayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // The managed methods the queued events call, in the event table's order.
    enum class Event : int32_t
    {
        kStarted = 0,
        kPrepareCompleted,
        kErrorReceived,
        kFrameReady,
        kFrameDropped,
        kLoopPointReached,
        kSeekCompleted,
        kClockResyncOccurred,
        kCount,
    };
    struct QueuedEvent
    {
        Event event;
        int64_t frame = 0;
        double seconds = 0.0;
        core::string text;
    };
    // Raises the queued events on the managed side (the video module's bindings install it).
    typedef void (*EventDispatcher)(VideoPlayer& player, const QueuedEvent& event);
    static void SetEventDispatcher(EventDispatcher dispatcher);

    VideoPlayer(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Operations of the internal calls ---
    void SetDataSource(VideoSource source);
    VideoSource GetDataSource() const { return m_DataSource; }
    VideoClip* GetClip() const;
    void SetClip(VideoClip* clip);
    const core::string& GetUrl() const { return m_Url; }
    void SetUrl(const core::string& url);
    Texture* GetTexture() const;
    void Prepare();
    bool IsPrepared() const { return m_Prepared && !m_Preparing; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void Play(int source = 2);
    void Pause(int source = 2);
    void Stop();
    bool IsPlaying() const;
    void SetTime(double seconds);
    // Without a playback, or while preparing, the frame is remembered and applied once
    // prepared; else the playback seeks to it (no seek-completed event).
    void SetFrame(int64_t frame);
    // The playback shows its next frame (nothing without a prepared playback that can step).
    void StepForward();
    double GetTime() const;
    int64_t GetFrame() const;
    uint64_t GetFrameCount() const;
    float GetFrameRate() const;
    void SetAudioOutputMode(VideoAudioOutputMode mode) { m_AudioOutputMode = mode; }
    VideoAudioOutputMode GetAudioOutputMode() const { return m_AudioOutputMode; }
    void SetLooping(bool looping);
    bool IsLooping() const { return m_Looping; }
    void SetPlaybackSpeed(float speed);
    // The sample provider id of a track (0 without a playback or provider).
    uint32_t GetAudioSampleProviderId(uint16_t track) const;

    // --- Video manager ---
    void UpdatePlayer();
    void RenderTargetTexture();
    void SetPlayGrant(int source, bool granted);

    // Pictures fitted into a target rectangle by m_AspectRatio.
    Rectf FitVideoRect(const Rectf& target) const;
    void OnCameraRender(Camera& camera);

    // Settings (stored form).
    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    Video3DLayout m_TargetCamera3DLayout = Video3DLayout::kMono;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    VideoTimeReference m_TimeReference = VideoTimeReference::kOwnPace;
    PPtr<Renderer> m_TargetMaterialRenderer;
    FastPropertyName m_TargetMaterialProperty;
    VideoRenderMode m_RenderMode = VideoRenderMode::kNoMode;
    VideoAspectRatio m_AspectRatio = VideoAspectRatio::kFitWidth;
    VideoSource m_DataSource = VideoSource::kClipAsset;
    float m_PlaybackSpeed = 1.0f;
    VideoAudioOutputMode m_AudioOutputMode = VideoAudioOutputMode::kSilent;
    std::vector<PPtr<AudioSource>> m_TargetAudioSources;
    std::vector<float> m_DirectAudioVolumes;
    core::string m_Url;
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;

  protected:
    ~VideoPlayer() override;

  private:
    static void OnPlaybackError(void* userData, const char* message);
    static void OnPlaybackEnd(void* userData);
    static void OnFramesDropped(void* userData, int64_t count);
    static void OnClockResync(void* userData, double seconds);
    static void OnSeekCompleted(void* userData);

    bool HasSource() const;
    void ReportError(int status, const char* detail = nullptr);
    // The engine log's one line for a movie that failed, whichever way its failure came
    // (several reports of one failure, or none heard by a script, still make one line).
    void LogFailure(const char* text);
    void OnPrepareCompleted();
    void ApplyPlaybackSettings();
    void ApplyPendingSeek();
    void SetupAudioTracks();
    // The playback's master: the video manager's engine clock, the player's own reference
    // clock, or none (its own pace).
    void SetupTimeReference();
    void AcquireOutputTexture();
    void ReleaseOutputTexture();
    void RestartOutput(bool stopFirst);
    void UpdateCameraHook(VideoRenderMode mode);
    void BindMaterialTexture(VideoRenderMode mode);
    void BlitToTargetTexture(RenderTexture& target);
    // Each face of a cube-map target takes its cell of the picture's unfolding.
    void UnfoldToCubeTarget(RenderTexture& target);
    void DrawCameraPlane(Camera& camera);
    void ResizeAudioTrackArrays(uint16_t count);
    void QueueEvent(Event event, int64_t frame = 0, double seconds = 0.0, const char* text = nullptr);
    void FlushEvents();
    RenderTexture* ResolveOutput() const;

    Video::VideoPlayback* m_Playback = nullptr;
    int32_t m_OutputTextureID = 0;
    bool m_OutputIsTarget = false;
    double m_PendingSeek = -1.0;
    bool m_PendingIsTime = true;
    bool m_Prepared = false;
    bool m_FirstFramePresented = false;
    bool m_PlayPending = false;
    bool m_Preparing = false;
    // The failure of the current playback has its log line.
    bool m_FailureLogged = false;
    bool m_PlayGrants[3] = {true, true, false};
    bool m_CameraHooked = false;
    int32_t m_BoundRendererID = 0;
    FastPropertyName m_BoundProperty;
    std::vector<QueuedEvent> m_Events;
    // The master of an external-clock player; nothing here advances it, so such a player is
    // held near time 0 by its drift correction.
    Video::VideoMasterTime m_ReferenceClock;
};

DECLARE_REGISTER_CLASS(VideoPlayer)
