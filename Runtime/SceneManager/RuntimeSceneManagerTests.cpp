/*
 * Drives the scene manager through its public calls and checks scene records, root lists, manager
 * slots and the events that come out. A fixture builds a new manager for each of its tests, with
 * the file services and persistent manager that the loading thread reads through, and registers
 * free functions that append log entries and scene events to file-level vectors. Scenes are
 * created empty, put into a state by hand, or really queued and then drained or abandoned.
 * Unloading can free a scene record or an object, so handles and instance IDs are saved beforehand
 * and looked up afterwards. Tests that replace an entry of the global manager context put the
 * saved one back at their end.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace scenemanagertests
{
    // A level manager with no data of its own, so that a test can register its type for a
    // level-manager slot and see which instance the manager binds, creates or destroys.
    class TestLevelSettings : public LevelGameManager
    {
        DECLARE_OBJECT_CLASS(TestLevelSettings, LevelGameManager)
      public:
        TestLevelSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    };
    IMPLEMENT_REGISTER_CLASS(TestLevelSettings, "TestLevelSettings", 95340)

    std::vector<std::pair<int, std::string>> s_Logged; // (log type, message)
    // Scene handles as (previous, current), in the order the changes were reported.
    std::vector<std::pair<int32_t, int32_t>> s_ActiveChanges;
    std::vector<int32_t> s_Unloaded;
    // The handle of the scene that an object left, one entry per reported move; the object itself
    // is not recorded.
    std::vector<int32_t> s_SceneChangedFrom;
    std::vector<std::pair<int32_t, int32_t>> s_Merged;

    // The callbacks are free functions without a user pointer, which is why they write to the
    // vectors above rather than to members of the fixture.
    void CaptureLog(const LogEntry& entry, LogType type, bool)
    {
        s_Logged.emplace_back(int(type), entry.message);
    }
    void OnActiveChanged(int32_t previous, int32_t current)
    {
        s_ActiveChanges.emplace_back(previous, current);
    }
    void OnUnloaded(int32_t handle)
    {
        s_Unloaded.push_back(handle);
    }
    void OnSceneChanged(GameObject*, int32_t from)
    {
        s_SceneChangedFrom.push_back(from);
    }
    void OnMerged(int32_t source, int32_t destination)
    {
        s_Merged.emplace_back(source, destination);
    }

    // Owns the surroundings of a scene manager for one test. SetUp builds them from the bottom up
    // and TearDown takes them apart with the users first, so a new service has to find its place
    // in both orders.
    class SceneManagerTest : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            TransformTest::Fixture::SetUp();
            // A manager left from earlier code would bring its scenes along. Replacing it gives
            // the test an empty scene list and no active scene, and the pointer has to be fetched
            // after that.
            DestroySceneManager();
            manager = &GetSceneManager();
            // Load operations read through the persistent manager on the loading thread.
            fileServices.Acquire();
            // An existing persistent manager is shared and left alone. The flag makes TearDown
            // destroy one just when it was created here.
            if (GetPersistentManagerPtr() == nullptr)
            {
                PathNamePersistentManager::Create();
                ownsPersistentManager = true;
            }
            // The vectors outlive a single test, so what an earlier test recorded has to go before
            // the callbacks start to add entries.
            s_Logged.clear();
            s_ActiveChanges.clear();
            s_Unloaded.clear();
            s_SceneChangedFrom.clear();
            s_Merged.clear();
            RegisterLogCallback(&CaptureLog);
            GlobalCallbacks& callbacks = GlobalCallbacks::Get();
            callbacks.activeSceneChanged.Register(&OnActiveChanged);
            callbacks.sceneUnloaded.Register(&OnUnloaded);
            callbacks.gameObjectSceneChanged.Register(&OnSceneChanged);
            callbacks.scenesMerged.Register(&OnMerged);
        }
        void TearDown() override
        {
            // The recorders are withdrawn before the managers go, so events and messages from the
            // teardown itself are not captured.
            GlobalCallbacks& callbacks = GlobalCallbacks::Get();
            callbacks.activeSceneChanged.Unregister(&OnActiveChanged);
            callbacks.sceneUnloaded.Unregister(&OnUnloaded);
            callbacks.gameObjectSceneChanged.Unregister(&OnSceneChanged);
            callbacks.scenesMerged.Unregister(&OnMerged);
            UnregisterLogCallback(&CaptureLog);
            // The preload manager goes first because its operations hold scene records and its
            // thread reads through the persistent manager. The scene manager follows, then the
            // persistent manager, then the file services underneath.
            DeletePreloadManager();
            DestroySceneManager();
            if (ownsPersistentManager)
                DestroyPersistentManager();
            fileServices.Release();
            TransformTest::Fixture::TearDown();
        }

        // A listed scene in the given state.
        KolviScene* MakeScene(const char* path, int buildIndex, int state)
        {
            // Sets the state directly on a new record. No load operation is queued, no level
            // managers are bound and the active scene does not change, so a test that needs those
            // has to do it itself. The pointer is borrowed: the scene list holds the reference.
            KolviScene* scene = manager->CreateScene(core::string(path), buildIndex, kMemSceneLoad);
            scene->SetLoadingState(state);
            return scene;
        }

        // Compares type and whole text, so expecting 1 catches a missing message, a changed
        // wording and a message logged twice.
        int CountLogged(LogType type, const std::string& text) const
        {
            int n = 0;
            for (const auto& [logged, message] : s_Logged)
                if (logged == int(type) && message == text)
                    ++n;
            return n;
        }

        // Points to the process-wide manager and is valid from SetUp until TearDown destroys it.
        RuntimeSceneManager* manager = nullptr;
        TestFileServices fileServices;
        bool ownsPersistentManager = false;
    };

    // Needs no fixture: the function under test is static and gets its build settings as an
    // argument, so registered classes are enough.
    TEST(RuntimeSceneManager, ResolvesRequestsThroughTheBuildSettings)
    {
        RegisterObjectModelClasses();
        BuildSettings* settings = Object::Produce<BuildSettings>();
        settings->scenes = {"Assets/Menu.kolvi", "Assets/Levels/Forest.kolvi", "Assets/Levels/Cave.kolvi"};
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        struct Case
        {
            const char* name;
            int index;
            bool found;
            int resolvedIndex;
            const char* level;
            const char* shared;
        };
        // With an empty name the index decides: 2 gives level2 and sharedassets2.assets. With
        // index -1 the name decides, whatever its case: "forest" finds Forest.kolvi at position 1
        // and so gives level1. Index 3 is one past the end of the three scenes.
        const Case cases[] = {
            {"", 2, true, 2, "level2", "sharedassets2.assets"},
            {"forest", -1, true, 1, "level1", "sharedassets1.assets"},
            {"", 3, false, 3, "", ""},
            {"", -1, false, -1, "", ""},
            {"Missing", -1, false, -1, "", ""},
        };
        for (const Case& c : cases)
        {
            // A copy, because the call writes the resolved index back through its reference. For
            // "forest" it goes in as -1 and comes out as 1.
            int index = c.index;
            core::string scenePath, levelPath, sharedPath;
            EXPECT_EQ(
                RuntimeSceneManager::ResolveScenePaths(*settings, c.name, index, scenePath, levelPath, sharedPath),
                c.found)
                << c.name << " " << c.index;
            // A refused request has no paths to compare, so the last three columns of such a row
            // are not checked.
            if (!c.found)
                continue;
            EXPECT_EQ(index, c.resolvedIndex);
            EXPECT_STREQ(levelPath.c_str(), c.level);
            EXPECT_STREQ(sharedPath.c_str(), c.shared);
            EXPECT_STREQ(scenePath.c_str(), settings->scenes[size_t(index)].c_str());
        }
        Object::DestroyAndFree(settings);
    }

    TEST_F(SceneManagerTest, UnresolvedLoadRequestsLogTheirReasonAndGiveNoOperation)
    {
        BuildSettings* settings = Object::Produce<BuildSettings>();
        settings->scenes = {"Assets/Menu.kolvi", "Assets/Forest.kolvi"};
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The build settings slot is global. Its old entry is kept here and put back before the
        // test's settings are freed, so the context is not left pointing at a destroyed object.
        Object* saved = GetManagerFromContext(kBuildSettings);
        SetManagerInContext(kBuildSettings, settings);
        struct Case
        {
            const char* name;
            int index;
            const char* message;
        };
        const Case cases[] = {
            {"", 3,
             "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo "
             "add a scene to the build settings use the menu File->Build Settings..."},
            {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
            {"Cave", -1,
             "Scene 'Cave' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
             "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        };
        for (const Case& c : cases)
        {
            // Cleared per case, so that the count of 1 below belongs to this request alone.
            s_Logged.clear();
            EXPECT_EQ(manager->LoadSceneAsync(c.name, c.index, LoadSceneParameters{}, false), nullptr);
            EXPECT_EQ(CountLogged(kLogTypeError, c.message), 1) << c.message;
        }
        // A refused request must fail before a scene record is made; otherwise three dead records
        // would be listed here.
        EXPECT_EQ(manager->GetSceneCount(), 0);
        SetManagerInContext(kBuildSettings, saved);
        Object::DestroyAndFree(settings);
    }

    TEST_F(SceneManagerTest, ResolvedLoadRequestsQueueTheSceneWithItsFiles)
    {
        BuildSettings* settings = Object::Produce<BuildSettings>();
        settings->scenes = {"Assets/Menu.kolvi", "Assets/Forest.kolvi", "Assets/Cave.kolvi"};
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        Object* saved = GetManagerFromContext(kBuildSettings);
        SetManagerInContext(kBuildSettings, settings);
        // An active scene that is already loaded makes the modes distinguishable: an additive load
        // leaves it in place, a single load replaces it. It is an empty scene without a path, not
        // the Menu entry of the build settings.
        KolviScene* menu = manager->CreateAndActivateEmptyScene();

        // Additive keeps the other scenes; any other mode, even one no enumerator names (managed
        // code passes the number), loads as single.
        struct Case
        {
            SceneLoadMode requestedMode;
            int expectedScenes;
        };
        // The cases build on each other. The additive load gives menu and Cave, 2 scenes, and Cave
        // is unloaded again at the end of that round. The first-scene load then replaces menu,
        // leaving 1, and mode 7 replaces that Cave with a new one, again 1.
        for (Case c : {Case{RuntimeSceneManager::kLoadAdditive, 2}, Case{RuntimeSceneManager::kLoadFirstScene, 1},
                       Case{SceneLoadMode(7), 1}})
        {
            LoadSceneParameters parameters{c.requestedMode, 0};
            s_Logged.clear();
            PreloadManagerOperation* operation = manager->LoadSceneAsync("", 2, parameters, false);
            ASSERT_NE(operation, nullptr);
            // No level file was written: the request says so, and loads an empty scene.
            EXPECT_EQ(
                CountLogged(kLogTypeError,
                            "The scene 'Assets/Cave.kolvi' cannot be loaded: level2 is missing from the data folder."),
                1);
            // New records are appended to the list, so the last one belongs to the request just
            // made, even while the scene it will replace is still listed.
            KolviScene* cave = manager->GetSceneAt(manager->GetSceneCount() - 1);
            EXPECT_STREQ(cave->GetPath().c_str(), "Assets/Cave.kolvi");
            EXPECT_STREQ(cave->GetName().c_str(), "Cave");
            EXPECT_STREQ(cave->GetSharedAssetsPath().c_str(), "sharedassets2.assets");
            // Integration runs on the main thread, so the state cannot move on before the drain
            // below, however fast the loading thread is.
            EXPECT_EQ(cave->GetLoadingState(), KolviScene::kLoading);
            int32_t handle = cave->GetHandle();
            // Completes the load and whatever was queued with it, such as the unused-asset unload
            // of a single load, before the results are read.
            GetPreloadManager().DrainAllOperations();
            EXPECT_TRUE(operation->IsDone());
            // The request came with a reference for the caller. It kept the operation alive for
            // the IsDone check and has to be given back in each round.
            operation->Release();
            EXPECT_EQ(manager->GetSceneCount(), c.expectedScenes);
            KolviScene* loaded = manager->GetSceneByHandle(handle);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->GetLoadingState(), KolviScene::kLoaded);
            if (c.requestedMode == RuntimeSceneManager::kLoadAdditive)
            {
                // The additive case has to stay first: the single loads after it unload the menu
                // scene, and the pointer must not be used from then on.
                EXPECT_EQ(manager->GetActiveScene(), menu);
                manager->UnloadSceneImmediately(*loaded, 0);
            }
            else
            {
                EXPECT_EQ(manager->GetActiveScene(), loaded);
            }
        }
        SetManagerInContext(kBuildSettings, saved);
        Object::DestroyAndFree(settings);
    }

    TEST_F(SceneManagerTest, HandlesAreNegativeEvenAndNeverObjectInstanceIDs)
    {
        KolviScene* a = MakeScene("Assets/A.kolvi", 0, KolviScene::kLoaded);
        // Made between the two scenes, so that object IDs and scene handles are handed out
        // alternately and a clash between them would show below.
        Transform* t = Make("Object");
        KolviScene* b = MakeScene("Assets/Levels/B.kolvi", 1, KolviScene::kLoaded);
        KolviScene& keep = manager->GetDontDestroyOnLoadScene();
        for (KolviScene* scene : {a, b, &keep})
        {
            EXPECT_LT(scene->GetHandle(), 0);
            EXPECT_EQ(scene->GetHandle() % 2, 0);
            EXPECT_EQ(FindObjectByInstanceID(scene->GetHandle()), nullptr);
            EXPECT_NE(scene->GetHandle(), t->GetInstanceID());
            EXPECT_NE(scene->GetHandle(), t->GetGameObjectPtr()->GetInstanceID());
        }
        EXPECT_NE(a->GetHandle(), b->GetHandle());
        // The name is the last part of the path without its extension: "Assets/Levels/B.kolvi"
        // gives "B".
        EXPECT_STREQ(b->GetName().c_str(), "B");
        // The list never holds the DontDestroyOnLoad scene, but its handle finds it.
        EXPECT_EQ(manager->GetSceneCount(), 2);
        EXPECT_EQ(manager->GetSceneByHandle(keep.GetHandle()), &keep);
        EXPECT_STREQ(keep.GetPath().c_str(), "DontDestroyOnLoad");
        EXPECT_STREQ(keep.GetName().c_str(), "DontDestroyOnLoad");
        EXPECT_EQ(manager->GetSceneByHandle(b->GetHandle()), b);
        EXPECT_EQ(manager->GetSceneByHandle(0), nullptr);
        // The lower-case "b" finds the scene named "B"; the path lookup below is given the exact
        // path.
        EXPECT_EQ(manager->FindSceneByName(core::string("b")), b);
        EXPECT_EQ(manager->FindSceneByPath(core::string("Assets/A.kolvi")), a);
        EXPECT_EQ(manager->FindSceneByBuildIndex(1), b);
        // An unloaded scene can still be listed. GetLiveScenes has to leave it out although
        // nothing removed it, so the answer is a alone.
        b->SetLoadingState(KolviScene::kUnloaded);
        std::vector<KolviScene*> live;
        manager->GetLiveScenes(live);
        EXPECT_EQ(live, std::vector<KolviScene*>{a});
    }

    // Two scenes are listed but just one is loaded. Counting list entries instead of loaded scenes
    // would let the last usable scene go.
    TEST_F(SceneManagerTest, TheLastLoadedSceneIsNotUnloadedWhileAnotherStillLoads)
    {
        KolviScene* loaded = MakeScene("Assets/A.kolvi", 0, KolviScene::kLoaded);
        KolviScene* loading = MakeScene("Assets/B.kolvi", 1, KolviScene::kLoading);
        EXPECT_FALSE(manager->CanUnloadScene(*loading));
        EXPECT_FALSE(manager->UnloadSceneImmediately(*loaded, 0));
        // Counted before the asynchronous request below, which is refused by the same check and
        // would log the warning once more.
        EXPECT_EQ(
            CountLogged(kLogTypeWarning,
                        "Unloading the last loaded scene Assets/A.kolvi(build index: 0), is not supported. Please "
                        "use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."),
            1);
        EXPECT_EQ(manager->UnloadSceneAsync(*loaded, 0), nullptr);
        EXPECT_EQ(loaded->GetLoadingState(), KolviScene::kLoaded);
        EXPECT_EQ(manager->GetSceneCount(), 2);
        // Scenes that are not listed are never unloadable.
        EXPECT_FALSE(manager->CanUnloadScene(manager->GetDontDestroyOnLoadScene()));
    }

    TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheEarlierOtherLoadedScene)
    {
        KolviScene* first = manager->CreateEmptyScene(0);
        KolviScene* second = manager->CreateEmptyScene(0);
        KolviScene* third = manager->CreateEmptyScene(0);
        ASSERT_TRUE(manager->SetActiveScene(third));
        // Activating the scene that is already active reports no change, so false here does not
        // mean that the scene was unsuitable.
        EXPECT_FALSE(manager->SetActiveScene(third));
        Transform* root = Make("Root");
        Make("Child", root);
        int32_t rootID = root->GetInstanceID();
        EXPECT_EQ(root->GetScene(), third);
        EXPECT_EQ(third->GetRootCount(), 1);

        // Drops the change recorded when the third scene was activated, so that the single entry
        // expected below comes from the unload.
        s_ActiveChanges.clear();
        // The record may be freed by the unload, and the events carry handles, so the handle is
        // saved first.
        int32_t handle = third->GetHandle();
        EXPECT_TRUE(manager->UnloadSceneImmediately(*third, 0));
        // The first and second scene are both loaded and could take over; the one earlier in the
        // list wins.
        EXPECT_EQ(manager->GetActiveScene(), first);
        ASSERT_EQ(s_ActiveChanges.size(), 1u);
        EXPECT_EQ(s_ActiveChanges[0], std::make_pair(handle, first->GetHandle()));
        EXPECT_EQ(s_Unloaded, std::vector<int32_t>{handle});
        EXPECT_EQ(FindObjectByInstanceID(rootID), nullptr);
        EXPECT_EQ(manager->GetSceneCount(), 2);
        EXPECT_EQ(manager->GetSceneAt(1), second);
        m_ByName.clear();
        m_Made.clear();
    }

    TEST_F(SceneManagerTest, UnloadingEndsWhenARootRefusesDestruction)
    {
        // Gives new objects a scene to join that is not the one to be unloaded. It also shows that
        // the unload below concerns an inactive scene.
        manager->CreateAndActivateEmptyScene();
        KolviScene* scene = manager->CreateEmptyScene(0);
        Transform* guarded = Make("Guarded");
        Transform* plain = Make("Plain");
        for (Transform* t : {guarded, plain})
        {
            // New objects have joined the active scene. AddRoot ignores a transform that is
            // already in a root list, so the transform must be unlinked before it can join the
            // other scene.
            manager->RemoveRoot(*t);
            manager->AddRoot(*scene, *t);
        }
        GameObject* guardedObject = guarded->GetGameObjectPtr();
        // The refusing root comes first in the list. If the unload stopped at it, or tried it
        // again and again, the plain one behind it would survive or the call would not return.
        guardedObject->SetHideFlags(kDontAllowDestruction);
        int32_t plainID = plain->GetGameObjectPtr()->GetInstanceID();
        // The internal unload keeps the scene listed, so its record can still be read afterwards.
        manager->UnloadSceneInternal(*scene, 0);
        EXPECT_EQ(scene->GetRootCount(), 0);
        EXPECT_EQ(FindObjectByInstanceID(plainID), nullptr);
        // Kept alive by its flag, and no longer in the unloaded scene.
        EXPECT_EQ(guarded->GetScene(), nullptr);
        // With the flag gone the object can be destroyed normally again after the test.
        guardedObject->SetHideFlags(0);
    }

    TEST_F(SceneManagerTest, RemovingTheActiveSceneLeavesNoActiveScene)
    {
        KolviScene* only = manager->CreateAndActivateEmptyScene();
        EXPECT_EQ(manager->GetActiveScene(), only);
        // Goes past the refusal to unload the last loaded scene, which the public unload calls
        // would give here. The record stays listed, so the pointer remains valid until
        // RemoveScene.
        manager->UnloadSceneInternal(*only, 0);
        EXPECT_EQ(manager->GetActiveScene(), only); // no other loaded scene to take over
        // Drops the list's reference, so the scene must not be touched through the pointer from
        // here on.
        EXPECT_TRUE(manager->RemoveScene(*only));
        EXPECT_EQ(manager->GetActiveScene(), nullptr);
        EXPECT_EQ(manager->GetSceneCount(), 0);
    }

    TEST_F(SceneManagerTest, IntegrationGivesWakingRootsToTheSceneOnTopAndActivatesIt)
    {
        KolviScene* empty = manager->CreateAndActivateEmptyScene();
        KolviScene* loading = MakeScene("Assets/Level.kolvi", 0, KolviScene::kLoading);
        // From here to EndSceneIntegration, roots that wake join this scene, although the empty
        // scene is still the active one.
        manager->BeginSceneIntegration(*loading);
        EXPECT_EQ(manager->GetIntegratingScene(), loading);
        Transform* woken = Make("Woken");
        EXPECT_EQ(woken->GetScene(), loading);
        // The other scene is still loading and cannot take over, so the empty scene stays active
        // until RemoveScene clears the role.
        manager->UnloadSceneInternal(*empty, 0);
        manager->RemoveScene(*empty);
        // No active scene: the one being integrated stands in for it.
        EXPECT_EQ(manager->GetActiveScene(), loading);
        // No scene is active at this point, which is why the end of the integration also activates
        // this one. Had the empty scene stayed, an ending integration would not have taken the
        // role from it.
        manager->EndSceneIntegration(*loading, RuntimeSceneManager::kLoadFirstScene);
        EXPECT_EQ(manager->GetIntegratingScene(), nullptr);
        EXPECT_EQ(loading->GetLoadingState(), KolviScene::kLoaded);
        EXPECT_EQ(manager->GetActiveScene(), loading);
        // Objects made afterwards join the active scene.
        EXPECT_EQ(Make("Later")->GetScene(), loading);
        // Woken joined through the integration stack and Later through the active scene, which
        // makes 2.
        EXPECT_EQ(loading->GetRootCount(), 2);
    }

    TEST_F(SceneManagerTest, RootListsFollowParentingAndKeepTheFirstScene)
    {
        KolviScene* a = manager->CreateAndActivateEmptyScene();
        // Not activated, so both objects made below join the first scene.
        KolviScene* b = manager->CreateEmptyScene(0);
        Transform* root = Make("Root");
        Transform* other = Make("Other");
        EXPECT_EQ(a->GetRootCount(), 2);
        // Added twice: stays once, keeps its first scene.
        manager->AddRoot(*b, *root);
        EXPECT_EQ(root->GetScene(), a);
        EXPECT_EQ(b->GetRootCount(), 0);
        EXPECT_EQ(manager->GetRootCount(*a), 2);

        // A child leaves the root list, so the count drops from 2 to 1, but it still answers the
        // scene of its root.
        ASSERT_TRUE(other->SetParent(root));
        EXPECT_EQ(a->GetRootCount(), 1);
        EXPECT_EQ(other->GetScene(), a);
        // Without a parent the transform is a root again and joins the end of the list of the
        // scene it was in.
        ASSERT_TRUE(other->SetParent(nullptr));
        EXPECT_EQ(a->GetRootTransforms(), (std::vector<int32_t>{root->GetInstanceID(), other->GetInstanceID()}));

        // Detaching does not destroy: the transforms live on without a scene and can be added to
        // another one.
        manager->DetachAllRoots(*a);
        EXPECT_EQ(a->GetRootCount(), 0);
        EXPECT_EQ(root->GetScene(), nullptr);
    }

    TEST_F(SceneManagerTest, DontDestroyOnLoadTakesRootsOnly)
    {
        KolviScene* scene = manager->CreateAndActivateEmptyScene();
        Transform* root = Make("Root");
        Transform* child = Make("Child", root);
        KolviScene& keep = manager->GetDontDestroyOnLoadScene();

        EXPECT_FALSE(manager->DontDestroyOnLoad(*child));
        EXPECT_EQ(CountLogged(kLogTypeWarning,
                              "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects."),
                  1);
        // Creating the objects may have reported scene changes too, so the list is emptied to
        // leave the move alone.
        s_SceneChangedFrom.clear();
        EXPECT_TRUE(manager->DontDestroyOnLoad(*root)); // a component stands for its game object
        EXPECT_EQ(root->GetScene(), &keep);
        EXPECT_EQ(scene->GetRootCount(), 0);
        EXPECT_EQ(keep.GetRootCount(), 1);
        EXPECT_EQ(s_SceneChangedFrom, std::vector<int32_t>{scene->GetHandle()});
        // The object is already in the DontDestroyOnLoad scene. A repeated call still answers
        // true, but nothing moves and no event may follow.
        s_SceneChangedFrom.clear();
        EXPECT_TRUE(manager->DontDestroyOnLoad(*root->GetGameObjectPtr()));
        EXPECT_TRUE(s_SceneChangedFrom.empty());
        // Objects that are neither game objects nor components answer false silently.
        BuildSettings* asset = Object::Produce<BuildSettings>();
        // The warning about the child object is still recorded and would make the check for
        // silence fail.
        s_Logged.clear();
        EXPECT_FALSE(manager->DontDestroyOnLoad(*asset));
        EXPECT_TRUE(s_Logged.empty());
        Object::DestroyAndFree(asset);

        std::set<int32_t> kept;
        manager->CollectDontDestroyOnLoadObjects(kept);
        EXPECT_TRUE(kept.count(root->GetGameObjectPtr()->GetInstanceID()));

        // The first scene load starts by detaching the kept roots.
        manager->DetachAllRoots(keep);
        EXPECT_EQ(keep.GetRootCount(), 0);
        EXPECT_EQ(root->GetScene(), nullptr);
    }

    TEST_F(SceneManagerTest, MergeMovesRootsInOrderAndUnloadsTheSource)
    {
        KolviScene* destination = manager->CreateAndActivateEmptyScene();
        Transform* d1 = Make("D1");
        KolviScene* source = manager->CreateEmptyScene(0);
        // The transform joined the destination when it was made. Unlinking and adding it again
        // leaves it the single root there.
        manager->RemoveRoot(*d1);
        manager->AddRoot(*destination, *d1);
        Transform* s1 = Make("S1");
        Transform* s2 = Make("S2");
        // Both were made while the destination was active and joined it, so they are unlinked
        // there before they join the source, in the order the result is compared in.
        manager->RemoveRoot(*s1);
        manager->RemoveRoot(*s2);
        manager->AddRoot(*source, *s1);
        manager->AddRoot(*source, *s2);
        // The merge unloads the source and drops its record, so its handle has to be read before.
        int32_t sourceHandle = source->GetHandle();

        // Must return before anything else happens: a scene merged into itself would otherwise end
        // up unloaded together with its own roots.
        manager->MergeScenes(*source, *source); // same scene: nothing
        EXPECT_EQ(source->GetRootCount(), 2);
        s_SceneChangedFrom.clear();
        manager->MergeScenes(*source, *destination);
        // The destination's own root stays in front and the moved ones follow in their old order:
        // D1, then S1 and S2.
        EXPECT_EQ(destination->GetRootTransforms(),
                  (std::vector<int32_t>{d1->GetInstanceID(), s1->GetInstanceID(), s2->GetInstanceID()}));
        EXPECT_EQ(s1->GetScene(), destination);
        // One event for each of the two moved roots, naming the scene they left.
        EXPECT_EQ(s_SceneChangedFrom, (std::vector<int32_t>{sourceHandle, sourceHandle}));
        EXPECT_EQ(s_Merged, (std::vector<std::pair<int32_t, int32_t>>{{sourceHandle, destination->GetHandle()}}));
        EXPECT_EQ(manager->GetSceneByHandle(sourceHandle), nullptr);
        EXPECT_EQ(manager->GetSceneCount(), 1);
    }

    TEST_F(SceneManagerTest, DroppingAllLoadedScenesKeepsOnlyLoadingOnes)
    {
        KolviScene* active = manager->CreateAndActivateEmptyScene();
        Transform* root = Make("Root");
        // Already unloading when the call comes. It is dropped like a loaded scene and its
        // sceneUnloaded event runs as well.
        KolviScene* unloading = MakeScene("Assets/U.kolvi", 1, KolviScene::kUnloading);
        KolviScene* loading = MakeScene("Assets/L.kolvi", 2, KolviScene::kLoading);
        // Both records leave the list below, so their handles are read while the pointers are
        // still good.
        int32_t activeHandle = active->GetHandle();
        int32_t unloadingHandle = unloading->GetHandle();

        manager->DropAllLoadedScenes();
        // The events come in list order; the loading scene has none.
        EXPECT_EQ(s_Unloaded, (std::vector<int32_t>{activeHandle, unloadingHandle}));
        EXPECT_EQ(manager->GetSceneCount(), 1);
        EXPECT_EQ(manager->GetSceneAt(0), loading);
        EXPECT_EQ(manager->GetActiveScene(), nullptr);
        // The objects stay (the caller destroys what it wants), detached from any scene.
        EXPECT_EQ(root->GetScene(), nullptr);
        // A link left in place would point into the list of a scene that is gone, and AddRoot
        // would ignore the transform later.
        EXPECT_FALSE(root->m_SceneRootLink.IsLinked());
    }

    TEST_F(SceneManagerTest, UnloadingEveryScenePreservesObjectsWithTheKeepBit)
    {
        manager->CreateAndActivateEmptyScene();
        Transform* gone = Make("Gone");
        Transform* kept = Make("Kept");
        int32_t goneID = gone->GetGameObjectPtr()->GetInstanceID();
        int32_t keptID = kept->GetGameObjectPtr()->GetInstanceID();
        // The keep bit is one of the hide flags.
        const uint32_t keep = Object::kKeepBit >> Object::kHideFlagsShift;
        GameObject* keptObject = kept->GetGameObjectPtr();
        // Setting replaces the flags as a whole, so the present ones are read and combined with
        // the keep bit.
        keptObject->SetHideFlags(keptObject->GetHideFlags() | keep);
        // A free function whose implementation the scene manager provides for as long as it
        // exists, so it acts on the fixture's manager.
        UnloadScenesAndUnusedObjects();
        EXPECT_EQ(FindObjectByInstanceID(goneID), nullptr);
        ASSERT_NE(FindObjectByInstanceID(keptID), nullptr);
        // The kept object does not keep its scene: the list is empty although the object is alive.
        EXPECT_EQ(manager->GetSceneCount(), 0);
        // Takes just the keep bit off again, so that the object no longer survives a later
        // cleanup.
        keptObject->SetHideFlags(keptObject->GetHideFlags() & ~keep);
    }

    TEST_F(SceneManagerTest, AbandonedLoadsAreUnloadedAndRemoved)
    {
        KolviScene* active = manager->CreateAndActivateEmptyScene();
        PreloadManager& preload = GetPreloadManager();
        KolviScene* loading = nullptr;
        PreloadManagerOperation* operation = nullptr;
        {
            // The loading thread must not take the operation meanwhile.
            Mutex::AutoLock gate(preload.GetGateMutex());
            LoadSceneParameters additive{RuntimeSceneManager::kLoadAdditive, 0};
            operation = manager->CreateSceneAndLoadOperation(core::string("Assets/L.kolvi"), core::string("no-level"),
                                                             core::string(), 0, additive, false, &loading);
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->GetLoadingState(), KolviScene::kLoading);
            EXPECT_EQ(manager->GetSceneCount(), 2);
            int32_t handle = loading->GetHandle();
            // The operation keeps the record alive after it left the lists.
            loading->Retain();
            // Normally called once the loading thread has stopped. Here the held gate gives the
            // same condition, as the operation cannot be taken meanwhile.
            manager->AbandonLoadingScenes();
            EXPECT_EQ(s_Unloaded, std::vector<int32_t>{handle});
            EXPECT_EQ(manager->GetSceneByHandle(handle), nullptr);
            EXPECT_EQ(manager->GetSceneCount(), 1);
            EXPECT_EQ(manager->GetActiveScene(), active);
            EXPECT_EQ(loading->GetLoadingState(), KolviScene::kUnloaded);
            // Before the call there were four references: the scene list, the loading list, the
            // operation and this test. The two lists have let go, which leaves 2.
            EXPECT_EQ(loading->GetRefCount(), 2); // this test and the operation
        }
        // Comes after the gate's block has ended, so the loading thread is not held off while it
        // is being stopped.
        StopPreloadManager();
        DeletePreloadManager();
        // The caller's reference outlives the preload manager. Once the operation is gone its hold
        // on the scene ends too, so the count falls from 2 to 1.
        operation->Release();
        // An abandoned load must not put its scene back into the list when its operation goes
        // away.
        EXPECT_EQ(manager->GetSceneCount(), 1);
        EXPECT_EQ(loading->GetRefCount(), 1);
        loading->Release();
    }

    TEST_F(SceneManagerTest, LevelManagersAreBoundFromTheLoadedObjectsOrCreated)
    {
        // A class registration lasts for the whole process, so a repeated run of the test in the
        // same process must not register the type again.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterClass_TestLevelSettings();
        }
        ManagerContext& context = GetManagerContext();
        // The type and the instance of the slot are both global, so both are saved here and
        // restored at the end.
        const Kolvi::Type* savedType = context.m_ManagerTypes[kRenderSettings];
        Object* savedManager = GetManagerFromContext(kRenderSettings);
        // Has to precede the creation of the empty scene, because missing level managers are
        // created from the types registered at that moment.
        context.m_ManagerTypes[kRenderSettings] = TypeOf<TestLevelSettings>();

        // Created for an empty scene, installed when it becomes active.
        KolviScene* empty = manager->CreateAndActivateEmptyScene();
        Object* created = manager->GetLevelManager(*empty, kRenderSettings);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->GetType(), TypeOf<TestLevelSettings>());
        EXPECT_EQ(GetManagerFromContext(kRenderSettings), created);
        // The lightmap settings exist once the lighting classes are registered.
        Object* lightmapSettings = manager->GetLevelManager(*empty, kLightmapSettings);
        if (context.m_ManagerTypes[kLightmapSettings] == nullptr)
            EXPECT_EQ(lightmapSettings, nullptr);
        else
        {
            ASSERT_NE(lightmapSettings, nullptr);
            EXPECT_EQ(lightmapSettings->GetType(), context.m_ManagerTypes[kLightmapSettings]);
        }
        // The level-manager slots run from 20 to 23, so 19 is just below the range and must answer
        // null.
        EXPECT_EQ(manager->GetLevelManager(*empty, 19), nullptr);

        // Taken from the loaded objects; a second one of the type is refused.
        Object* first = Object::Produce(TypeOf<TestLevelSettings>());
        Object* second = Object::Produce(TypeOf<TestLevelSettings>());
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The order in the queue decides: the first object of a type gets the slot, and a later
        // one of the same type is logged and left out.
        queue.Add(*first);
        queue.Add(*second);
        KolviScene* loaded = MakeScene("Assets/L.kolvi", 0, KolviScene::kLoading);
        manager->BindLevelManagers(*loaded, &queue);
        EXPECT_EQ(manager->GetLevelManager(*loaded, kRenderSettings), first);
        EXPECT_EQ(CountLogged(kLogTypeError, "Multiple managers are loaded of type: TestLevelSettings"), 1);
        // The refused object was not taken over by the scene, so DestroyLevelManagers would not
        // reach it and the test frees it itself.
        Object::DestroyAndFree(second);

        int32_t createdID = created->GetInstanceID();
        int32_t firstID = first->GetInstanceID();
        // SetActiveScene takes loaded scenes alone and would answer false in the loading state.
        loaded->SetLoadingState(KolviScene::kLoaded);
        ASSERT_TRUE(manager->SetActiveScene(loaded));
        EXPECT_EQ(GetManagerFromContext(kRenderSettings), first);
        // The empty scene may go now because another scene is loaded. Its own level manager is
        // destroyed with it, while the one installed for the active scene stays.
        EXPECT_TRUE(manager->UnloadSceneImmediately(*empty, 0));
        EXPECT_EQ(FindObjectByInstanceID(createdID), nullptr);
        manager->DestroyLevelManagers(*loaded);
        EXPECT_EQ(FindObjectByInstanceID(firstID), nullptr);
        // Destroying an installed level manager also empties its slot in the context, so nobody
        // finds the destroyed object there.
        EXPECT_EQ(GetManagerFromContext(kRenderSettings), nullptr);

        context.m_ManagerTypes[kRenderSettings] = savedType;
        SetManagerInContext(kRenderSettings, savedManager);
    }
} // namespace scenemanagertests
