#include "app/project/ProjectSession.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace studio
{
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
        if (s.size() >= 5)
            s.insert(s.size() - 2, ":");
        return s;
    }

    ProjectSession::ProjectSession(std::string folder, ProjectPreferences& preferences, int compressionLevel)
        : m_Folder(std::move(folder)), m_Prefs(preferences), m_Level(compressionLevel)
    {
    }

    SessionSave ProjectSession::Save(const Project& project, const ContentMark& mark, std::time_t now,
                                     const ParallelFor& parallel)
    {
        SessionSave out;
        std::vector<uint8_t> file;
        if (!WriteProjectFile(project, file, m_Level, parallel))
        {
            out.result.error = "the project is too large for one file";
            return out;
        }
        int32_t number = m_Number;
        const bool give = !m_HasNumber;
        if (give)
        {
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
        out.result = m_Folder.Save(ProjectFolder::ProjectFileName(number), file.data(), file.size());
        if (!out.result)
            return out;
        if (give)
        {
            m_HasNumber = true;
            m_Number = number;
            out.newNumber = true;
            m_Prefs.SetInt(prefs::kNextProjectNumber, number == INT32_MAX ? number : number + 1);
            m_Prefs.SetInt(prefs::kProjectCount, m_Prefs.GetInt(prefs::kProjectCount, 0) + 1);
        }
        m_Prefs.SetString(prefs::kLastSavedTime, IsoLocalTime(now));
        m_Saved = mark;
        return out;
    }

    ProjectReadResult ProjectSession::Read(const std::string& path, int32_t maxFrames, Project& out,
                                           const ParallelFor& parallel) const
    {
        std::vector<uint8_t> file;
        if (!ReadWholeFile(path, file))
        {
            ProjectReadResult r;
            r.error = ProjectError::NotABlock;
            r.detail = "the file '" + path + "' cannot be read";
            return r;
        }
        return ReadProjectFile(file.data(), file.size(), out, maxFrames, parallel);
    }

    void ProjectSession::Opened(const std::string& path, const ContentMark& mark)
    {
        m_Prefs.SetString(prefs::kOpenMode, openmode::kImport);
        m_Prefs.SetString(prefs::kImportPath, path);
        m_HasNumber = false;
        m_Number = -1;
        m_Saved = mark;
    }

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
