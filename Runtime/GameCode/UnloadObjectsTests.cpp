/*
 * Runs one scenario against the unused-asset collection with two serializable test classes: a
 * component that points at an asset, and an asset that points at another asset. Objects under
 * fixed instance IDs stand for assets loaded from a file, one more is made at run time, and one is
 * reachable through a root callback alone. Three collections follow, each after one condition has
 * changed, and lookups by instance ID tell what survived. The scenario counts its failed checks
 * and returns the count, which the test turns into the exit code of a child process.
 */
#include "Runtime/GameCode/UnloadObjects.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{
    // An asset with one outgoing reference, so that a chain of two assets can be built.
    class GCTestAsset : public NamedObject
    {
        DECLARE_OBJECT_CLASS(GCTestAsset, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        GCTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        PPtr<GCTestAsset> dependency;
    };
    // The collection follows references through serialization, so a PPtr that is not transferred
    // here would not keep its target alive.
    template <class TransferFunction> void GCTestAsset::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(dependency, "dependency");
    }

    // The component that holds the head of the chain: game object, GCTestUser, asset 50002, asset
    // 50004.
    class GCTestUser : public Behaviour
    {
        DECLARE_OBJECT_CLASS(GCTestUser, Behaviour)
        DECLARE_OBJECT_SERIALIZE()
      public:
        GCTestUser(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        PPtr<GCTestAsset> asset;
    };
    template <class TransferFunction> void GCTestUser::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(asset, "asset");
    }

    IMPLEMENT_REGISTER_CLASS(GCTestAsset, "GCTestAsset", 95000)
    IMPLEMENT_OBJECT_SERIALIZE(GCTestAsset)
    IMPLEMENT_REGISTER_CLASS(GCTestUser, "GCTestUser", 95001)
    IMPLEMENT_OBJECT_SERIALIZE(GCTestUser)

    int32_t g_GCExtraRoot = 0;

    // Makes an asset under a chosen instance ID and marks it persistent, which is what makes the
    // collection treat it as loaded from a file and not as a run-time object.
    GCTestAsset* MakeFileAsset(int32_t id)
    {
        GCTestAsset* asset = static_cast<GCTestAsset*>(Object::Produce(TypeOf<GCTestAsset>(), id));
        Object::SetPersistent(asset, true);
        return asset;
    }
} // namespace

// The collection destroys every unreachable object of the process, so it runs
// in a forked child where other tests' objects cannot be touched.
static int RunUnusedAssetCollection()
{
    // The classes must be registered before the first Produce or CreateGameObject, which look them
    // up by type or by name.
    RegisterObjectModelClasses();
    RegisterClass_GCTestAsset();
    RegisterClass_GCTestUser();
    int failures = 0;
    // Reports a failure and goes on, so one run lists every broken expectation on stderr.
    auto check = [&failures](bool ok, const char* what)
    {
        if (!ok)
        {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };

    GCTestAsset* used = MakeFileAsset(50002);
    GCTestAsset* usedIndirectly = MakeFileAsset(50004);
    // Nothing refers to this one and no pointer is kept: it must go in the first collection.
    MakeFileAsset(50006);
    GCTestAsset* extraRoot = MakeFileAsset(50008);
    GCTestAsset* runtimeAsset = Object::Produce<GCTestAsset>();
    used->dependency = usedIndirectly;
    // Taken now because the second collection destroys the object, after which only its ID may be
    // used.
    int32_t runtimeID = runtimeAsset->GetInstanceID();

    GameObject* go = GameObjectUtility::CreateGameObject("User", "GCTestUser", nullptr);
    go->QueryComponent<GCTestUser>()->asset = used;

    g_GCExtraRoot = extraRoot->GetInstanceID();
    // The callback is a plain function pointer, so the lambda can capture nothing and reads the ID
    // from the global.
    void (*markExtra)() = []
    { UnusedAssetCollector::MarkInstanceID(g_GCExtraRoot, *UnusedAssetCollector::GetCurrent()); };
    // Held in an optional so that the registration can be ended in the middle of the function,
    // before the last collection.
    std::optional<decltype(GlobalCallbacks::Get().collectUnusedAssetRoots)::ScopedRegistration> extraRoots;
    extraRoots.emplace(GlobalCallbacks::Get().collectUnusedAssetRoots, markExtra);

    GarbageCollectSharedAssets(false, false);
    check(FindObjectByInstanceID(50002) != nullptr, "referenced asset kept");
    check(FindObjectByInstanceID(50004) != nullptr, "asset reached through a referenced asset kept");
    check(FindObjectByInstanceID(50006) == nullptr, "unreferenced file asset unloaded");
    check(FindObjectByInstanceID(50008) != nullptr, "asset marked by a root callback kept");
    check(FindObjectByInstanceID(runtimeID) != nullptr, "run-time asset kept unless asked");
    check(FindObjectByInstanceID(go->GetInstanceID()) == go, "game object kept");

    // With unloadRuntimeAssets set, not being loaded from a file no longer makes an object a root,
    // so the unreferenced run-time asset goes while the chain from the game object holds.
    GarbageCollectSharedAssets(false, true);
    check(FindObjectByInstanceID(runtimeID) == nullptr, "unreferenced run-time asset unloaded on request");
    check(FindObjectByInstanceID(50002) != nullptr, "referenced asset still kept");

    // Both remaining reasons to live end here: the callback that marked 50008, and the game object
    // whose component led to 50002 and from there to 50004.
    extraRoots.reset();
    GameObjectUtility::DestroyObjectHighLevel(go);
    GarbageCollectSharedAssets(false, false);
    check(FindObjectByInstanceID(50002) == nullptr, "asset unloaded after its user is gone");
    check(FindObjectByInstanceID(50004) == nullptr, "dependency unloaded after its user is gone");
    check(FindObjectByInstanceID(50008) == nullptr, "callback root unloaded once the callback is gone");
    return failures;
}

TEST(UnusedAssets, UnreferencedFileAssetsAreUnloadedAndReachableOnesKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child at once, without static destructors or atexit handlers, which would
    // otherwise run over a process whose objects have been collected.
    EXPECT_EXIT(std::_Exit(RunUnusedAssetCollection() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
