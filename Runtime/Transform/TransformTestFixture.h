#pragma once
// Test support of the transform module: a fixture that builds named game
// objects with transforms, a fake scene list, a probe component counting the
// transform messages, captured error logs and the hierarchy invariant checker.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/SceneManagerServices.h"
#include "Runtime/Core/Services/TransformServices.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CloneHierarchyService;

namespace TransformTest
{
    // A scene of the fake scene manager: its root list.
    struct FakeScene
    {
        TransformRootList roots;
        uint64_t handle = 7;
        uint64_t cullingMask = uint64_t(1) << 63; // a loaded scene's
    };
    KolviScene* AsScene(FakeScene& scene);

    // Messages received per game-object name: "parent", "children", "before".
    std::map<std::string, std::map<std::string, int>>& ReceivedMessages();
    // Called after a probe counted a message (receiver's name, message); empty between tests.
    std::function<void(const std::string&, const char*)>& MessageHook();
    // Errors logged since the fixture's set-up.
    std::vector<std::string>& LoggedErrors();

    // Checks every invariant of the record that holds `anyInTree`'s tree.
    ::testing::AssertionResult HierarchyIsValid(Transform& anyInTree);

    class Fixture : public ::testing::Test
    {
      protected:
        void SetUp() override;
        void TearDown() override;

        // A new active game object with a transform (and the probe), under
        // parent when given (local values kept).
        Transform* Make(const char* name, Transform* parent = nullptr);
        // A new game object with a RectTransform.
        Transform* MakeRect(const char* name, Transform* parent = nullptr);
        void Destroy(Transform* transform);
        Transform* Find(const char* name);

        FakeScene m_Scene;
        // The transform's instance ID per name: a destroyed transform is looked up, never
        // dereferenced.
        std::map<std::string, int32_t> m_ByName;
        // Every game object made, by instance ID (names may repeat).
        std::vector<int32_t> m_Made;
        // The hooks in place before the fixture's own, put back at tear-down.
        TransformSceneService* m_PreviousScenes = nullptr;
        GameObjectHierarchyService* m_PreviousHierarchy = nullptr;
        CloneHierarchyService* m_PreviousClone = nullptr;
    };
} // namespace TransformTest
