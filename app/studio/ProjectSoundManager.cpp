#include "ProjectSoundManager.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Object.h"
#include "ProjectStore.h"
#include "app/sound/SoundFilePlacement.h"
#include "platform/kits/AudioImport.h"
#include "platform/kits/FilePicker.h"
#include "xk/array.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(Studio::ProjectSoundManager, "Assembly-CSharp.dll", "", "ProjectSoundManager", xk::TA_Public)
    XK_FIELD(source, xk::FA_Public)
    XK_FIELD(importing, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(PickSound, xk::MA_Public)
    XK_METHOD(RemoveSound, xk::MA_Public)
    XK_METHOD(ImportSound, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Studio
{
    namespace
    {
        void Log(const std::string& text)
        {
            KolviEngine::Debug::Log(xk::NewStringUtf8(text.c_str(), text.size()));
        }

        void Warn(const std::string& text)
        {
            KolviEngine::Debug::LogWarning(xk::NewStringUtf8(text.c_str(), text.size()));
        }

        struct SoundState
        {
            std::string name;
            // The import under way: its file, the folder it belongs in and, for a project's own
            // sound, the name the project gave it.
            std::unique_ptr<kits::AudioImport> import;
            std::string path, folder;
            std::optional<std::string> projectName;
        };
        SoundState s_Sound;
    } // namespace

    std::string ProjectSoundManager::SoundFileName()
    {
        return s_Sound.name;
    }

    void ProjectSoundManager::Awake()
    {
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            return;
        }
        instance = this;
        s_Sound = SoundState{};
    }

    void ProjectSoundManager::OnDestroy()
    {
        if (instance.raw() != this)
            return;
        s_Sound = SoundState{};
        instance = nullptr;
    }

    void ProjectSoundManager::PickSound()
    {
        const kits::PickerPermission permission =
            kits::PickFile({kits::FileTypeForExtension("wav"), kits::FileTypeForExtension("mp3")},
                           [](const std::optional<std::string>& path)
                           {
                               if (!path)
                               {
                                   Warn("[Sound] pick cancelled");
                                   return;
                               }
                               Log("[Sound] picked " + *path);
                               if (instance)
                                   instance->LoadSound(*path);
                           });
        Log(std::string("[Sound] picker ") + (permission == kits::PickerPermission::Granted ? "granted" : "denied"));
    }

    void ProjectSoundManager::LoadSound(const std::string& path)
    {
        if (importing)
        {
            Warn("[Sound] an import is under way");
            return;
        }
        s_Sound.path = path;
        s_Sound.folder = ProjectStore::ProjectFolderPath();
        s_Sound.projectName.reset();
        importing = true;
        s_Sound.import = std::make_unique<kits::AudioImport>(path);
        StartCoroutine(ImportSound());
    }

    void ProjectSoundManager::LoadProjectSound(const std::string& folder, const std::string& name)
    {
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

    xk::Iterator ProjectSoundManager::ImportSound()
    {
        Log("[Sound] importing " + s_Sound.path);
        while (s_Sound.import && s_Sound.import->State() == kits::ImportState::Pending)
            co_yield nullptr;
        importing = false;
        std::unique_ptr<kits::AudioImport> import = std::move(s_Sound.import);
        if (!import)
            co_return;
        if (import->State() == kits::ImportState::Failed)
        {
            Warn("[Sound] import failed: " + import->Error());
            co_return;
        }
        std::string name;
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
        if (source)
        {
            if (Ref<KolviEngine::AudioClip> old = source->get_clip())
            {
                source->Stop();
                source->set_clip(nullptr);
                KolviEngine::Object::Destroy(old);
            }
            source->set_clip(clip);
        }
        s_Sound.name = name;
        Log("[Sound] imported " + name + " channels=" + std::to_string(sound.channels) +
            " rate=" + std::to_string(sound.sampleRate) + " frames=" + std::to_string(sound.frames));
    }

    void ProjectSoundManager::RemoveSound()
    {
        if (source)
            if (Ref<KolviEngine::AudioClip> old = source->get_clip())
            {
                source->Stop();
                source->set_clip(nullptr);
                KolviEngine::Object::Destroy(old);
            }
        s_Sound.name.clear();
    }

    void ProjectSoundManager::PlayOrStop(int32_t mode)
    {
        if (!HasSound())
            return;
        if (mode == 0)
            source->Play();
        else if (mode == 1)
            source->Stop();
    }

    void ProjectSoundManager::PlayAt(double dspTime)
    {
        if (!HasSound())
            return;
        source->Stop();
        source->PlayScheduled(dspTime);
    }
} // namespace Studio
