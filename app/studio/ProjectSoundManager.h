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
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

#include <string>

namespace Studio
{
    using xk::Ref;

    class ProjectSoundManager : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectSoundManager, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<ProjectSoundManager> instance;

        // ---- scene settings
        Ref<KolviEngine::AudioSource> source;

        // ---- state (the native half lives beside the behaviour: managed objects run no
        // destructors)
        bool importing = false;

        // The sound's bare file name in the projects folder; empty without a sound.
        static std::string SoundFileName();

        void Awake();
        void OnDestroy();

        // The pick button: asks the file picker for a sound and imports it.
        void PickSound();
        // Imports the sound at `path` (copied into the projects folder when it succeeds).
        void LoadSound(const std::string& path);
        // A loaded project's sound, `name` in `folder` (empty: the project has none). The name
        // stays the project's even when the file does not decode.
        void LoadProjectSound(const std::string& folder, const std::string& name);
        void RemoveSound();
        // 0 plays the sound from its start, 1 stops it.
        void PlayOrStop(int32_t mode);
        // Schedules the sound from its start at `dspTime` seconds of the DSP clock.
        void PlayAt(double dspTime);
        bool HasSound() { return source && source->get_clip(); }

        xk::Iterator ImportSound();
    };
} // namespace Studio
