#pragma once
// ProjectStore: the studio scene's behaviour that keeps the project on disk. At the studio's
// start it opens what the open mode names (studio::ProjectSession::PlanOpen: a saved project,
// a built-in sample or its edited copy, the legacy file, an imported file, or a new project).
// It saves the animation the drawing screen edits (StudioScreen's editor) as a project file in
// the sandbox's Documents (numbers, preferences, the last-saved time in ISO 8601, safe saves),
// writes share copies and authoring samples, opens a project file the file picker bridge
// names (checked whole before anything changes), goes home after a save that asked for it
// (or shows the low-storage panel), and guards quitting: while the project has unsaved
// changes the engine's quit request is refused and the quit panel asks; its save-and-quit
// saves and quits only when the save succeeded.
//
// One guard covers every save and open: whatever fails, the busy flags and overlays are
// restored, the error panel names the failure and the animation stays as it was.
//
// An open reads the file on a thread of its own while the screen keeps drawing: the loading
// overlay's progress panel says "Opening frame N of M" (and the log "[Project] open progress
// N/M" at its start, every half second of wall time and at its end, whatever the load); the
// project is shown on the main thread once the read has ended. Every save (the normal and
// quick saves, the share save, the authoring sample) encodes on that thread the same way,
// "Saving frame N of M" and "[Project] save progress N/M", and writes on the main thread once
// encoded. A quit asked for during a save waits for it, and a studio that ends
// during one still writes it.
//
// Log lines ("[Project] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace studio
{
    struct SessionSave;
    struct ProjectRecord;
    struct ProjectReadResult;
} // namespace studio
namespace KolviEngine::UI
{
    class Text;
}

namespace studio
{
    using xk::Ref;
    struct StudioContext;

    class ProjectStore : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectStore, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<ProjectStore> instance;
        // Once set, the next quit request passes.
        static inline bool quitAllowed = false;
        // Set by the studio's opening transition, which calls OpenByMode once it has played;
        // otherwise the store opens the project a frame after it starts.
        static inline bool openedByIntro = false;

        // ---- scene settings
        Ref<KolviEngine::GameObject> quitPanel;
        Ref<KolviEngine::GameObject> loadingOverlay;
        Ref<KolviEngine::GameObject> errorPanel;
        // The error panel's words: what failed and why.
        Ref<KolviEngine::UI::Text> errorText;
        // Inside the loading overlay: how far a long open or save is.
        Ref<KolviEngine::GameObject> progressPanel;
        Ref<KolviEngine::UI::Text> progressText;
        // Shown instead of going home when the saved file does not fit the free space twice.
        Ref<KolviEngine::GameObject> lowStoragePanel;
        // The studio's way home (a component with a "GoHome" operation).
        Ref<KolviEngine::Component> homeButton;
        // The swipe gate: a full-screen panel whose children are the four arrows
        // ("GateArrowLeft", "GateArrowDown", "GateArrowUp", "GateArrowRight").
        Ref<KolviEngine::GameObject> gatePanel;
        // The parent of the panels fitted to the screen's safe area once at start.
        Ref<KolviEngine::GameObject> panelRoot;

        // ---- state
        bool isLoading = false;
        bool lastOpenShown = false;
        bool isSaving = false;
        bool skipFrameRefresh = false;
        // A quit asked for while a save or an open ran: asked again once it has ended.
        bool quitAfterWork = false;
        // Set by a share save that keeps the busy overlay up for the reloader's reload.
        int32_t reloadPending = 0;
        // The saved file's size in whole megabytes (bytes >> 20); -1 before a save.
        int32_t projectFileSizeMB = -1;

        void Awake();
        void Start();
        void OnDestroy();
        // The drawing screen the store saves and opens for (null: it went).
        void Attach(StudioContext* studio);

        // The quick save (ctrl+s): the canvas is committed into the current frame first.
        void SaveWithoutNavigation();
        // The normal save, encoded while the screen shows its progress: true when it started
        // (false when the studio is busy); `then` runs once it ended, told whether the file was
        // written. With the UI manager's go-home-after-save flag, a save that fits the free
        // space goes home.
        bool SaveProject(std::function<void(bool saved)> then = nullptr);
        // The share save (the UI manager's quick save, share and video export), encoded while
        // the screen shows its progress: see studio::ProjectSession::SaveForShare; a video export
        // asked for starts on the file once it is written. True when it started.
        bool SaveForShare();
        // Opens what the open mode names (called once the studio has started).
        void OpenByMode();
        // The loads OpenByMode picks; the reloader's LoadProject reloads the project's own file.
        // Each starts the read and is true when it started (the project is shown when the read
        // ends: see Opening and LastOpenShown).
        bool LoadProject();
        bool LoadSample();
        bool LoadLegacyProject();
        // Writes the project as a plain-JSON sample for authoring, encoded while the screen shows
        // its progress; true when it started.
        bool ExportSampleJson();
        // A built-in sample opened fresh and never saved (the UI manager asks before saving).
        bool IsUnsavedFreshSample();
        // The project has a number of its own (a save gave it one).
        bool HasProjectNumber();
        void HideLowStoragePanel();
        xk::Iterator OpenAfterStart();
        xk::Iterator HideSharePanelAfterWait();
        // Opens the project file at `path` (the file picker bridge's pick); true when its read
        // started.
        bool OpenProjectFile(const std::string& path);
        // An open's read is running.
        bool Opening();
        // Whether one of the store's panels (the quit question, an error, the progress, low
        // storage, the gate) is up over the screen point: a press there is the panel's, also in
        // the frame it appears, before the canvas has drawn it and its controls take raycasts.
        bool PanelAt(float x, float y);
        // The last open that ended showed its project (false after one that failed).
        bool LastOpenShown();
        // An open's read or a save's encode in flight (kept by the store's state).
        struct Background;

        // The swipe gate: shows one arrow at random; a long enough swipe its way runs `action`
        // (and closes the gate), checked at the end of every swipe while it is open.
        void OpenGate(std::function<void()> action);
        void CancelGate();
        void CloseArrows();
        bool GateActive();
        xk::Iterator HideArrowsAfterWait();
        void Update();

        // The quit guard.
        static void RegisterQuitHandler();
        void ConfirmSaveAndQuit();
        void CancelQuit();
        xk::Iterator SaveAndQuit();
        void HideErrorPanel();
        // Shows `what` on the error panel (its first letter capitalised) and logs it as
        // "[Project] error: <what>". Any part of the studio may report a failure through it:
        // say which file or frame and why, in words a user reads.
        void ShowError(const std::string& what);
        // A picture of the open project that passed the open's checks but does not decode (its
        // image data does not inflate), found when the canvas first shows it: named once, in a
        // notice like the open's for a frame that does not read ("frame 4 does not open; it is
        // kept as stored"), where it would otherwise show as the unreadable-texture mark
        // without a word. `png` is the picture the frames model holds.
        void PictureDidNotDecode(const std::shared_ptr<const std::vector<uint8_t>>& png);
        // A project nobody drew in, never saved (see studio::ProjectSession::NothingToSave): a
        // save of it writes nothing and says so.
        bool NothingToSave();

        // The project has changes a quit would lose.
        bool HasUnsavedChanges();
        // The last notice the store gave (an open that left frames out or found damage), as
        // the UI manager's message line shows it and the log has it ("[Project] notice: ...").
        static std::string LastNotice();
        // The sandbox's Documents, where projects and their sounds live.
        static std::string ProjectFolderPath();

      private:
        // The error panel shows `words` (its first letter capitalised); the log has `logged`
        // ("[Project] error: <logged>") and, when they differ, the words ("[Project] error
        // panel: <words>").
        void ShowErrorText(const std::string& words, const std::string& logged);
        // An open of `what` (the project as the messages name it) that failed: what it means for
        // the person first ("The project file is damaged and cannot be opened."), then the file
        // and the cause.
        void ShowOpenFailure(const std::string& what, const studio::ProjectReadResult& read);
        // Restores the flags and overlays on every exit of a save or open and shows the error
        // panel when the step failed.
        class Guard;
        // What an open left out or found damaged, said on the message line and in the log.
        void ShowNotice(const std::string& what, const std::vector<std::string>& sentences);
        // Starts the read of `plan` (a reload: the project's own file); `then` runs once the
        // project is shown.
        bool OpenPlanned(bool reload, std::function<void()> then = nullptr);
        // Reads on the store's thread what `read` reads; `what` is the project as the messages
        // name it; `shown` runs once the read project is shown.
        void StartRead(std::unique_ptr<Guard> guard, const std::string& what,
                       std::function<studio::ProjectReadResult(studio::ProjectRecord&,
                                                               const std::function<void(int64_t, int64_t)>&)>
                           read,
                       std::function<void(studio::ProjectRecord&)> shown);
        void StartWork(std::unique_ptr<Guard> guard, std::unique_ptr<Background> work);
        // The main thread's side of running work: its progress shown, its end followed.
        void FollowWork();
        // The read project becomes the animation (frames replaced, strip rebuilt).
        bool ShowProject(studio::ProjectRecord& project, const studio::ProjectReadResult& read,
                         const std::string& what);
        void AfterSave(int32_t number, bool newNumber, const std::string& path);
        // What a save's thread encodes.
        enum class SaveEncoding : uint8_t
        {
            ProjectFile,
            SampleJson,
        };
        // Gathers the project and encodes it on the store's thread while the screen shows
        // "Saving frame N of M" (the log "[Project] save progress N/M" paced as an open's);
        // once encoded, `write` writes it and `finish` follows on screen (see Background).
        void StartEncode(SaveEncoding encoding, std::function<studio::SessionSave(Background&)> write,
                         std::function<void(Background&)> finish);
        // The project's own file from what `b` encoded, logged as saved with its `frames`.
        studio::SessionSave WriteSave(Background& b, int32_t frames);
        // Encodes the project on the store's thread and writes it; `written` gets the save (null
        // when it failed) once the busy flags are back.
        void StartSave(std::function<void(const studio::SessionSave* saved)> written);
    };
} // namespace studio
