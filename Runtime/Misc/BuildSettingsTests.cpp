/*
 * Exercises scene look-up, tags and sorting layers, the manager context and the byte form of three
 * settings objects. The fixture registers the object classes before each test, since the tests
 * create their objects through Object::Produce; they free them with Object::DestroyAndFree. The
 * manager context outlives a single test, so the test that replaces the player settings there
 * first saves the old pointer and puts it back at the end.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <gtest/gtest.h>
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    class SettingsFixture : public ::testing::Test
    {
      protected:
        void SetUp() override { RegisterObjectModelClasses(); }
    };

    TEST_F(SettingsFixture, SceneLookUpByNameAndPath)
    {
        BuildSettings* settings = Object::Produce<BuildSettings>();
        // Two entries share the last component "home" apart from case, so a look-up by bare name
        // also shows that the lower index wins. The last entry has two dots in its file name.
        settings->scenes = {core::string("Assets/Scenes/Home.kolvi"), core::string("Assets/Scenes/Editor.kolvi"),
                            core::string("Other/home.kolvi"), core::string("Assets/Extra/Editor.scene.kolvi")};
        settings->AwakeFromLoad(kDidLoadFromDisk);

        struct Case
        {
            const char* name;
            int index;
        };
        const Case cases[] = {
            {"Home", 0}, // last component, no extension
            {"home", 0}, // ASCII case ignored without '/'
            {"EDITOR", 1},
            {"Editor.scene", 3},               // only the last extension is dropped
            {"Assets/Scenes/Editor.kolvi", 1}, // a path matches an entry itself
            {"Other/home.kolvi", 2},
            {"Scenes/Editor", 1}, // entry less "Assets/" and extension
            {"Other/home", 2},
            {"scenes/editor", -1}, // paths compare exactly
            {"Missing", -1},
            {"", -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(settings->GetSceneIndex(c.name), c.index);
        }
        // Four scenes give the indices 0 to 3, so 3 is the last valid one and 4 is just past the
        // end.
        EXPECT_EQ(settings->GetLevelFileName(3), "level3");
        EXPECT_EQ(settings->GetLevelFileName(4), "");
        EXPECT_EQ(settings->GetScenePathFromName("editor"), "Assets/Scenes/Editor.kolvi");
        EXPECT_EQ(BuildSettings::MakeFullScenePath("Scenes/Home"), "Assets/Scenes/Home.kolvi");
        EXPECT_EQ(BuildSettings::MakeFullScenePath("Assets/Home.kolvi"), "Assets/Home.kolvi");
        Object::DestroyAndFree(settings);
    }

    TEST_F(SettingsFixture, SortingLayersLayersAndTags)
    {
        TagManager* tags = Object::Produce<TagManager>();
        tags->Reset();
        tags->AddSortingLayer("Foreground", 12);
        struct Case
        {
            uint32_t id;
            int32_t value;
        };
        // ID 12 was added after the layer with ID 0 and so has value 1. The unknown ID 99 gives 0,
        // the same as ID 0, so the value alone cannot tell the two apart; IsValidSortingLayerID
        // can.
        const Case before[] = {{0, 0}, {12, 1}, {99, 0}};
        for (const Case& c : before)
            EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(c.id), c.value) << c.id;
        EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(1), 12u);
        // There are two layers, with values 0 and 1; a value past either end gives ID 0.
        EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(2), 0u);
        EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-1), 0u);
        EXPECT_TRUE(tags->IsValidSortingLayerID(0));
        EXPECT_TRUE(tags->IsValidSortingLayerID(12));
        EXPECT_FALSE(tags->IsValidSortingLayerID(13));
        EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName("Foreground"), 12u);

        EXPECT_EQ(tags->StringToLayer("UI"), 5);
        EXPECT_EQ(tags->StringToLayer("Ignore Raycast"), 2);
        EXPECT_EQ(tags->StringToLayer("Nope"), -1);
        // Tags and layers are numbered apart: 5 is the "UI" layer above and the "MainCamera" tag
        // here.
        EXPECT_EQ(tags->StringToTag("MainCamera"), 5);
        int32_t custom = tags->AddTag("Brush");
        EXPECT_EQ(custom, 20000);
        EXPECT_STREQ(tags->TagToString(custom), "Brush");
        Object::DestroyAndFree(tags);
    }

    TEST_F(SettingsFixture, TagNameErrors)
    {
        core::string error;
        // Failure is reported twice, by -1 and by a text that differs for an empty name and for an
        // unknown one.
        EXPECT_EQ(TagNameToIDOrError("", &error), -1);
        EXPECT_EQ(error, "Tag: tag name is null or empty.");
        EXPECT_EQ(TagNameToIDOrError("Unknown", &error), -1);
        EXPECT_EQ(error, "Tag: Unknown is not defined.");
        EXPECT_EQ(TagNameToIDOrError("Player", &error), 6);
    }

    TEST_F(SettingsFixture, ManagersLeaveTheContextWhenDestroyed)
    {
        PlayerSettings* previous = GetPlayerSettingsOrNull();
        SetManagerInContext(kPlayerSettings, nullptr);
        EXPECT_EQ(GetActiveColorSpace(), -1);
        EXPECT_FALSE(GetRunInBackground());
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        EXPECT_TRUE(RegisterManagerInContext(settings));
        EXPECT_EQ(GetManagerFromContext(kPlayerSettings), settings);
        settings->m_ActiveColorSpace = 1;
        EXPECT_EQ(GetActiveColorSpace(), 1);
        Object::DestroyAndFree(settings);
        // Destruction must empty the slot, or the context would keep a pointer to freed memory.
        EXPECT_EQ(GetManagerFromContext(kPlayerSettings), nullptr);
        EXPECT_EQ(GetManagerFromContext(-1), nullptr);
        EXPECT_EQ(GetManagerFromContext(24), nullptr);
        // This test uses only EXPECT checks, which do not return early, so the old pointer goes
        // back even when one fails.
        SetManagerInContext(kPlayerSettings, previous);
    }

    TEST_F(SettingsFixture, SettingsSurviveAByteRoundTripAndDescribeTheirLayout)
    {
        PlayerSettings* player = Object::Produce<PlayerSettings>();
        player->productName = "Flipbook";
        player->m_ActiveColorSpace = 1;
        player->m_ColorGamuts = {3, 0};
        player->prepareIOSForRecording = true;
        player->m_SplashScreenLogos.resize(2);
        // Only the second logo gets a duration, so the check on the copy also shows that the
        // element keeps its place.
        player->m_SplashScreenLogos[1].duration = 4.5f;
        BuildSettings* build = Object::Produce<BuildSettings>();
        build->scenes = {core::string("Assets/Home.kolvi"), core::string("Assets/Editor.kolvi")};
        build->m_GraphicsAPIs = {16, 11};
        build->isDebugBuild = true;
        TagManager* tags = Object::Produce<TagManager>();
        tags->AddTag("Brush");
        tags->AddSortingLayer("Foreground", 12);

        Object* originals[] = {player, build, tags};
        for (Object* original : originals)
        {
            SCOPED_TRACE(original->GetType()->GetName());
            TypeTree tree;
            ASSERT_TRUE(BuildObjectTypeTree(original, 0, tree));
            EXPECT_STREQ(tree.Root().Type(), original->GetType()->GetName());
            EXPECT_GT(tree.NodeCount(), 3u);

            std::vector<uint8_t> bytes;
            WriteObjectToVector(*original, bytes);
            // Made from the runtime type, so the copy has the original's class though the array
            // holds plain Object pointers.
            Object* copy = Object::Produce(original->GetType());
            ReadObjectFromVector(*copy, bytes);
            copy->AwakeFromLoad(kDidLoadFromDisk);
            std::vector<uint8_t> again;
            WriteObjectToVector(*copy, again);
            // Equal bytes cover the transferred fields without naming them, and show that
            // AwakeFromLoad did not alter stored data. A field left out of the transfer would not
            // show here; the value checks below can catch that.
            EXPECT_EQ(again, bytes);

            // The cast gives null for another class, so one of the three blocks runs in each pass.
            if (PlayerSettings* p = dynamic_kolvi_object_cast<PlayerSettings>(copy))
            {
                EXPECT_EQ(p->GetProductName(), "Flipbook");
                ASSERT_FALSE(p->GetColorGamuts().empty());
                EXPECT_EQ(p->GetColorGamuts()[0], 3);
                EXPECT_TRUE(p->prepareIOSForRecording);
                ASSERT_EQ(p->m_SplashScreenLogos.size(), 2u);
                EXPECT_EQ(p->m_SplashScreenLogos[1].duration, 4.5f);
            }
            if (BuildSettings* b = dynamic_kolvi_object_cast<BuildSettings>(copy))
            {
                // Look-up works on the copy's own scenes: "Assets/Editor.kolvi" is at index 1.
                EXPECT_EQ(b->GetSceneIndex("editor"), 1);
                EXPECT_EQ(b->m_GraphicsAPIs, (std::vector<int32_t>{16, 11}));
                EXPECT_TRUE(b->isDebugBuild);
            }
            if (TagManager* t = dynamic_kolvi_object_cast<TagManager>(copy))
            {
                EXPECT_EQ(t->StringToTag("Brush"), 20000);
                EXPECT_EQ(t->GetSortingLayerUniqueIDFromName("Foreground"), 12u);
                EXPECT_EQ(t->StringToLayer("UI"), 5);
            }
            Object::DestroyAndFree(copy);
        }
        for (Object* original : originals)
            Object::DestroyAndFree(original);
    }

} // namespace
