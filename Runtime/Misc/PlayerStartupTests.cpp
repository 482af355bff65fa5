/*
 * Checks player startup and quit against the real manager context. The fixture writes manager
 * objects to a temporary serialized file, LoadGlobalManagers reads them into the slots, and the
 * tests look at those slots and at the returned error text. The quit tests need no file; they
 * replace callbacks in the player startup seams and record the calls in namespace-scope variables.
 * Slots, seams, pause state and persistent manager are shared by the whole process, so SetUp saves
 * the slots and seams, and TearDown restores or destroys things in a fixed order.
 */
#include "Runtime/Misc/PlayerStartup.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace playerstartuptests
{
    class PlayerStartupTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            GetManagerContext().InitializeClasses();
            // Only a service that is absent gets created, and a flag remembers it, so TearDown
            // leaves alone what existed before the test.
            if (GetFileSystem() == nullptr)
            {
                CreateFileSystem();
                ownsFileSystem = true;
            }
            if (AsyncReadManagerThreaded::Get() == nullptr)
            {
                AsyncReadManagerThreaded::Create();
                ownsAsyncRead = true;
            }
            const char* base = getenv("KOLVI_TEST_TMP");
            std::string dir = base ? base : "/tmp";
            // An existing directory makes mkdir fail, which does no harm here. It creates the last
            // path component only, so the parent has to exist.
            mkdir(dir.c_str(), 0755);
            // A file per test: objects loaded by an earlier test keep their identities.
            static int counter = 0;
            // The process ID keeps test processes that run side by side apart. The first test of
            // process 4321 gets "/tmp/startup-4321-1.managers" when the variable is unset.
            path = dir + "/startup-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".managers";
            savedSeams = GetPlayerStartupSeams();
            for (int slot = 0; slot < kManagerCount; ++slot)
                savedManagers[slot] = GetManagerFromContext(slot);
        }
        void TearDown() override
        {
            // The saved pointers go back first, so the context no longer refers to the loaded
            // objects when they are destroyed below.
            for (int slot = 0; slot < kManagerCount; ++slot)
                SetManagerInContext(slot, savedManagers[slot]);
            // Everything read from the file goes, so no identity outlives its manager.
            if (PersistentManager* pm = GetPersistentManagerPtr())
            {
                // Path and local ID lead to an instance ID only while the persistent manager
                // exists, so the objects must go before it. Local IDs with no live object are
                // skipped.
                for (int local = 1; local <= kManagerCount; ++local)
                    if (Object* o = FindObjectByInstanceID(pm->PathAndLocalIDToInstanceID(path.c_str(), local)))
                        Object::DestroyAndFree(o);
                DestroyPersistentManager();
            }
            FileSystemEntry(path.c_str()).Delete(false);
            GetPlayerStartupSeams() = savedSeams;
            SetPlayerPauseState(0);
            // Reverse of the creation order: the read manager goes while the file system still
            // exists.
            if (ownsAsyncRead)
                AsyncReadManagerThreaded::Destroy();
            if (ownsFileSystem)
                DestroyFileSystem();
        }

        // Writes every required manager this build has, at slot + 1; `overrides` puts
        // another class into a slot (null: leaves the slot out).
        void WriteManagers(const std::vector<std::pair<int, const Kolvi::Type*>>& overrides)
        {
            SerializedFileWriter writer;
            for (int slot : {kPlayerSettings, kInputManager, kGraphicsSettings, kBuildSettings, kQualitySettings,
                             kRuntimeInitializeOnLoadManager})
            {
                const Kolvi::Type* type = GetManagerContext().m_ManagerTypes[slot];
                // The last override for a slot wins. A null one falls through to the skip below,
                // as does a slot without a class in m_ManagerTypes.
                for (auto& o : overrides)
                    if (o.first == slot)
                        type = o.second;
                if (type == nullptr)
                    continue;
                Object* o = Object::Produce(type);
                // Slots count from 0 and local IDs from 1: PlayerSettings in slot 0 is written as
                // ID 1, BuildSettings in slot 10 as ID 11. TearDown relies on the same range.
                writer.WriteObject(*o, slot + 1);
                Object::DestroyAndFree(o);
            }
            // A failed ASSERT returns from this helper at once, before the persistent manager is
            // created.
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            PathNamePersistentManager::Create();
        }

        std::string path;
        bool ownsFileSystem = false;
        bool ownsAsyncRead = false;
        PlayerStartupSeams savedSeams;
        Object* savedManagers[kManagerCount] = {};
    };

    TEST_F(PlayerStartupTest, LoadGlobalManagersInstallsTheRequiredSlots)
    {
        WriteManagers({});
        // An empty string is the success result; the failing cases below get the message text
        // instead.
        EXPECT_EQ(LoadGlobalManagers(path.c_str()), core::string());
        ASSERT_NE(GetManagerFromContext(kPlayerSettings), nullptr);
        EXPECT_TRUE(GetManagerFromContext(kPlayerSettings)->IsDerivedFrom<PlayerSettings>());
        ASSERT_NE(GetManagerFromContext(kBuildSettings), nullptr);
        EXPECT_TRUE(GetManagerFromContext(kBuildSettings)->IsDerivedFrom<BuildSettings>());
        ASSERT_NE(GetManagerFromContext(kQualitySettings), nullptr);
    }

    TEST_F(PlayerStartupTest, WrongClassInSlotTenStopsWithTheSlotNamed)
    {
        // Slot 11 is emptied first, since a manager left there from before the test would hide how
        // far loading got.
        SetManagerInContext(kQualitySettings, nullptr);
        WriteManagers({{kBuildSettings, TypeOf<QualitySettings>()}});
        core::string error = LoadGlobalManagers(path.c_str());
        EXPECT_EQ(std::string(error.c_str()),
                  "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or "
                  "built with mismatching\r\neditor and platform support versions.");
        // Slot 0 precedes the bad slot, and the failure does not undo what was already installed.
        EXPECT_NE(GetManagerFromContext(kPlayerSettings), nullptr);
        // Slots after the bad one are not loaded.
        EXPECT_EQ(GetManagerFromContext(kQualitySettings), nullptr);
    }

    TEST_F(PlayerStartupTest, MissingManagerObjectIsAnError)
    {
        WriteManagers({{kPlayerSettings, nullptr}});
        core::string error = LoadGlobalManagers(path.c_str());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and the rest of the message stays open.
        EXPECT_EQ(std::string(error.c_str()).rfind("Failed to load PlayerSettings (internal index #0).", 0), 0u);
    }

    // Static storage lets the seam lambdas write these without capturing anything.
    bool s_Quit = false, s_Exit = false;
    int s_QuitCalls = 0;

    TEST_F(PlayerStartupTest, PrepareQuitBeforePlayerSettingsExistDoesNothing)
    {
        SetManagerInContext(kPlayerSettings, nullptr);
        GetPlayerStartupSeams().setQuitRequests = [](bool q, bool e) { s_Quit = q, s_Exit = e; };
        s_Quit = s_Exit = false;
        // With slot 0 empty the quit is allowed, yet no quit request may be raised.
        EXPECT_TRUE(PlayerPrepareQuit(false));
        EXPECT_FALSE(s_Quit);
    }

    TEST_F(PlayerStartupTest, RefusedQuitLeavesEverythingRunning)
    {
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, settings);
        PlayerStartupSeams& seams = GetPlayerStartupSeams();
        seams.setQuitRequests = [](bool q, bool e) { s_Quit = q, s_Exit = e; };
        seams.managedWantsToQuit = [] { return false; };
        // Both hooks count into one variable, so 0 after the refusal means that neither ran.
        seams.managedApplicationQuit = [] { ++s_QuitCalls; };
        seams.writePlayerPrefs = [] { ++s_QuitCalls; };
        s_QuitCalls = 0;

        EXPECT_FALSE(PlayerShutdown(false));
        EXPECT_EQ(GetPlayerPause(), 0);
        EXPECT_FALSE(s_Quit);
        EXPECT_FALSE(s_Exit);
        EXPECT_EQ(s_QuitCalls, 0);
        EXPECT_EQ(GetManagerFromContext(kPlayerSettings), settings);

        // Forced, the same refusal does not stop the quit.
        EXPECT_TRUE(PlayerPrepareQuit(true));
        // A forced prepare runs just one of the two counted hooks, once.
        EXPECT_EQ(s_QuitCalls, 1);
        // The slot is cleared before the object dies, so the context never holds a dangling
        // pointer.
        SetManagerInContext(kPlayerSettings, nullptr);
        Object::DestroyAndFree(settings);
    }

    TEST_F(PlayerStartupTest, BuiltinResourceRemapsPointIntoTheApplicationFolder)
    {
        // The remaps are read back through the persistent manager, so it has to exist first.
        PathNamePersistentManager::Create();
        RegisterBuiltinResourceFileRemaps(core::string("/app/Game.app"));
        EXPECT_EQ(std::string(GetPersistentManager().RemapToAbsolutePath("library/kolvi default resources").c_str()),
                  "/app/Game.app/Data/kolvi default resources");
    }
} // namespace playerstartuptests
