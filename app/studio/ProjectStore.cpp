#include "ProjectStore.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/YieldInstruction.h"
#include "ProjectSoundManager.h"
#include "StudioScreen.h"
#include "app/StudioEditor.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProjectSession.h"
#include "platform/kits/FilePicker.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <ctime>
#include <memory>

// clang-format off
XK_BEGIN_CLASS(Studio::ProjectStore, "Assembly-CSharp.dll", "", "ProjectStore", xk::TA_Public)
    XK_FIELD(quitPanel, xk::FA_Public)
    XK_FIELD(loadingOverlay, xk::FA_Public)
    XK_FIELD(errorPanel, xk::FA_Public)
    XK_FIELD(isLoading, xk::FA_Private)
    XK_FIELD(isSaving, xk::FA_Private)
    XK_FIELD(skipFrameRefresh, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(SaveWithoutNavigation, xk::MA_Public)
    XK_METHOD(ConfirmSaveAndQuit, xk::MA_Public)
    XK_METHOD(CancelQuit, xk::MA_Public)
    XK_METHOD(HideErrorPanel, xk::MA_Public)
    XK_METHOD(SaveAndQuit, xk::MA_Private)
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

        Ref<System::String> Managed(const std::string& s)
        {
            return xk::NewStringUtf8(s.c_str(), s.size());
        }

        std::string Native(const Ref<System::String>& s)
        {
            if (!s || s->get_Length() == 0)
                return std::string();
            std::string out(size_t(s->get_Length()) * 3, '\0');
            out.resize(xk::Utf16ToUtf8(s->data(), s->get_Length(), out.data()));
            return out;
        }

        // The engine's key/value store.
        class EnginePreferences final : public studio::ProjectPreferences
        {
          public:
            bool HasKey(const std::string& key) const override
            {
                return KolviEngine::PlayerPrefs::HasKey(Managed(key));
            }
            int32_t GetInt(const std::string& key, int32_t fallback) const override
            {
                return KolviEngine::PlayerPrefs::GetInt(Managed(key), fallback);
            }
            void SetInt(const std::string& key, int32_t value) override
            {
                KolviEngine::PlayerPrefs::SetInt(Managed(key), value);
            }
            std::string GetString(const std::string& key, const std::string& fallback) const override
            {
                return Native(KolviEngine::PlayerPrefs::GetString(Managed(key), Managed(fallback)));
            }
            void SetString(const std::string& key, const std::string& value) override
            {
                KolviEngine::PlayerPrefs::SetString(Managed(key), Managed(value));
            }
        };

        struct StoreState
        {
            EnginePreferences prefs;
            std::unique_ptr<studio::ProjectSession> session;
            std::string folder;
            bool marked = false;
        };
        std::unique_ptr<StoreState> s_State;
        bool s_QuitHandlerRegistered = false;

        std::string SoundName()
        {
            return ProjectSoundManager::SoundFileName();
        }

        studio::ContentMark MarkOf(const studio::StudioEditor& editor)
        {
            studio::ContentMark mark;
            const studio::StudioDocument& doc = editor.document();
            for (int32_t n = 1; n <= doc.frameCount(); ++n)
                mark.images.push_back(doc.GetFrame(n)->image.get());
            mark.background = doc.backgroundImage().get();
            mark.soundFile = SoundName();
            return mark;
        }

        bool OnWantsToQuit()
        {
            if (ProjectStore::quitAllowed)
                return true;
            Ref<ProjectStore> store = ProjectStore::instance;
            if (!store || !store->HasUnsavedChanges())
                return true;
            if (store->quitPanel)
                store->quitPanel->SetActive(true);
            Log("[Project] quit refused: unsaved changes");
            return false;
        }
    } // namespace

    class ProjectStore::Guard
    {
      public:
        Guard(ProjectStore& store, bool& flag) : m_Store(store), m_Flag(flag)
        {
            m_Flag = true;
            if (studio::StudioEditor* editor = StudioScreen::Editor())
                editor->SetStoreBusy(true);
            if (m_Store.loadingOverlay)
                m_Store.loadingOverlay->SetActive(true);
        }
        ~Guard()
        {
            m_Flag = false;
            if (studio::StudioEditor* editor = StudioScreen::Editor())
                editor->SetStoreBusy(false);
            if (m_Store.loadingOverlay)
                m_Store.loadingOverlay->SetActive(false);
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        ProjectStore& m_Store;
        bool& m_Flag;
    };

    void ProjectStore::Awake()
    {
        instance = this;
        RegisterQuitHandler();
    }

    void ProjectStore::Start()
    {
        s_State = std::make_unique<StoreState>();
        s_State->folder = Native(KolviEngine::Application::get_persistentDataPath());
        s_State->session = std::make_unique<studio::ProjectSession>(s_State->folder, s_State->prefs);
        kits::SetExportFolder(s_State->folder + "/Exports");
        if (!s_State->session->folder().Exists())
            ShowError("the projects folder '" + s_State->folder + "' cannot be made");
        if (quitPanel)
            quitPanel->SetActive(false);
        if (loadingOverlay)
            loadingOverlay->SetActive(false);
        if (errorPanel)
            errorPanel->SetActive(false);
        Log("[Project] ready folder=" + s_State->folder);
    }

    std::string ProjectStore::ProjectFolderPath()
    {
        return s_State ? s_State->folder : Native(KolviEngine::Application::get_persistentDataPath());
    }

    void ProjectStore::OnDestroy()
    {
        s_State.reset();
        if (instance.raw() == this)
            instance = nullptr;
    }

    void ProjectStore::RegisterQuitHandler()
    {
        if (s_QuitHandlerRegistered)
            return;
        s_QuitHandlerRegistered = true;
        KolviEngine::Application::add_wantsToQuit(xk::MakeDelegate<System::Func1<bool>>(&OnWantsToQuit));
    }

    bool ProjectStore::HasUnsavedChanges()
    {
        studio::StudioEditor* editor = StudioScreen::Editor();
        if (!editor || !s_State)
            return false;
        // What the studio showed before the first save or open counts as saved: a blank
        // project nobody drew on has nothing to lose.
        if (!s_State->marked)
        {
            s_State->session->Started(studio::ContentMark{{}, nullptr, {}});
            s_State->marked = true;
        }
        const bool strokes = StudioScreen::instance && StudioScreen::instance->LiveStrokeCount() > 0;
        studio::ContentMark now = MarkOf(*editor);
        const studio::StudioDocument& doc = editor->document();
        // A project of blank frames only, never saved, is nothing to lose either.
        bool blank = !strokes && now.background == nullptr && now.soundFile.empty();
        for (const void* image : now.images)
            blank = blank && image == doc.blankImage().get();
        if (blank && !s_State->session->hasNumber())
            return false;
        return s_State->session->Unsaved(now, strokes);
    }

    void ProjectStore::ShowError(const std::string& what)
    {
        if (errorPanel)
            errorPanel->SetActive(true);
        KolviEngine::Debug::LogWarning(Managed("[Project] error: " + what));
    }

    void ProjectStore::HideErrorPanel()
    {
        if (errorPanel)
            errorPanel->SetActive(false);
    }

    void ProjectStore::SaveWithoutNavigation()
    {
        skipFrameRefresh = true;
        if (studio::StudioEditor* editor = StudioScreen::Editor())
            editor->CaptureCurrent();
        Log("[Project] quick save");
        SaveProject();
        skipFrameRefresh = false;
    }

    bool ProjectStore::SaveProject()
    {
        studio::StudioEditor* editor = StudioScreen::Editor();
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        bool saved = false;
        {
            Guard guard(*this, isSaving);
            const studio::StudioDocument& doc = editor->document();
            studio::Project project;
            project.frames.resize(size_t(doc.frameCount()));
            const std::vector<studio::PngBytes>& thumbnails = editor->thumbnails();
            for (int32_t n = 1; n <= doc.frameCount(); ++n)
            {
                const studio::PngBytes& image = doc.GetFrame(n)->image;
                studio::ProjectFrame& frame = project.frames[size_t(n - 1)];
                frame.image = *image;
                studio::PngBytes thumbnail = size_t(n - 1) < thumbnails.size() ? thumbnails[size_t(n - 1)] : nullptr;
                // A frame without its thumbnail gets one from its picture, never a failed save.
                if (!thumbnail && StudioScreen::instance)
                    thumbnail = StudioScreen::instance->MakeThumbnail(image);
                if (thumbnail)
                    frame.thumbnail = *thumbnail;
            }
            if (doc.backgroundImage())
                project.background = *doc.backgroundImage();
            project.soundFile = SoundName();
            const studio::SessionSave result =
                s_State->session->Save(project, MarkOf(*editor), std::time(nullptr), studio::JobsParallel());
            s_State->marked = true;
            if (result)
            {
                saved = true;
                KolviEngine::PlayerPrefs::Save();
                Log("[Project] saved " + studio::ProjectFolder::ProjectFileName(result.number) +
                    " frames=" + std::to_string(doc.frameCount()) + (result.newNumber ? " new" : ""));
            }
            else
                ShowError("save failed: " + result.result.error);
        }
        if (saved && !skipFrameRefresh)
            editor->GoTo(editor->currentFrame());
        return saved;
    }

    bool ProjectStore::OpenProjectFile(const std::string& path)
    {
        studio::StudioEditor* editor = StudioScreen::Editor();
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        bool opened = false;
        std::string soundFile;
        {
            Guard guard(*this, isLoading);
            studio::StudioDocument& doc = editor->document();
            studio::Project project;
            const studio::ProjectReadResult read = s_State->session->Read(
                path, std::min(doc.maxFrames(), studio::kMaxProjectFrames), project, studio::JobsParallel());
            if (!read)
            {
                ShowError("'" + path + "' does not open: " + read.detail);
                return false;
            }
            for (const std::string& warning : read.warnings)
                KolviEngine::Debug::LogWarning(Managed("[Project] " + warning));
            std::vector<studio::FrameEntry> frames;
            frames.reserve(project.frames.size());
            const studio::PngBytes& blank = doc.blankImage();
            for (size_t i = 0; i < project.frames.size(); ++i)
            {
                // Blank frames share the one blank picture again.
                studio::PngBytes image = blank && *blank == project.frames[i].image
                                             ? blank
                                             : studio::MakePng(std::move(project.frames[i].image));
                frames.push_back(studio::FrameEntry{int32_t(i + 1), std::move(image)});
            }
            // The old frames and thumbnails go; the strip is rebuilt from the loaded pictures.
            const studio::EditStatus status = editor->LoadFrames(std::move(frames));
            if (status != studio::EditStatus::Done)
            {
                ShowError("'" + path + "' does not open: " + studio::EditStatusText(status));
                return false;
            }
            doc.SetBackgroundImage(project.background.empty() ? nullptr
                                                              : studio::MakePng(std::move(project.background)));
            soundFile = project.soundFile;
            opened = true;
        }
        if (ProjectSoundManager::instance)
            ProjectSoundManager::instance->LoadProjectSound(s_State->folder, soundFile);
        studio::ContentMark mark = MarkOf(*editor);
        mark.soundFile = soundFile;
        s_State->session->Opened(path, mark);
        s_State->marked = true;
        KolviEngine::PlayerPrefs::Save();
        Log("[Project] opened " + path + " frames=" + std::to_string(editor->document().frameCount()));
        return opened;
    }

    void ProjectStore::ConfirmSaveAndQuit()
    {
        if (quitPanel)
            quitPanel->SetActive(false);
        StartCoroutine(SaveAndQuit());
    }

    xk::Iterator ProjectStore::SaveAndQuit()
    {
        if (studio::StudioEditor* editor = StudioScreen::Editor())
            editor->CaptureCurrent();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        // Only a save that succeeded lets the quit through.
        if (!SaveProject())
            co_return;
        quitAllowed = true;
        Log("[Project] quitting");
        KolviEngine::Application::Quit();
    }

    void ProjectStore::CancelQuit()
    {
        if (quitPanel)
            quitPanel->SetActive(false);
        Log("[Project] quit cancelled");
    }
} // namespace Studio
