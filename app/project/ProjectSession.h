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
    } // namespace openmode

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

    class ProjectSession
    {
      public:
        ProjectSession(std::string folder, ProjectPreferences& preferences, int compressionLevel = 1);

        ProjectFolder& folder() { return m_Folder; }
        bool hasNumber() const { return m_HasNumber; }
        int32_t number() const { return m_Number; }

        // Writes `project` as its project file (see top); `now` stamps the last-saved time.
        // The mark is what the save holds, kept when it succeeds.
        SessionSave Save(const Project& project, const ContentMark& mark, std::time_t now,
                         const ParallelFor& parallel = nullptr);

        // Reads and checks the whole file at `path` into `out`; nothing of the session or the
        // preferences changes (a bad file leaves the studio as it was).
        ProjectReadResult Read(const std::string& path, int32_t maxFrames, Project& out,
                               const ParallelFor& parallel = nullptr) const;
        // The checked file becomes the project being edited: the import mode and its path
        // are stored, the project has no number until its first save, and `mark` is what
        // the studio holds once it shows the file.
        void Opened(const std::string& path, const ContentMark& mark);
        // A project that starts anew (a blank project) with nothing to save yet.
        void Started(const ContentMark& mark) { m_Saved = mark; }

        // A quit would lose something: the content differs from the last save or open, or
        // strokes are drawn that no frame holds yet.
        bool Unsaved(const ContentMark& now, bool liveStrokes) const { return liveStrokes || !(now == m_Saved); }

        // The thumbnail file of the thumbnail counter (its own counter, never the project
        // numbers); the counter moves on only when the file was written.
        SaveResult SaveThumbnail(const std::vector<uint8_t>& png);

      private:
        ProjectFolder m_Folder;
        ProjectPreferences& m_Prefs;
        int m_Level;
        bool m_HasNumber = false;
        int32_t m_Number = -1;
        ContentMark m_Saved;
    };
} // namespace studio
