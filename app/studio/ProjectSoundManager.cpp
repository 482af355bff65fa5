/*
 * Imports one sound, previews it and plays it in time with the animation. A picked file and an
 * opened project's sound both end in the `ImportSound` coroutine, which polls the decoder and
 * swaps the clip in only after its last check. The clips and sources belong to the behaviour,
 * while the file name, the running import and the pass clock are file-scope statics that `Awake`
 * and `OnDestroy` or the playback calls reset. Playback starts with the first `PlaybackFrame` and
 * lasts until `EndPlayback`, which gives `source` its whole clip back after the passes borrowed
 * it.
 */
#include "ProjectSoundManager.h"

#include "FileDialogs.h"
#include "KolviEngine/Debug.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/YieldInstruction.h"
#include "textmesh/GLR_Text.h"
#include "ui/Button.h"
#include "ProjectStore.h"
#include "WaveformImage.h"
#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Time.h"
#include "app/sound/PlaybackPasses.h"
#include "app/sound/SoundFilePlacement.h"
#include "app/sound/SoundMath.h"
#include "platform/kits/AudioImport.h"
#include "platform/kits/FilePicker.h"
#include "xk/array.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::ProjectSoundManager, "Assembly-CSharp.dll", "", "ProjectSoundManager", xk::TA_Public)
    XK_FIELD(source, xk::FA_Public)
    XK_FIELD(passSource, xk::FA_Private)
    XK_FIELD(soundClip, xk::FA_Private)
    XK_FIELD(passClip, xk::FA_Private)
    XK_FIELD(pickButton, xk::FA_Public)
    XK_FIELD(fullLabel, xk::FA_Public)
    XK_FIELD(shortLabel, xk::FA_Public)
    XK_FIELD(soundControls, xk::FA_Public)
    XK_FIELD(snippetDivisor, xk::FA_Private)
    XK_FIELD(snippetRoutine, xk::FA_Private)
    XK_FIELD(importing, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(PickSound, xk::MA_Public)
    XK_METHOD(RemoveSound, xk::MA_Public)
    XK_METHOD(Control, xk::MA_Public)
    XK_METHOD(PlaySnippet, xk::MA_Public)
    XK_METHOD(StopSnippetAfterWait, xk::MA_Private)
    XK_METHOD(ImportSound, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every ProjectSoundManager of the scene.
        StudioLink s_SoundLink;

        struct SoundState
        {
            // What `SoundFileName` answers. It can be set while there is no clip, because a
            // project's sound that fails to decode keeps its name; `HasSound` tests the clip
            // instead.
            std::string name;
            // The import under way: its file, the folder it belongs in and, for a project's own
            // sound, the name the project gave it.
            std::unique_ptr<kits::AudioImport> import;
            std::string path, folder;
            std::optional<std::string> projectName;
        };
        SoundState s_Sound;
        // Null between playbacks: that is how `PlaybackFrame` knows it has to begin one, so
        // `EndPlayback` must reset it.
        std::unique_ptr<studio::PlaybackPasses> s_Passes;
    } // namespace

    std::string ProjectSoundManager::SoundFileName()
    {
        return s_Sound.name;
    }

    void ProjectSoundManager::Awake()
    {
        // A second manager leaves before it touches the shared state, so the first one keeps its
        // sound and import. `OnDestroy` makes the matching check, or the duplicate's end would
        // wipe them.
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            return;
        }
        instance = this;
        // The statics outlive the behaviour, so a name or import from an earlier scene would
        // otherwise still be here.
        s_Sound = SoundState{};
        passSource = get_gameObject()->AddComponent<KolviEngine::AudioSource>();
        passSource->set_playOnAwake(false);
    }

    void ProjectSoundManager::Start()
    {
        if (pickButton)
            pickButton->get_onClick()->AddListener(
                xk::MakeDelegate<KolviEngine::Events::KolviAction>(this, &ProjectSoundManager::PickSound));
    }

    void ProjectSoundManager::OnDestroy()
    {
        if (instance.raw() != this)
            return;
        s_Sound = SoundState{};
        instance = nullptr;
    }

    namespace
    {
        // `PickSound` reads both entries by index, once for the filter record and once for the
        // picker's file types. Another extension needs a change in both places and a longer array
        // there.
        constexpr const char* kSoundExtensions[] = {"wav", "mp3"};
    } // namespace

    void ProjectSoundManager::PickSound()
    {
        // The dialog facade's record of what the picker admits (the picker takes the kit's file
        // types for the same two extensions).
        Ref<xk::Array<Ref<System::String>>> extensions = xk::Array<Ref<System::String>>::New(2);
        extensions->at_unchecked(0) = xk::NewStringUtf8(kSoundExtensions[0]);
        extensions->at_unchecked(1) = xk::NewStringUtf8(kSoundExtensions[1]);
        const FileDialogFilter filter = FileDialogFilter::Make(xk::NewStringUtf8(""), extensions);
        Log("[Sound] picking " + std::to_string(filter.suffixes->get_Count()) + " kinds of sound");
        const kits::PickerPermission permission = kits::PickFile(
            {kits::FileTypeForExtension(kSoundExtensions[0]), kits::FileTypeForExtension(kSoundExtensions[1])},
            [](const std::optional<std::string>& path)
            {
                // The lambda captures nothing and looks the manager up when the answer arrives, so
                // an answer that comes after the manager has gone is dropped.
                if (instance)
                    instance->OnSoundPicked(path);
            });
        Log(std::string("[Sound] picker ") + (permission == kits::PickerPermission::Granted ? "granted" : "denied"));
    }

    void ProjectSoundManager::OnSoundPicked(const std::optional<std::string>& path)
    {
        if (!path)
        {
            Warn("[Sound] pick cancelled");
            return;
        }
        Log("[Sound] picked " + *path);
        LoadSound(*path);
    }

    void ProjectSoundManager::LoadSound(const std::string& path)
    {
        // `s_Sound` has room for one import. A second would replace the path, folder and decoder
        // that the running coroutine still reads.
        if (importing)
        {
            Warn("[Sound] an import is under way");
            return;
        }
        Log("[Sound] loading a new sound");
        s_Sound.path = path;
        s_Sound.folder = ProjectStore::ProjectFolderPath();
        // A name left from an earlier project load would make `ImportSound` skip the placement and
        // give the picked file that old name.
        s_Sound.projectName.reset();
        // Set before the coroutine starts, since `ImportSound` clears it: set afterwards, it could
        // stay true when the decode is already over, and every later import would be refused.
        importing = true;
        s_Sound.import = std::make_unique<kits::AudioImport>(path);
        StartCoroutine(ImportSound());
    }

    void ProjectSoundManager::LoadProjectSound(const std::string& folder, const std::string& name)
    {
        // Unlike a pick, the old sound goes before the new one has decoded, so a project without a
        // sound, or with one that fails, does not play the previous project's. `RemoveSound` also
        // clears the name, which is why the name is assigned after it.
        RemoveSound();
        if (name.empty())
            return;
        // The project keeps naming its sound, decoded or not.
        s_Sound.name = name;
        if (importing)
            return;
        s_Sound.path = folder + "/" + name;
        s_Sound.folder = folder;
        s_Sound.projectName = name;
        importing = true;
        s_Sound.import = std::make_unique<kits::AudioImport>(s_Sound.path);
        StartCoroutine(ImportSound());
    }

    // Waits a frame at a time for the decoder, then builds the clip. Each failure returns before
    // `DropClip`, which is what keeps the current sound intact when an import does not work out.
    xk::Iterator ProjectSoundManager::ImportSound()
    {
        Log("[Sound] importing " + s_Sound.path);
        // The pointer is tested each round because a reset of `s_Sound` drops the import; the wait
        // then ends and the null check below leaves quietly.
        while (s_Sound.import && s_Sound.import->State() == kits::ImportState::Pending)
            co_yield nullptr;
        // Cleared ahead of every exit below, so that a failed import does not block the next one.
        // The decoder moves into a local, which frees it on whichever path the coroutine ends.
        importing = false;
        std::unique_ptr<kits::AudioImport> import = std::move(s_Sound.import);
        if (!import)
            co_return;
        if (import->State() == kits::ImportState::Failed)
        {
            if (!HasSound())
                ShowSoundControls(false);
            Warn("[Sound] import failed: " + import->Error());
            co_return;
        }
        std::string name;
        // A project's sound is read from the project folder under its stored name, so only a
        // picked file has to be placed there and may come back with another name.
        if (s_Sound.projectName)
            name = *s_Sound.projectName;
        else
        {
            const studio::SoundPlacement placed = studio::PlaceSoundFile(s_Sound.folder, s_Sound.path);
            if (!placed)
            {
                Warn("[Sound] import failed: " + placed.error);
                co_return;
            }
            name = placed.fileName;
            Log(std::string("[Sound] ") + (placed.copied ? "copied as " : "kept as ") + name);
        }
        kits::DecodedSound& sound = import->Sound();
        // Keeps frames times channels within an `int32_t`, the type of the clip and array sizes:
        // with 2 channels the limit is 1073741823 frames. `std::max` avoids a division by zero
        // when the channel count is 0.
        if (sound.frames <= 0 || sound.frames > INT32_MAX / std::max(1, sound.channels))
        {
            Warn("[Sound] import failed: no samples");
            co_return;
        }
        Ref<KolviEngine::AudioClip> clip =
            KolviEngine::AudioClip::Create(xk::NewStringUtf8(name.c_str(), name.size()), int32_t(sound.frames),
                                           sound.channels, sound.sampleRate, false);
        Ref<xk::Array<float>> data = xk::Array<float>::New(int32_t(sound.samples.size()));
        std::memcpy(&data->at_unchecked(0), sound.samples.data(), sound.samples.size() * sizeof(float));
        clip->SetData(data, 0);
        // From here on nothing can fail, so the old clips can go. This has to precede the
        // assignment to `soundClip`, since `DropClip` destroys whatever that field holds.
        DropClip();
        soundClip = clip;
        if (source)
            source->set_clip(clip);
        s_Sound.name = name;
        if (s_SoundLink.waveform())
            s_SoundLink.waveform()->MakeWaveform(clip);
        snippetDivisor = clip->get_length() * 25.0f;
        SetLabels(name);
        ShowSoundControls(true);
        // Said as the information it is, not as an error: a sound that imported is no fault.
        char divisor[48];
        std::snprintf(divisor, sizeof divisor, " snippet divisor=%.2f", double(snippetDivisor));
        Log("[Sound] imported " + name + " channels=" + std::to_string(sound.channels) +
            " rate=" + std::to_string(sound.sampleRate) + " frames=" + std::to_string(sound.frames) + divisor);
    }

    // Takes the clips off both sources before destroying them, so that neither source is left
    // holding a destroyed clip. The name, labels and waveform are left to the callers:
    // `ImportSound` overwrites them, `RemoveSound` clears them.
    void ProjectSoundManager::DropClip()
    {
        if (source)
        {
            source->Stop();
            source->set_clip(nullptr);
        }
        if (passSource)
        {
            passSource->Stop();
            passSource->set_clip(nullptr);
        }
        if (soundClip)
            KolviEngine::Object::Destroy(soundClip);
        if (passClip)
            KolviEngine::Object::Destroy(passClip);
        soundClip = nullptr;
        passClip = nullptr;
    }

    void ProjectSoundManager::RemoveSound()
    {
        DropClip();
        s_Sound.name.clear();
        if (s_SoundLink.waveform())
            s_SoundLink.waveform()->ClearWaveform();
        SetLabels("");
        ShowSoundControls(false);
    }

    // The text is not always the sound's name, as `Control` shows the length here too. Read the
    // name from `SoundFileName`, not from a label.
    void ProjectSoundManager::SetLabels(const std::string& text)
    {
        const std::string shortText = studio::ShortSoundLabel(text);
        if (fullLabel)
            fullLabel->set_text(xk::NewStringUtf8(text.c_str(), text.size()));
        if (shortLabel)
            shortLabel->set_text(xk::NewStringUtf8(shortText.c_str(), shortText.size()));
        Log("[Sound] label '" + shortText + "'");
    }

    void ProjectSoundManager::ShowSoundControls(bool visible)
    {
        if (!soundControls)
            return;
        for (int32_t i = 0; i < soundControls->get_Length(); ++i)
            if (Ref<KolviEngine::GameObject> go = soundControls->at_unchecked(i))
                go->SetActive(visible);
    }

    void ProjectSoundManager::Control(int32_t command)
    {
        if (!HasSound() || !source)
            return;
        switch (command)
        {
        case 0:
            source->Pause();
            Log("[Sound] paused");
            break;
        case 1:
            // From the start after a stop (the time is 0 again), else where the pause left it.
            if (source->get_time() == 0.0f)
            {
                source->Play();
                Log("[Sound] playing from the start");
            }
            else
            {
                source->UnPause();
                Log("[Sound] resumed");
            }
            break;
        case 2:
        {
            source->Stop();
            char length[48];
            std::snprintf(length, sizeof length, "Length %.2f s", double(soundClip->get_length()));
            // The length replaces the name on both labels until the next `SetLabels` call.
            SetLabels(length);
            break;
        }
        default:
            break;
        }
    }

    void ProjectSoundManager::PlaySnippet()
    {
        // The divisor is 0 until a first import has set it, so this test also guards the division
        // below.
        if (!HasSound() || !source || source->get_isPlaying() || snippetDivisor <= 0.0f)
            return;
        source->Stop();
        const float length = soundClip->get_length();
        // A 2 s clip has a divisor of 2 * 25 = 50 and starts at 2 / 50 = 0.04 s. The result is
        // 0.04 s for other lengths too.
        const float start = length / snippetDivisor;
        source->set_time(start);
        // False for a clip shorter than 0.04 s: one of 0.03 s has a divisor of 0.75 and a start
        // past its end, so nothing plays.
        if (start <= length)
            source->Play();
        // A new snippet's timer replaces the old one's, which would cut it short.
        if (snippetRoutine)
            StopCoroutine(snippetRoutine);
        snippetRoutine = StartCoroutine(StopSnippetAfterWait());
        char text[64];
        std::snprintf(text, sizeof text, "[Sound] snippet at %.3f s", double(start));
        Log(text);
    }

    xk::Iterator ProjectSoundManager::StopSnippetAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.05f);
        // Cleared once the wait is over, so that `PlaySnippet` does not try to stop a routine that
        // has already run out.
        snippetRoutine = nullptr;
        if (source && source->get_isPlaying())
            source->Stop();
        Log("[Sound] snippet stopped");
    }

    void ProjectSoundManager::PlayOrStop(int32_t mode)
    {
        if (!HasSound() || !source)
        {
            Warn("[Sound] no sound to play or stop");
            return;
        }
        if (mode == 0)
            source->Play();
        else if (mode == 1)
            source->Stop();
    }

    void ProjectSoundManager::BeginPlayback(int32_t frameCount)
    {
        const int rate = KolviEngine::AudioSettings::get_outputSampleRate();
        // Made before the checks for a manager and a sound, because `PlaybackFrame` takes its
        // frame numbers from it in silent playback as well. At a rate of 48000 the second argument
        // is 4800 samples, a tenth of a second.
        s_Passes = std::make_unique<studio::PlaybackPasses>(rate, rate / 10);
        Ref<ProjectSoundManager> self = instance;
        if (!self || !self->HasSound())
            return;
        // Each pass plays the sound cut to the animation's length: it ends by itself before
        // the next pass begins on the other source.
        Ref<KolviEngine::AudioClip> clip = self->soundClip;
        const int32_t channels = clip->get_channels();
        const int64_t cut = studio::CutFrames(frameCount, clip->get_samples(), clip->get_frequency());
        if (cut <= 0)
            return;
        // The array's size decides how much is read from the clip's start: a cut of 24000 frames
        // in stereo takes 48000 floats.
        Ref<xk::Array<float>> data = xk::Array<float>::New(int32_t(cut * channels));
        clip->GetData(data, 0);
        // `EndPlayback` stops the sources but keeps the cut clip, so the one from an earlier
        // playback is destroyed here.
        if (self->passClip)
            KolviEngine::Object::Destroy(self->passClip);
        self->passClip =
            KolviEngine::AudioClip::Create(u"Playback"_s, int32_t(cut), channels, clip->get_frequency(), false);
        self->passClip->SetData(data, 0);
        // Ends a preview that is still running, which would otherwise sound on until the first
        // pass.
        self->source->Stop();
        if (self->passSource)
            self->passSource->Stop();
    }

    int32_t ProjectSoundManager::PlaybackFrame(int32_t frameCount)
    {
        // Only this first call's `frameCount` sets the length of the cut clip; later calls pass
        // theirs to `Step` alone.
        if (!s_Passes)
            BeginPlayback(frameCount);
        const int rate = KolviEngine::AudioSettings::get_outputSampleRate();
        // The picture chosen now is seen when this frame is presented, once the mixer has
        // mixed the frame's sound after it: passes start, and frames change, on that sample,
        // so the first frame and its sound begin on the same tick.
        const int64_t mixed = int64_t(std::llround(KolviEngine::AudioSettings::get_dspTime() * rate));
        // With a DSP time of 2.0 s, a rate of 48000 and a last frame of 1/60 s, `mixed` is 96000
        // and `presented` 96800. The lower bound of 0 keeps the estimate from falling behind the
        // mixer.
        const int64_t presented =
            mixed + std::max<int64_t>(0, std::llround(double(KolviEngine::Time::get_unscaledDeltaTime()) * rate));
        const studio::PassStep step = s_Passes->Step(presented, frameCount);
        Ref<ProjectSoundManager> self = instance;
        for (const studio::ScheduledPass& pass : step.schedule)
        {
            Log("[Sound] pass " + std::to_string(pass.pass) + " at sample " + std::to_string(pass.sample) +
                (pass.late ? " late" : ""));
            // Without a cut clip the pass is only logged, and the frame returned below still
            // follows the clock.
            if (!self || !self->passClip)
                continue;
            // Passes 0, 2, 4 go to `source` and 1, 3, 5 to `passSource`, so stopping a player to
            // give it its next clip leaves the neighbouring pass alone. Without a second source
            // they all share `source`.
            Ref<KolviEngine::AudioSource> player =
                pass.pass % 2 == 0 || !self->passSource ? self->source : self->passSource;
            player->Stop();
            player->set_clip(self->passClip);
            // `PlayScheduled` takes seconds on the DSP clock, so the sample number is divided by
            // the same rate that produced it: 96800 / 48000 is about 2.017 s.
            player->PlayScheduled(double(pass.sample) / rate);
        }
        return step.frame;
    }

    void ProjectSoundManager::EndPlayback()
    {
        // Comes before the manager check, so that a playback without a manager ends too and the
        // next one starts with a new clock.
        s_Passes.reset();
        Ref<ProjectSoundManager> self = instance;
        if (!self)
            return;
        if (self->passSource)
            self->passSource->Stop();
        if (self->source)
        {
            self->source->Stop();
            // The whole sound again for the sound panel and the export.
            self->source->set_clip(self->soundClip);
        }
    }

    void ProjectSoundManager::Attach(StudioContext* studio)
    {
        s_SoundLink.Attach(studio);
    }
} // namespace studio
