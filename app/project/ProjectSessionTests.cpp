#include "app/project/ProjectSession.h"
#include "app/project/TestPng.h"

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
        return test::TaggedPng(tag);
    }

    ProjectRecord Frames(int n, const std::string& tag = "f")
    {
        ProjectRecord p;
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
        ProjectRecord back;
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
    EXPECT_FALSE(session.hasProjectNumber());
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
    ProjectRecord out;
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

// The open modes' tags are tested by containment in a fixed order; the strings the home
// screen stores select the right row, and no tag is found inside another.
TEST(ProjectSession, OpenModesSelectTheirRow)
{
    struct Case
    {
        std::string mode;
        OpenRow row;
    } cases[] = {
        {openmode::kOpenProject, OpenRow::OpenProject},
        {openmode::kSample, OpenRow::Sample},
        {openmode::kFreshSample, OpenRow::FreshSample},
        {openmode::kLegacy, OpenRow::Legacy},
        {openmode::kNewProject, OpenRow::NewProject},
        {openmode::kImport, OpenRow::Import},
        {std::string("x") + openmode::kFreshSample + "y", OpenRow::FreshSample},
        // Two tags: the earlier row wins.
        {std::string(openmode::kImport) + openmode::kOpenProject, OpenRow::OpenProject},
        {"", OpenRow::Nothing},
        {"Mode:", OpenRow::Nothing},
        {"mode:new", OpenRow::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenRowOf(c.mode), c.row) << c.mode;
}

TEST(ProjectSession, NumbersInNames)
{
    struct Case
    {
        const char* name;
        int32_t project, sample;
    } cases[] = {
        {"Project12", 12, -1},
        {"Project0", 0, -1},
        {"ProjectProject7", 7, -1},
        {"Project", -1, -1},
        {"Project-3", -1, -1},
        {"Project 3", -1, -1},
        {"Project99999999999", -1, 99}, // a sample number is whatever follows the first 16 characters
        {"StudioSampleNum_3", -1, 3},
        {"StudioSampleNum_10", -1, 10},
        {"StudioSampleNum_", -1, -1},
        {"StudioSampleNum_x", -1, -1},
        {"Short", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProjectNumberInName(c.name), c.project) << c.name;
        EXPECT_EQ(SampleNumberInName(c.name), c.sample) << c.name;
    }
}

// What each open mode reads, from the preferences the home screen and the picker write.
TEST(ProjectSession, PlanOpenNamesWhatTheModeOpens)
{
    TemporaryFolder tmp("session");
    const std::string copy = tmp.Path() + "/EditedStudioSampleNum_2.share";
    WriteOther(copy);
    struct Case
    {
        const char* name;
        const char* mode; // null: no open-mode preference
        const char* toOpen;
        int flag2; // the edited flag of StudioSampleNum_2
        OpenSource source;
        std::string path;
        int32_t number;
        bool error;
    } cases[] = {
        {"no preference: a new project", nullptr, "", 0, OpenSource::None, "", -1, false},
        {"new", openmode::kNewProject, "Project4", 0, OpenSource::None, "", -1, false},
        {"a saved project", openmode::kOpenProject, "Project4", 0, OpenSource::ProjectFile,
         tmp.Path() + "/Project4.kolvi", 4, false},
        {"a project name without a number", openmode::kOpenProject, "Projectx", 0, OpenSource::None, "", -1, true},
        {"a fresh sample", openmode::kFreshSample, "StudioSampleNum_2", 1, OpenSource::SampleAsset, "", 2, false},
        {"a sample without edits", openmode::kSample, "StudioSampleNum_2", 0, OpenSource::SampleAsset, "", 2, false},
        {"an edited sample", openmode::kSample, "StudioSampleNum_2", 1, OpenSource::ProjectFile, copy, 2, false},
        {"a flagged sample without its copy", openmode::kSample, "StudioSampleNum_3", 0, OpenSource::SampleAsset, "", 3,
         false},
        {"a sample name that leaves the folder", openmode::kSample, "../../x", 0, OpenSource::None, "", -1, true},
        {"no sample name", openmode::kFreshSample, "", 0, OpenSource::None, "", -1, true},
        {"the legacy file", openmode::kLegacy, "legacy", 0, OpenSource::PlainFile, tmp.Path() + "/project.json", -1,
         false},
    };
    for (const Case& c : cases)
    {
        MapPreferences prefs;
        if (c.mode)
            prefs.strings[prefs::kOpenMode] = c.mode;
        prefs.strings[prefs::kProjectToOpen] = c.toOpen;
        prefs.ints["EditedStudioSampleNum_2Flag"] = c.flag2;
        prefs.ints["EditedStudioSampleNum_3Flag"] = 1;
        ProjectSession session(tmp.Path(), prefs);
        const OpenPlan plan = session.PlanOpen();
        EXPECT_EQ(plan.source, c.source) << c.name;
        EXPECT_EQ(plan.path, c.path) << c.name;
        EXPECT_EQ(!plan, c.error) << c.name;
        if (!c.error)
        {
            EXPECT_EQ(plan.number, c.number) << c.name;
        }
    }
    MapPreferences prefs;
    prefs.strings[prefs::kOpenMode] = openmode::kImport;
    prefs.strings[prefs::kImportPath] = "/picked/Project1.kolvi";
    ProjectSession session(tmp.Path(), prefs);
    EXPECT_EQ(session.PlanOpen().source, OpenSource::ProjectFile);
    EXPECT_EQ(session.PlanOpen().path, "/picked/Project1.kolvi");
    prefs.strings[prefs::kImportPath] = "";
    EXPECT_FALSE(session.PlanOpen());
}

// A sample written for authoring carries its pictures unencoded: read as a built-in sample it
// gives the same frames. The legacy file is read the same way.
TEST(ProjectSession, AnAuthoringSampleReadsBackAsABuiltInSample)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.strings[prefs::kOpenMode] = openmode::kFreshSample;
    prefs.strings[prefs::kProjectToOpen] = "StudioSampleNum_7";
    ProjectSession session(tmp.Path() + "/Documents", prefs);
    session.Loaded(session.PlanOpen(), ContentMark{});
    ProjectRecord project = Frames(3);
    project.background = SessionPng("bg");
    const SessionSave written = session.ExportSampleJson(project, tmp.Path() + "/Data");
    ASSERT_TRUE(written) << written.result.error;
    EXPECT_EQ(written.path, tmp.Path() + "/Data/Authoring/Sample7.json");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(written.path, bytes));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], '{') << "no byte-order mark";
    const std::string text(bytes.begin(), bytes.end());
    OpenPlan sample;
    sample.source = OpenSource::SampleAsset;
    ProjectRecord back;
    ASSERT_TRUE(session.ReadPlan(sample, text, kMaxProjectFrames, back));
    ASSERT_EQ(back.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.frames[i].image, project.frames[i].image) << i;
    EXPECT_EQ(back.background, project.background);
    // The same JSON as the legacy file.
    std::ofstream(tmp.Path() + "/Documents/project.json", std::ios::binary) << text;
    prefs.strings[prefs::kOpenMode] = openmode::kLegacy;
    ProjectRecord legacy;
    ASSERT_TRUE(session.ReadPlan(session.PlanOpen(), "", kMaxProjectFrames, legacy));
    EXPECT_EQ(legacy.frames.size(), 3u);
    // Not JSON, as an asset or a file: refused, nothing read.
    ProjectRecord none;
    EXPECT_FALSE(session.ReadPlan(sample, "not json", kMaxProjectFrames, none));
    std::ofstream(tmp.Path() + "/Documents/project.json", std::ios::binary) << "\x1f\x8b";
    EXPECT_FALSE(session.ReadPlan(session.PlanOpen(), "", kMaxProjectFrames, none));
}

// A loaded project has no number of its own: its first save takes a new one whatever opened
// it, so saving an opened project, a sample or an import never overwrites another file.
TEST(ProjectSession, ALoadedProjectSavesUnderANewNumber)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.ints[prefs::kNextProjectNumber] = 2;
    prefs.ints[prefs::kProjectCount] = 2;
    ProjectSession session(tmp.Path(), prefs);
    ASSERT_TRUE(session.Save(Frames(1, "a"), {}, kNoon));
    EXPECT_EQ(session.projectNumber(), 2);
    for (const char* mode : {openmode::kOpenProject, openmode::kSample, openmode::kFreshSample, openmode::kLegacy})
    {
        prefs.strings[prefs::kOpenMode] = mode;
        prefs.strings[prefs::kProjectToOpen] =
            std::string(mode) == openmode::kOpenProject ? "Project2" : "StudioSampleNum_1";
        const int32_t before = session.projectNumber();
        session.Loaded(session.PlanOpen(), {});
        EXPECT_FALSE(session.hasProjectNumber()) << mode;
        EXPECT_EQ(session.IsUnsavedFreshSample(), std::string(mode) == openmode::kFreshSample) << mode;
        const SessionSave saved = session.Save(Frames(1, mode), {}, kNoon);
        ASSERT_TRUE(saved) << mode;
        EXPECT_TRUE(saved.newNumber) << mode;
        EXPECT_EQ(saved.number, before + 1) << mode;
        EXPECT_FALSE(session.IsUnsavedFreshSample()) << mode;
    }
    // The reload of the project's own file keeps its number.
    const int32_t own = session.projectNumber();
    session.Loaded(session.PlanOpen(), {}, true);
    EXPECT_TRUE(session.hasProjectNumber());
    EXPECT_EQ(session.projectNumber(), own);
    EXPECT_EQ(session.OwnFilePath(), tmp.Path() + "/Project" + std::to_string(own) + ".kolvi");
}

// A save says what it made of the project: a project opened from the gallery is saved as a new
// one, and the screen names it; a later save of the same file is only "Saved".
TEST(ProjectSession, ASaveSaysWhichProjectItMade)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    prefs.ints[prefs::kNextProjectNumber] = 2;
    prefs.ints[prefs::kProjectCount] = 2;
    prefs.strings[prefs::kOpenMode] = openmode::kOpenProject;
    prefs.strings[prefs::kProjectToOpen] = "Project1";
    ProjectSession session(tmp.Path(), prefs);
    session.Loaded(session.PlanOpen(), {});
    const SessionSave first = session.Save(Frames(1, "a"), {}, kNoon);
    ASSERT_TRUE(first);
    EXPECT_EQ(SavedWords(first), "Saved as Project 2");
    const SessionSave again = session.Save(Frames(1, "b"), {}, kNoon + 60);
    ASSERT_TRUE(again);
    EXPECT_EQ(SavedWords(again), "Saved");
}

// Nothing to save: a project of blank frames only, no background, no sound and no strokes, never
// saved. Once it has a number, every save writes its file.
TEST(ProjectSession, AProjectNobodyDrewInIsNothingToSave)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    ProjectSession session(tmp.Path(), prefs);
    int blank = 0, drawn = 0;
    struct Case
    {
        const char* name;
        ContentMark now;
        bool strokes, nothing;
    } cases[] = {
        {"one blank frame", {{&blank}, nullptr, ""}, false, true},
        {"three blank frames", {{&blank, &blank, &blank}, nullptr, ""}, false, true},
        {"a stroke not committed yet", {{&blank}, nullptr, ""}, true, false},
        {"a drawn frame", {{&blank, &drawn}, nullptr, ""}, false, false},
        {"a background", {{&blank}, &drawn, ""}, false, false},
        {"a sound", {{&blank}, nullptr, "beep.wav"}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(session.NothingToSave(c.now, &blank, c.strokes), c.nothing) << c.name;
    ASSERT_TRUE(session.Save(Frames(1), cases[3].now, kNoon));
    EXPECT_FALSE(session.NothingToSave(cases[0].now, &blank, false)) << "a saved project erased to blank";
}

// The share save: a project with a number and a share or export asked for writes a copy into
// the cache folder and leaves the project file, the preferences and the saved state alone;
// without a number it is a first save into the projects folder.
TEST(ProjectSession, AShareCopyGoesToTheCacheFolder)
{
    TemporaryFolder tmp("session");
    MapPreferences prefs;
    ProjectSession session(tmp.Path() + "/Documents", prefs);
    const std::string cache = tmp.Path() + "/Caches";
    int a = 0, b = 0;
    const ContentMark first{{&a}, nullptr, ""}, second{{&b}, nullptr, ""};
    const SessionSave firstSave = session.SaveForShare(Frames(1, "a"), first, kNoon, true, cache);
    ASSERT_TRUE(firstSave);
    EXPECT_TRUE(firstSave.newNumber);
    EXPECT_EQ(firstSave.path, tmp.Path() + "/Documents/Project0.kolvi");
    const std::string savedTime = prefs.strings[prefs::kLastSavedTime];
    const SessionSave copy = session.SaveForShare(Frames(1, "b"), second, kNoon + 60, true, cache);
    ASSERT_TRUE(copy) << copy.result.error;
    EXPECT_FALSE(copy.newNumber);
    EXPECT_EQ(copy.path, cache + "/Share0.share");
    EXPECT_TRUE(session.Unsaved(second, false)) << "a share copy is no save of the project";
    EXPECT_EQ(prefs.strings[prefs::kLastSavedTime], savedTime);
    EXPECT_EQ(prefs.ints[prefs::kNextProjectNumber], 1);
    ProjectRecord back;
    ASSERT_TRUE(session.Read(copy.path, kMaxProjectFrames, back));
    EXPECT_EQ(back.frames[0].image, SessionPng("b0"));
    ASSERT_TRUE(session.Read(firstSave.path, kMaxProjectFrames, back));
    EXPECT_EQ(back.frames[0].image, SessionPng("a0"));
    // Without a share asked for, it is the normal save of the same file.
    const SessionSave normal = session.SaveForShare(Frames(1, "c"), second, kNoon + 120, false, cache);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal.path, firstSave.path);
    EXPECT_FALSE(session.Unsaved(second, false));
    // A cache folder that cannot be made fails the copy and keeps the project as it was.
    WriteOther(tmp.Path() + "/NotAFolder");
    const SessionSave failed = session.SaveForShare(Frames(1, "d"), first, kNoon, true, tmp.Path() + "/NotAFolder");
    EXPECT_FALSE(failed);
    ASSERT_TRUE(session.Read(firstSave.path, kMaxProjectFrames, back));
    EXPECT_EQ(back.frames[0].image, SessionPng("c0"));
}
