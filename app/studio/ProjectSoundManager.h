#pragma once
// ProjectSoundManager: the project's one sound track. It picks a sound file through the file
// picker, decodes it on a worker (the audio-import kit), keeps it in the projects folder under
// a bare name the project file can hold (studio::PlaceSoundFile) and in `source`'s clip, and
// plays it for playback: each pass of the animation schedules the clip on the DSP clock at the
// pass's first sample.
//
// A new sound replaces the old one only once it decoded and has its place in the folder: a
// cancelled pick, a failed import or a failed copy keeps the old clip and its name.
//
// Log lines ("[Sound] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/YieldInstruction.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

#include <optional>
#include <string>

namespace Zavazozizu
{
    class GLR_Text;
}

namespace KolviEngine::UI
{
    class Button;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class ProjectSoundManager : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectSoundManager, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every ProjectSoundManager works with (null: it went).
        static void Attach(StudioContext* studio);
        static inline constinit Ref<ProjectSoundManager> instance;

        // ---- scene settings
        Ref<KolviEngine::AudioSource> source;
        // Playback's passes alternate between `source` and this one (added on waking), so a
        // pass is scheduled ahead without cutting the one that plays.
        Ref<KolviEngine::AudioSource> passSource;
        // The project's whole sound; null without one.
        Ref<KolviEngine::AudioClip> soundClip;
        // The clip cut to one pass, made when playback starts.
        Ref<KolviEngine::AudioClip> passClip;

        // The button that picks a sound: its click listener is added when the manager starts.
        Ref<KolviEngine::UI::Button> pickButton;
        // The sound's name in full and short (labels of the text package), the objects shown
        // only while a sound is loaded (the preview buttons).
        Ref<Zavazozizu::GLR_Text> fullLabel, shortLabel;
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> soundControls;
        // The snippet starts at the clip's length / snippetDivisor (25 x the length after an
        // import: 0.04 s in).
        float snippetDivisor = 0.0f;
        Ref<KolviEngine::Coroutine> snippetRoutine;

        // ---- state (the native half lives beside the behaviour: managed objects run no
        // destructors)
        bool importing = false;

        // The sound's bare file name in the projects folder; empty without a sound.
        static std::string SoundFileName();

        void Awake();
        void Start();
        void OnDestroy();

        // The pick button: asks the file picker for a sound and imports it.
        void PickSound();
        // The picker's answer: a path imports it, none (cancelled) changes nothing.
        void OnSoundPicked(const std::optional<std::string>& path);
        // Imports the sound at `path` (copied into the projects folder when it succeeds).
        void LoadSound(const std::string& path);
        // A loaded project's sound, `name` in `folder` (empty: the project has none). The name
        // stays the project's even when the file does not decode.
        void LoadProjectSound(const std::string& folder, const std::string& name);
        void RemoveSound();
        // The preview buttons: 0 pauses, 1 plays from the start (or resumes a pause), 2 stops
        // and shows the sound's length on the labels; nothing without a sound.
        void Control(int32_t command);
        // Plays 0.05 s of the sound from its snippet start (not while it plays).
        void PlaySnippet();
        xk::Iterator StopSnippetAfterWait();
        // Both labels show `text`; the short one at most 14 characters (the first 5, "...",
        // the last 6).
        void SetLabels(const std::string& text);
        void ShowSoundControls(bool visible);
        // 0 plays the sound from its start, 1 stops it; without a sound it says so in the log.
        void PlayOrStop(int32_t mode);
        // ---- playback on the DSP clock (also without a sound or a manager: the frames keep
        // the clock)
        static void BeginPlayback(int32_t frameCount);
        // The frame the clock is in; schedules each pass's sound ahead of its start.
        static int32_t PlaybackFrame(int32_t frameCount);
        static void EndPlayback();
        bool HasSound() { return soundClip != nullptr; }

        xk::Iterator ImportSound();

      private:
        void DropClip();
    };
} // namespace studio
