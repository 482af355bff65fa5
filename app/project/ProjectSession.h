#pragma once
// The project store's rules without the engine: which number a save writes, what the
// preferences hold after it, whether a picked file may be opened, whether the project has
// changes a quit would lose, and the thumbnail counter. The studio's ProjectStore behaviour
// drives one ProjectSession over the engine's preferences and the sandbox's Documents.
//
// Numbers: a project that has none gets a new one at its first save, whatever opened it
// (new, opened, sample, imported or legacy): a new number never names an existing file
// (ProjectFolder::NewProjectNumber), so a first save cannot overwrite another project. The
// number is given only when the save succeeds: a failed save leaves the preferences, the
// number and the last-saved time as they were, and the project unsaved.
//
// Thread: the main thread (one session per store); pictures compress on `parallel`.
#include "app/project/ProjectFile.h"
#include "app/project/ProjectFolder.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace studio
{
    // The key/value store the session keeps its counters in.
    class ProjectPreferences
    {
      public:
        virtual ~ProjectPreferences() = default;
        virtual bool HasKey(const std::string& key) const = 0;
        virtual int32_t GetInt(const std::string& key, int32_t fallback) const = 0;
        virtual void SetInt(const std::string& key, int32_t value) = 0;
        virtual std::string GetString(const std::string& key, const std::string& fallback) const = 0;
        virtual void SetString(const std::string& key, const std::string& value) = 0;
    };

    namespace prefs
    {
        inline constexpr const char* kNextProjectNumber = "NextProjectNumber";
        inline constexpr const char* kProjectCount = "ProjectCount";
        inline constexpr const char* kLastSavedTime = "LastSavedTime";
        inline constexpr const char* kProjectToOpen = "ProjectToOpen";
        inline constexpr const char* kOpenMode = "OpenMode";
        inline constexpr const char* kImportPath = "ImportPath";
        inline constexpr const char* kLastProjectNumber = "LastProjectNumber";
        inline constexpr const char* kThumbnailSlotMax = "ThumbnailSlotMax";
        inline constexpr const char* kThumbnailNumber = "NextThumbnailNumber";
        // An edited sample's flag: kEditedSample + the sample's name + kEditedFlagSuffix.
        inline constexpr const char* kEditedSample = "Edited";
        inline constexpr const char* kEditedFlagSuffix = "Flag";
    } // namespace prefs

    // Open modes, tested by containment: no tag holds another.
    namespace openmode
    {
        inline constexpr const char* kNewProject = "Mode:New";
        inline constexpr const char* kOpenProject = "Mode:Open";
        inline constexpr const char* kSample = "Mode:Sample";
        inline constexpr const char* kFreshSample = "Mode:FreshSample";
        inline constexpr const char* kLegacy = "Mode:Legacy";
        inline constexpr const char* kImport = "Mode:Import";
        // Without an open-mode preference the studio starts a new project.
        inline constexpr const char* kDefault = kNewProject;
    } // namespace openmode

    // Names of the files beside the projects.
    namespace names
    {
        // Built-in samples: this 16-character prefix and the sample's number.
        inline constexpr const char* kSamplePrefix = "StudioSampleNum_";
        // The user's edited copy of a sample: "Edited<sample name>.share" in the projects folder.
        inline constexpr const char* kEditedSamplePrefix = "Edited";
        inline constexpr const char* kShareSuffix = ".share";
        // A share copy: "Share<number>.share" in the temporary cache folder.
        inline constexpr const char* kSharePrefix = "Share";
        // The project file of the studio's first version: plain JSON.
        inline constexpr const char* kLegacyFile = "project.json";
        // A sample written for authoring: "Sample<number>.json" in the data folder's sub-path.
        inline constexpr const char* kAuthoringSubPath = "Authoring";
        inline constexpr const char* kAuthoringPrefix = "Sample";
        inline constexpr const char* kAuthoringSuffix = ".json";
    } // namespace names

    // The rows of the open modes, tested by containment in this order.
    enum class OpenRow
    {
        OpenProject,
        Sample,
        FreshSample,
        Legacy,
        NewProject,
        Import,
        Nothing, // no tag: the studio opens nothing
    };
    OpenRow OpenRowOf(const std::string& mode);
    const char* OpenRowName(OpenRow row);

    // What an open reads.
    enum class OpenSource
    {
        None,        // a new project: nothing to read
        ProjectFile, // a file in the project format (a saved project, an edited sample, an import)
        PlainFile,   // a plain JSON file (the legacy file)
        SampleAsset, // the built-in sample's text resource, plain JSON
    };

    struct OpenPlan
    {
        OpenRow row = OpenRow::Nothing;
        std::string mode;
        OpenSource source = OpenSource::None;
        std::string path;    // the file read, for ProjectFile and PlainFile
        std::string name;    // the project's name: "Project<N>", the sample's or the file's
        int32_t number = -1; // the project's or the sample's number; -1 when it has none
        std::string error;   // why the mode names nothing that can be opened
        explicit operator bool() const { return error.empty(); }
    };

    // The project number in a project-to-open name: every "Project" removed, the rest one
    // decimal int32 (digits only); -1 otherwise.
    int32_t ProjectNumberInName(const std::string& name);
    // A sample's number: its name past the 16-character prefix as a decimal int32; -1 otherwise.
    int32_t SampleNumberInName(const std::string& name);

    // `t` as local time in ISO 8601 with its offset: "2026-12-19T17:13:25+01:00".
    std::string IsoLocalTime(std::time_t t);

    // What identifies the project's content at one moment: pictures are immutable and shared,
    // so the same pointers mean the same pictures.
    struct ContentMark
    {
        std::vector<const void*> images;
        const void* background = nullptr;
        std::string soundFile;
        bool operator==(const ContentMark&) const = default;
    };

    struct SessionSave
    {
        SaveResult result;
        int32_t number = -1;
        std::string path;
        bool newNumber = false; // the save gave the project its number
        explicit operator bool() const { return bool(result); }
    };
    // What the screen says once a save of the project's file succeeded: "Saved", or "Saved as
    // Project N" when the save made it a new project (a first save, also of a project opened
    // from the gallery, which stays as it was). Letters, digits and spaces only (a toast's).
    std::string SavedWords(const SessionSave& saved);
    // What a share's or a video export's save says when it wrote a copy for them and left the
    // project's file as it was (SharesCopy): not "Saved", which says the project was.
    enum class CopyFor
    {
        Share,
        Video,
    };
    std::string CopySavedWords(CopyFor purpose);

    class ProjectSession
    {
      public:
        ProjectSession(std::string folder, ProjectPreferences& preferences, int compressionLevel = 1);

        ProjectFolder& folder() { return m_Folder; }
        bool hasProjectNumber() const { return m_HasProjectNumber; }
        int32_t projectNumber() const { return m_ProjectNumber; }

        // Writes `project` as its project file (see top); `now` stamps the last-saved time.
        // The mark is what the save holds, kept when it succeeds.
        SessionSave Save(const ProjectRecord& project, const ContentMark& mark, std::time_t now,
                         const ParallelFor& parallel = nullptr);
        // Save's second half, for a file encoded elsewhere (WriteProjectFile at compressionLevel(),
        // on any thread): the bytes are written as the project's file; null is a project too
        // large for one file.
        SessionSave SaveFile(const std::vector<uint8_t>* file, const ContentMark& mark, std::time_t now);
        int compressionLevel() const { return m_Level; }

        // Reads and checks the whole file at `path` into `out`; nothing of the session or the
        // preferences changes (a bad file leaves the studio as it was).
        // The file streams from disk (see ReadProjectFileAt); `progress` follows its frames.
        ProjectReadResult Read(const std::string& path, const ReadLimits& limits, ProjectRecord& out,
                               const ParallelFor& parallel = nullptr, const ReadProgress& progress = nullptr) const;
        // The checked file becomes the project being edited: the import mode and its path
        // are stored, the project has no number until its first save, and `mark` is what
        // the studio holds once it shows the file.
        void Opened(const std::string& path, const ContentMark& mark);
        // A project that starts anew (a blank project) with nothing to save yet.
        void Started(const ContentMark& mark) { m_Saved = mark; }

        // What the open-mode preference names (see OpenRow); a missing preference opens a new
        // project. Names that could reach outside the projects folder are refused.
        OpenPlan PlanOpen() const;
        // Reads and checks what `plan` names into `out`: a sample asset from `assetText`
        // (the resource's text), a file from its path. Nothing changes here.
        ProjectReadResult ReadPlan(const OpenPlan& plan, const std::string& assetText, const ReadLimits& limits,
                                   ProjectRecord& out, const ParallelFor& parallel = nullptr,
                                   const ReadProgress& progress = nullptr) const;
        // The plan's project is what the studio edits now (shown as `mark`): it has no number of
        // its own until its first save, which gives it a new one (never another project's file).
        // A reload of the project's own file keeps its number.
        void Loaded(const OpenPlan& plan, const ContentMark& mark, bool reload = false);
        // The row the project was opened by (NewProject before any open).
        OpenRow openedRow() const { return m_Row; }
        // A built-in sample opened fresh and never saved: the studio asks before saving it.
        bool IsUnsavedFreshSample() const { return m_Row == OpenRow::FreshSample && !m_HasProjectNumber; }
        // The reload of the project being edited: its own file (empty without a number).
        std::string OwnFilePath() const
        {
            return m_HasProjectNumber ? m_Folder.ProjectPath(m_ProjectNumber) : std::string();
        }

        // The share save: with a number and `copy` (a share or a video export asked for), the
        // bytes go to "Share<N>.share" in `cacheFolder` and the project stays as saved or
        // unsaved as it was; otherwise it is the normal save (a first save takes a number).
        SessionSave SaveForShare(const ProjectRecord& project, const ContentMark& mark, std::time_t now, bool copy,
                                 const std::string& cacheFolder, const ParallelFor& parallel = nullptr);
        // SaveForShare's choice: the bytes go to a share copy, not to the project's file.
        bool SharesCopy(bool copy) const { return m_HasProjectNumber && copy; }
        // The share copy's second half, for a file encoded elsewhere (as SaveFile's); null is a
        // project too large for one file. Nothing of the session changes.
        SessionSave SaveShareCopy(const std::vector<uint8_t>* file, const std::string& cacheFolder) const;
        // A plain-JSON sample of the project (pictures unencoded, no byte-order mark) as
        // "Sample<number>.json" in `dataFolder`'s authoring sub-path (created when missing);
        // a project without a number writes "Sample-1.json".
        SessionSave ExportSampleJson(const ProjectRecord& project, const std::string& dataFolder,
                                     const ParallelFor& parallel = nullptr) const;
        // ExportSampleJson's second half, for the JSON written elsewhere (WriteProjectJson with
        // plain pictures at compressionLevel(), on any thread).
        SessionSave SaveSampleJson(const std::string& json, const std::string& dataFolder) const;

        // A quit would lose something: the content differs from the last save or open, or
        // strokes are drawn that no frame holds yet.
        bool Unsaved(const ContentMark& now, bool liveStrokes) const { return liveStrokes || !(now == m_Saved); }
        // A project nobody drew in, never saved: every frame the one blank picture (`blank`), no
        // background, no sound, no strokes. It is nothing to lose and nothing to save: a save of
        // it would only add an empty project to the gallery (a failed open leaves one on screen).
        bool NothingToSave(const ContentMark& now, const void* blank, bool liveStrokes) const;

        // The thumbnail file of the thumbnail counter (its own counter, never the project
        // numbers); the counter moves on only when the file was written.
        SaveResult SaveThumbnail(const std::vector<uint8_t>& png);

      private:
        ProjectFolder m_Folder;
        ProjectPreferences& m_Prefs;
        int m_Level;
        bool m_HasProjectNumber = false;
        int32_t m_ProjectNumber = -1;
        int32_t m_NameNumber = -1; // the opened project's or sample's number (the authoring file's)
        OpenRow m_Row = OpenRow::NewProject;
        ContentMark m_Saved;
    };
} // namespace studio
