// A project tile on real game objects: its refresh shows the loading indicator, stops the
// preview loop, loads the project's pictures again and hides the indicator; the preview's stop
// must leave the refresh itself running. A project gone meanwhile takes its tile away.
#include "app/home/HomeNames.h"
#include "app/home/screens/GalleryTiles.h"
#include "app/project/ProjectFile.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "tests/support/PngEncode.h"
#include "tests/support/TemporaryFolder.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace gallery_tile_tests
{
    using xk::Ref;

    // The tiles' own pictures are 400 x 225: such a thumbnail decodes straight to pixels.
    std::vector<uint8_t> Thumbnail(uint8_t shade)
    {
        std::vector<uint8_t> rgba(400u * 225u * 4u, shade);
        return testsupport::EncodeRgbaPng(rgba, 400, 225);
    }

    class GalleryTileTest : public widget_tests::WidgetTest
    {
      protected:
        struct Shell : NullShellServices
        {
            core::string documents;
            core::string DocumentsFolder() override { return documents; }
        };

        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Shell.documents = m_Folder.Path().c_str();
            m_ScopedShell = std::make_unique<ScopedService<ShellServices>>(&m_Shell);
            // The tiles' textures (ARGB32 and RGBA32) are sampled, as on a real device.
            std::memcpy(m_FormatUsage, GetGraphicsCaps().formatUsage, sizeof m_FormatUsage);
            for (uint32_t& usage : GetGraphicsCaps().formatUsage)
                usage |= 1u << kUsageSample;
        }
        void TearDown() override
        {
            WidgetTest::TearDown();
            std::memcpy(GetGraphicsCaps().formatUsage, m_FormatUsage, sizeof m_FormatUsage);
            m_ScopedShell.reset();
        }

        std::string ProjectPath() const { return m_Folder.Path() + "/Project1" + home::kProjectSuffix; }
        void WriteProject(int frames)
        {
            studio::ProjectRecord project;
            for (int i = 0; i < frames; ++i)
                project.frames.push_back({Thumbnail(uint8_t(40 * i)), Thumbnail(uint8_t(40 * i))});
            std::vector<uint8_t> file;
            ASSERT_TRUE(studio::WriteProjectFile(project, file, 1));
            std::ofstream(ProjectPath(), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }

        // The tile "Project1" with a loading indicator, started with its first frame.
        Ref<studio::ProjectTile> MakeTile()
        {
            m_TileObject = MakePlain("Project1");
            m_Indicator = MakePlain("Loading");
            m_Indicator->get_transform()->SetParent(m_TileObject->get_transform());
            m_Indicator->SetActive(false);
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
            Ref<studio::ProjectTile> tile = Ref<studio::ProjectTile>::FromRaw(AddScriptOfClass(
                m_TileObject, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", "ProjectTile")));
            if (tile)
                tile->loadingIndicator = m_Indicator;
            return tile;
        }

        // Frames of 0.1 s until a log line holds `text` `count` times; false after 100.
        bool FramesUntilLogged(const char* text, size_t count = 1)
        {
            for (int i = 0; i < 100; ++i)
            {
                if (LogsContaining(text).size() >= count)
                    return true;
                Frame(0.1);
            }
            return false;
        }

        testsupport::TemporaryFolder m_Folder{"gallery-tile"};
        Shell m_Shell;
        std::unique_ptr<ScopedService<ShellServices>> m_ScopedShell;
        Ref<KolviEngine::GameObject> m_TileObject, m_Indicator;
        uint32_t m_FormatUsage[kGraphicsFormatCount] = {};
    };

    TEST_F(GalleryTileTest, ARefreshStopsThePreviewLoadsThePicturesAgainAndHidesTheIndicator)
    {
        Run(
            [&]
            {
                WriteProject(6);
                Ref<studio::ProjectTile> tile = MakeTile();
                ASSERT_TRUE(tile);
                const char* const previews = "[Home] project Project1 previews 3 of 6";
                ASSERT_TRUE(FramesUntilLogged(previews));
                ASSERT_TRUE(FramesUntilLogged("[Home] Project1 shows picture 1 of 3"));

                tile->Refresh();
                EXPECT_TRUE(m_Indicator->get_activeSelf());
                // The preview holds its picture through the wait (it would have moved on
                // within 0.168 s).
                const int32_t shown = tile->shownFrame;
                for (int i = 0; i < 4; ++i)
                {
                    Frame(0.1);
                    EXPECT_EQ(tile->shownFrame, shown) << i;
                    EXPECT_TRUE(m_Indicator->get_activeSelf()) << i;
                }
                // A project saved meanwhile is what the tile shows after the refresh.
                WriteProject(10);
                ASSERT_TRUE(FramesUntilLogged("[Home] project Project1 previews 3 of 10"));
                EXPECT_FALSE(m_Indicator->get_activeSelf());
                EXPECT_EQ(tile->previewFrames->get_Count(), 3);
                // The new pictures play from the first (the old loop stopped before its third).
                EXPECT_TRUE(FramesUntilLogged("[Home] Project1 shows picture 2 of 3"));
                EXPECT_EQ(LogsContaining("[Home] Project1 shows picture 0 of 3").size(), 2u);
                EXPECT_EQ(LogsContaining(previews).size(), 1u);
            });
    }

    TEST_F(GalleryTileTest, ARefreshOfAProjectGoneMeanwhileTakesTheTileAway)
    {
        Run(
            [&]
            {
                WriteProject(2);
                Ref<studio::ProjectTile> tile = MakeTile();
                ASSERT_TRUE(tile);
                ASSERT_TRUE(FramesUntilLogged("[Home] project Project1 previews 2 of 2"));
                tile->Refresh();
                ASSERT_EQ(std::remove(ProjectPath().c_str()), 0);
                ASSERT_TRUE(FramesUntilLogged("[Home] no project file for Project1"));
                Frame(0.1);
                EXPECT_FALSE(m_TileObject);
                EXPECT_FALSE(m_Indicator);
            });
    }
} // namespace gallery_tile_tests
