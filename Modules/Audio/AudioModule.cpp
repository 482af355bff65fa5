/*
 * Connects the engine's audio interface to the audio manager, the sound manager, script filters,
 * sample providers and video textures. Initialize installs one implementation object behind IAudio
 * and binds three player loop steps, which reach the audio code through that interface; Cleanup
 * undoes both. Most calls look up the audio manager afresh and fall back to a neutral result when
 * there is none. Finished downloads take a separate path: the type is checked first, then the
 * whole body is decoded into a new clip. Video textures sit in one shared list that the module
 * walks to update, pause or stop them.
 */
#include "Modules/Audio/AudioModule.h"

#include "Modules/Audio/AudioBindings.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioDownloadFile.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioReverbZone.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Modules/Audio/Public/AudioVideoTexture.h"
#include "Modules/Audio/SoundManager.h"
#include "Modules/Audio/DSPGraphBindings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Decoder.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The body of a finished download becomes a clip of its decoded samples (any format the
    // kit reads, whatever the URL or audio type claims); a failed, unfinished or undecodable
    // download makes none.
    AudioClip* CreateAudioClipFromDownload(AudioDownloadStream* stream, const char* url)
    {
        // These cases return null without a message, unlike a body that fails to decode, which
        // logs a warning. The null test must come first because the other two read the stream.
        if (stream == nullptr || stream->Failed() || !stream->DownloadComplete())
            return nullptr;
        // A null URL becomes an empty name, so the warning and the clip name below can use it
        // without further checks.
        const std::string name = url != nullptr ? url : "";
        // The body is read as a file the kit opens by the stream's name.
        std::unique_ptr<ak::Decoder> decoder;
        // DecodeAll fills this as raw bytes. They can be read as floats further down only because
        // PCMFloat is the format requested.
        std::vector<uint8_t> pcm;
        // Stays 0 when the body can't be opened, is empty or has no decoder, so all those failures
        // end in the single check below.
        int64_t frames = 0;
        ak::Result opened = ak::kOK;
        std::unique_ptr<ak::ByteSource> body =
            ak::OpenFileSource(stream->Name(), 0, 0, AudioDownloadFile::Callbacks(), opened);
        // The tests run left to right, so an empty body never reaches the decoder. Open takes over
        // the byte source, and body must not be used after this line.
        if (body != nullptr && body->Size() > 0 && ak::Decoder::Open(std::move(body), decoder) == ak::kOK)
            frames = decoder->DecodeAll(ak::SoundFormat::PCMFloat, pcm);
        // The clip stores its length as a signed 32-bit count, so a longer decode is refused here
        // rather than cut short by the cast below. Past this check the decoder is known to be set.
        if (frames <= 0 || frames > INT32_MAX)
        {
            WarningStringFormat("Failed to decode the audio of %s", name.c_str());
            return nullptr;
        }
        AudioClip* clip = CreateObjectFromCode<AudioClip>(kMemBaseObject);
        // The clip is named after the last part of the URL, with its extension kept:
        // "sounds/hit.ogg" gives "hit.ogg". Without a slash the whole text is the name.
        const size_t slash = name.find_last_of('/');
        const std::string clipName = slash == std::string::npos ? name : name.substr(slash + 1);
        // The clip gets its length, channel count and rate from the decoder before SetData fills
        // it from frame 0, so the buffer and the clip agree in size.
        clip->CreateUserSound(clipName.c_str(), int32_t(frames), decoder->Channels(), decoder->Rate(), false);
        clip->SetData(reinterpret_cast<const float*>(pcm.data()), uint32_t(frames), 0);
        return clip;
    }

    // The file type of a URL's extension (after the last '.' that follows the last '/');
    // 0 when unknown.
    int AudioTypeOfURL(const char* url)
    {
        if (url == nullptr)
            return 0;
        const std::string text(url);
        const size_t slash = text.rfind('/');
        const size_t dot = text.rfind('.');
        // A dot before the last slash belongs to a folder, not to an extension: "v1.2/clip" has
        // its dot at 2 and its slash at 4, so the result is 0.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return 0;
        // Everything after the dot is compared as a whole, so "Hit.OGG" gives "ogg" and 14, while
        // a name ending in a dot gives an empty extension and 0.
        std::string ext = text.substr(dot + 1);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which plain char can hold for non-ASCII bytes.
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == "ogg")
            return 14;
        if (ext == "mp2" || ext == "mp3")
            return 13;
        if (ext == "wav")
            return 20;
        if (ext == "it")
            return 10;
        if (ext == "xm")
            return 21;
        if (ext == "s3m")
            return 17;
        if (ext == "mod")
            return 12;
        return 0;
    }

    // The tracker types: IT, MOD, S3M and XM.
    bool IsTrackerType(int type)
    {
        return type == 10 || type == 12 || type == 17 || type == 21;
    }

    // Looked up on every call and not cached, so the module follows the manager as it comes and
    // goes. Callers must allow for null.
    AudioManager* Manager()
    {
        return GetAudioManagerPtr();
    }

    // The list is built on first use, so a texture can register whatever the order of static
    // initialisation. It holds plain pointers and owns none of them; a texture has to be
    // unregistered before it is destroyed.
    std::vector<AudioVideoTexture*>& VideoTextures()
    {
        static std::vector<AudioVideoTexture*> s_Textures;
        return s_Textures;
    }

    // A texture's own operation may register or unregister textures: the list is copied first.
    template <class F> void ForEachVideoTexture(F f)
    {
        const std::vector<AudioVideoTexture*> textures = VideoTextures();
        for (AudioVideoTexture* texture : textures)
            f(*texture);
    }

    // Holds no state of its own: each call is passed to the manager, a filter, a provider or the
    // texture list. That is why it can be created before an audio manager exists and stay in place
    // after one has gone.
    class AudioModuleImpl final : public IAudio
    {
      public:
        void SetPause(bool paused) override
        {
            if (AudioManager* m = Manager())
                m->SetPause(paused);
        }
        void SetPlayerPause(bool paused) override
        {
            if (AudioManager* m = Manager())
                m->SetPlayerPause(paused);
        }
        void FixedUpdate() override
        {
            if (AudioManager* m = Manager())
                m->FixedUpdate();
        }
        void Update() override
        {
            AudioManager* m = Manager();
            if (m == nullptr)
                return;
            // The manager updates before the sound manager it owns access to, and the sound
            // manager is tested separately because it may be null while the manager exists.
            m->Update();
            if (SoundManager* sounds = m->GetSoundManager())
                sounds->Update();
        }
        uint64_t GetDSPClock() override
        {
            AudioManager* m = Manager();
            return m != nullptr ? m->GetDSPClock() : 0;
        }
        int32_t GetOutputSampleRate() override
        {
            AudioManager* m = Manager();
            return m != nullptr ? m->GetOutputSampleRate() : 0;
        }
        int32_t GetDSPBufferSize() override
        {
            AudioManager* m = Manager();
            return m != nullptr ? int32_t(m->GetDSPBufferSize()) : 0;
        }
        // The video textures' frame begin and last broadcast ask nothing of them.
        void VideoTexturesFrameBegin() override {}
        void VideoTexturesUpdate() override
        {
            ForEachVideoTexture(
                [](AudioVideoTexture& texture)
                {
                    // Cleared for every texture, playing or not, so a paused one doesn't keep the
                    // mark of an earlier frame. It has to precede Update, which belongs to the new
                    // frame.
                    texture.ClearUpdatedThisFrame();
                    if (texture.IsPlaying())
                        texture.Update();
                });
        }
        void VideoTexturesBroadcastC() override
        {
            ForEachVideoTexture([](AudioVideoTexture& texture) { texture.Pause(); });
        }
        void VideoTexturesBroadcastD() override
        {
            ForEachVideoTexture([](AudioVideoTexture& texture) { texture.Stop(); });
        }
        void VideoTexturesBroadcastE() override {}
        // The type only decides whether the download is accepted; it isn't passed to the decoder.
        // Asking to stream matters only for refusing trackers, since the body must be complete in
        // either case. For example, type 0 with "a/song.xm" resolves to 21, which is refused when
        // streaming and decoded otherwise.
        AudioClip* CreateClipFromStream(void* downloadStream, const char* url, bool streamWhileDownloading, bool,
                                        int32_t audioType) override
        {
            // The type given, else the URL's: a download of neither is refused, as is a
            // tracker file asked to play while it downloads.
            const int type = audioType != 0 ? audioType : AudioTypeOfURL(url);
            if (type == 0)
            {
                ErrorStringFormat("Unable to determine the audio type from the URL (%s). Please specify the type.",
                                  url != nullptr ? url : "");
                return nullptr;
            }
            if (streamWhileDownloading && IsTrackerType(type))
            {
                ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully "
                            "downloaded before they can play.");
                return nullptr;
            }
            return CreateAudioClipFromDownload(static_cast<AudioDownloadStream*>(downloadStream), url);
        }
        // Stricter than CreateClipFromStream: type 13, which is mp2 and mp3, is turned down here
        // although a clip can be requested for it there.
        bool IsLoadableURL(const char* url) override
        {
            const int type = AudioTypeOfURL(url);
            return type != 0 && type != 13;
        }
        ak::DSP* GetOrCreateScriptFilterDSP(AudioCustomFilter* filter) override
        {
            return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
        }
        AudioCustomFilter* CreateScriptFilter(MonoBehaviour* behaviour) override
        {
            // The filter is allocated under kMemAudio and handed to the caller, who must give it
            // back through DestroyScriptFilter so that it is released under the same label.
            return KOLVI_NEW(AudioCustomFilter, kMemAudio)(behaviour);
        }
        void DestroyScriptFilter(AudioCustomFilter* filter) override
        {
            if (filter != nullptr)
                KOLVI_DELETE(filter, kMemAudio);
        }
        ak::DSP* GetScriptFilterDSP(AudioCustomFilter* filter) override
        {
            return filter != nullptr ? filter->GetDSP() : nullptr;
        }
        int32_t SetDSPBypass(ak::DSP* dsp, bool bypass) override
        {
            // A null DSP yields the same number as the kit's invalid parameter error, an equality
            // that the static_assert after this class enforces.
            return dsp != nullptr ? int32_t(dsp->setBypass(bypass)) : kAudioResultNoSuchDSP;
        }
        void Reserved1() override {}
        void Reserved2() override {}
        void Reserved3() override {}
        // The argument is ignored; the manager applies the settings it already holds.
        void ApplySettings(int32_t) override
        {
            if (AudioManager* m = Manager())
                m->ApplySettings();
        }
        bool SetOutputDevice(const ak::Guid* guid) override
        {
            AudioManager* m = Manager();
            return m != nullptr && m->SetOutputDevice(guid);
        }
        void SetPreferredOutputDevice(const ak::Guid* guid) override
        {
            if (AudioManager* m = Manager())
                m->SetPreferredRecordingDevice(guid);
        }
        bool FindSampleProvider(uint32_t id, AudioSampleProvider** provider) override
        {
            return AudioSampleProvider::Acquire(id, provider);
        }
        bool SampleProviderExists(uint32_t id) override { return AudioSampleProvider::Exists(id); }
        void SetSampleProviderConnected(AudioSampleProvider* provider, bool connected) override
        {
            if (provider != nullptr)
                provider->SetConnected(connected);
        }
        uint32_t ConsumeSampleFrames(AudioSampleProvider* provider, float* buffer, uint32_t sampleCount) override
        {
            return provider != nullptr ? provider->ConsumeSampleFrames(buffer, sampleCount) : 0;
        }
        uint32_t GetProviderChannelCount(AudioSampleProvider* provider) override
        {
            return provider != nullptr ? provider->GetChannelCount() : 0;
        }
        uint32_t GetProviderSampleRate(AudioSampleProvider* provider) override
        {
            return provider != nullptr ? provider->GetSampleRate() : 0;
        }
        bool IsAudioAvailable() override { return Manager() != nullptr; }
        int32_t GetOutputDriverCount() override
        {
            AudioManager* m = Manager();
            return m != nullptr ? m->GetNumOutputDrivers() : 0;
        }
        bool IsAudioDisabled() override
        {
            AudioManager* m = Manager();
            // No manager counts as disabled, so this answers true where the numeric queries answer
            // 0.
            return m == nullptr || m->IsAudioDisabled();
        }
        // Every source stops and the kit closes, so its output is complete (a WAV output's
        // header is written then).
        void StopForQuit() override
        {
            // The sources are collected first and stopped while the manager is still running;
            // shutting it down first would leave them stopping against a closed kit.
            std::vector<Object*> sources;
            Object::FindAllDerivedObjects(TypeOf<AudioSource>(), sources);
            for (Object* o : sources)
                static_cast<AudioSource*>(o)->Stop(true);
            if (AudioManager* m = Manager())
                m->ShutdownAudio();
        }
        // Finished and disposed sounds go first.
        void LevelWillChange() override
        {
            if (AudioManager* m = Manager())
                if (SoundManager* sounds = m->GetSoundManager())
                    sounds->Update();
        }
    };
    static_assert(kAudioResultNoSuchDSP == int32_t(ak::kErrInvalidParam), "the null audio's result is the kit's");

    // The two flags are separate because they have different lifetimes: Cleanup resets the
    // initialized one, so Initialize can run again, while the registered one stays set and the
    // bindings are registered once per process.
    bool g_AudioRegistered = false;
    bool g_AudioInitialized = false;
    AudioModuleImpl* g_Module = nullptr;

    void StepAudioFixedUpdate()
    {
        // Fixed updates are skipped when the game isn't playing. The per-frame audio step below
        // has no such test, so sounds are still serviced then.
        if (IsPlayingThisFrame())
            IAudio::Get().FixedUpdate();
    }

    void StepUpdateAudio()
    {
        IAudio::Get().Update();
    }

    // Not in batch, automated or test runs, and not while the device cannot draw a frame.
    void StepUpdateVideoTextures()
    {
        // The order matters: GetGfxDevice is reached only once HasGfxDevice has confirmed that
        // there is a device.
        if (IsInteractiveSession() && HasGfxDevice() && GetGfxDevice().IsValidState())
            IAudio::Get().VideoTexturesUpdate();
    }

    // Initialize and Cleanup both walk this table, so a step added here is bound and unbound
    // without further changes. Each name must match a step of the player loop, as it is the key
    // for the lookup.
    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kSteps[] = {
        {"FixedUpdate/AudioFixedUpdate", &StepAudioFixedUpdate},
        {"PostLateUpdate/UpdateAudio", &StepUpdateAudio},
        {"PostLateUpdate/UpdateVideoTextures", &StepUpdateVideoTextures},
    };

} // namespace

namespace AudioModule
{
    void RegisterVideoTexture(AudioVideoTexture* texture)
    {
        std::vector<AudioVideoTexture*>& list = VideoTextures();
        // Null and repeated registrations are ignored, so a texture is visited once per pass and
        // one unregister is enough to remove it.
        if (texture != nullptr && std::find(list.begin(), list.end(), texture) == list.end())
            list.push_back(texture);
    }

    void UnregisterVideoTexture(AudioVideoTexture* texture)
    {
        std::vector<AudioVideoTexture*>& list = VideoTextures();
        // Keeps the order of the remaining textures, and does nothing if the texture isn't in the
        // list.
        list.erase(std::remove(list.begin(), list.end(), texture), list.end());
    }

    // Returns the live list, not a copy. Registering or unregistering while looping over it
    // invalidates the loop's iterators, so such a caller should copy it first, as
    // ForEachVideoTexture does.
    const std::vector<AudioVideoTexture*>& GetVideoTextures()
    {
        return VideoTextures();
    }

    void RegisterClasses()
    {
        // Each class is tested on its own, so this function can be called repeatedly, or after
        // some of the classes were registered elsewhere.
        if (!TypeOf<AudioManager>()->IsRegistered())
            RegisterClass_AudioManager();
        if (!TypeOf<SampleClip>()->IsRegistered())
            RegisterClass_SampleClip();
        if (!TypeOf<AudioClip>()->IsRegistered())
            RegisterClass_AudioClip();
        if (!TypeOf<AudioBehaviour>()->IsRegistered())
            RegisterClass_AudioBehaviour();
        if (!TypeOf<AudioSource>()->IsRegistered())
            RegisterClass_AudioSource();
        if (!TypeOf<AudioListener>()->IsRegistered())
            RegisterClass_AudioListener();
        if (!TypeOf<AudioReverbZone>()->IsRegistered())
            RegisterClass_AudioReverbZone();
        if (!TypeOf<AudioMixer>()->IsRegistered())
            RegisterClass_AudioMixer();
        if (!TypeOf<AudioMixerGroup>()->IsRegistered())
            RegisterClass_AudioMixerGroup();
        if (!TypeOf<AudioMixerSnapshot>()->IsRegistered())
            RegisterClass_AudioMixerSnapshot();
    }

    void Register()
    {
        // Runs on every call, ahead of the flag test, because its own checks make repeats
        // harmless. The bindings have no such checks here and depend on the flag.
        RegisterClasses();
        if (g_AudioRegistered)
            return;
        g_AudioRegistered = true;
        RegisterAudioBindings();
        RegisterDSPGraphBindings();
    }

    void Initialize()
    {
        if (g_AudioInitialized)
            return;
        g_AudioInitialized = true;
        g_Module = KOLVI_NEW(AudioModuleImpl, kMemAudio)();
        // The interface is set before the steps are bound, since each step function calls
        // IAudio::Get and needs a module behind it.
        IAudio::Set(g_Module);
        for (const auto& step : kSteps)
            PlayerLoop::SetStepFunction(step.name, step.function);
    }

    void Cleanup()
    {
        // Makes a second call, or one without Initialize, do nothing, so the module is deleted
        // once for each time it was created.
        if (!g_AudioInitialized)
            return;
        g_AudioInitialized = false;
        // After the scenes went (their scripts' OnDestroy disposes the graphs they made), so
        // only graphs nobody disposed are reported.
        DSPGraphFactory::Get().Shutdown();
        for (const auto& step : kSteps)
        {
            const int index = PlayerLoop::FindStep(step.name);
            // A step is cleared only if it still holds this module's function; one that was since
            // bound to something else is left alone.
            if (PlayerLoop::GetStepFunction(index) == step.function)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        // The steps are unbound by now and the interface is cleared before the delete, so neither
        // can lead to the module once its memory is released.
        IAudio::Set(nullptr);
        KOLVI_DELETE(g_Module, kMemAudio);
    }
} // namespace AudioModule
