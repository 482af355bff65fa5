/*
 * Runs PlaceSoundFile on real files in temporary folders and checks both the returned placement
 * and what is on disk afterwards. The first test goes through the successful outcomes from a table
 * of starting folders, the second through failures. Put and Get write and read whole files in
 * binary, so contents are compared byte for byte.
 */
#include "app/sound/SoundFilePlacement.h"

#include "app/project/ProjectFolder.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace studio;
using testsupport::TemporaryFolder;

namespace placementtests
{
    void Put(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before a placement reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string Get(const std::string& path)
    {
        std::vector<uint8_t> v;
        // The marker matches none of the expected contents, so an absent file shows up as a plain
        // mismatch in the test output.
        return ReadWholeFile(path, v) ? std::string(v.begin(), v.end()) : "<missing>";
    }
} // namespace placementtests

using namespace placementtests;

// Where an imported sound goes: never a copy onto itself, the same bytes reused, other bytes
// under the name left alone (the sound takes a free name), else a copy under its own name.
TEST(SoundFilePlacement, ASoundNeverReplacesAnotherFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> inFolder; // name, bytes
        bool sourceInFolder;
        const char* placedAs;
        bool copied;
        // Lists the files to check after the placement, including those that were there before, so
        // an overwritten neighbour fails the case.
        std::vector<std::pair<const char*, const char*>> after;
    } cases[] = {
        {"a new name", {}, false, "beep.wav", true, {{"beep.wav", "SOUND"}}},
        {"the same bytes there", {{"beep.wav", "SOUND"}}, false, "beep.wav", false, {{"beep.wav", "SOUND"}}},
        {"other bytes there",
         {{"beep.wav", "OTHER"}},
         false,
         "beep-2.wav",
         true,
         {{"beep.wav", "OTHER"}, {"beep-2.wav", "SOUND"}}},
        {"two taken names",
         {{"beep.wav", "OTHER"}, {"beep-2.wav", "THIRD"}},
         false,
         "beep-3.wav",
         true,
         {{"beep.wav", "OTHER"}, {"beep-2.wav", "THIRD"}, {"beep-3.wav", "SOUND"}}},
        {"a numbered copy of the same bytes",
         {{"beep.wav", "OTHER"}, {"beep-2.wav", "SOUND"}},
         false,
         "beep-2.wav",
         false,
         {{"beep.wav", "OTHER"}, {"beep-2.wav", "SOUND"}}},
        {"the folder's own file", {{"beep.wav", "SOUND"}}, true, "beep.wav", false, {{"beep.wav", "SOUND"}}},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder tmp("placement");
        // The projects folder is a subfolder, which lets the outside source carry the same name,
        // beep.wav, without being the same file.
        const std::string folder = tmp.Path() + "/Documents";
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : c.inFolder)
            Put(folder + "/" + name, bytes);
        // With sourceInFolder set, the source path is the target path itself, which takes the
        // same-file branch before any bytes are read.
        std::string source = folder + "/beep.wav";
        if (!c.sourceInFolder)
        {
            source = tmp.Path() + "/beep.wav";
            Put(source, "SOUND");
        }
        const SoundPlacement placed = PlaceSoundFile(folder, source);
        // An assertion rather than an expectation: after a failed placement the name and content
        // checks below would mean nothing.
        ASSERT_TRUE(placed) << c.name << ": " << placed.error;
        EXPECT_EQ(placed.fileName, c.placedAs) << c.name;
        EXPECT_EQ(placed.copied, c.copied) << c.name;
        for (const auto& [name, bytes] : c.after)
            EXPECT_EQ(Get(folder + "/" + name), bytes) << c.name << ": " << name;
    }
}

TEST(SoundFilePlacement, AFailedPlacementNamesNoFile)
{
    TemporaryFolder tmp("placement");
    struct Case
    {
        const char* name;
        std::string folder, source;
    } cases[] = {
        {"no such sound", tmp.Path(), tmp.Path() + "/missing.wav"},
        {"a folder as the sound", tmp.Path(), tmp.Path()},
        {"no projects folder", tmp.Path() + "/gone", tmp.Path() + "/beep.wav"},
    };
    // The last case needs a readable source, so that its failure comes from saving into the absent
    // folder and not from reading the sound.
    Put(tmp.Path() + "/beep.wav", "SOUND");
    for (const Case& c : cases)
    {
        const SoundPlacement placed = PlaceSoundFile(c.folder, c.source);
        EXPECT_FALSE(placed) << c.name;
        // An empty name matters as much as the false result, since a caller may store the name in
        // a project.
        EXPECT_TRUE(placed.fileName.empty()) << c.name;
        EXPECT_FALSE(placed.error.empty()) << c.name;
    }
}
