#include "app/project/ProjectFolder.h"

#include "app/project/ProjectFile.h"
#include "platform/hostkit/StorageSpace.h"
#include "tests/support/SoakLength.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace studio;
using testsupport::TemporaryFolder;

namespace
{
    void Touch(const std::string& path, const std::string& content = "x")
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string Slurp(const std::string& path)
    {
        std::vector<uint8_t> v;
        if (!ReadWholeFile(path, v))
            return "<missing>";
        return std::string(v.begin(), v.end());
    }

    bool Exists(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
} // namespace

TEST(ProjectFolder, ASaveReplacesTheFileWholeAndLeavesNoTemporary)
{
    TemporaryFolder tmp("projects");
    ProjectFolder folder(tmp.PathOf("Documents/deep"));
    ASSERT_TRUE(folder.Exists());
    ASSERT_TRUE(folder.Save("Project0.kolvi", "first", 5));
    ASSERT_TRUE(folder.Save("Project0.kolvi", "second!", 7));
    EXPECT_EQ(Slurp(folder.ProjectPath(0)), "second!");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Project0.kolvi"});
}

TEST(ProjectFolder, AFailedSaveKeepsTheOldFile)
{
    TemporaryFolder tmp("projects");
    ProjectFolder folder(tmp.Path());
    ASSERT_TRUE(folder.Save("Project1.kolvi", "old", 3));
    // The temporary's name is taken by a folder: the save cannot start.
    ASSERT_EQ(::mkdir(tmp.PathOf(".Project1.kolvi.tmp").c_str(), 0755), 0);
    Touch(tmp.PathOf(".Project1.kolvi.tmp/keep"));
    SaveResult r = folder.Save("Project1.kolvi", "new", 3);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(".Project1.kolvi.tmp"), std::string::npos) << r.error;
    EXPECT_EQ(Slurp(folder.ProjectPath(1)), "old");
    // A save into a folder that is gone fails without creating anything.
    ProjectFolder gone(tmp.PathOf("x"));
    std::filesystem::remove_all(gone.Path());
    EXPECT_FALSE(gone.Save("Project1.kolvi", "new", 3));
    EXPECT_FALSE(Exists(gone.Path()));
}

TEST(ProjectFolder, ASaveLargerThanTheFreeSpaceIsRefusedBeforeWriting)
{
    TemporaryFolder tmp("projects");
    ProjectFolder folder(tmp.Path());
    ASSERT_TRUE(folder.Save("Project2.kolvi", "old", 3));
    std::optional<hk::VolumeSpace> space = hk::QueryVolumeSpace(folder.Path());
    ASSERT_TRUE(space.has_value());
    // The bytes are never read: the check comes first. More than the whole volume holds, so
    // space that other work frees meanwhile cannot let the save through.
    static const char byte = 0;
    SaveResult r = SaveFileAtomically(folder.ProjectPath(2), &byte, size_t(space->totalBytes) + 1);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.noSpace);
    EXPECT_EQ(Slurp(folder.ProjectPath(2)), "old");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Project2.kolvi"});
    // An unknown free space is no answer of 0: the query fails, the check is skipped.
    EXPECT_FALSE(hk::QueryVolumeSpace(tmp.PathOf("missing/folder")).has_value());
}

TEST(ProjectFolder, OpeningRemovesStaleTemporariesAndListingsNeverShowThem)
{
    TemporaryFolder tmp("projects");
    for (const char* name :
         {"Project3.kolvi", ".Project3.kolvi.tmp", ".Project9.kolvi.tmp", ".song.wav.tmp", "notes.tmp", ".tmp",
          "Project03.kolvi", "Project4.kolvi.bak", "Project-1.kolvi", "Project2147483648.kolvi", "Project12.kolvi"})
        Touch(tmp.PathOf(name));
    ASSERT_EQ(::mkdir(tmp.PathOf(".folder.tmp").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("Project3.kolvi", tmp.PathOf(".link.tmp").c_str()), 0);
    ProjectFolder folder(tmp.Path());
    EXPECT_EQ(Entries(tmp.Path()),
              (std::vector<std::string>{".folder.tmp", ".link.tmp", ".tmp", "Project-1.kolvi", "Project03.kolvi",
                                        "Project12.kolvi", "Project2147483648.kolvi", "Project3.kolvi",
                                        "Project4.kolvi.bak", "notes.tmp"}));
    EXPECT_EQ(folder.ListProjects(), (std::vector<int32_t>{3, 12}));
}

TEST(ProjectFolder, NewNumbersNeverNameAnExistingFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        int32_t next, count, expected;
    };
    const Case cases[] = {
        {"empty folder, no preferences", {}, 0, 0, 0},
        {"preference ahead", {"Project0.kolvi"}, 5, 1, 5},
        {"count ahead of the preference", {}, 2, 7, 7},
        {"preference behind the files (was overwritten)", {"Project0.kolvi", "Project1.kolvi"}, 0, 0, 2},
        {"gap below the highest is not reused", {"Project0.kolvi", "Project8.kolvi"}, 3, 2, 9},
        {"a folder of that name", {"Project4/"}, 4, 0, 5},
        {"negative preferences", {}, -5, -1, 0},
        {"last number taken", {"Project2147483647.kolvi"}, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder tmp("numbers");
        for (const std::string& f : c.files)
        {
            if (f.back() == '/')
                ::mkdir(tmp.PathOf("Project4.kolvi").c_str(), 0755);
            else
                Touch(tmp.PathOf(f));
        }
        ProjectFolder folder(tmp.Path());
        EXPECT_EQ(folder.NewProjectNumber(c.next, c.count), c.expected) << c.name;
    }
}

TEST(ProjectFolder, ProjectNumbersOfFileNames)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"Project0.kolvi", 0},
        {"Project17.kolvi", 17},
        {"Project2147483647.kolvi", 2147483647},
        {"Project.kolvi", -1},
        {"Project01.kolvi", -1},
        {"Project1.kolvi.tmp", -1},
        {".Project1.kolvi.tmp", -1},
        {"project1.kolvi", -1},
        {"Project1x.kolvi", -1},
        {"Project99999999999.kolvi", -1},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(ProjectFolder::ProjectNumberOf(name), number) << name;
    EXPECT_EQ(ProjectFolder::ProjectFileName(42), "Project42.kolvi");
}

// kill -9 while saving: whatever the moment, the project file afterwards is one complete
// version (the last finished one or the one being written), never torn, never gone.
namespace
{
    int g_KillAt = -1;   // the hook's count at which the child kills itself, or -1
    int g_Progress = -1; // the child's pipe to the parent, or -1
    int g_Count = 0;

    void KillHook(SaveStep)
    {
        ++g_Count;
        if (g_Progress >= 0)
        {
            const char c = 1;
            (void)!::write(g_Progress, &c, 1);
        }
        if (g_Count == g_KillAt)
            ::raise(SIGKILL);
    }

    std::vector<uint8_t> Version(int v)
    {
        // Frames of incompressible noise: the file spans several write chunks.
        ProjectRecord p;
        std::mt19937 rng{uint32_t(v)};
        for (int f = 0; f < 1 + v % 3; ++f)
        {
            std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            for (int i = 0; i < 90000; ++i)
                png.push_back(uint8_t(rng()));
            p.frames.push_back({png, {}});
        }
        p.soundFile = "v" + std::to_string(v) + ".wav";
        std::vector<uint8_t> file;
        WriteProjectFile(p, file, 1);
        return file;
    }

    // Forks a child that saves versions 1, 2, ... of Project5 until it is killed. With
    // killAt > 0 it kills itself at that hook call; otherwise the parent kills it once the
    // child reported `reports` hook calls. Returns the versions that may be on disk after it.
    void SaveUntilKilled(const std::string& folderPath, int killAt, int reports)
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(fds[0]);
            g_Progress = fds[1];
            g_KillAt = killAt;
            SetSaveHookForTesting(&KillHook);
            ProjectFolder folder(folderPath);
            for (int v = 1;; ++v)
            {
                const std::vector<uint8_t> bytes = Version(v);
                if (!folder.Save("Project5.kolvi", bytes.data(), bytes.size()))
                    ::_exit(3);
            }
        }
        ::close(fds[1]);
        int seen = 0;
        char buf[256];
        while (killAt <= 0 && seen < reports)
        {
            const ssize_t n = ::read(fds[0], buf, std::min<size_t>(sizeof(buf), size_t(reports - seen)));
            if (n <= 0)
                break;
            seen += int(n);
        }
        if (killAt <= 0)
            ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    void ExpectOneWholeVersion(const std::string& folderPath, const char* when)
    {
        ProjectFolder folder(folderPath); // removes what the killed save left
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(folder.Read("Project5.kolvi", bytes)) << when << ": the project is gone";
        ProjectRecord p;
        ProjectReadResult r = ReadProjectFile(bytes.data(), bytes.size(), p);
        ASSERT_TRUE(r) << when << ": torn project: " << r.detail;
        ASSERT_EQ(p.soundFile.front(), 'v');
        const int v = std::stoi(p.soundFile.substr(1));
        EXPECT_EQ(bytes, Version(v)) << when;
        EXPECT_EQ(Entries(folderPath), std::vector<std::string>{"Project5.kolvi"}) << when;
    }
} // namespace

TEST(ProjectFolderKill, KilledAfterEveryStepOfASave)
{
    TemporaryFolder tmp("kill");
    {
        const std::vector<uint8_t> v0 = Version(0);
        ProjectFolder(tmp.Path()).Save("Project5.kolvi", v0.data(), v0.size());
    }
    // A save makes an open, one call per 64 KiB chunk (4 to 11 here), a flush, a rename and
    // a folder flush: the first 30 hook calls cover every step of the first two saves.
    for (int at = 1; at <= 30; ++at)
    {
        SaveUntilKilled(tmp.Path(), at, 0);
        ExpectOneWholeVersion(tmp.Path(), ("kill at hook call " + std::to_string(at)).c_str());
    }
}

TEST(ProjectFolderKill, KilledAtRandomMomentsOfRepeatedSaves)
{
    TemporaryFolder tmp("kill");
    {
        const std::vector<uint8_t> v0 = Version(0);
        ProjectFolder(tmp.Path()).Save("Project5.kolvi", v0.data(), v0.size());
    }
    std::mt19937 rng(35);
    // Each pass lands its kill at one of 40 points of a save; 25 passes under the sanitizer
    // still reach inside writes, between steps and the next version's preparation (the test
    // above kills at every step).
    const int passes = testsupport::SoakLength(200, 25);
    for (int i = 0; i < passes; ++i)
    {
        // The kill lands wherever the child is once the parent read its report: inside a
        // write, between steps, or in the next version's preparation.
        const int reports = 1 + int(rng() % 40);
        SaveUntilKilled(tmp.Path(), 0, reports);
        ExpectOneWholeVersion(tmp.Path(), ("random kill " + std::to_string(i)).c_str());
    }
}
