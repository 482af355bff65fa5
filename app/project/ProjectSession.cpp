/*
 * Keeps track of which project is open, under which number and with which content mark it was last
 * saved, and carries it between preferences, folder and memory. Opening takes three steps:
 * PlanOpen chooses a source from the preferences, ReadPlan reads it, and Loaded records the
 * outcome in the session; Read and Opened do the same for a file given by path. Neither PlanOpen
 * nor the reading methods change the session, so a failed read leaves the current project as it
 * was. Save changes numbers and preferences after the file is written, while share copies and
 * sample exports leave both alone.
 */
#include "app/project/ProjectSession.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace studio
{
    // Gives an empty string when the time cannot be converted or formatted.
    std::string IsoLocalTime(std::time_t t)
    {
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr)
            return std::string();
        char text[40];
        if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
            return std::string();
        // strftime's offset is "+0100"; ISO 8601's extended form is "+01:00".
        std::string s(text);
        // Two characters from the end is the gap between hours and minutes of the offset: "+0530"
        // becomes "+05:30".
        if (s.size() >= 5)
            s.insert(s.size() - 2, ":");
        return s;
    }

    ProjectSession::ProjectSession(std::string folder, ProjectPreferences& preferences, int compressionLevel)
        : m_Folder(std::move(folder)), m_Prefs(preferences), m_Level(compressionLevel)
    {
    }

    // A project that WriteProjectFile cannot put into one file reaches SaveFile as a null pointer,
    // which turns it into an error result.
    SessionSave ProjectSession::Save(const ProjectRecord& project, const ContentMark& mark, std::time_t now,
                                     const ParallelFor& parallel)
    {
        std::vector<uint8_t> file;
        return SaveFile(WriteProjectFile(project, file, m_Level, parallel) ? &file : nullptr, mark, now);
    }

    // Writes bytes that are already encoded; null stands for a project that was too large. The
    // session and the preferences change only after the write succeeded, so a failed first save
    // uses up no number and the next try chooses afresh.
    SessionSave ProjectSession::SaveFile(const std::vector<uint8_t>* file, const ContentMark& mark, std::time_t now)
    {
        SessionSave out;
        if (!file)
        {
            out.result.error = "the project is too large for one file";
            return out;
        }
        int32_t number = m_ProjectNumber;
        const bool give = !m_HasProjectNumber;
        if (give)
        {
            // The stored values are only lower bounds. NewProjectNumber also looks at the folder,
            // so outdated preferences cannot lead to an existing file being overwritten.
            number = m_Folder.NewProjectNumber(m_Prefs.GetInt(prefs::kNextProjectNumber, 0),
                                               m_Prefs.GetInt(prefs::kProjectCount, 0));
            if (number < 0)
            {
                out.result.error = "no project number is left";
                return out;
            }
        }
        out.number = number;
        out.path = m_Folder.ProjectPath(number);
        out.result = m_Folder.Save(ProjectFolder::ProjectFileName(number), file->data(), file->size());
        // The old mark and the last saved time stay in place on failure, as the content on disk
        // has not changed.
        if (!out.result)
            return out;
        if (give)
        {
            m_HasProjectNumber = true;
            m_ProjectNumber = number;
            out.newNumber = true;
            // Adding 1 to INT32_MAX would overflow, so the last number is stored as it is.
            // NewProjectNumber then finds it taken and reports -1.
            m_Prefs.SetInt(prefs::kNextProjectNumber, number == INT32_MAX ? number : number + 1);
            m_Prefs.SetInt(prefs::kProjectCount, m_Prefs.GetInt(prefs::kProjectCount, 0) + 1);
        }
        m_Prefs.SetString(prefs::kLastSavedTime, IsoLocalTime(now));
        m_Saved = mark;
        return out;
    }

    // Looks at newNumber but not at the result, so it suits saves that succeeded. A first save
    // under number 8 reads "Saved as Project 8", the next one "Saved".
    std::string SavedWords(const SessionSave& saved)
    {
        return saved.newNumber ? "Saved as Project " + std::to_string(saved.number) : std::string("Saved");
    }

    std::string CopySavedWords(CopyFor purpose)
    {
        return purpose == CopyFor::Video ? "Copy saved for the video" : "Copy saved to share";
    }

    // True just for a project that has no number yet and holds no strokes, background, sound or
    // drawn image. A project with a number gives false even when it is empty.
    bool ProjectSession::NothingToSave(const ContentMark& now, const void* blank, bool liveStrokes) const
    {
        if (m_HasProjectNumber || liveStrokes || now.background != nullptr || !now.soundFile.empty())
            return false;
        // Compares addresses, not pixels: an image that looks empty but is not the shared blank
        // one counts as content. An empty list passes.
        for (const void* image : now.images)
            if (image != blank)
                return false;
        return true;
    }

    // Reads without touching the session; Opened has to follow once the caller takes the project
    // over.
    ProjectReadResult ProjectSession::Read(const std::string& path, const ReadLimits& limits, ProjectRecord& out,
                                           const ParallelFor& parallel, const ReadProgress& progress) const
    {
        return ReadProjectFileAt(path, out, limits, parallel, progress);
    }

    // Stores the mode and path that PlanOpen reads for an import, then forgets the project number.
    // The next Save therefore takes a new number and does not write over the project that was open
    // before.
    void ProjectSession::Opened(const std::string& path, const ContentMark& mark)
    {
        m_Prefs.SetString(prefs::kOpenMode, openmode::kImport);
        m_Prefs.SetString(prefs::kImportPath, path);
        m_HasProjectNumber = false;
        m_ProjectNumber = -1;
        m_NameNumber = -1;
        m_Row = OpenRow::Import;
        m_Saved = mark;
    }

    // Writes the current slot and then moves the counter. A failed write returns before that, so
    // the next try uses the same slot.
    SaveResult ProjectSession::SaveThumbnail(const std::vector<uint8_t>& png)
    {
        const int32_t n = std::max(0, m_Prefs.GetInt(prefs::kThumbnailNumber, 0));
        char name[48];
        std::snprintf(name, sizeof name, "Thumbnail%d.png", int(n));
        SaveResult r = m_Folder.Save(name, png.data(), png.size());
        if (!r)
            return r;
        int32_t next = n == INT32_MAX ? 0 : n + 1;
        // Past the slot maximum the counter goes back to slot 1.
        if (m_Prefs.GetInt(prefs::kThumbnailSlotMax, 0) < next)
            next = 1;
        m_Prefs.SetInt(prefs::kThumbnailNumber, next);
        return r;
    }
} // namespace studio

namespace studio
{
    namespace
    {
        bool Contains(const std::string& text, const char* tag)
        {
            return text.find(tag) != std::string::npos;
        }

        // A decimal int32 of digits only (no sign, no spaces), or -1.
        int32_t DecimalInt32(const std::string& digits)
        {
            // Ten digits at most keep the sum far inside int64, so the range test at the end sees
            // the true value: "2147483648" gives -1. Leading zeros are accepted here, unlike in
            // ProjectFolder::ProjectNumberOf, so "007" gives 7.
            if (digits.empty() || digits.size() > 10)
                return -1;
            int64_t v = 0;
            for (char c : digits)
            {
                if (c < '0' || c > '9')
                    return -1;
                v = v * 10 + (c - '0');
            }
            return v > INT32_MAX ? -1 : int32_t(v);
        }
    } // namespace

    // A tag may stand anywhere in the mode text, and the first match wins. The order of the tests
    // therefore decides when a text contains more than one tag, and moving a test can change which
    // row is opened.
    OpenRow OpenRowOf(const std::string& mode)
    {
        if (Contains(mode, openmode::kOpenProject))
            return OpenRow::OpenProject;
        if (Contains(mode, openmode::kSample))
            return OpenRow::Sample;
        if (Contains(mode, openmode::kFreshSample))
            return OpenRow::FreshSample;
        if (Contains(mode, openmode::kLegacy))
            return OpenRow::Legacy;
        if (Contains(mode, openmode::kNewProject))
            return OpenRow::NewProject;
        if (Contains(mode, openmode::kImport))
            return OpenRow::Import;
        return OpenRow::Nothing;
    }

    const char* OpenRowName(OpenRow row)
    {
        switch (row)
        {
        case OpenRow::OpenProject:
            return "project";
        case OpenRow::Sample:
            return "sample";
        case OpenRow::FreshSample:
            return "fresh sample";
        case OpenRow::Legacy:
            return "legacy";
        case OpenRow::NewProject:
            return "new";
        case OpenRow::Import:
            return "import";
        case OpenRow::Nothing:
            break;
        }
        // Reached for Nothing and for a value outside the enumeration, so the caller gets a
        // printable text in either case.
        return "nothing";
    }

    int32_t ProjectNumberInName(const std::string& name)
    {
        std::string rest = name;
        const std::string prefix = "Project";
        // Every search starts again at the front, so a prefix formed by an earlier removal goes
        // too. "Project12" leaves "12" and gives 12; a bare "12" also gives 12, while
        // "Project12.kolvi" leaves ".kolvi" behind and gives -1.
        for (size_t at; (at = rest.find(prefix)) != std::string::npos;)
            rest.erase(at, prefix.size());
        return DecimalInt32(rest);
    }

    // PlanOpen does not treat -1 as an error, because it finds a sample by its name; the number is
    // carried along for later use as m_NameNumber.
    int32_t SampleNumberInName(const std::string& name)
    {
        const size_t k = std::char_traits<char>::length(names::kSamplePrefix);
        return name.size() > k ? DecimalInt32(name.substr(k)) : -1;
    }

    // Decides what to open without reading its content. A plan that fails carries an error text
    // and is left before a source is chosen; a new project has neither error nor source, as there
    // is nothing to read.
    OpenPlan ProjectSession::PlanOpen() const
    {
        OpenPlan plan;
        // The default applies when the key is missing, not when a stored mode is unknown; an
        // unknown one becomes OpenRow::Nothing.
        plan.mode = m_Prefs.HasKey(prefs::kOpenMode) ? m_Prefs.GetString(prefs::kOpenMode, "") : openmode::kDefault;
        plan.row = OpenRowOf(plan.mode);
        switch (plan.row)
        {
        case OpenRow::OpenProject:
        {
            plan.name = m_Prefs.GetString(prefs::kProjectToOpen, "");
            plan.number = ProjectNumberInName(plan.name);
            if (plan.number < 0)
            {
                plan.error = "'" + plan.name + "' names no project";
                break;
            }
            plan.source = OpenSource::ProjectFile;
            // The path is built from the parsed number and not from the stored name, so the name's
            // own text never enters it. "Project07" opens Project7.kolvi.
            plan.path = m_Folder.ProjectPath(plan.number);
            break;
        }
        case OpenRow::Sample:
        case OpenRow::FreshSample:
        {
            plan.name = m_Prefs.GetString(prefs::kProjectToOpen, "");
            plan.number = SampleNumberInName(plan.name);
            const std::string copy = names::kEditedSamplePrefix + plan.name + names::kShareSuffix;
            // The name also names a file and a resource: nothing that leaves the folder.
            if (plan.name.empty() || !IsBareFileName(copy))
            {
                plan.error = "'" + plan.name + "' names no sample";
                break;
            }
            plan.source = OpenSource::SampleAsset;
            // FreshSample skips this block and so opens the built-in sample even if an edited copy
            // exists. The flag is kept per sample, with the sample's name inside the key.
            if (plan.row == OpenRow::Sample &&
                m_Prefs.GetInt(prefs::kEditedSample + plan.name + prefs::kEditedFlagSuffix, 0) != 0)
            {
                struct stat st;
                const std::string path = m_Folder.PathOf(copy);
                // A flagged sample without its copy opens the built-in one.
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                {
                    // Replaces the SampleAsset source set above. The edited copy is then read as a
                    // project file, not as plain JSON text.
                    plan.source = OpenSource::ProjectFile;
                    plan.path = path;
                }
            }
            break;
        }
        case OpenRow::Legacy:
            plan.name = names::kLegacyFile;
            plan.source = OpenSource::PlainFile;
            plan.path = m_Folder.PathOf(names::kLegacyFile);
            break;
        case OpenRow::Import:
            plan.path = m_Prefs.GetString(prefs::kImportPath, "");
            plan.name = plan.path;
            if (plan.path.empty())
                plan.error = "no file to import";
            else
                plan.source = OpenSource::ProjectFile;
            break;
        case OpenRow::NewProject:
        case OpenRow::Nothing:
            break;
        }
        return plan;
    }

    // Follows plan.source and does not look at plan.error. assetText matters for SampleAsset
    // alone, where the caller must have loaded the text beforehand.
    ProjectReadResult ProjectSession::ReadPlan(const OpenPlan& plan, const std::string& assetText,
                                               const ReadLimits& limits, ProjectRecord& out,
                                               const ParallelFor& parallel, const ReadProgress& progress) const
    {
        switch (plan.source)
        {
        case OpenSource::ProjectFile:
            return Read(plan.path, limits, out, parallel, progress);
        case OpenSource::PlainFile:
        {
            std::vector<uint8_t> file;
            // The whole file is loaded first, under ReadWholeFile's own default limit of 2 GiB;
            // the caller's limits come into play when the JSON is read.
            if (!ReadWholeFile(plan.path, file))
            {
                ProjectReadResult r;
                r.error = ProjectError::Unreadable;
                r.detail = "the file '" + plan.path + "' cannot be read";
                return r;
            }
            return ReadProjectJson(reinterpret_cast<const char*>(file.data()), file.size(), PictureCoding::Plain, out,
                                   limits, parallel, progress);
        }
        case OpenSource::SampleAsset:
            return ReadProjectJson(assetText.data(), assetText.size(), PictureCoding::Plain, out, limits, parallel,
                                   progress);
        case OpenSource::None:
            break;
        }
        // A plan without a source ends here with an error, so a caller that passes on a failed
        // plan does not mistake it for an empty project.
        ProjectReadResult r;
        r.error = ProjectError::NotJson;
        r.detail = "nothing to read";
        return r;
    }

    // To be called after a successful read. A reload keeps the project number, so later saves go
    // to the same file. Otherwise the number is cleared: after opening project 7, m_NameNumber is
    // 7, but the next Save takes a new number and leaves file 7 as it is.
    void ProjectSession::Loaded(const OpenPlan& plan, const ContentMark& mark, bool reload)
    {
        m_Row = plan.row;
        m_Saved = mark;
        if (reload)
            return;
        m_HasProjectNumber = false;
        m_ProjectNumber = -1;
        m_NameNumber = plan.number;
    }

    // Without a copy this is an ordinary Save, which may hand out a number and moves the saved
    // mark. With a copy the session stays as it was, so changes not yet saved to the project
    // itself still count as unsaved.
    SessionSave ProjectSession::SaveForShare(const ProjectRecord& project, const ContentMark& mark, std::time_t now,
                                             bool copy, const std::string& cacheFolder, const ParallelFor& parallel)
    {
        if (!SharesCopy(copy))
            return Save(project, mark, now, parallel);
        std::vector<uint8_t> file;
        return SaveShareCopy(WriteProjectFile(project, file, m_Level, parallel) ? &file : nullptr, cacheFolder);
    }

    SessionSave ProjectSession::SaveShareCopy(const std::vector<uint8_t>* file, const std::string& cacheFolder) const
    {
        SessionSave out;
        if (!file)
        {
            out.result.error = "the project is too large for one file";
            return out;
        }
        // Opening the cache folder this way creates it if needed and clears temporaries there,
        // just as for the project folder.
        ProjectFolder cache(cacheFolder);
        if (!cache.Exists())
        {
            out.result.error = "the folder '" + cacheFolder + "' cannot be made";
            return out;
        }
        out.number = m_ProjectNumber;
        // The name depends on the project number alone, so sharing the same project again replaces
        // its earlier copy.
        const std::string name = names::kSharePrefix + std::to_string(m_ProjectNumber) + names::kShareSuffix;
        out.path = cache.PathOf(name);
        out.result = cache.Save(name, file->data(), file->size());
        return out;
    }

    // Exports plain JSON text in place of the project file format, and leaves the saved mark
    // alone.
    SessionSave ProjectSession::ExportSampleJson(const ProjectRecord& project, const std::string& dataFolder,
                                                 const ParallelFor& parallel) const
    {
        return SaveSampleJson(WriteProjectJson(project, PictureCoding::Plain, m_Level, parallel), dataFolder);
    }

    SessionSave ProjectSession::SaveSampleJson(const std::string& json, const std::string& dataFolder) const
    {
        SessionSave out;
        ProjectFolder folder(dataFolder + "/" + names::kAuthoringSubPath);
        if (!folder.Exists())
        {
            out.result.error = "the folder '" + folder.Path() + "' cannot be made";
            return out;
        }
        // Once a save has given a project number, that one is used; before that, the number from
        // the opened name. Sample 4 is exported as 4, but after it was saved as project 12 it is
        // exported as 12.
        out.number = m_HasProjectNumber ? m_ProjectNumber : m_NameNumber;
        const std::string name = names::kAuthoringPrefix + std::to_string(out.number) + names::kAuthoringSuffix;
        out.path = folder.PathOf(name);
        out.result = folder.Save(name, json.data(), json.size());
        return out;
    }
} // namespace studio
