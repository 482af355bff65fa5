/*
 * Checks the project counters in two ways. The first test plays scripts of saves, deletions,
 * recounts and resets on a real temporary folder with in-memory preferences, and after each step
 * compares the folder with a set of the numbers that should exist. The second calls
 * RecountProjects on a table of inputs and needs no folder.
 */
#include "app/home/ProjectNumbering.h"

#include "app/home/HomeNames.h"
#include "app/home/HomeTestPrefs.h"
#include "app/project/ProjectFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace project_numbering_tests
{
    using home::test::MemoryPrefs;
    namespace fs = std::filesystem;

    // One action of a script. Only Delete and SetNext read arg; the other kinds leave it at 0,
    // which is why {S::SaveNew} is enough.
    struct Step
    {
        enum Kind
        {
            SaveNew, // the studio saves a new project (as its project store does)
            Delete,  // a gallery tile deletes project `arg`
            Recount, // the home screen builds its gallery and the registry recounts
            Reset,   // a data-version reset clears every preference
            SetNext, // something stores `arg` as the next number
        } kind;
        int32_t arg = 0;
    };

    // The state a script runs on: the real folder, the preferences and, in files, the numbers the
    // folder should hold. Apply must change files along with the folder, or Check fails at its
    // first comparison.
    struct World
    {
        explicit World(const std::string& dir) : folder(dir) {}
        studio::ProjectFolder folder;
        MemoryPrefs prefs;
        std::set<int32_t> files;

        // The ASSERT macros need a void function and leave only this one, so the caller has to ask
        // HasFatalFailure before it goes on.
        void Apply(const Step& s)
        {
            // Taken before the step runs. Recount and Reset can use it because neither of them
            // changes a project file.
            const int32_t highest = home::HighestProjectNumber(folder);
            switch (s.kind)
            {
            case Step::SaveNew:
            {
                const int32_t n = folder.NewProjectNumber(prefs.GetInt(home::kNextProjectNumberKey, 0),
                                                          prefs.GetInt(home::kProjectCountKey, 0));
                ASSERT_GE(n, 0);
                // Has to come before the save, which would write to the same file name and hide
                // the clash.
                ASSERT_EQ(files.count(n), 0u) << "new project " << n << " overwrites an old one";
                const char bytes[] = "project";
                ASSERT_TRUE(folder.Save(studio::ProjectFolder::ProjectFileName(n), bytes, sizeof bytes));
                files.insert(n);
                // Both counters move with a save: from an empty world, the first project is
                // followed by next number n + 1 and project count 1.
                prefs.TrySetInt(home::kNextProjectNumberKey, n + 1);
                prefs.TrySetInt(home::kProjectCountKey, prefs.GetInt(home::kProjectCountKey, 0) + 1);
                break;
            }
            case Step::Delete:
                // Deleting leaves both counters alone, so they are out of step with the files
                // until the next Recount. That gap is what several scripts aim at.
                ASSERT_TRUE(fs::remove(folder.ProjectPath(s.arg)));
                files.erase(s.arg);
                break;
            case Step::Recount:
            {
                // The gallery builds one slot per number below its slot count; the tiles whose
                // file is missing remove themselves before the registry counts them.
                const int32_t slots = home::GalleryProjectSlots(prefs, highest);
                int32_t tiles = 0;
                // Counts the slots that still have a file. With files 0 and 2 there are at least 3
                // slots but only 2 tiles, so the tile count alone would give out number 2 again.
                for (int32_t n = 0; n < slots; ++n)
                    tiles += files.count(n) ? 1 : 0;
                home::RecountProjects(prefs, tiles, highest);
                break;
            }
            case Step::Reset:
                // Clears all preferences, not just the counters. With files 1 and 2 left, the
                // restore then sets both counters to 3.
                prefs.values.clear();
                home::RestoreProjectCounters(prefs, highest);
                break;
            case Step::SetNext:
                prefs.TrySetInt(home::kNextProjectNumberKey, s.arg);
                break;
            }
        }

        // What must hold after every step.
        void Check(const std::string& where)
        {
            const int32_t highest = home::HighestProjectNumber(folder);
            // The set is ordered, so its last element is the highest number. This ties the model
            // to the folder before the checks below rely on it.
            ASSERT_EQ(highest, files.empty() ? -1 : *files.rbegin()) << where;
            // Without files there is nothing a new project could overwrite, so the remaining
            // checks don't apply.
            if (highest < 0)
                return;
            // Every project file has a gallery slot.
            EXPECT_GT(home::GalleryProjectSlots(prefs, highest), highest) << where;
            // The next number a save takes is free.
            const int32_t next = folder.NewProjectNumber(prefs.GetInt(home::kNextProjectNumberKey, 0),
                                                         prefs.GetInt(home::kProjectCountKey, 0));
            EXPECT_EQ(files.count(next), 0u) << where;
            // Stricter than being free: a number in a gap left by a deletion would pass the line
            // above but fail here.
            EXPECT_GT(next, highest) << where;
        }
    };

    class ProjectNumberingTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The process id and the test name keep runs at the same time, and the tests of one
            // run, out of each other's folders.
            m_Dir = fs::temp_directory_path() / ("home-numbering-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // Process ids are reused, so a run that ended before TearDown may have left files
            // under this name.
            fs::remove_all(m_Dir);
            fs::create_directories(m_Dir);
        }
        void TearDown() override { fs::remove_all(m_Dir); }
        fs::path m_Dir;
    };

    TEST_F(ProjectNumberingTest, NewProjectsNeverOverwriteOldOnes)
    {
        struct Script
        {
            const char* name;
            std::vector<Step> steps;
        };
        using S = Step;
        // In the second script, files 0 and 2 remain after the deletion. The recount finds 2
        // tiles, but 2 is the number of an existing file, so highest + 1 keeps the next number at
        // 3. Deleting 0 and 1 instead leaves a single tile, which would point at the deleted
        // number 1.
        const Script scripts[] = {
            {"three saves", {{S::SaveNew}, {S::SaveNew}, {S::SaveNew}, {S::Recount}}},
            {"delete the middle one and recount",
             {{S::SaveNew}, {S::SaveNew}, {S::SaveNew}, {S::Delete, 1}, {S::Recount}, {S::SaveNew}, {S::Recount}}},
            {"delete the first ones and recount",
             {{S::SaveNew}, {S::SaveNew}, {S::SaveNew}, {S::Delete, 0}, {S::Delete, 1}, {S::Recount}, {S::SaveNew}}},
            {"delete the newest and recount",
             {{S::SaveNew}, {S::SaveNew}, {S::Delete, 1}, {S::Recount}, {S::SaveNew}, {S::Recount}}},
            {"reset after saves", {{S::SaveNew}, {S::SaveNew}, {S::Reset}, {S::Recount}, {S::SaveNew}, {S::Recount}}},
            {"reset after a deletion",
             {{S::SaveNew}, {S::SaveNew}, {S::SaveNew}, {S::Delete, 0}, {S::Reset}, {S::SaveNew}, {S::Recount}}},
            {"a stored number far below the files",
             {{S::SaveNew}, {S::SaveNew}, {S::SaveNew}, {S::SetNext, 0}, {S::Recount}, {S::SaveNew}}},
            {"a reset with no files", {{S::Reset}, {S::Recount}, {S::SaveNew}, {S::Recount}}},
            {"everything deleted",
             {{S::SaveNew}, {S::SaveNew}, {S::Delete, 0}, {S::Delete, 1}, {S::Recount}, {S::SaveNew}}},
        };
        for (const Script& script : scripts)
        {
            SCOPED_TRACE(script.name);
            // Each script starts from an empty folder and a new World, so no numbers carry over
            // from the script before.
            fs::remove_all(m_Dir);
            fs::create_directories(m_Dir);
            World world(m_Dir.string());
            for (size_t i = 0; i < script.steps.size(); ++i)
            {
                world.Apply(script.steps[i]);
                if (HasFatalFailure())
                    return;
                world.Check(std::string(script.name) + " step " + std::to_string(i));
            }
        }
    }

    TEST_F(ProjectNumberingTest, RecountKeepsAnEqualCountAndWritesAChangedOne)
    {
        struct Case
        {
            int32_t stored, tiles, highest;
            int32_t next;
            bool written;
        };
        // The columns are stored, tiles, highest, expected next number and written. In {3, 2, 2,
        // 3, false} the 2 tiles are raised to 2 + 1, which equals the stored 3, so nothing is
        // written. In {9, 2, 1, 2, true} the number goes down, as a recount may lower it as far as
        // highest + 1.
        const Case cases[] = {
            {5, 5, 4, 5, false},                       // equal: nothing written
            {5, 6, 5, 6, true},                        // one more tile: the count follows
            {0, 0, -1, 0, false}, {3, 2, 2, 3, false}, // a deleted project below the highest keeps the number
            {3, 2, 4, 5, true},                        // never below the highest file + 1
            {9, 2, 1, 2, true},                        // no file above: the tile count
        };
        for (const Case& c : cases)
        {
            MemoryPrefs prefs;
            prefs.values[home::kNextProjectNumberKey] = c.stored;
            const home::Recount r = home::RecountProjects(prefs, c.tiles, c.highest);
            EXPECT_EQ(r.tileCount, c.tiles);
            EXPECT_EQ(r.nextNumber, c.next) << c.stored << " " << c.tiles << " " << c.highest;
            EXPECT_EQ(r.written, c.written);
            // Reads the preference itself, so the result struct and the store must agree; no case
            // expects -1, so a missing key would show.
            EXPECT_EQ(prefs.GetInt(home::kNextProjectNumberKey, -1), c.next);
        }
    }
} // namespace project_numbering_tests
