#pragma once
// The 3D physics module tests' fixture: the module's classes registered over the transform
// fixture with a physics manager of the test's own, boxes and bodies made in one call, and
// the fixed step stepped by hand; settings stored as an older version stored them.

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsTestWarnings.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace physics_module_tests
{
    using physics_test_warnings::LoggedWarnings;

    using TransformTest::LoggedErrors;

    constexpr float kG = 9.81f;

    constexpr float kDt = 0.02f;

    // A native listener of the bodies' velocities after each step's write-back.
    class VelocityListener : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(VelocityListener, Kolvi::Component)
      public:
        VelocityListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        std::vector<Vector3f> heard;
    };

    class PhysicsModuleTest : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            PhysicsModule::RegisterClasses();
            // The player initialises the classes once every module has registered its own;
            // the transform fixture initialised them before the physics classes came, so the
            // mesh collider's message handlers (its mesh's changes and deletion) would wait
            // for whichever later suite initialises the classes again.
            TypeManager::InitializeAllTypes();
            m_Previous = GetManagerFromContext(kPhysicsManager);
            manager = Object::Produce<PhysicsManager>();
            manager->Reset();
            SetManagerInContext(kPhysicsManager, manager);
            PhysicsManager::InitializeModule();
        }
        void TearDown() override
        {
            TransformTest::Fixture::TearDown();
            PhysicsModule::Cleanup();
            PhysicsManager::CleanupModule();
            SetManagerInContext(kPhysicsManager, m_Previous);
            Object::DestroyAndFree(manager);
        }

        Transform* Box(const char* name, const Vector3f& position, const Vector3f& size, int layer = 0,
                       bool body = false)
        {
            Transform* t = Make(name);
            t->GetGameObject().SetLayer(layer);
            t->SetPosition(position);
            BoxCollider* box =
                static_cast<BoxCollider*>(GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<BoxCollider>()));
            box->SetSize(size);
            if (body)
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<Rigidbody>());
            return t;
        }
        static Rigidbody* BodyOf(Transform* t) { return t->GetGameObject().QueryComponent<Rigidbody>(); }
        static void Step(int steps = 1)
        {
            for (int i = 0; i < steps; ++i)
                PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), kDt);
        }

        PhysicsManager* manager = nullptr;
        Object* m_Previous = nullptr;
    };

    // Settings as some version stored them: that version and a few fields by name.
    struct StoredSettings
    {
        int version = 13;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<std::pair<const char*, int>> ints;
        std::vector<std::pair<const char*, bool>> bools;
        std::vector<std::pair<const char*, Vector3f>> vectors;
        static const char* GetTypeString() { return "PhysicsManager"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            for (auto& [name, value] : floats)
                transfer.Transfer(value, name);
            for (auto& [name, value] : ints)
                transfer.Transfer(value, name);
            for (auto& [name, value] : bools)
                transfer.Transfer(value, name);
            for (auto& [name, value] : vectors)
            {
                MathTransfer::Vector3 proxy{value};
                transfer.Transfer(proxy, name);
            }
        }
    };

    // A fresh manager read from `stored` through the checked reader, then checked as a load is.
    inline PhysicsManager* LoadSettings(StoredSettings stored)
    {
        PhysicsManager* loaded = Object::Produce<PhysicsManager>();
        loaded->Reset();
        ReadThroughTypeTree(stored, "PhysicsManager",
                            [&](SafeBinaryRead& reader) { loaded->VirtualRedirectTransfer(reader); });
        loaded->CheckConsistency();
        return loaded;
    }
} // namespace physics_module_tests
