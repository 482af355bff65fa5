#include "ProjectStore.h"

#include "CanvasTextures.h"
#include "StudioContext.h"

#include "KolviEngine/Animator.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/YieldInstruction.h"
#include "DiskSpace.h"
#include "FrameStrip.h"
#include "ProjectSoundManager.h"
#include "SafeAreaFitting.h"
#include "StudioReloader.h"
#include "StudioScreen.h"
#include "UIManager.h"
#include "VideoExporter.h"
#include "app/home/screens/AppState.h"
#include "app/home/screens/Player.h"
#include "app/MessageText.h"
#include "app/StudioEditor.h"
#include "app/home/HomeNames.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProgressPacer.h"
#include "app/project/ProjectSession.h"
#include "app/project/SwipeGate.h"
#include "platform/kits/FilePicker.h"
#include "platform/hostkit/StorageSpace.h"
#include "ui/Text.h"
#include "StudioLog.h"
#include "Runtime/Threads/Thread.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <ctime>
#include <memory>

// clang-format off
XK_BEGIN_CLASS(studio::ProjectStore, "Assembly-CSharp.dll", "", "ProjectStore", xk::TA_Public)
    XK_FIELD(quitPanel, xk::FA_Public)
    XK_FIELD(loadingOverlay, xk::FA_Public)
    XK_FIELD(errorPanel, xk::FA_Public)
    XK_FIELD(errorText, xk::FA_Public)
    XK_FIELD(progressPanel, xk::FA_Public)
    XK_FIELD(progressText, xk::FA_Public)
    XK_FIELD(lowStoragePanel, xk::FA_Public)
    XK_FIELD(homeButton, xk::FA_Public)
    XK_FIELD(gatePanel, xk::FA_Public)
    XK_FIELD(panelRoot, xk::FA_Public)
    XK_FIELD(isLoading, xk::FA_Private)
    XK_FIELD(lastOpenShown, xk::FA_Private)
    XK_FIELD(isSaving, xk::FA_Private)
    XK_FIELD(skipFrameRefresh, xk::FA_Private)
    XK_FIELD(quitAfterWork, xk::FA_Private)
    XK_FIELD(reloadPending, xk::FA_Private)
    XK_FIELD(projectFileSizeMB, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(SaveWithoutNavigation, xk::MA_Public)
    XK_METHOD(ConfirmSaveAndQuit, xk::MA_Public)
    XK_METHOD(CancelQuit, xk::MA_Public)
    XK_METHOD(HideErrorPanel, xk::MA_Public)
    XK_METHOD(SaveAndQuit, xk::MA_Private)
    XK_METHOD(SaveForShare, xk::MA_Public)
    XK_METHOD(OpenByMode, xk::MA_Public)
    XK_METHOD(LoadProject, xk::MA_Public)
    XK_METHOD(LoadSample, xk::MA_Public)
    XK_METHOD(LoadLegacyProject, xk::MA_Public)
    XK_METHOD(ExportSampleJson, xk::MA_Public)
    XK_METHOD(IsUnsavedFreshSample, xk::MA_Public)
    XK_METHOD(HasProjectNumber, xk::MA_Public)
    XK_METHOD(HideLowStoragePanel, xk::MA_Public)
    XK_METHOD(OpenAfterStart, xk::MA_Private)
    XK_METHOD(CancelGate, xk::MA_Public)
    XK_METHOD(CloseArrows, xk::MA_Public)
    XK_METHOD(HideArrowsAfterWait, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(HideSharePanelAfterWait, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The arrows' animator parameter that plays their closing animation.
        constexpr const char* kGateArrowClosing = "Closing";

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
                return Utf8(KolviEngine::PlayerPrefs::GetString(Managed(key), Managed(fallback)));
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
            studio::SwipeGate gate;
            studio::Swipe swipe;
            bool swiping = false;
            // Pictures of the open project that did not read, with the text the file stored:
            // while a frame still holds one, saves write that text back.
            struct StoredPicture
            {
                studio::PngBytes image;
                std::string text;
                studio::PictureCoding coding;
            };
            std::vector<StoredPicture> damaged;
            std::string notice;
            // The open project as the messages name it, and its pictures already reported as
            // not decoding (each is named once).
            std::string shownWhat;
            std::vector<const void*> undecodable;
            // An open's read or a save's encode; last, so that its thread has ended before the
            // session goes.
            std::unique_ptr<ProjectStore::Background> working;
            // A work that has ended and whose showing goes on (an open's strip being made).
            std::unique_ptr<ProjectStore::Background> settling;
        };
        std::unique_ptr<StoreState> s_State;
        bool s_QuitHandlerRegistered = false;
        // The drawing screen this behaviour works with (see StudioLink).
        StudioLink s_StoreLink;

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
            // A save being encoded is written first, an open being read is shown first (the
            // project the user asked for is the one the next start opens); the quit is asked
            // again once it is.
            if (store && (store->isSaving || store->isLoading))
            {
                store->quitAfterWork = true;
                Log(store->isSaving ? "[Project] quit waits for the save" : "[Project] quit waits for the open");
                return false;
            }
            if (!store || !store->HasUnsavedChanges())
                return true;
            if (store->quitPanel)
                store->quitPanel->SetActive(true);
            Log("[Project] quit refused: unsaved changes");
            Log("[Project] quit panel: " + PanelWords(store->quitPanel));
            return false;
        }
    } // namespace

    class ProjectStore::Guard
    {
      public:
        Guard(ProjectStore& store, bool& flag) : m_Store(store), m_Flag(flag)
        {
            m_Flag = true;
            if (studio::StudioEditor* editor = s_StoreLink.editor())
                editor->SetStoreBusy(true);
            if (m_Store.loadingOverlay)
                m_Store.loadingOverlay->SetActive(true);
        }
        ~Guard()
        {
            m_Flag = false;
            if (studio::StudioEditor* editor = s_StoreLink.editor())
                editor->SetStoreBusy(false);
            if (m_Store.loadingOverlay)
                m_Store.loadingOverlay->SetActive(false);
            // The UI manager's overlay, which its actions showed before they called the store.
            if (Ref<UIManager> ui = s_StoreLink.ui())
            {
                if (ui->busyIndicator)
                    ui->busyIndicator->SetActive(false);
                if (ui->loadingOverlay && !m_KeepUiOverlay)
                    ui->loadingOverlay->SetActive(false);
            }
        }
        // A share save that succeeded hides the UI manager's overlay after its wait.
        void KeepUiOverlay() { m_KeepUiOverlay = true; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        ProjectStore& m_Store;
        bool& m_Flag;
        bool m_KeepUiOverlay = false;
    };

    // Work on a thread of its own while the screen keeps drawing (an open's read, a save's
    // encode). The thread runs `work`, which writes the fields below `finished`, then sets
    // `finished`; the main thread reads them only after that. `done` and `total` follow the work.
    struct ProjectStore::Background
    {
        // The panel's verb ("Opening"), the log's word ("open"), the thing worked on.
        std::string verb, logged, what;
        std::function<void(Background&, const studio::ReadProgress&)> work;
        // The panel's words for `done` of `total`.
        std::function<std::string(int64_t done, int64_t total)> caption;
        // A save's writing of what its thread encoded, on the main thread once the work has ended:
        // it touches no screen, so it runs too when the studio ends during the encode.
        std::function<studio::SessionSave(Background&)> write;
        // On the main thread once the work has ended (and `write` has run; the guard still held).
        std::function<void(Background&)> finish;
        // Set by `finish` when what it shows takes frames of its own: called each frame until it
        // answers true, the work's panel up and its guard held meanwhile.
        std::function<bool(Background&)> settle;
        std::unique_ptr<Guard> guard;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), end;
        // The log's progress lines, paced by wall time: the work's, then its showing's.
        studio::ProgressPacer pacer, settlePacer;
        int64_t shownDone = -1;
        int32_t framesFinished = 0;
        std::atomic<int64_t> done{0}, total{0};
        std::atomic<bool> finished{false};
        // What an open reads.
        studio::ProjectRecord project;
        studio::ProjectReadResult result;
        // What a save encodes (false: too large for one file), the content it holds and when it
        // started; what its write gave.
        std::vector<uint8_t> file;
        std::string json;
        bool encoded = false;
        studio::ContentMark mark;
        std::time_t now = 0;
        studio::SessionSave saved;
        // Last: joined before anything the work writes goes.
        Thread thread;

        static void* Run(void* self)
        {
            Background& b = *static_cast<Background*>(self);
            b.work(b,
                   [&b](int64_t done, int64_t total)
                   {
                       b.total.store(total, std::memory_order_relaxed);
                       b.done.store(done, std::memory_order_relaxed);
                   });
            b.end = std::chrono::steady_clock::now();
            b.finished.store(true, std::memory_order_release);
            return nullptr;
        }
    };

    void ProjectStore::Awake()
    {
        instance = this;
        UIManager::ResetMessages();
        RegisterQuitHandler();
    }

    void ProjectStore::Start()
    {
        s_State = std::make_unique<StoreState>();
        s_State->folder = Utf8(KolviEngine::Application::get_persistentDataPath());
        s_State->session = std::make_unique<studio::ProjectSession>(s_State->folder, s_State->prefs);
        reloadPending = 0;
        kits::SetExportFolder(s_State->folder + "/Exports");
        if (quitPanel)
            quitPanel->SetActive(false);
        if (loadingOverlay)
            loadingOverlay->SetActive(false);
        if (errorPanel)
            errorPanel->SetActive(false);
        if (progressPanel)
            progressPanel->SetActive(false);
        if (lowStoragePanel)
            lowStoragePanel->SetActive(false);
        if (gatePanel)
            gatePanel->SetActive(false);
        // Said once the panels start hidden.
        if (!s_State->session->folder().Exists())
            ShowError("the projects folder '" + s_State->folder + "' cannot be made");
        // The tweening kit needs no settings: it never recycles a tween and leaves logging to
        // its callers. The store's panels fit the safe area once, inactive ones included.
        if (panelRoot)
        {
            Ref<KolviEngine::Canvas> canvas = panelRoot->GetComponent<KolviEngine::Canvas>();
            const int32_t order = canvas ? canvas->get_sortingOrder() : 0;
            Ref<xk::Array<Ref<SafeAreaPanel>>> panels = panelRoot->GetComponentsInChildren<SafeAreaPanel>(true);
            const int32_t count = panels ? panels->get_Length() : 0;
            for (int32_t i = 0; i < count; ++i)
                if (Ref<SafeAreaPanel> panel = panels->at_unchecked(i))
                    panel->Apply(order);
            Log("[Project] panels fitted " + std::to_string(count));
        }
        Log("[Project] ready folder=" + s_State->folder);
        // The studio's opening transition opens the project when it has played.
        if (!openedByIntro)
            StartCoroutine(xk::NewStringUtf8("OpenAfterStart"));
    }

    std::string ProjectStore::ProjectFolderPath()
    {
        return s_State ? s_State->folder : Utf8(KolviEngine::Application::get_persistentDataPath());
    }

    void ProjectStore::OnDestroy()
    {
        // Work still running is waited for; a read project is not shown, but an encoded save is
        // written: nothing saved is lost when the studio ends during a save.
        if (s_State && s_State->working)
        {
            Background& b = *s_State->working;
            b.thread.WaitForExit();
            if (b.write)
                if (const studio::SessionSave saved = b.write(b); !saved)
                    KolviEngine::Debug::LogWarning(Managed("[Project] error: save failed: " + saved.result.error));
        }
        s_State.reset();
        s_StoreLink.Attach(nullptr);
        if (instance.raw() == this)
            instance = nullptr;
    }

    void ProjectStore::Attach(StudioContext* studio)
    {
        s_StoreLink.Attach(studio);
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
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!editor || !s_State)
            return false;
        // What the studio showed before the first save or open counts as saved: a blank
        // project nobody drew on has nothing to lose.
        if (!s_State->marked)
        {
            s_State->session->Started(studio::ContentMark{{}, nullptr, {}});
            s_State->marked = true;
        }
        const bool strokes = s_StoreLink.screen() && s_StoreLink.screen()->LiveStrokeCount() > 0;
        const studio::ContentMark now = MarkOf(*editor);
        // A project of blank frames only, never saved, is nothing to lose either.
        if (s_State->session->NothingToSave(now, editor->document().blankImage().get(), strokes))
            return false;
        return s_State->session->Unsaved(now, strokes);
    }

    void ProjectStore::ShowError(const std::string& what)
    {
        ShowErrorText(studio::FilesByName(what), what);
    }

    void ProjectStore::ShowErrorText(const std::string& words, const std::string& logged)
    {
        std::string shown = words;
        if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
            shown[0] = char(shown[0] - 'a' + 'A');
        KolviEngine::Debug::LogWarning(Managed("[Project] error: " + logged));
        // Shown now, or once the errors before it are closed (never over another message).
        UIManager::PostError(shown);
        if (shown != logged)
        {
            std::string line = shown;
            std::replace(line.begin(), line.end(), '\n', ' ');
            Log("[Project] error panel: " + line);
        }
    }

    void ProjectStore::ShowOpenFailure(const std::string& what, const studio::ProjectReadResult& read)
    {
        // What it means for the person first, then which file and why.
        ShowErrorText(std::string(studio::ReadFailureMeaning(read.error)) + ".\n" + studio::FilesByName(what) + ": " +
                          read.detail,
                      what + " does not open: " + read.detail);
    }

    std::string ProjectStore::LastNotice()
    {
        return s_State ? s_State->notice : std::string();
    }

    void ProjectStore::ShowNotice(const std::string& what, const std::vector<std::string>& sentences)
    {
        // One sentence a line on screen (the first after the project's file name), one line in
        // the log.
        std::string shown = studio::FilesByName(what) + " opened:";
        std::string logged = what + " opened:";
        for (size_t i = 0; i < sentences.size(); ++i)
        {
            shown += (i == 0 ? " " : "\n") + sentences[i];
            logged += " " + sentences[i] + ".";
        }
        if (s_State)
            s_State->notice = shown;
        Log("[Project] notice: " + logged);
        if (Ref<UIManager> ui = s_StoreLink.ui(); ui && ui->messageLabel)
            ui->ShowMessageText(Managed(shown));
    }

    void ProjectStore::PictureDidNotDecode(const studio::PngBytes& png)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!s_State || !png || !editor || s_State->shownWhat.empty())
            return;
        std::vector<const void*>& reported = s_State->undecodable;
        if (std::find(reported.begin(), reported.end(), png.get()) != reported.end())
            return;
        // A picture that did not read at the open was named by the open's notice already.
        for (const StoreState::StoredPicture& kept : s_State->damaged)
            if (kept.image == png)
                return;
        const studio::StudioDocument& doc = editor->document();
        std::string sentence;
        for (int32_t n = 1; n <= doc.frameCount() && sentence.empty(); ++n)
            if (doc.GetFrame(n)->image == png)
                sentence = "frame " + std::to_string(n) + " does not open; it is kept as stored";
        if (sentence.empty() && doc.backgroundImage() == png)
            sentence = "the background does not open; it is kept as stored";
        // A picture the studio made itself, or one no longer in the project, is not the file's.
        if (sentence.empty())
            return;
        reported.push_back(png.get());
        KolviEngine::Debug::LogWarning(Managed("[Project] " + sentence));
        ShowNotice(s_State->shownWhat, {sentence});
    }

    void ProjectStore::HideErrorPanel()
    {
        UIManager::ErrorPanelClosed();
    }

    namespace
    {
        // The animation as the project file holds it; a frame without its thumbnail gets one
        // from its picture, never a failed save.
        studio::ProjectRecord BuildProject(studio::StudioEditor& editor)
        {
            // The pictures of commits still being encoded are waited for, and only those.
            editor.SettleEncodes(true);
            const studio::StudioDocument& doc = editor.document();
            studio::ProjectRecord project;
            project.frames.resize(size_t(doc.frameCount()));
            const std::vector<studio::PngBytes>& thumbnails = editor.thumbnails();
            for (int32_t n = 1; n <= doc.frameCount(); ++n)
            {
                const studio::FrameEntry* entry = doc.GetFrame(n);
                const studio::PngBytes& image = entry->image;
                studio::FrameRecord& frame = project.frames[size_t(n - 1)];
                frame.image = *image;
                frame.index = entry->index;
                for (const StoreState::StoredPicture& kept : s_State->damaged)
                    if (kept.image == image)
                    {
                        frame.storedImage = kept.text;
                        frame.storedCoding = kept.coding;
                    }
                studio::PngBytes thumbnail = size_t(n - 1) < thumbnails.size() ? thumbnails[size_t(n - 1)] : nullptr;
                if (!thumbnail && s_StoreLink.screen())
                    thumbnail = s_StoreLink.screen()->MakeThumbnail(image);
                if (thumbnail)
                    frame.thumbnail = *thumbnail;
            }
            if (doc.backgroundImage())
                project.background = *doc.backgroundImage();
            project.soundFile = SoundName();
            return project;
        }

        // What a read may take: the frames model's maximum, the canvas's picture size.
        studio::ReadLimits ReadLimitsOf(const studio::StudioEditor& editor)
        {
            studio::ReadLimits limits(editor.document().maxFrames());
            if (s_StoreLink.screen() && s_StoreLink.screen()->textures &&
                s_StoreLink.screen()->textures->workingTexture)
            {
                Ref<KolviEngine::Texture2D> canvas = s_StoreLink.screen()->textures->workingTexture;
                limits.canvasWidth = uint32_t(std::max(0, canvas->get_width()));
                limits.canvasHeight = uint32_t(std::max(0, canvas->get_height()));
            }
            return limits;
        }

        // How long an open took, read and shown apart, for the log (the tests' figure of a long
        // project's open, taken where the work is rather than by a timed test).
        class OpenClock
        {
          public:
            explicit OpenClock(std::chrono::steady_clock::time_point start) : m_Start(start) {}
            void Read(std::chrono::steady_clock::time_point at) const { m_Read = at; }
            void Shown(size_t frames) const
            {
                using ms = std::chrono::duration<double, std::milli>;
                const auto now = std::chrono::steady_clock::now();
                char line[160];
                std::snprintf(line, sizeof line,
                              "[Project] open of %zu frames took %.0f ms (read %.0f ms, shown %.0f ms)", frames,
                              ms(now - m_Start).count(), ms(m_Read - m_Start).count(), ms(now - m_Read).count());
                Log(line);
            }

          private:
            std::chrono::steady_clock::time_point m_Start;
            mutable std::chrono::steady_clock::time_point m_Read = m_Start;
        };

        // The project queue's parallel-for; a run of 400 tasks or more (a project long enough that
        // a user waits for it) goes in tenths, each reported with the tasks done of all: a piece a
        // frame (and two) for a save.
        studio::ParallelFor SteppedParallel(std::function<void(size_t done, size_t total)> report)
        {
            const studio::ParallelFor stepped = studio::InSteps(studio::ProjectParallel(), 10, std::move(report));
            return [stepped](size_t count, const std::function<void(size_t)>& body)
            { (count >= 400 ? stepped : studio::ProjectParallel())(count, body); };
        }

        std::string SavedLine(const studio::SessionSave& result, int32_t frames)
        {
            return "[Project] saved " + studio::ProjectFolder::ProjectFileName(result.number) +
                   " frames=" + std::to_string(frames) + (result.newNumber ? " new" : "");
        }

        void Say(const std::string& words)
        {
            UIManager::Say(words);
        }

        // The home screen animates towards the new gallery item and starts at its first page.
        void ProjectBecameNew()
        {
            if (Ref<AppState> state = s_StoreLink.app())
            {
                state->newItemTarget = true;
                state->galleryScroll = 0.0f;
            }
        }
    } // namespace

    void ProjectStore::AfterSave(int32_t number, bool newNumber, const std::string& path)
    {
        (void)number;
        if (newNumber)
            ProjectBecameNew();
        struct stat st;
        // One unit with the free space: whole megabytes, bytes >> 20.
        projectFileSizeMB = ::stat(path.c_str(), &st) == 0 ? int32_t(hk::ToMegabytes(uint64_t(st.st_size))) : -1;
        KolviEngine::PlayerPrefs::Save();
    }

    bool ProjectStore::SaveProject(std::function<void(bool saved)> then)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        Ref<UIManager> ui = s_StoreLink.ui();
        const bool goHome = ui && ui->goHomeAfterSave;
        if (ui)
            ui->goHomeAfterSave = false;
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        if (NothingToSave())
        {
            // Nothing is lost by leaving without a file.
            if (goHome)
            {
                Log("[Project] going home without a save");
                if (ui)
                    ui->TransitionToScene(xk::NewStringUtf8(home::kHomeScene));
                else if (homeButton)
                    homeButton->SendMessage(xk::NewStringUtf8("GoHome"));
            }
            if (then)
                then(true);
            return true;
        }
        StartSave(
            [this, editor, goHome, then = std::move(then)](const studio::SessionSave* result)
            {
                if (result && !skipFrameRefresh)
                    editor->GoTo(editor->currentFrame());
                if (result && goHome)
                {
                    // Home only while the saved file fits the free space (unknown space skips the
                    // check).
                    const std::optional<hk::VolumeSpace> space = hk::QueryVolumeSpace(ProjectFolderPath());
                    const int64_t freeMB = space ? int64_t(hk::ToMegabytes(space->freeBytes)) : -1;
                    if (freeMB < 0 || projectFileSizeMB < freeMB)
                    {
                        KolviEngine::PlayerPrefs::SetInt(Managed(studio::prefs::kLastProjectNumber), result->number);
                        KolviEngine::PlayerPrefs::Save();
                        Log("[Project] going home after the save");
                        if (Ref<UIManager> ui = s_StoreLink.ui())
                            ui->TransitionToScene(xk::NewStringUtf8(home::kHomeScene));
                        else if (homeButton)
                            homeButton->SendMessage(xk::NewStringUtf8("GoHome"));
                    }
                    else
                    {
                        if (lowStoragePanel)
                            lowStoragePanel->SetActive(true);
                        // In the unit that shows both: a small project on a nearly full volume
                        // read "takes 0 MB of 0 MB free". (The size in bytes is read again here:
                        // the store's fields are its managed class's, whole megabytes only.)
                        struct stat st;
                        const uint64_t takes = ::stat(result->path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
                        const auto [taken, free] = hk::DescribeSizes(takes, space->freeBytes);
                        Log("[Project] low storage: the project takes " + taken + ", and only " + free + " is free");
                        Log("[Project] low storage panel: " + PanelWords(lowStoragePanel));
                    }
                }
                if (then)
                    then(result != nullptr);
            });
        return true;
    }

    void ProjectStore::StartEncode(SaveEncoding encoding, std::function<studio::SessionSave(Background&)> write,
                                   std::function<void(Background&)> finish)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        // The pictures are gathered here; the file is encoded on the store's thread while the
        // screen shows the save's progress, and written once encoded.
        auto guard = std::make_unique<Guard>(*this, isSaving);
        auto work = std::make_unique<Background>();
        work->verb = "Saving";
        work->logged = "save";
        work->project = BuildProject(*editor);
        // What the save holds: the pictures once the encodes still running have ended.
        work->mark = MarkOf(*editor);
        work->now = std::time(nullptr);
        const int64_t frames = int64_t(work->project.frames.size());
        work->work = [encoding, level = s_State->session->compressionLevel()](Background& b,
                                                                              const studio::ReadProgress& progress)
        {
            const studio::ParallelFor parallel =
                SteppedParallel([&progress](size_t done, size_t total) { progress(int64_t(done), int64_t(total)); });
            if (encoding == SaveEncoding::SampleJson)
            {
                b.json = studio::WriteProjectJson(b.project, studio::PictureCoding::Plain, level, parallel);
                b.encoded = true;
            }
            else
                b.encoded = studio::WriteProjectFile(b.project, b.file, level, parallel);
            b.project = studio::ProjectRecord{};
        };
        // The pieces are the frames, the record's head and its tail.
        work->caption = [frames](int64_t done, int64_t total)
        {
            return "Saving frame " + std::to_string(std::clamp<int64_t>(done - 1, 0, frames)) + " of " +
                   std::to_string(frames);
        };
        work->write = std::move(write);
        work->finish = std::move(finish);
        StartWork(std::move(guard), std::move(work));
    }

    studio::SessionSave ProjectStore::WriteSave(Background& b, int32_t frames)
    {
        const studio::SessionSave result = s_State->session->SaveFile(b.encoded ? &b.file : nullptr, b.mark, b.now);
        s_State->marked = true;
        if (result)
        {
            AfterSave(result.number, result.newNumber, result.path);
            Log(SavedLine(result, frames));
        }
        return result;
    }

    void ProjectStore::StartSave(std::function<void(const studio::SessionSave* saved)> written)
    {
        const int32_t frames = s_StoreLink.editor()->document().frameCount();
        StartEncode(
            SaveEncoding::ProjectFile, [this, frames](Background& b) { return WriteSave(b, frames); },
            [this, written = std::move(written)](Background& b)
            {
                if (!b.saved)
                    ShowError("save failed: " + b.saved.result.error);
                else
                    Say(studio::SavedWords(b.saved));
                // The busy flags and overlays are back before what follows a save.
                b.guard.reset();
                if (written)
                    written(b.saved ? &b.saved : nullptr);
            });
    }

    void ProjectStore::SaveWithoutNavigation()
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        Log("[Project] quick save");
        // A save or load under way owns the canvas: a refused save takes nothing from it.
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return;
        }
        editor->CaptureCurrent();
        if (NothingToSave())
            return;
        // The studio stays where it is (no frame refresh, no way home).
        StartSave(nullptr);
    }

    bool ProjectStore::SaveForShare()
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        Ref<UIManager> ui = s_StoreLink.ui();
        const bool exportVideo = ui && ui->exportVideoRequested;
        const bool share = ui && ui->shareRequested;
        // The requests are answered by this save, whatever it gives.
        if (ui)
            ui->exportVideoRequested = ui->shareRequested = false;
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        // A share, an export or the reloader's reload asked for is written whatever the project
        // holds.
        const bool reloading = s_StoreLink.reloader() && s_StoreLink.reloader()->reloadInProgress;
        if (!exportVideo && !share && !reloading && NothingToSave())
        {
            if (ui && ui->loadingOverlay)
                ui->loadingOverlay->SetActive(false);
            return true;
        }
        const bool hadNumber = s_State->session->hasProjectNumber();
        // With a number, a share or a video export writes a copy and leaves the project as it was.
        const bool copy = s_State->session->SharesCopy(exportVideo || share);
        const int32_t frames = editor->document().frameCount();
        StartEncode(
            SaveEncoding::ProjectFile,
            [this, copy, frames, cache = Utf8(KolviEngine::Application::get_temporaryCachePath())](Background& b)
            {
                if (!copy)
                    return WriteSave(b, frames);
                const studio::SessionSave result =
                    s_State->session->SaveShareCopy(b.encoded ? &b.file : nullptr, cache);
                s_State->marked = true;
                if (result)
                    Log("[Project] share copy " + result.path);
                return result;
            },
            [this, editor, exportVideo, hadNumber, copy](Background& b)
            {
                if (!b.saved)
                {
                    ShowError("save failed: " + b.saved.result.error);
                    return;
                }
                b.guard->KeepUiOverlay();
                b.guard.reset();
                if (exportVideo && s_StoreLink.exporter())
                    s_StoreLink.exporter()->ExportNamed();
                StartCoroutine(xk::NewStringUtf8("HideSharePanelAfterWait"));
                if (!skipFrameRefresh)
                    editor->GoTo(editor->currentFrame());
                Say(copy ? studio::CopySavedWords(exportVideo ? studio::CopyFor::Video : studio::CopyFor::Share)
                         : studio::SavedWords(b.saved));
                // A first save during the reloader's reload keeps the busy overlay up for it.
                if (!hadNumber && s_StoreLink.reloader() && s_StoreLink.reloader()->reloadInProgress)
                {
                    reloadPending = 1;
                    if (loadingOverlay)
                        loadingOverlay->SetActive(true);
                    Log("[Project] reload pending");
                }
            });
        return true;
    }

    xk::Iterator ProjectStore::HideSharePanelAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        if (Ref<UIManager> ui = s_StoreLink.ui())
        {
            if (ui->sharePanel)
                ui->sharePanel->SetActive(false);
            if (ui->loadingOverlay)
                ui->loadingOverlay->SetActive(false);
        }
    }

    bool ProjectStore::NothingToSave()
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!editor || !s_State)
            return false;
        const bool strokes = s_StoreLink.screen() && s_StoreLink.screen()->LiveStrokeCount() > 0;
        if (!s_State->session->NothingToSave(MarkOf(*editor), editor->document().blankImage().get(), strokes))
            return false;
        // Said, so that the save the person asked for is not silent.
        Log("[Project] nothing to save: nothing is drawn");
        Say("Nothing drawn to save");
        return true;
    }

    bool ProjectStore::PanelAt(float x, float y)
    {
        for (const Ref<KolviEngine::GameObject>& panel :
             {quitPanel, errorPanel, progressPanel, lowStoragePanel, gatePanel})
        {
            if (!panel || !panel->get_activeInHierarchy())
                continue;
            Ref<KolviEngine::RectTransform> rect = panel->GetComponent<KolviEngine::RectTransform>();
            Ref<KolviEngine::Canvas> canvas = panel->GetComponentInParent<KolviEngine::Canvas>();
            if (!rect || !canvas)
                continue;
            // An overlay canvas places its rectangles in screen pixels, any other through its camera.
            Ref<KolviEngine::Camera> camera = canvas->get_renderMode() == KolviEngine::RenderMode::ScreenSpaceOverlay
                                                  ? nullptr
                                                  : canvas->get_worldCamera();
            if (KolviEngine::RectTransformUtility::RectangleContainsScreenPoint(rect, KolviEngine::Vector2(x, y),
                                                                                camera))
                return true;
        }
        return false;
    }

    bool ProjectStore::IsUnsavedFreshSample()
    {
        return s_State && s_State->session->IsUnsavedFreshSample();
    }

    bool ProjectStore::HasProjectNumber()
    {
        return s_State && s_State->session->hasProjectNumber();
    }

    void ProjectStore::HideLowStoragePanel()
    {
        if (lowStoragePanel)
            lowStoragePanel->SetActive(false);
    }

    bool ProjectStore::ExportSampleJson()
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        StartEncode(
            SaveEncoding::SampleJson,
            [data = Utf8(KolviEngine::Application::get_dataPath())](Background& b)
            {
                const studio::SessionSave result = s_State->session->SaveSampleJson(b.json, data);
                if (result)
                    Log("[Project] sample written " + result.path);
                return result;
            },
            [this, editor](Background& b)
            {
                if (!b.saved)
                {
                    ShowError("the sample was not written: " + b.saved.result.error);
                    return;
                }
                b.guard.reset();
                if (!skipFrameRefresh)
                    editor->GoTo(editor->currentFrame());
            });
        return true;
    }

    // ---- opening

    bool ProjectStore::ShowProject(studio::ProjectRecord& project, const studio::ProjectReadResult& read,
                                   const std::string& what)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        studio::StudioDocument& doc = editor->document();
        std::vector<studio::FrameEntry> frames;
        std::vector<studio::PngBytes> thumbnails;
        std::vector<StoreState::StoredPicture> damaged;
        frames.reserve(project.frames.size());
        thumbnails.reserve(project.frames.size());
        const studio::PngBytes& blank = doc.blankImage();
        for (size_t i = 0; i < project.frames.size(); ++i)
        {
            studio::FrameRecord& stored = project.frames[i];
            // Blank frames share the one blank picture again.
            studio::PngBytes image = blank && *blank == stored.image && stored.storedImage.empty()
                                         ? blank
                                         : studio::MakePng(std::move(stored.image));
            if (!stored.storedImage.empty())
                damaged.push_back({image, std::move(stored.storedImage), stored.storedCoding});
            // An opened frame's record holds its 0-based place in the file; its key, not this,
            // is its position.
            frames.push_back(studio::FrameEntry{int32_t(i), std::move(image)});
            thumbnails.push_back(stored.thumbnail.empty() ? nullptr : studio::MakePng(std::move(stored.thumbnail)));
        }
        // The old frames and thumbnails go; the strip shows the stored thumbnails. The frame
        // shown first may decode during the load: its failure names this project.
        std::string shownBefore = std::move(s_State->shownWhat);
        std::vector<StoreState::StoredPicture> damagedBefore = std::move(s_State->damaged);
        s_State->shownWhat = what;
        s_State->damaged = std::move(damaged);
        s_State->undecodable.clear();
        const studio::EditStatus status = editor->LoadFrames(std::move(frames), std::move(thumbnails));
        if (status != studio::EditStatus::Done)
        {
            s_State->shownWhat = std::move(shownBefore);
            s_State->damaged = std::move(damagedBefore);
            ShowError(what + " does not open: " + studio::EditStatusText(status));
            return false;
        }
        doc.SetBackgroundImage(project.background.empty() ? nullptr : studio::MakePng(std::move(project.background)));
        for (const std::string& warning : read.warnings)
            KolviEngine::Debug::LogWarning(Managed("[Project] " + warning));
        if (!read.warnings.empty())
            ShowNotice(what, read.warnings);
        return true;
    }

    bool ProjectStore::OpenProjectFile(const std::string& path)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        const studio::ProjectSession* session = s_State->session.get();
        StartRead(
            std::make_unique<Guard>(*this, isLoading), "'" + path + "'",
            [session, path, limits = ReadLimitsOf(*editor)](studio::ProjectRecord& project,
                                                            const studio::ReadProgress& progress)
            { return session->Read(path, limits, project, studio::ProjectParallel(), progress); },
            [this, path](studio::ProjectRecord& project)
            {
                studio::StudioEditor* editor = s_StoreLink.editor();
                if (s_StoreLink.sound())
                    s_StoreLink.sound()->LoadProjectSound(s_State->folder, project.soundFile);
                studio::ContentMark mark = MarkOf(*editor);
                mark.soundFile = project.soundFile;
                s_State->session->Opened(path, mark);
                s_State->marked = true;
                KolviEngine::PlayerPrefs::Save();
                Log("[Project] opened " + path + " frames=" + std::to_string(editor->document().frameCount()));
            });
        return true;
    }

    bool ProjectStore::Opening()
    {
        if (!s_State)
            return false;
        const Background* work = s_State->working ? s_State->working.get() : s_State->settling.get();
        return work && work->logged == "open";
    }

    bool ProjectStore::LastOpenShown()
    {
        return lastOpenShown;
    }

    void ProjectStore::StartRead(
        std::unique_ptr<Guard> guard, const std::string& what,
        std::function<studio::ProjectReadResult(studio::ProjectRecord&, const studio::ReadProgress&)> read,
        std::function<void(studio::ProjectRecord&)> shown)
    {
        auto work = std::make_unique<Background>();
        work->verb = "Opening";
        work->logged = "open";
        work->what = what;
        work->work = [read = std::move(read)](Background& b, const studio::ReadProgress& progress)
        { b.result = read(b.project, progress); };
        work->caption = [](int64_t done, int64_t total)
        { return "Opening frame " + std::to_string(done) + " of " + std::to_string(total); };
        work->finish = [this, shown = std::move(shown)](Background& b)
        {
            lastOpenShown = false;
            const OpenClock clock(b.start);
            if (!b.result)
            {
                ShowOpenFailure(b.what, b.result);
                return;
            }
            clock.Read(b.end);
            if (!ShowProject(b.project, b.result, b.what))
                return;
            auto shownAll = [this, shown, clock](Background& b)
            {
                clock.Shown(b.project.frames.size());
                // The busy flags and overlays are back before what follows an open.
                b.guard.reset();
                lastOpenShown = true;
                if (shown)
                    shown(b.project);
            };
            // A long project's strip is made over several frames: the panel and the log go on
            // saying how far it is ("open showing N/M", its end always), and the open ends once
            // it is made.
            auto settle = [this, shownAll](Background& b)
            {
                const int64_t total = int64_t(b.project.frames.size());
                FrameStrip* strip = s_StoreLink.strip().get();
                const int64_t made = strip && strip->Building() ? std::min<int64_t>(strip->ItemsMade(), total) : total;
                if (progressText)
                    progressText->set_text(
                        Managed("Showing frame " + std::to_string(made) + " of " + std::to_string(total)));
                if (b.settlePacer.Due(std::chrono::steady_clock::now(), made, total))
                    Log("[Project] open showing " + std::to_string(made) + "/" + std::to_string(total));
                if (made < total)
                    return false;
                shownAll(b);
                return true;
            };
            if (!settle(b))
                b.settle = std::move(settle);
        };
        Log("[Project] reading " + what);
        StartWork(std::move(guard), std::move(work));
    }

    void ProjectStore::StartWork(std::unique_ptr<Guard> guard, std::unique_ptr<Background> work)
    {
        work->guard = std::move(guard);
        if (progressPanel)
            progressPanel->SetActive(true);
        if (progressText)
            progressText->set_text(Managed(work->verb + " the project"));
        Background* b = work.get();
        s_State->working = std::move(work);
        b->thread.SetName("ProjectStore");
        b->thread.Run(&Background::Run, b);
    }

    void ProjectStore::FollowWork()
    {
        // What follows the end of a work: a quit asked for meanwhile, the ready line.
        auto ended = [this](std::unique_ptr<Background> work)
        {
            const std::string logged = work->logged;
            work.reset();
            // A quit asked for during a save or an open goes on now that the save is written or
            // the project shown.
            if (quitAfterWork && !isSaving && !isLoading)
            {
                quitAfterWork = false;
                Log("[Project] quitting after the " + logged);
                KolviEngine::Application::Quit();
            }
            if (StudioScreen::readyAfterOpen && s_StoreLink.screen())
                s_StoreLink.screen()->AnnounceReady();
        };
        if (s_State->settling)
        {
            if (!s_State->settling->settle(*s_State->settling))
                return;
            std::unique_ptr<Background> work = std::move(s_State->settling);
            if (progressPanel)
                progressPanel->SetActive(false);
            ended(std::move(work));
            return;
        }
        Background& b = *s_State->working;
        // Read first: once set, the progress read after it is the work's last.
        const bool finished = b.finished.load(std::memory_order_acquire);
        const int64_t done = b.done.load(std::memory_order_relaxed), total = b.total.load(std::memory_order_relaxed);
        if (done != b.shownDone && total > 0)
        {
            b.shownDone = done;
            if (progressText)
                progressText->set_text(Managed(b.caption(done, total)));
        }
        if (b.pacer.Due(std::chrono::steady_clock::now(), done, total))
            Log("[Project] " + b.logged + " progress " + std::to_string(done) + "/" + std::to_string(total));
        // The panel shows the finished figures in two frames before it goes: a long open or save
        // is seen to end.
        if (!finished || b.framesFinished++ < 2)
            return;
        std::unique_ptr<Background> work = std::move(s_State->working);
        work->thread.WaitForExit();
        if (progressPanel)
            progressPanel->SetActive(false);
        if (work->write)
            work->saved = work->write(*work);
        work->finish(*work);
        if (work->settle)
        {
            // Its guard keeps any other work from starting meanwhile.
            if (progressPanel)
                progressPanel->SetActive(true);
            s_State->settling = std::move(work);
            return;
        }
        ended(std::move(work));
    }

    xk::Iterator ProjectStore::OpenAfterStart()
    {
        // The drawing screen has started by the next frame.
        co_yield nullptr;
        OpenByMode();
    }

    void ProjectStore::OpenByMode()
    {
        if (!s_State)
            return;
        const studio::OpenPlan plan = s_State->session->PlanOpen();
        Log(std::string("[Project] open mode ") + studio::OpenRowName(plan.row));
        switch (plan.row)
        {
        case studio::OpenRow::OpenProject:
        case studio::OpenRow::Import:
            LoadProject();
            break;
        case studio::OpenRow::Sample:
        case studio::OpenRow::FreshSample:
            LoadSample();
            break;
        case studio::OpenRow::Legacy:
            LoadLegacyProject();
            break;
        case studio::OpenRow::NewProject:
            // The studio starts with one blank frame, its strip built and the canvas taking
            // touches: nothing to read.
            s_State->session->Loaded(plan, MarkOf(*s_StoreLink.editor()));
            break;
        case studio::OpenRow::Nothing:
            break;
        }
    }

    bool ProjectStore::LoadProject()
    {
        return OpenPlanned(s_State && s_State->session->hasProjectNumber());
    }

    bool ProjectStore::LoadSample()
    {
        StopAllCoroutines();
        return OpenPlanned(false);
    }

    bool ProjectStore::LoadLegacyProject()
    {
        // Legacy records carry no thumbnails (the strip made them from the pictures); the
        // opened frame is the undo history's first state and the default tool is chosen.
        return OpenPlanned(false,
                           []
                           {
                               if (studio::StudioEditor* editor = s_StoreLink.editor())
                                   editor->PushCurrentFrameSnapshot();
                               if (Ref<StudioScreen> screen = s_StoreLink.screen())
                                   screen->SelectDefaultTool();
                           });
    }

    bool ProjectStore::OpenPlanned(bool reload, std::function<void()> then)
    {
        studio::StudioEditor* editor = s_StoreLink.editor();
        if (!editor || !s_State || isSaving || isLoading)
        {
            ShowError("the studio is busy");
            return false;
        }
        studio::OpenPlan plan;
        if (reload)
        {
            plan.row = studio::OpenRow::OpenProject;
            plan.source = studio::OpenSource::ProjectFile;
            plan.path = s_State->session->OwnFilePath();
            plan.number = s_State->session->projectNumber();
        }
        else
            plan = s_State->session->PlanOpen();
        const std::string what = plan.source == studio::OpenSource::SampleAsset ? "sample " + plan.name : plan.path;
        auto guard = std::make_unique<Guard>(*this, isLoading);
        if (!plan)
        {
            ShowError(plan.error);
            return false;
        }
        std::string asset;
        if (plan.source == studio::OpenSource::SampleAsset)
        {
            Ref<KolviEngine::TextAsset> text = KolviEngine::Resources::Load<KolviEngine::TextAsset>(Managed(plan.name));
            if (!text)
            {
                ShowError("no built-in sample " + plan.name);
                return false;
            }
            Ref<xk::Array<uint8_t>> bytes = text->get_bytes();
            if (bytes && bytes->get_Length() > 0)
                asset.assign(reinterpret_cast<const char*>(&bytes->at_unchecked(0)), size_t(bytes->get_Length()));
        }
        const studio::ProjectSession* session = s_State->session.get();
        StartRead(
            std::move(guard), what,
            [session, plan, asset = std::move(asset),
             limits = ReadLimitsOf(*editor)](studio::ProjectRecord& project, const studio::ReadProgress& progress)
            { return session->ReadPlan(plan, asset, limits, project, studio::ProjectParallel(), progress); },
            [this, plan, what, reload, then = std::move(then)](studio::ProjectRecord& project)
            {
                studio::StudioEditor* editor = s_StoreLink.editor();
                // Samples carry no sound.
                const std::string soundFile =
                    plan.row != studio::OpenRow::Sample && plan.row != studio::OpenRow::FreshSample ? project.soundFile
                                                                                                    : std::string();
                if (s_StoreLink.sound() && (!soundFile.empty() || reload))
                    s_StoreLink.sound()->LoadProjectSound(s_State->folder, soundFile);
                studio::ContentMark mark = MarkOf(*editor);
                mark.soundFile = soundFile;
                s_State->session->Loaded(plan, mark, reload);
                s_State->marked = true;
                Log("[Project] opened " + what + " frames=" + std::to_string(editor->document().frameCount()) +
                    (plan.number >= 0 ? " number=" + std::to_string(plan.number) : std::string()));
                if (then)
                    then();
            });
        return true;
    }

    // ---- the swipe gate

    void ProjectStore::OpenGate(std::function<void()> action)
    {
        if (!s_State)
            return;
        const int pick = KolviEngine::Random::Range(0, 4);
        Ref<ProjectStore> self = this;
        s_State->gate.Open(pick,
                           [self, action = std::move(action)]
                           {
                               Log("[Project] gate passed " + s_State->gate.ArrowName());
                               if (self->gatePanel)
                                   self->gatePanel->SetActive(false);
                               if (action)
                                   action();
                           });
        s_State->swiping = false;
        if (gatePanel)
        {
            gatePanel->SetActive(true);
            Ref<KolviEngine::Transform> root = gatePanel->get_transform();
            // The arrows show one at a time; the panel's other children (its hint) stay.
            static const studio::GateDirection kDirections[] = {studio::GateDirection::Left,
                                                                studio::GateDirection::Down, studio::GateDirection::Up,
                                                                studio::GateDirection::Right};
            for (int32_t i = 0; i < root->get_childCount(); ++i)
            {
                Ref<KolviEngine::GameObject> child = root->GetChild(i)->get_gameObject();
                const std::string name = Utf8(child->get_name());
                if (!std::any_of(std::begin(kDirections), std::end(kDirections),
                                 [&](studio::GateDirection d) { return studio::GateArrowName(d) == name; }))
                    continue;
                const bool shown = name == s_State->gate.ArrowName();
                child->SetActive(shown);
                // An arrow that closed with a cancelled gate shows whole again.
                if (Ref<KolviEngine::Animator> animator = child->GetComponent<KolviEngine::Animator>();
                    animator && shown)
                    animator->SetBool(xk::NewStringUtf8(kGateArrowClosing), false);
            }
        }
        Log("[Project] gate shows " + s_State->gate.ArrowName());
    }

    bool ProjectStore::GateActive()
    {
        return s_State && s_State->gate.Active();
    }

    void ProjectStore::CancelGate()
    {
        if (s_State)
            s_State->gate.Cancel();
        CloseArrows();
        Log("[Project] gate cancelled");
    }

    void ProjectStore::CloseArrows()
    {
        if (gatePanel)
        {
            Ref<KolviEngine::Transform> root = gatePanel->get_transform();
            for (int32_t i = 0; i < root->get_childCount(); ++i)
                if (Ref<KolviEngine::Animator> animator = root->GetChild(i)->GetComponent<KolviEngine::Animator>())
                    animator->SetBool(xk::NewStringUtf8(kGateArrowClosing), true);
        }
        StartCoroutine(xk::NewStringUtf8("HideArrowsAfterWait"));
    }

    xk::Iterator ProjectStore::HideArrowsAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        if (!gatePanel || GateActive())
            co_return;
        // Each shown arrow has played its closing animation by now.
        Ref<KolviEngine::Transform> root = gatePanel->get_transform();
        for (int32_t i = 0; i < root->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> arrow = root->GetChild(i)->get_gameObject();
            Ref<KolviEngine::Animator> animator = arrow->GetComponent<KolviEngine::Animator>();
            if (animator && arrow->get_activeSelf())
                Log("[Project] gate arrow " + Utf8(arrow->get_name()) + " closing=" +
                    (animator->GetCurrentAnimatorStateInfo(0).IsName(xk::NewStringUtf8("Closing")) ? "yes" : "no"));
        }
        gatePanel->SetActive(false);
    }

    void ProjectStore::Update()
    {
        if (s_State && (s_State->working || s_State->settling))
            FollowWork();
        if (!GateActive())
            return;
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() == 0)
            return;
        KolviEngine::Touch& touch = touches->at_unchecked(0);
        const KolviEngine::Vector2 p = touch.get_position();
        const KolviEngine::TouchPhase phase = touch.get_phase();
        studio::Swipe& swipe = s_State->swipe;
        if (phase == KolviEngine::TouchPhase::Began)
        {
            s_State->swiping = true;
            swipe.startA = swipe.endA = p.y;
            swipe.startB = swipe.endB = p.x;
        }
        else if (phase == KolviEngine::TouchPhase::Ended && s_State->swiping)
        {
            s_State->swiping = false;
            swipe.endA = p.y;
            swipe.endB = p.x;
            // A passing swipe closes the gate and runs its action.
            if (!s_State->gate.Check(swipe, KolviEngine::Screen::get_width(), KolviEngine::Screen::get_height()))
                Log("[Project] gate refused the swipe");
        }
        else if (phase == KolviEngine::TouchPhase::Canceled)
            s_State->swiping = false;
    }

    void ProjectStore::ConfirmSaveAndQuit()
    {
        if (quitPanel)
            quitPanel->SetActive(false);
        StartCoroutine(SaveAndQuit());
    }

    xk::Iterator ProjectStore::SaveAndQuit()
    {
        if (studio::StudioEditor* editor = s_StoreLink.editor())
            editor->CaptureCurrent();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        // A save already running (a share save, a sample) ends first.
        while (isSaving)
            co_yield nullptr;
        // Only a save that succeeded lets the quit through.
        auto saved = std::make_shared<std::optional<bool>>();
        if (!SaveProject([saved](bool ok) { *saved = ok; }))
            co_return;
        while (!saved->has_value())
            co_yield nullptr;
        if (!**saved)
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
} // namespace studio
