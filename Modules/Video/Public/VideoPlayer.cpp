/*
 * Takes one video component from its chosen source to a visible picture. Prepare creates the
 * playback; UpdatePlayer polls it, and once it is ready takes an output texture, applies settings
 * and any waiting seek or start, and then presents frames into that output. From there the render
 * mode decides the route: a renderer's material property, a plane submitted from a camera
 * callback, or a copy into the target texture. Playing needs three grants at once. Events are
 * queued and handed out at the end of each update. Stop releases the playback and undoes the
 * outputs.
 */
#include "Modules/Video/Public/VideoPlayer.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/VideoCameraPlane.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoCubeUnfolding.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(VideoPlayer, "VideoPlayer", "Video", 328, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(VideoPlayer)

namespace
{
    // One dispatcher serves all players; while it is null, queued events are dropped when they are
    // flushed.
    VideoPlayer::EventDispatcher g_Dispatcher = nullptr;

    // Only the default case writes to the buffer, so the result may point into it and must not
    // outlive it. Status 3 has no text of its own and gives "Unexpected error code (3)."
    const char* ReasonOfStatus(int status, char* buffer, size_t size)
    {
        switch (status)
        {
        case 1:
            return "Out of memory.";
        case 2:
            return "Cannot read file.";
        case 4:
            return "Bad parameters.";
        case 5:
            return "No data.";
        case 6:
            return "Bad permissions.";
        case 7:
            return "Device not available.";
        case 8:
            return "Resource not availble.";
        case 9:
            return "Network error.";
        default:
            snprintf(buffer, size, "Unexpected error code (%d).", status);
            return buffer;
        }
    }

    // Registered with the player as user data; UpdateCameraHook must unregister with the same
    // function and pointer pair.
    void CameraCallback(const void* userData, Camera* camera, Camera*)
    {
        if (camera != nullptr)
            static_cast<VideoPlayer*>(const_cast<void*>(userData))->OnCameraRender(*camera);
    }

    template <class T> T* FirstComponent(GameObject* go)
    {
        return go != nullptr ? go->QueryComponent<T>() : nullptr;
    }

    // The target property's name in the stored form: a string like the URL, but its characters
    // are not hidden from an editor (the URL's are).
    struct PropertyNameText
    {
        core::string text;
        static const char* GetTypeString() { return CommonString(string); }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferSTLStyleArray(text, kNoTransferFlags);
            transfer.Align();
        }
    };

    // Narrows a half-open range from both ends, so text made only of spaces and tabs ends as an
    // empty string. Blanks inside the text stay.
    core::string Trimmed(const core::string& text)
    {
        const char* s = text.c_str();
        size_t begin = 0, end = text.size();
        while (begin < end && (s[begin] == ' ' || s[begin] == '\t'))
            ++begin;
        while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t'))
            --end;
        return core::string(s + begin, end - begin);
    }
} // namespace

void VideoPlayer::SetEventDispatcher(EventDispatcher dispatcher)
{
    g_Dispatcher = dispatcher;
}

VideoPlayer::VideoPlayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

VideoPlayer::~VideoPlayer()
{
    // The object model ran MainThreadCleanup; a playback left here would outlive its player.
    if (m_Playback != nullptr)
        Video::ReleaseVideoPlayback(m_Playback);
}

// The sequence of fields and Align calls is the stored layout. Enums go through 32-bit locals so
// that their stored size is fixed.
template <class TransferFunction> void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    int32_t layout = int32_t(m_TargetCamera3DLayout);
    transfer.Transfer(layout, "m_TargetCamera3DLayout");
    m_TargetCamera3DLayout = Video3DLayout(layout);
    transfer.Transfer(m_TargetCamera, "m_TargetCamera");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    int32_t timeReference = int32_t(m_TimeReference);
    transfer.Transfer(timeReference, "m_TimeReference");
    m_TimeReference = VideoTimeReference(timeReference);
    transfer.Transfer(m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    // The property is stored by its text, not by its runtime name. An invalid name is written as
    // empty text, and empty text is read back as an invalid name, which BindMaterialTexture takes
    // as nothing to bind.
    PropertyNameText property;
    if (m_TargetMaterialProperty.IsValid())
        property.text = m_TargetMaterialProperty.GetName();
    transfer.Transfer(property, "m_TargetMaterialProperty");
    transfer.Align();
    if (transfer.IsReading())
        m_TargetMaterialProperty = property.text.empty() ? FastPropertyName() : FastPropertyName(property.text.c_str());
    int32_t renderMode = int32_t(m_RenderMode);
    transfer.Transfer(renderMode, "m_RenderMode");
    m_RenderMode = VideoRenderMode(renderMode);
    int32_t aspect = int32_t(m_AspectRatio);
    transfer.Transfer(aspect, "m_AspectRatio");
    m_AspectRatio = VideoAspectRatio(aspect);
    int32_t source = int32_t(m_DataSource);
    transfer.Transfer(source, "m_DataSource");
    m_DataSource = VideoSource(source);
    transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
    int32_t audioMode = int32_t(m_AudioOutputMode);
    transfer.Transfer(audioMode, "m_AudioOutputMode");
    m_AudioOutputMode = VideoAudioOutputMode(audioMode);
    transfer.Transfer(m_TargetAudioSources, "m_TargetAudioSources");
    transfer.Align();
    transfer.Transfer(m_DirectAudioVolumes, "m_DirectAudioVolumes");
    transfer.Align();
    transfer.Transfer(m_Url, "m_Url");
    transfer.Align();
    transfer.Transfer(m_EnabledAudioTracks, "m_EnabledAudioTracks");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(m_DirectAudioMutes, "m_DirectAudioMutes");
    transfer.Align();
    transfer.Align();
    // The track count and the five flags follow one another without padding; only the closing
    // Align pads them.
    transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
    transfer.Transfer(m_Looping, "m_Looping");
    transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
    transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
    transfer.Align();
}

// --- Settings ---

void VideoPlayer::Reset()
{
    Super::Reset();
    // Stopping first releases the playback, camera hook, material binding and output while the
    // fields that describe them still hold their old values.
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera3DLayout = Video3DLayout::kMono;
    m_AspectRatio = VideoAspectRatio::kFitWidth;
    m_VideoClip = PPtr<VideoClip>();
    m_Url = core::string();
    m_DataSource = VideoSource::kClipAsset;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    BindMaterialTexture(VideoRenderMode::kTextureOnly);
    m_TargetMaterialProperty = FastPropertyName("_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;
    if (m_Playback != nullptr && m_Playback->CanSetSkipOnDrop())
        m_Playback->SetSkipOnDrop(true);
    // The count and the four track arrays must agree, so all are set to a single track together.
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.assign(1, true);
    m_TargetAudioSources.assign(1, PPtr<AudioSource>());
    m_DirectAudioVolumes.assign(1, 1.0f);
    m_DirectAudioMutes.assign(1, false);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
    {
        m_AudioOutputMode = VideoAudioOutputMode::kThroughAudioSource;
        m_RenderMode = VideoRenderMode::kTextureOnly;
        return;
    }
    // Default outputs come from the components beside the player. A Renderer wins over a Camera:
    // with both present the picture goes to the material, and with neither it goes to a target
    // texture.
    if (FirstComponent<Renderer>(go) != nullptr)
        m_RenderMode = VideoRenderMode::kMaterialTexture;
    else if (Camera* camera = FirstComponent<Camera>(go))
    {
        m_RenderMode = VideoRenderMode::kFarPlane;
        m_TargetCamera = PPtr<Camera>(camera);
    }
    else
        m_RenderMode = VideoRenderMode::kTargetTexture;
    if (AudioSource* audio = FirstComponent<AudioSource>(go))
    {
        m_AudioOutputMode = VideoAudioOutputMode::kThroughAudioSource;
        m_TargetAudioSources[0] = PPtr<AudioSource>(audio);
    }
    else
        m_AudioOutputMode = VideoAudioOutputMode::kDirectOutput;
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    // A URL's track count is limited to 64, while a clip dictates its own count. If the clip is
    // missing, the stored count stays.
    if (m_DataSource == VideoSource::kUrl)
        m_ControlledAudioTrackCount = std::min<uint16_t>(m_ControlledAudioTrackCount, 64);
    else if (m_DataSource == VideoSource::kClipAsset)
    {
        if (VideoClip* clip = GetClip())
            m_ControlledAudioTrackCount = clip->GetAudioTrackCount();
    }
    // Later code indexes the arrays by track, so they must follow the count whenever it changes.
    ResizeAudioTrackArrays(m_ControlledAudioTrackCount);
    m_Url = Trimmed(m_Url);
    // Stored values are outside input: a speed that is not a number plays at normal speed.
    if (!std::isfinite(m_PlaybackSpeed))
        m_PlaybackSpeed = 1.0f;
    if (!std::isfinite(m_TargetCameraAlpha))
        m_TargetCameraAlpha = 1.0f;
}

// Entries that already exist keep their values. New tracks start enabled, without a source, at
// full volume and not muted.
void VideoPlayer::ResizeAudioTrackArrays(uint16_t count)
{
    m_EnabledAudioTracks.resize(count, true);
    m_TargetAudioSources.resize(count, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize(count, 1.0f);
    m_DirectAudioMutes.resize(count, false);
}

void VideoPlayer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // With no playback yet, this only refreshes the camera hook and the material binding.
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
        ApplyPlaybackSettings();
    Super::AwakeFromLoad(mode);
}

void VideoPlayer::MainThreadCleanup()
{
    // Runs before the base cleanup, so the playback, which holds this object as callback data, is
    // released while the player is still whole.
    Stop();
    Super::MainThreadCleanup();
}

void VideoPlayer::AddToManager()
{
    // Registration comes first because it sets grant 1 from the manager's pause state, and the
    // Play(2) inside RestartOutput tests that grant.
    if (Video::VideoManager* manager = Video::GetVideoManager())
        manager->AddVideoPlayer(this);
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
    {
        PrewarmVideoMaterials();
        RestartOutput(false);
    }
    // RestartOutput may just have created a playback; this passes it the speed, looping and skip
    // settings.
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
        ApplyPlaybackSettings();
}

void VideoPlayer::RemoveFromManager()
{
    // Stopping before leaving the list means that no playback keeps running for a player the
    // manager no longer updates.
    Stop();
    if (Video::VideoManager* manager = Video::GetVideoManager())
        manager->RemoveVideoPlayer(this);
}

// --- Operations ---

void VideoPlayer::SetDataSource(VideoSource source)
{
    if (source == m_DataSource)
        return;
    m_DataSource = source;
    RestartOutput(true);
}

VideoClip* VideoPlayer::GetClip() const
{
    return m_VideoClip;
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    // Compares instance IDs, with 0 for null, so setting the same clip again does not interrupt
    // it.
    if ((clip != nullptr ? clip->GetInstanceID() : 0) == m_VideoClip.GetInstanceID())
        return;
    m_VideoClip = PPtr<VideoClip>(clip);
    // A real clip switches the source to clips; a null clip leaves the source as it is.
    if (clip != nullptr && m_DataSource != VideoSource::kClipAsset)
        m_DataSource = VideoSource::kClipAsset;
    RestartOutput(true);
    CheckConsistency();
}

void VideoPlayer::SetUrl(const core::string& url)
{
    if (url == m_Url)
        return;
    m_Url = Trimmed(url);
    // While a clip is the source, the new address is only stored and the running clip is not
    // disturbed.
    if (m_DataSource == VideoSource::kUrl)
        RestartOutput(true);
}

RenderTexture* VideoPlayer::ResolveOutput() const
{
    // The output is held by ID, so a texture destroyed elsewhere resolves to null here and not to
    // a dangling pointer. Callers must test the result.
    return dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(m_OutputTextureID));
}

Texture* VideoPlayer::GetTexture() const
{
    // Both flags are needed: UpdatePlayer sets m_Prepared before OnPrepareCompleted clears
    // m_Preparing.
    if (m_Playback == nullptr || !m_Prepared || m_Preparing)
        return nullptr;
    return ResolveOutput();
}

bool VideoPlayer::HasSource() const
{
    if (m_DataSource == VideoSource::kClipAsset)
        return GetClip() != nullptr;
    return m_DataSource == VideoSource::kUrl && !m_Url.empty();
}

void VideoPlayer::Prepare()
{
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Cannot Prepare a disabled VideoPlayer", GetInstanceID());
        return;
    }
    // An existing playback makes this a no-op, so Play(2) can call it each time. To load another
    // source, Stop must come first.
    if (m_Playback != nullptr)
        return;
    // Each new attempt may log one failure again.
    m_FailureLogged = false;
    Video::PlaybackCallbacks callbacks;
    callbacks.error = &OnPlaybackError;
    callbacks.reachedEnd = &OnPlaybackEnd;
    callbacks.userData = this;
    Video::PlaybackStatus status = Video::PlaybackStatus::kNone;
    VideoClip* clip = GetClip();
    if (clip != nullptr)
    {
        m_Preparing = true;
        if (m_DataSource == VideoSource::kClipAsset)
        {
            m_Playback = Video::CreateVideoPlaybackForClip(*clip, callbacks, &status);
            // Only a clip carries a colour-space flag, so playbacks made from a URL are not given
            // this setting here.
            if (m_Playback != nullptr)
                m_Playback->SetAdjustToLinearSpace(clip->IsSRGB());
        }
        else if (m_DataSource == VideoSource::kUrl && !m_Url.empty())
            m_Playback = Video::CreateVideoPlayback(m_Url.c_str(), callbacks, &status);
    }
    else
    {
        // With neither clip nor URL there is nothing to play, and the call returns with no error
        // or event. A URL without a clip while the source is set to clips goes on, creates nothing
        // and is reported as a failure.
        if (m_Url.empty())
            return;
        m_Preparing = true;
        if (m_DataSource == VideoSource::kUrl)
            m_Playback = Video::CreateVideoPlayback(m_Url.c_str(), callbacks, &status);
    }
    if (m_Playback == nullptr)
    {
        m_Preparing = false;
        ReportError(0);
        return;
    }
    m_Playback->SetFrameDroppedCallback(&OnFramesDropped, this);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    // The playback has the last word on skipping, so the value is read back. If it cannot change
    // the setting and reports false, the player still records true, which makes GetTime use the
    // playback's own clock.
    m_SkipOnDrop = m_Playback->GetSkipOnDrop();
    if (!m_SkipOnDrop && !m_Playback->CanSetSkipOnDrop())
        m_SkipOnDrop = true;
    SetupTimeReference();
    SetupAudioTracks();
    m_Prepared = false;
    m_FirstFramePresented = false;
    // Cleared before Play can set it: Play(2) calls Prepare first and decides only afterwards
    // whether the start must wait.
    m_PlayPending = false;
    UpdateCameraHook(m_RenderMode);
}

void VideoPlayer::SetupAudioTracks()
{
    if (m_Playback == nullptr || m_AudioOutputMode == VideoAudioOutputMode::kSilent)
        return;
    AudioManager* audio = GetAudioManagerPtr();
    // With audio disabled, direct and AudioSource tracks fall back to no output; samples-only
    // tracks do not depend on it.
    const bool audioOn = audio != nullptr && !audio->IsAudioDisabled();
    const bool samplesOnly = m_AudioOutputMode == VideoAudioOutputMode::kSamplesOnly;
    // The decode path plays every track directly when the sound is on.
    const bool directOk = audioOn;
    int enabledTracks = 0;
    // Bounded by the count and by the array, as the two may differ for a moment.
    for (uint16_t i = 0; i < m_ControlledAudioTrackCount && i < m_EnabledAudioTracks.size(); ++i)
    {
        const bool enabled = m_EnabledAudioTracks[i];
        enabledTracks += enabled ? 1 : 0;
        Video::TrackOutput output = Video::TrackOutput::kNone;
        if (enabled && samplesOnly)
            output = Video::TrackOutput::kProviderOnly;
        else if (enabled && directOk && m_AudioOutputMode == VideoAudioOutputMode::kDirectOutput)
            output = Video::TrackOutput::kDirect;
        else if (enabled && audioOn && m_AudioOutputMode == VideoAudioOutputMode::kThroughAudioSource)
        {
            // A track meant for a source that is not there stays silent.
            AudioSource* source = i < m_TargetAudioSources.size() ? m_TargetAudioSources[i].FindLoaded() : nullptr;
            if (source != nullptr)
                output = Video::TrackOutput::kAudioSource;
            // An ID of 0 tells the playback that this track has no source.
            m_Playback->SetAudioTrackSource(i, source != nullptr ? source->GetInstanceID() : 0);
        }
        const bool throughSource = output == Video::TrackOutput::kAudioSource;
        // Direct volume and mute are left out for a track routed through an AudioSource, which
        // gets 1.0. Otherwise mute is sent as volume 0, so a track at 0.7 that is muted gets 0.
        const float volume = !throughSource && i < m_DirectAudioVolumes.size() ? m_DirectAudioVolumes[i] : 1.0f;
        const bool mute = !throughSource && i < m_DirectAudioMutes.size() && m_DirectAudioMutes[i];
        m_Playback->SetAudioTrackOutput(i, output, mute ? 0.0f : volume);
    }
    if (m_AudioOutputMode == VideoAudioOutputMode::kDirectOutput && enabledTracks > 0 && !directOk)
        WarningString("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource "
                      "output mode instead.");
}

void VideoPlayer::Play(int source)
{
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Cannot Play a disabled VideoPlayer", GetInstanceID());
        return;
    }
    // Sources 0 to 2 each own one grant. A number outside that range changes no grant but still
    // tries to start. Only source 2 creates the playback.
    if (source >= 0 && source <= 2)
    {
        m_PlayGrants[source] = true;
        if (source == 2)
            Prepare();
    }
    // All three must be held. If Play(2) comes while the manager is paused, the movie is prepared
    // but not started; the manager's Play(1) on resume then starts it.
    if (!m_PlayGrants[0] || !m_PlayGrants[1] || !m_PlayGrants[2])
    {
        if (m_Playback != nullptr)
            m_Playback->Pause();
        return;
    }
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    // A movie standing on its last frame starts over. At 9.96 s and 25 frames per second f is 249;
    // with 250 frames, 249 <= 249 holds and it seeks to 0. Adding 0.5 rounds to the nearest frame,
    // so small errors in the time do not hide the end.
    if (!m_Looping)
    {
        const double t = GetTime();
        const double r = GetFrameRate();
        const int64_t f = int64_t(t * r + 0.5);
        const uint64_t n = GetFrameCount();
        if (int64_t(n) - 1 <= f)
            SetTime(0.0);
    }
    // The grant stays recorded, so a later Play that finds a playback can start it.
    if (m_Playback == nullptr)
        return;
    // When the first frame must be waited for, the start is only noted, and OnPrepareCompleted
    // calls Play(2) again. Without that setting the playback is started while still preparing.
    if ((m_Prepared && !m_Preparing) || !m_WaitForFirstFrame)
    {
        m_Playback->Play();
        QueueEvent(Event::kStarted);
    }
    else
        m_PlayPending = true;
}

void VideoPlayer::Pause(int source)
{
    if (source >= 0 && source <= 2)
        m_PlayGrants[source] = false;
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // A pause also cancels a start or seek that is still waiting for preparation, unlike
    // withdrawing a grant through SetPlayGrant.
    m_PlayPending = false;
    m_PendingSeek = -1.0;
}

void VideoPlayer::SetPlayGrant(int source, bool granted)
{
    if (source < 0 || source > 2)
        return;
    if (granted)
        Play(source);
    else
    {
        // Keeps m_PlayPending and the waiting seek. If preparation ends meanwhile, Play stops at
        // the missing grant, and giving it back starts the movie.
        m_PlayGrants[source] = false;
        if (m_Playback != nullptr)
            m_Playback->Pause();
    }
}

void VideoPlayer::Stop()
{
    // Without grant 2 a manager resume cannot restart a stopped player; that takes a new Play(2).
    m_PlayGrants[2] = false;
    if (m_Playback != nullptr)
    {
        // The member is cleared before the playback is stopped and released, so code reached from
        // those calls finds a player without a playback.
        Video::VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        m_Prepared = false;
        m_FirstFramePresented = false;
        m_Preparing = false;
        playback->Stop();
        Video::ReleaseVideoPlayback(playback);
    }
    m_PendingSeek = -1.0;
    // The two modes are passed for what they exclude: the first is not a plane mode, so the camera
    // hook is removed, and the second is not the material mode, so the binding is cleared. The
    // texture is released last, when the material no longer uses it.
    UpdateCameraHook(VideoRenderMode::kTargetTexture);
    BindMaterialTexture(VideoRenderMode::kTextureOnly);
    ReleaseOutputTexture();
}

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

void VideoPlayer::SetTime(double seconds)
{
    // One slot holds the waiting position for times and frames alike, so the last request wins.
    // m_PendingIsTime tells which unit it is in, and -1.0 means that nothing waits.
    if (m_Playback == nullptr || m_Preparing)
    {
        m_PendingSeek = seconds;
        m_PendingIsTime = true;
        return;
    }
    m_Playback->SeekWithCallback(seconds, &OnSeekCompleted, this);
    m_PendingSeek = -1.0;
}

void VideoPlayer::SetFrame(int64_t frame)
{
    if (m_Playback == nullptr || m_Preparing)
    {
        m_PendingSeek = double(frame);
        m_PendingIsTime = false;
        return;
    }
    const float rate = m_Playback->GetFrameRate();
    // Frame 75 at 25 per second is 3.0 seconds. Negative frames count as 0, and an unknown rate
    // leads to the start of the movie.
    const double t = rate > 0.0f ? double(std::max<int64_t>(0, frame)) / rate : 0.0;
    m_Playback->SeekWithCallback(t, nullptr, nullptr);
    m_PendingSeek = -1.0;
}

void VideoPlayer::StepForward()
{
    // Ignored without a warning while preparing or when the playback cannot step.
    if (m_Playback != nullptr && m_Prepared && !m_Preparing && m_Playback->CanStep())
        m_Playback->StepForward();
}

void VideoPlayer::ApplyPendingSeek()
{
    if (m_PendingSeek == -1.0 || m_Playback == nullptr || m_Preparing)
        return;
    double t = m_PendingSeek;
    if (!m_PendingIsTime)
    {
        // SetFrame converts the number with the playback's rate, which was not available when the
        // request was stored, and clears the slot itself.
        SetFrame(int64_t(std::trunc(m_PendingSeek)));
        return;
    }
    m_Playback->SeekWithCallback(t, nullptr, nullptr);
    m_PendingSeek = -1.0;
}

double VideoPlayer::GetTime() const
{
    if (m_Playback == nullptr)
        return 0.0;
    // When frames may be skipped, the playback's clock is the time. Otherwise the time comes from
    // the frame on show: frame 30 at 25 per second gives 1.2, and a negative frame gives 0.
    if (m_SkipOnDrop)
        return m_Playback->GetTime();
    const float rate = m_Playback->GetFrameRate();
    const double t = rate > 0.0f ? double(m_Playback->GetCurrentFrame()) / rate : 0.0;
    return t > 0.0 ? t : 0.0;
}

int64_t VideoPlayer::GetFrame() const
{
    return m_Playback != nullptr ? m_Playback->GetCurrentFrame() : -1;
}

float VideoPlayer::GetFrameRate() const
{
    // A prepared playback's own rate comes first, then the clip's stored one, so a clip can answer
    // before it is prepared. A URL gives 0 until then.
    if (m_Playback != nullptr && m_Prepared && m_Playback->GetFrameRate() > 0.0f)
        return m_Playback->GetFrameRate();
    if (m_DataSource == VideoSource::kClipAsset)
        if (VideoClip* clip = GetClip())
            return float(clip->GetFrameRate());
    return 0.0f;
}

uint64_t VideoPlayer::GetFrameCount() const
{
    // Falls back in the same way as the frame rate; 0 means that the count is not known.
    if (m_Playback != nullptr && m_Prepared && m_Playback->GetFrameCount() != 0)
        return m_Playback->GetFrameCount();
    if (m_DataSource == VideoSource::kClipAsset)
        if (VideoClip* clip = GetClip())
            return clip->GetFrameCount();
    return 0;
}

void VideoPlayer::SetLooping(bool looping)
{
    m_Looping = looping;
    if (m_Playback != nullptr)
        m_Playback->SetLoop(looping);
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    // A speed that is not finite becomes 1 here too, as it does for loaded values.
    m_PlaybackSpeed = std::isfinite(speed) ? speed : 1.0f;
    if (m_Playback != nullptr)
        m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
}

uint32_t VideoPlayer::GetAudioSampleProviderId(uint16_t track) const
{
    return m_Playback != nullptr ? m_Playback->GetAudioTrackSampleProviderId(track) : 0;
}

void VideoPlayer::ReportError(int status, const char* detail)
{
    core::string text = "VideoPlayer cannot play ";
    if (m_DataSource == VideoSource::kClipAsset)
    {
        if (VideoClip* clip = GetClip())
        {
            text += "clip : ";
            text += clip->GetOriginalPath();
        }
    }
    else if (m_DataSource == VideoSource::kUrl)
    {
        text += "url : ";
        text += m_Url;
    }
    // Status 0 adds no reason. For a URL a.mp4 and status 2 the text is "VideoPlayer cannot play
    // url : a.mp4", an empty line, then "Cannot read file."
    if (status != 0)
    {
        char buffer[64];
        text += "\n\n";
        text += ReasonOfStatus(status, buffer, sizeof(buffer));
    }
    (void)detail;
    LogFailure(text.c_str());
    QueueEvent(Event::kErrorReceived, 0, 0.0, text.c_str());
}

void VideoPlayer::LogFailure(const char* text)
{
    // The error event reaches only the scripts that listen: a movie that would not play was
    // otherwise refused without a word in the log.
    if (m_FailureLogged)
        return;
    // Prepare clears the flag, so there is one log line per attempt, while each failure still
    // queues its event.
    m_FailureLogged = true;
    core::string line;
    // Folds the message into one line. In "a.mp4", two newlines, "Cannot read file." the first
    // newline becomes ": " and the second adds nothing, because the line already ends in a space.
    // After a colon only a space is added.
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c != '\n')
            line += *c;
        else if (!line.empty() && line.back() != ' ')
            line += line.back() == ':' ? " " : ": ";
    }
    ErrorStringObject(line.c_str(), GetInstanceID());
}

// --- The frame ---

void VideoPlayer::UpdatePlayer()
{
    if (m_Playback != nullptr)
    {
        bool justPrepared = false;
        // When decoding waits for jobs, preparation is completed here and now, so the readiness
        // test below can succeed in this same update.
        if (!m_Prepared && Video::GetVideoDecodeWaitsForJobs())
            Video::CompleteVideoPlaybackWork(m_Playback);
        if (!m_Prepared && m_Playback->IsReady())
        {
            m_Prepared = true;
            // The output can only be chosen now, as its size comes from the playback.
            AcquireOutputTexture();
            justPrepared = true;
        }
        const int status = int(m_Playback->GetStatus());
        if (status != 0)
        {
            ReportError(status);
            // Stop clears m_Playback, which is why each later step tests it again. The queued
            // error survives and goes out in FlushEvents.
            Stop();
        }
        // The update that finds the playback ready only completes the preparation; presenting
        // begins with the next one.
        if (justPrepared && m_Playback != nullptr)
            OnPrepareCompleted();
        else if (m_Playback != nullptr && m_Prepared && IsActiveAndEnabled() && ResolveOutput() != nullptr &&
                 m_Playback->IsPlayingOrPaused())
        {
            // Read before UpdateTexture, which may move to another frame. Drawing the same frame
            // again then queues no frame-ready event.
            const int64_t previous = m_Playback->GetCurrentFrame();
            int64_t presented = -1;
            const bool drawn = m_Playback->UpdateTexture(ResolveOutput(), presented);
            // The flag also opens the camera plane and the target texture copy, both of which draw
            // nothing before a first picture exists.
            if (drawn && !m_FirstFramePresented)
            {
                BindMaterialTexture(m_RenderMode);
                m_FirstFramePresented = true;
            }
            if (drawn && presented != previous && m_FrameReadyEventEnabled)
                QueueEvent(Event::kFrameReady, presented);
        }
        if (m_Playback != nullptr)
            m_Playback->Update();
    }
    // Stands outside the playback test, so the error of a failed Prepare or of a playback just
    // stopped is still delivered.
    FlushEvents();
}

void VideoPlayer::OnPrepareCompleted()
{
    // Must be cleared first: the waiting seek, GetTexture and Play all treat a player that is
    // still preparing as not ready. The seek comes before the start, so the movie begins at the
    // requested position.
    m_Preparing = false;
    ApplyPlaybackSettings();
    ApplyPendingSeek();
    if (m_PlayPending)
        Play(2);
    QueueEvent(Event::kPrepareCompleted);
}

void VideoPlayer::ApplyPlaybackSettings()
{
    // The outputs come before the playback test because the hook and the binding can be refreshed
    // without a playback.
    UpdateCameraHook(m_RenderMode);
    BindMaterialTexture(m_RenderMode);
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
}

void VideoPlayer::AcquireOutputTexture()
{
    if (!IsActiveAndEnabled() || !HasSource() || m_Playback == nullptr)
        return;
    const int w = int(m_Playback->GetWidth()), h = int(m_Playback->GetHeight());
    // A playback that reports no size leaves the current output as it is.
    if (w == 0 || h == 0)
        return;
    RenderTexture* candidate = nullptr;
    // A 2D target of exactly the video's size becomes the output itself, so a 1920 x 1080 movie is
    // written straight into a 1920 x 1080 target and RenderTargetTexture has nothing to copy. Any
    // other target gets a copy from a temporary buffer.
    if (m_RenderMode == VideoRenderMode::kTargetTexture)
    {
        RenderTexture* target = m_TargetTexture;
        if (target != nullptr && target->GetDataWidth() == w && target->GetDataHeight() == h &&
            target->GetDimension() == kTexDim2D)
            candidate = target;
    }
    RenderTexture* current = ResolveOutput();
    // Only a pooled buffer goes back to the manager; the user's target is not the player's to
    // release.
    if (current != nullptr && !m_OutputIsTarget && current != candidate)
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GetTextures().ReleaseTempBuffer(current);
    m_OutputIsTarget = candidate != nullptr;
    RenderTexture* output = candidate;
    if (output == nullptr)
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
        {
            output = manager->GetTextures().GetTempBuffer(
                w, h, 0, GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR), 0, 1, 0);
            if (output != nullptr)
                output->Create();
        }
    }
    // If no buffer could be had, the ID is 0 and UpdatePlayer presents nothing.
    m_OutputTextureID = output != nullptr ? output->GetInstanceID() : 0;
}

void VideoPlayer::ReleaseOutputTexture()
{
    // m_OutputIsTarget still describes the current output here, so it must be reset only after the
    // release.
    if (!m_OutputIsTarget)
        if (RenderTexture* current = ResolveOutput())
            if (RenderBufferManager* manager = GetRenderBufferManager())
                manager->GetTextures().ReleaseTempBuffer(current);
    m_OutputTextureID = 0;
    m_OutputIsTarget = false;
}

void VideoPlayer::RestartOutput(bool stopFirst)
{
    AcquireOutputTexture();
    BindMaterialTexture(m_RenderMode);
    // Prepare does nothing while a playback exists, so a changed source needs this stop before the
    // Play below can load it. Without m_PlayOnAwake the player then stays stopped.
    if (stopFirst)
        Stop();
    // The player is the world: it is always playing.
    if (m_PlayOnAwake)
        Play(2);
}

// --- Callbacks of the playback ---

void VideoPlayer::OnPlaybackError(void* userData, const char* message)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(userData);
    // The playback is not released from inside its own callback; tearing down is left to the
    // status check in UpdatePlayer.
    player.LogFailure(message);
    player.QueueEvent(Event::kErrorReceived, 0, 0.0, message);
}

void VideoPlayer::OnPlaybackEnd(void* userData)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(userData);
    // Pausing withdraws grant 2, so a manager resume does not restart a finished movie. A looping
    // movie keeps playing, and the event is queued in both cases.
    if (!player.m_Looping)
        player.Pause(2);
    player.QueueEvent(Event::kLoopPointReached);
}

void VideoPlayer::SetupTimeReference()
{
    if (m_Playback == nullptr)
        return;
    // Null stands for no outside clock, and is also what results when the engine clock is asked
    // for without a manager. The clock is passed by address, so the playback can follow it as it
    // advances.
    const Video::VideoMasterTime* master = nullptr;
    if (m_TimeReference == VideoTimeReference::kEngineClock)
    {
        Video::VideoManager* manager = Video::GetVideoManager();
        master = manager != nullptr ? &manager->GetClock() : nullptr;
    }
    else if (m_TimeReference == VideoTimeReference::kExternalClock)
        master = &m_ReferenceClock;
    m_Playback->SetMasterClock(master, &OnClockResync, this);
}

void VideoPlayer::OnClockResync(void* userData, double seconds)
{
    static_cast<VideoPlayer*>(userData)->QueueEvent(Event::kClockResyncOccurred, 0, seconds);
}

void VideoPlayer::OnFramesDropped(void* userData, int64_t)
{
    static_cast<VideoPlayer*>(userData)->QueueEvent(Event::kFrameDropped);
}

void VideoPlayer::OnSeekCompleted(void* userData)
{
    static_cast<VideoPlayer*>(userData)->QueueEvent(Event::kSeekCompleted);
}

void VideoPlayer::QueueEvent(Event event, int64_t frame, double seconds, const char* text)
{
    QueuedEvent e;
    e.event = event;
    e.frame = frame;
    e.seconds = seconds;
    // The text is copied because the caller's buffer may be gone by the time events are flushed.
    if (text != nullptr)
        e.text = text;
    m_Events.push_back(std::move(e));
}

void VideoPlayer::FlushEvents()
{
    // Handlers may queue more: the length is read afresh each step.
    for (size_t i = 0; i < m_Events.size(); ++i)
    {
        // A copy, because a handler that queues another event can make the vector reallocate and
        // leave a reference dangling.
        const QueuedEvent e = m_Events[i];
        if (g_Dispatcher != nullptr)
            g_Dispatcher(*this, e);
    }
    m_Events.clear();
    m_Events.shrink_to_fit();
}

// --- Picture outputs ---

Rectf VideoPlayer::FitVideoRect(const Rectf& r) const
{
    if (m_Playback == nullptr)
        return Rectf(0, 0, 0, 0);
    float vw = float(m_Playback->GetWidth());
    const uint32_t den = m_Playback->GetPixelAspectRatioDenominator();
    // Widens or narrows the picture for pixels that are not square: 720 wide at 16:15 becomes 768.
    // A target texture is filled by the raw pixel size.
    if (den != 0 && m_RenderMode != VideoRenderMode::kTargetTexture)
        vw = vw * float(m_Playback->GetPixelAspectRatioNumerator()) / float(den);
    float vh = float(m_Playback->GetHeight());
    if (vh == 0.0f)
        vh = 1.0f;
    VideoAspectRatio mode = m_AspectRatio;
    // Both modes reduce to fitting one side. A 1920 x 1080 video in a 1000 x 1000 target is the
    // wider shape: fitting within picks the width and gives 1000 x 562.5 at y 218.75, while
    // filling picks the height and gives about 1778 x 1000 at x -389.
    if (mode == VideoAspectRatio::kFitWithin || mode == VideoAspectRatio::kFillTarget)
    {
        const float videoAspect = vw / vh;
        const float targetAspect = r.width / (r.height != 0.0f ? r.height : 1.0f);
        if (mode == VideoAspectRatio::kFitWithin)
            mode = videoAspect > targetAspect ? VideoAspectRatio::kFitWidth : VideoAspectRatio::kFitHeight;
        else
            mode = videoAspect < targetAspect ? VideoAspectRatio::kFitWidth : VideoAspectRatio::kFitHeight;
    }
    switch (mode)
    {
    case VideoAspectRatio::kNativeSize:
        // Centred on the target; a picture larger than the target gets an origin before the
        // target's and hangs over on both sides.
        return Rectf(r.x - (vw - r.width) / 2, r.y - (vh - r.height) / 2, vw, vh);
    case VideoAspectRatio::kFitHeight:
    {
        const float width = vw * r.height / vh;
        return Rectf(r.x - (width - r.width) / 2, r.y, width, r.height);
    }
    case VideoAspectRatio::kFitWidth:
    {
        const float height = r.width / (vw != 0.0f ? vw : 1.0f) * vh;
        return Rectf(r.x, r.y - (height - r.height) / 2, r.width, height);
    }
    case VideoAspectRatio::kStretchToTarget:
        return r;
    default:
        return Rectf(0, 0, 0, 0);
    }
}

void VideoPlayer::RenderTargetTexture()
{
    // When the output is the target itself, the frame is already there.
    if (m_RenderMode != VideoRenderMode::kTargetTexture || m_OutputIsTarget)
        return;
    RenderTexture* target = m_TargetTexture;
    if (target == nullptr)
        return;
    // Targets of other dimensions are left untouched.
    if (target->GetDimension() == kTexDimCUBE)
        UnfoldToCubeTarget(*target);
    else if (target->GetDimension() == kTexDim2D)
        BlitToTargetTexture(*target);
}

void VideoPlayer::UnfoldToCubeTarget(RenderTexture& target)
{
    Texture* source = GetTexture();
    if (source == nullptr || !HasGfxDevice())
        return;
    const float height = float(source->GetDataHeight());
    // The layout depends only on the picture's shape; a source without height counts as square,
    // which selects the horizontal cross.
    const Video::VideoCubeUnfolding unfolding =
        Video::GetVideoCubeUnfolding(height > 0.0f ? float(source->GetDataWidth()) / height : 1.0f);
    GfxDevice& device = GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    if (!target.IsCreated())
        target.Create();
    {
        // The inner block restores the device matrices before the previous render target is made
        // active again.
        ScopedDeviceMatrices matrices(device);
        Matrix4x4f projection;
        // Maps the unit square onto the whole face, matching the 0 to 1 corners in the unfolding
        // table.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        for (int face = 0; face < 6; ++face)
        {
            const Video::VideoCubeFace& f = unfolding.faces[face];
            RenderTexture::SetActive(&target, 0, face, 0);
            DrawVideoQuad(source, f.x0, f.y0, f.x1, f.y1, 0.0f, f.u0, f.v0, f.u1, f.v1);
        }
    }
    target.IncrementUpdateCount();
    RenderTexture::SetActive(previous);
}

void VideoPlayer::BlitToTargetTexture(RenderTexture& target)
{
    Texture* source = GetTexture();
    // Until a first frame has been presented the target keeps its old content, as this returns
    // before the clear.
    if (m_Playback == nullptr || !m_Playback->IsPlayingOrPaused() || !m_FirstFramePresented || source == nullptr ||
        !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    if (!target.IsCreated())
        target.Create();
    RenderTexture::SetActive(&target);
    const float W = float(target.GetDataWidth()), H = float(target.GetDataHeight());
    {
        ScopedDeviceMatrices matrices(device);
        const Rectf f = FitVideoRect(Rectf(0, 0, W, H));
        if (f.width > 0.0f && f.height > 0.0f)
        {
            // The quad drawn is always the unit square, so the projection is widened to place it.
            // For y 218.75 and height 562.5 in a target of 1000, sy is 0.5625 and the range runs
            // from about -0.389 to 1.389; 0 to 1 within it covers pixels 218.75 to 781.25. An
            // empty rectangle would divide by zero, hence the test.
            const float sx = f.width / W, sy = f.height / H;
            Matrix4x4f projection;
            projection.SetOrtho(-(f.x / W) / sx, (1.0f - f.x / W) / sx, -(f.y / H) / sy, (1.0f - f.y / H) / sy, -1.0f,
                                100.0f);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(Matrix4x4f::identity);
        }
        // Clears the whole target, so the bars beside a fitted picture are transparent black and
        // hold nothing of earlier frames.
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (f.width > 0.0f && f.height > 0.0f)
            DrawVideoQuad(source, 0, 0, 1, 1, 0, 0, 0, 1, 1);
    }
    target.IncrementUpdateCount();
    RenderTexture::SetActive(previous);
}

void VideoPlayer::UpdateCameraHook(VideoRenderMode mode)
{
    UI::CanvasManager* canvases = UI::GetCanvasManager();
    if (canvases == nullptr)
        return;
    // The old hook goes first in every case, so repeated calls or a change of mode do not leave a
    // second registration behind.
    if (m_CameraHooked)
    {
        canvases->cameraCallbacks.Unregister(&CameraCallback, this);
        m_CameraHooked = false;
    }
    if ((mode == VideoRenderMode::kFarPlane || mode == VideoRenderMode::kNearPlane) &&
        static_cast<Camera*>(m_TargetCamera) != nullptr)
        m_CameraHooked = canvases->cameraCallbacks.Register(&CameraCallback, this);
}

void VideoPlayer::OnCameraRender(Camera& camera)
{
    // The callback may come for other cameras too; only the target camera gets the plane.
    if (!IsActiveAndEnabled() || !m_FirstFramePresented || &camera != static_cast<Camera*>(m_TargetCamera))
        return;
    DrawCameraPlane(camera);
}

void VideoPlayer::DrawCameraPlane(Camera& camera)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    Rectf viewport;
    // A camera that renders to a texture is measured by the whole texture, otherwise by its pixel
    // rectangle.
    if (RenderTexture* target = camera.GetTargetTexture())
        viewport = Rectf(0, 0, float(target->GetDataWidth()), float(target->GetDataHeight()));
    else
        viewport = camera.GetPixelRect();
    const Rectf f = FitVideoRect(viewport);
    // The 3D layout is cast by number, so the values of Video3DLayout and CameraPlanePacking must
    // stay equal.
    const Video::CameraPlaneLayout layout =
        Video::LayOutCameraPlane(camera.GetNear(), camera.GetFar(), m_RenderMode == VideoRenderMode::kNearPlane,
                                 camera.GetStereoEnabled(), Video::CameraPlanePacking(int(m_TargetCamera3DLayout)));
    const float depth = layout.depth;
    Video::CameraPlaneQuad quad;
    // Lower left, upper left, upper right, lower right: the same order as layout.uv, or the
    // picture would be turned or twisted.
    const Vector3f screen[4] = {Vector3f(f.x, f.y, depth), Vector3f(f.x, f.y + f.height, depth),
                                Vector3f(f.x + f.width, f.y + f.height, depth), Vector3f(f.x + f.width, f.y, depth)};
    for (int i = 0; i < 4; ++i)
    {
        quad.corners[i] = camera.ScreenToWorldPoint(screen[i]);
        quad.uv[i] = layout.uv[i];
    }
    quad.rightEyeUVOffset = layout.rightEyeUVOffset;
    quad.alpha = m_TargetCameraAlpha;
    quad.layer = GetGameObjectPtr() != nullptr ? int(GetGameObjectPtr()->GetLayer()) : 0;
    // The renderer lasts one frame, so the plane is submitted anew for each render; if it is
    // refused, this render simply has no plane.
    Video::SubmitCameraPlane(camera, *texture, quad);
}

void VideoPlayer::BindMaterialTexture(VideoRenderMode mode)
{
    // The old binding is removed before anything else, using the recorded renderer and property,
    // since the target fields may have changed since. A renderer destroyed in the meantime
    // resolves to null and is skipped.
    if (m_BoundRendererID != 0)
    {
        if (Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(Object::IDToPointer(m_BoundRendererID)))
        {
            if (ShaderPropertySheet* sheet = renderer->GetCustomPropertiesForWrite())
            {
                sheet->SetTexture(TexturePropertyNames(m_BoundProperty), nullptr);
                // The hash covers the sheet's contents, so it is computed again after each change.
                sheet->ComputeHash();
            }
        }
    }
    // Reset before the early returns below, so a call that binds nothing leaves no stale record.
    m_BoundRendererID = 0;
    m_BoundProperty = FastPropertyName();
    if (mode != VideoRenderMode::kMaterialTexture || !m_TargetMaterialProperty.IsValid())
        return;
    RenderTexture* texture = ResolveOutput();
    if (texture == nullptr)
        return;
    Renderer* renderer = m_TargetMaterialRenderer;
    // Without an explicit target, the player falls back to the Renderer on its own game object.
    if (renderer == nullptr)
        renderer = FirstComponent<Renderer>(GetGameObjectPtr());
    if (renderer == nullptr)
        return;
    ShaderPropertySheet* sheet = renderer->GetCustomPropertiesForWrite();
    if (sheet == nullptr)
        return;
    ShaderTextureSource source;
    if (!DescribeTextureForSheet(texture->GetInstanceID(), source))
        return;
    sheet->SetTexture(TexturePropertyNames(m_TargetMaterialProperty), &source);
    sheet->ComputeHash();
    // Recorded only once the texture is set, so the next call undoes exactly what was done here.
    m_BoundRendererID = renderer->GetInstanceID();
    m_BoundProperty = m_TargetMaterialProperty;
}
