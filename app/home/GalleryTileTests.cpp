// The home screen's behaviours on the engine. A project tile on real game objects: its refresh
// shows the loading indicator, stops the preview loop, loads the project's pictures again and
// hides the indicator; the preview's stop must leave the refresh itself running. A project gone
// meanwhile takes its tile away. The support mail's escaping.
#include "app/home/HomeNames.h"
#include "app/home/screens/AppState.h"
#include "app/home/screens/GalleryRegistry.h"
#include "app/home/screens/GalleryTiles.h"
#include "app/home/screens/HomeScreen.h"
#include "app/home/screens/HomeMail.h"
#include "app/project/ProjectFile.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "tests/support/PngEncode.h"
#include "tests/support/TemporaryFolder.h"
#include "xk/string.h"
#include "xk/utf8.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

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
            // The home screen's counters live in the preferences (the memory store here).
            RegisterPlayerPrefsBindings();
            PlayerPrefsDeleteAll();
        }
        void TearDown() override
        {
            WidgetTest::TearDown();
            PlayerPrefsDeleteAll();
            std::memcpy(GetGraphicsCaps().formatUsage, m_FormatUsage, sizeof m_FormatUsage);
            m_ScopedShell.reset();
        }

        std::string ProjectPath() const { return m_Folder.Path() + "/Project1" + home::kProjectSuffix; }
        // The home screen on an object that stays inactive, so none of its own start-up runs
        // beside what the test calls.
        Ref<studio::HomeScreen> MakeInactiveHome()
        {
            Ref<KolviEngine::GameObject> homeObject = MakePlain("Home");
            homeObject->SetActive(false);
            return AddStudioScript<studio::HomeScreen>(homeObject, "HomeScreen");
        }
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

        // A script of the studio's image on `go` (its wake waits while `go` is inactive).
        template <class T> Ref<T> AddStudioScript(Ref<KolviEngine::GameObject> go, const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
            return Ref<T>::FromRaw(
                AddScriptOfClass(go, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", name)));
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

    // A project's preview shows whole whenever its sequence starts again: a tile hidden meanwhile
    // (the new-project tile, a deleted one coming back) does not stay invisible once re-enabled.
    TEST_F(GalleryTileTest, APreviewThatStartsAgainShowsItsPictureWhole)
    {
        Run(
            [&]
            {
                WriteProject(3);
                Ref<studio::ProjectTile> tile = MakeTile();
                ASSERT_TRUE(tile);
                Ref<KolviEngine::GameObject> picture = MakeUI("Preview", MakeCanvas());
                tile->previewImage = Add<KolviEngine::UI::RawImage>(picture, "RawImage");
                ASSERT_TRUE(FramesUntilLogged("[Home] project Project1 previews 3 of 3"));
                EXPECT_EQ(tile->previewImage->get_color().a, 1.0f);

                tile->previewImage->set_color(tile->hiddenPreviewColor);
                m_TileObject->SetActive(false);
                m_TileObject->SetActive(true);
                ASSERT_TRUE(tile->previewRunning);
                const KolviEngine::Color shown = tile->previewImage->get_color();
                EXPECT_EQ(shown.r, 1.0f);
                EXPECT_EQ(shown.a, 1.0f);
            });
    }

    // The tile that woke last stays the instance while another tile goes (a deleted project's,
    // one removed for a missing file); only its own destruction clears it.
    TEST_F(GalleryTileTest, OnlyTheInstancesOwnDestructionClearsIt)
    {
        Run(
            [&]
            {
                ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
                ScriptingClassPtr tileClass =
                    ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", "ProjectTile");
                Ref<KolviEngine::GameObject> first = MakePlain("Project1"), second = MakePlain("Project2");
                Ref<studio::ProjectTile> a = Ref<studio::ProjectTile>::FromRaw(AddScriptOfClass(first, tileClass));
                Ref<studio::ProjectTile> b = Ref<studio::ProjectTile>::FromRaw(AddScriptOfClass(second, tileClass));
                ASSERT_TRUE(a && b);
                a->hasProject = b->hasProject = false;
                Frame(0.1);
                ASSERT_EQ(studio::ProjectTile::instance.raw(), b.raw());

                KolviEngine::Object::DestroyImmediate(first);
                EXPECT_EQ(studio::ProjectTile::instance.raw(), b.raw());
                KolviEngine::Object::DestroyImmediate(second);
                EXPECT_FALSE(studio::ProjectTile::instance);
            });
    }

    // Back from the studio the picture flies into the opened tile; once it has landed the
    // picture is hidden and the home screen's scroll state stands at its end.
    TEST_F(GalleryTileTest, TheReturnFlightLandsOnItsTargetAndPutsTheScrollStateAtItsEnd)
    {
        Run(
            [&]
            {
                Ref<studio::HomeScreen> home = MakeInactiveHome();
                Ref<KolviEngine::GameObject> stateObject = MakePlain("State");
                stateObject->SetActive(false);
                Ref<studio::AppState> state = AddStudioScript<studio::AppState>(stateObject, "AppState");
                ASSERT_TRUE(home && state);
                studio::HomeScreen::instance = home;
                studio::AppState::instance = state;
                Ref<KolviEngine::GameObject> canvas = MakeCanvas();
                Ref<KolviEngine::GameObject> bar = MakeUI("Scroll", canvas);
                home->scrollState = Add<KolviEngine::UI::Scrollbar>(bar, "Scrollbar");
                home->scrollState->set_value(0.25f);
                Ref<KolviEngine::GameObject> picture = MakeUI("Transition", canvas);
                Ref<KolviEngine::UI::RawImage> image = Add<KolviEngine::UI::RawImage>(picture, "RawImage");
                picture->SetActive(false);
                state->returningFromStudio = true;
                state->targetPosition = KolviEngine::Vector3(30, 40, 0);

                Ref<studio::GalleryTransitions> transitions =
                    AddStudioScript<studio::GalleryTransitions>(MakePlain("Transitions"), "GalleryTransitions");
                ASSERT_TRUE(transitions);
                transitions->transitionImage = image;
                transitions->PlayReturn();
                EXPECT_FALSE(state->returningFromStudio);
                EXPECT_TRUE(picture->get_activeSelf());
                ASSERT_TRUE(FramesUntilLogged("[Home] return done"));
                EXPECT_FALSE(picture->get_activeSelf());
                const KolviEngine::Vector3 landed = picture->get_transform()->get_position();
                EXPECT_NEAR(landed.x, 30, 1e-3);
                EXPECT_NEAR(landed.y, 40, 1e-3);
                EXPECT_NEAR(picture->get_transform()->get_localScale().x, 0.5f, 1e-4);
                EXPECT_FLOAT_EQ(home->scrollState->get_value(), 1.0f);
                studio::HomeScreen::instance = nullptr;
                studio::AppState::instance = nullptr;
            });
    }

    // Rebuilding the gallery waits a second, builds it again and hides the home screen's cover.
    TEST_F(GalleryTileTest, ARebuiltGalleryHidesTheCoverAfterASecond)
    {
        Run(
            [&]
            {
                Ref<studio::HomeScreen> home = MakeInactiveHome();
                ASSERT_TRUE(home);
                studio::HomeScreen::instance = home;
                Ref<KolviEngine::GameObject> cover = MakePlain("Cover");
                Ref<studio::GalleryRegistry> registry =
                    AddStudioScript<studio::GalleryRegistry>(MakePlain("Registry"), "GalleryRegistry");
                ASSERT_TRUE(registry);
                registry->rebuildCover = cover;
                registry->RebuildGallery();
                for (int i = 0; i < 9; ++i)
                    Frame(0.1);
                EXPECT_TRUE(cover->get_activeSelf()) << "still waiting";
                ASSERT_TRUE(FramesUntilLogged("[Home] rebuilt: project count"));
                EXPECT_EQ(LogsContaining("[Home] items before rebuild 0").size(), 1u);
                EXPECT_FALSE(cover->get_activeSelf());
                studio::HomeScreen::instance = nullptr;
            });
    }

    // The registry collects the home screen's project tiles anew on every rebuild: a second
    // rebuild counts each tile once, so the new-project number stays where the tiles put it.
    TEST_F(GalleryTileTest, EveryRebuildCountsEachTileOnce)
    {
        Run(
            [&]
            {
                Ref<studio::HomeScreen> home = MakeInactiveHome();
                ASSERT_TRUE(home);
                studio::HomeScreen::instance = home;
                for (const char* name : {"Project1", "Project2"})
                {
                    Ref<KolviEngine::GameObject> item = MakePlain(name);
                    Ref<studio::ProjectTile> tile = AddStudioScript<studio::ProjectTile>(item, "ProjectTile");
                    ASSERT_TRUE(tile);
                    tile->hasProject = false;
                    home->items->Add(item);
                }
                Ref<studio::GalleryRegistry> registry =
                    AddStudioScript<studio::GalleryRegistry>(MakePlain("Registry"), "GalleryRegistry");
                ASSERT_TRUE(registry);
                registry->Rebuild();
                registry->Rebuild();
                EXPECT_EQ(registry->tiles->get_Count(), 2);
                EXPECT_EQ(registry->tileCount, 2);
                studio::HomeScreen::instance = nullptr;
            });
    }

    // A second tap on "new project" while the first one's scene is on its way opens nothing more:
    // the studio would load twice, the second load over the first.
    TEST_F(GalleryTileTest, ANewProjectOpensOnceHoweverOftenItIsTapped)
    {
        Run(
            [&]
            {
                Ref<studio::HomeScreen> home = MakeInactiveHome();
                ASSERT_TRUE(home);
                home->StartNewProject(nullptr);
                home->StartNewProject(nullptr);
                EXPECT_EQ(LogsContaining("[Home] new project").size(), 1u);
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

namespace support_mail_tests
{
    // The support mail's texts go through the engine's URL escaping (UTF-8, lower-case hex)
    // with its "+" for a space made "%20", which a mail link reads as a space.
    TEST(SupportMail, EscapesAsTheEngineDoesWithSpacesAsPercentTwenty)
    {
        xk::test::EnsureRuntime();
        struct Case
        {
            const char* text;
            const char* escaped;
        } const cases[] = {
            {"Studio support", "Studio%20support"},
            {"a+b c", "a%2bb%20c"},
            {"\n\nDevice: iPad8,1\n", "%0a%0aDevice%3a%20iPad8%2c1%0a"},
            {"\xC3\xBC", "%c3%bc"},
            {"", ""},
        };
        for (const Case& c : cases)
            EXPECT_EQ(xk::Utf8Of(studio::SupportMail::EscapeForUrl(xk::NewStringUtf8(c.text))), c.escaped) << c.text;
        EXPECT_FALSE(studio::SupportMail::EscapeForUrl(nullptr).raw());
    }
} // namespace support_mail_tests
