#include "Runtime/Serialize/StreamPath.h"

#include "Runtime/File/Tests/TestFileServices.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
    // The bundle's data folder as the player sets it: the folder relative paths resolve against.
    class ResolveStreamPathTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_Services.Acquire();
            namespace fs = std::filesystem;
            fs::create_directories(m_Data + "/sub");
            for (const std::string& file : {m_Data + "/sharedassets0.resource", m_Data + "/sub/mesh.res",
                                            m_Data + "/..hidden", m_Root.PathOf("outside.res")})
                std::ofstream(file) << "bytes";
            fs::create_symlink(m_Root.PathOf("outside.res"), m_Data + "/out.link");
            fs::create_symlink(m_Root.Path(), m_Data + "/up");
            fs::create_symlink("sub/mesh.res", m_Data + "/in.link");
            m_DataFolder = std::make_unique<ScopedCurrentDirectory>(m_Data.c_str());
        }
        void TearDown() override
        {
            m_DataFolder.reset();
            m_Services.Release();
        }

        testsupport::TemporaryFolder m_Root{"stream-path"};
        const std::string m_Data = m_Root.PathOf("Data");
        std::unique_ptr<ScopedCurrentDirectory> m_DataFolder;
        TestFileServices m_Services;
    };

    TEST_F(ResolveStreamPathTest, PathsStayInsideTheDataFolder)
    {
        struct Case
        {
            const char* stored;
            const char* refusal;  // a part of the reason, or null when the path resolves
            const char* resolved; // inside the data folder, when it resolves
        } const cases[] = {
            {"sharedassets0.resource", nullptr, "sharedassets0.resource"},
            {"sub/mesh.res", nullptr, "sub/mesh.res"},
            {"in.link", nullptr, "in.link"},
            {"..hidden", nullptr, "..hidden"},
            // Absent files resolve: their open fails with its own message.
            {"missing.res", nullptr, "missing.res"},
            {"../../../../etc/passwd", "a \"..\" segment", nullptr},
            {"sub/../../outside.res", "a \"..\" segment", nullptr},
            {"sub/..", "a \"..\" segment", nullptr},
            {"/etc/passwd", "an absolute path", nullptr},
            {"~/.profile", "an absolute path", nullptr},
            {"out.link", "a link that leads out of it", nullptr},
            {"up/outside.res", "a link that leads out of it", nullptr},
            {"", "no file name", nullptr},
        };
        for (const Case& c : cases)
        {
            core::string path;
            const char* refusal = ResolveStreamPath(c.stored, path);
            if (c.refusal == nullptr)
            {
                EXPECT_EQ(refusal, nullptr) << c.stored << ": " << refusal;
                EXPECT_EQ(std::string(path.c_str()), m_Data + "/" + c.resolved) << c.stored;
            }
            else
            {
                ASSERT_NE(refusal, nullptr) << c.stored;
                EXPECT_NE(std::string(refusal).find(c.refusal), std::string::npos) << c.stored << ": " << refusal;
            }
        }
    }

    // The same rule below a folder of the caller's choosing (the application's folder, for the
    // full-screen movie's paths): a path is taken relative to it and never leads out of it.
    TEST(ResolvePathBelowFolder, PathsStayBelowTheFolder)
    {
        namespace fs = std::filesystem;
        testsupport::TemporaryFolder root("path-below");
        const std::string app = root.PathOf("Movie.app");
        fs::create_directories(app + "/Data/Raw");
        std::ofstream(app + "/Data/Raw/colours.mp4") << "movie";
        std::ofstream(root.PathOf("outside.mp4")) << "movie";
        fs::create_symlink(root.PathOf("outside.mp4"), app + "/Data/Raw/out.mp4");
        struct Case
        {
            const char* stored;
            const char* refusal; // a part of the reason, or null when the path resolves below the folder
        } const cases[] = {
            {"Data/Raw/colours.mp4", nullptr},
            {"Data/Raw/missing.mp4", nullptr},
            {"../outside.mp4", "a path outside the data folder (a \"..\" segment)"},
            {"Data/Raw/../../../outside.mp4", "a path outside the data folder (a \"..\" segment)"},
            {"Data/Raw/out.mp4", "a path outside the data folder (a link that leads out of it)"},
            {"/etc/passwd", "a path outside the data folder (an absolute path)"},
            {"", "no file name"},
        };
        for (const Case& c : cases)
        {
            core::string path;
            const char* refusal = ResolvePathBelowFolder(c.stored, core::string(app.c_str()), path);
            if (c.refusal == nullptr)
            {
                EXPECT_EQ(refusal, nullptr) << c.stored << ": " << refusal;
                EXPECT_EQ(std::string(path.c_str()), app + "/" + c.stored);
            }
            else
            {
                ASSERT_NE(refusal, nullptr) << c.stored;
                EXPECT_STREQ(refusal, c.refusal) << c.stored;
            }
        }
    }

} // namespace
