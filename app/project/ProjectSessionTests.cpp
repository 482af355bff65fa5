#include "app/project/ProjectSession.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace studio;
using testsupport::TemporaryFolder;

namespace sessiontests
{
    class MapPreferences final : public ProjectPreferences
    {
      public:
        std::map<std::string, int32_t> ints;
        std::map<std::string, std::string> strings;
        bool HasKey(const std::string& key) const override { return ints.count(key) || strings.count(key); }
        int32_t GetInt(const std::string& key, int32_t fallback) const override
        {
            auto it = ints.find(key);
            return it == ints.end() ? fallback : it->second;
        }
        void SetInt(const std::string& key, int32_t value) override { ints[key] = value; }
        std::string GetString(const std::string& key, const std::string& fallback) const override
        {
            auto it = strings.find(key);
            return it == strings.end() ? fallback : it->second;
        }
        void SetString(const std::string& key, const std::string& value) override { strings[key] = value; }
    };

    std::vector<uint8_t> SessionPng(const std::string& tag)
    {
        std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        v.insert(v.end(), tag.begin(), tag.end());
        return v;
    }

    Project Frames(int n, const std::string& tag = "f")
    {
        Project p;
        for (int i = 0; i < n; ++i)
            p.frames.push_back({SessionPng(tag + std::to_string(i)), SessionPng("t" + std::to_string(i))});
        return p;
    }

    void WriteOther(const std::string& path)
    {
        std::ofstream(path, std::ios::binary) << "someone else's";
    }

    const std::time_t kNoon = 1797681600; // 2026-12-19T12:00:00Z
} // namespace sessiontests

using namespace sessiontests;

// A first save gets a new number from max(next-number preference, project count, highest
// existing + 1), past every existing file; the preferences move on only then, and later saves
// write the same file.
TEST(ProjectSession, AFirstSaveTakesANumberNoFileHasAndLaterSavesKeepIt)
{
    struct Case
    {
        const char* name;
        int32_t next, count; // -1: the preference is missing
        std::vector<int> existing;
        int32_t number;
    } cases[] = {
        {"no preferences, empty folder", -1, -1, {}, 0},
        {"the next-number preference", 4, 1, {}, 4},
        {"the count is larger", 1, 3, {}, 3},
        {"an existing file past both", 1, 1, {0, 5}, 6},
        {"the preferred number is taken", 2, 0, {2, 3}, 4},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder tmp("session");
        MapPreferences prefs;
        if (c.next >= 0)
            prefs.ints[prefs::kNextProjectNumber] = c.next;
        if (c.count >= 0)
            prefs.ints[prefs::kProjectCount] = c.count;
        for (int n : c.existing)
            WriteOther(tmp.Path() + "/" + ProjectFolder::ProjectFileName(n));
        ProjectSession session(tmp.Path(), prefs);
        const SessionSave first = session.Save(Frames(2), {}, kNoon);
        ASSERT_TRUE(first) << c.name << ": " << first.result.error;
        EXPECT_EQ(first.number, c.number) << c.name;
        EXPECT_TRUE(first.newNumber) << c.name;
        EXPECT_EQ(prefs.ints[prefs::kNextProjectNumber], c.number + 1) << c.name;
        EXPECT_EQ(prefs.ints[prefs::kProjectCount], std::max(c.count, 0) + 1) << c.name;
        for (int n : c.existing)
        {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadWholeFile(tmp.Path() + "/" + ProjectFolder::ProjectFileName(n), bytes));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "someone else's") << c.name;
        }
        const SessionSave second = session.Save(Frames(3), {}, kNoon);
        ASSERT_TRUE(second) << c.name;
        EXPECT_EQ(second.number, c.number) << c.name;
        EXPECT_FALSE(second.newNumber) << c.name;
        EXPECT_EQ(prefs.ints[prefs::kProjectCount], std::max(c.count, 0) + 1) << c.name;
        Project back;
        ASSERT_TRUE(session.Read(second.path, kMaxProjectFrames, back));
        EXPECT_EQ(back.frames.size(), 3u) << c.name;
    }
}

// A failed save changes nothing: no number, no preference, no last-saved time, and the project
// stays unsaved.
TEST(ProjectSession, AFailedSaveLeavesNumberPreferencesAndTimeAlone)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.ints[prefs::kNextProjectNumber] = 7;
    ProjectSession session(tmp.Path(), prefs);
    // The folder goes away under the session: the temporary cannot be made.
    std::filesystem::remove_all(tmp.Path());
    ContentMark mark{{reinterpret_cast<const void*>(0x10)}, nullptr, ""};
    const SessionSave failed = session.Save(Frames(1), mark, kNoon);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.result.error.empty());
    EXPECT_FALSE(session.hasNumber());
    EXPECT_EQ(prefs.ints[prefs::kNextProjectNumber], 7);
    EXPECT_EQ(prefs.ints.count(prefs::kProjectCount), 0u);
    EXPECT_EQ(prefs.strings.count(prefs::kLastSavedTime), 0u);
    EXPECT_TRUE(session.Unsaved(mark, false));
}

TEST(ProjectSession, TheLastSavedTimeIsIso8601)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(IsoLocalTime(kNoon), "2026-12-19T12:00:00+00:00");
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    EXPECT_EQ(IsoLocalTime(kNoon), "2026-12-19T07:00:00-05:00");
    ::unsetenv("TZ");
    ::tzset();

    TemporaryFolder tmp("session");
    MapPreferences prefs;
    ProjectSession session(tmp.Path(), prefs);
    ASSERT_TRUE(session.Save(Frames(1), {}, kNoon));
    EXPECT_EQ(prefs.strings[prefs::kLastSavedTime], IsoLocalTime(kNoon));
}

// A picked file is checked whole before anything changes; once it opened, the import mode and
// its path are stored and its first save takes a new number (never the file it came from).
TEST(ProjectSession, APickedFileIsCheckedBeforeThePreferencesChange)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.strings[prefs::kOpenMode] = openmode::kNewProject;
    ProjectSession session(tmp.Path(), prefs);
    ASSERT_TRUE(session.Save(Frames(2), {}, kNoon));
    const std::string good = tmp.Path() + "/" + ProjectFolder::ProjectFileName(0);
    const std::string bad = tmp.Path() + "/broken.kolvi";
    WriteOther(bad);

    ProjectSession other(tmp.Path(), prefs);
    Project out;
    EXPECT_FALSE(other.Read(bad, kMaxProjectFrames, out));
    EXPECT_FALSE(other.Read(tmp.Path() + "/missing.kolvi", kMaxProjectFrames, out));
    EXPECT_EQ(prefs.strings[prefs::kOpenMode], openmode::kNewProject);
    EXPECT_EQ(prefs.strings.count(prefs::kImportPath), 0u);

    ASSERT_TRUE(other.Read(good, kMaxProjectFrames, out));
    other.Opened(good, {});
    EXPECT_EQ(prefs.strings[prefs::kOpenMode], openmode::kImport);
    EXPECT_EQ(prefs.strings[prefs::kImportPath], good);
    const SessionSave saved = other.Save(out, {}, kNoon);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.number, 1);
}

// Unsaved means: other pictures, background or sound than at the last save or open, or strokes
// no frame holds yet.
TEST(ProjectSession, UnsavedComparesTheContentWithTheLastSave)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    ProjectSession session(tmp.Path(), prefs);
    int a = 0, b = 0;
    const ContentMark saved{{&a, &b}, nullptr, "beep.wav"};
    session.Started(saved);
    struct Case
    {
        const char* name;
        ContentMark now;
        bool strokes, unsaved;
    } cases[] = {
        {"as saved", saved, false, false},
        {"strokes drawn", saved, true, true},
        {"a picture replaced", {{&a, &a}, nullptr, "beep.wav"}, false, true},
        {"a frame added", {{&a, &b, &b}, nullptr, "beep.wav"}, false, true},
        {"a background", {{&a, &b}, &a, "beep.wav"}, false, true},
        {"another sound", {{&a, &b}, nullptr, ""}, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(session.Unsaved(c.now, c.strokes), c.unsaved) << c.name;
    ASSERT_TRUE(session.Save(Frames(1), cases[2].now, kNoon));
    EXPECT_FALSE(session.Unsaved(cases[2].now, false));
}

// The thumbnail file keeps its own counter: project numbers never move for it.
TEST(ProjectSession, ThumbnailsKeepTheirOwnCounter)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.ints[prefs::kNextProjectNumber] = 5;
    prefs.ints[prefs::kThumbnailSlotMax] = 3;
    ProjectSession session(tmp.Path(), prefs);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(session.SaveThumbnail(SessionPng("thumb")));
    EXPECT_EQ(prefs.ints[prefs::kNextProjectNumber], 5);
    // 0, 1, 2, 3, then past the maximum back to 1.
    EXPECT_EQ(prefs.ints[prefs::kThumbnailNumber], 1);
    struct stat st;
    for (int n = 0; n <= 3; ++n)
        EXPECT_EQ(::stat((tmp.Path() + "/Thumbnail" + std::to_string(n) + ".png").c_str(), &st), 0) << n;
}
