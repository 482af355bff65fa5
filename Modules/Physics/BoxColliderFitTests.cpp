// A box collider added to a game object fits what the object's renderer draws, in the
// object's own space; without a renderer, or with nothing drawn, it is the unit box. A box
// added at run time to a statically combined renderer says at the next step that it may not
// fit.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsTestWarnings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using physics_test_warnings::LoggedWarnings;

    // Runs each test against a freshly produced PhysicsManager placed in the manager context, and
    // hands the slot back to its former holder afterwards.
    class BoxColliderFitTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            // The classes are registered before InitializeAllTypes runs, and the types are
            // initialised before Produce makes a manager from one of them.
            RegisterObjectModelClasses();
            PhysicsModule::RegisterClasses();
            TypeManager::InitializeAllTypes();
            // Kept so that TearDown can restore it; the slot may hold null here, which is put back
            // just the same.
            m_Previous = GetManagerFromContext(kPhysicsManager);
            m_Manager = Object::Produce<PhysicsManager>();
            m_Manager->Reset();
            SetManagerInContext(kPhysicsManager, m_Manager);
            PhysicsManager::InitializeModule();
            // Drops whatever set-up itself logged, so a test starts from an empty list.
            LoggedWarnings().clear();
        }
        void TearDown() override
        {
            // The base fixture goes first, while the physics module and its manager still exist;
            // the manager is freed last, once the context slot no longer points at it.
            RendererTest::TearDown();
            PhysicsModule::Cleanup();
            PhysicsManager::CleanupModule();
            SetManagerInContext(kPhysicsManager, m_Previous);
            Object::DestroyAndFree(m_Manager);
        }

        PhysicsManager* m_Manager = nullptr;
        Object* m_Previous = nullptr;
    };

    // Each case builds a crate at (5, 0, 0), adds a box to it, then checks the fitted size and
    // centre and the warnings of a single step.
    TEST_F(BoxColliderFitTest, ABoxFitsWhatItsObjectDraws)
    {
        physics_test_warnings::ScopedCapture capture;
        // The trailing "Crate" is the object's hierarchy path, which the report queue appends
        // after a space when it logs the message.
        const std::string mayNotFit =
            "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined "
            "meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the "
            "BoxColliders in the Editor or avoid setting the GameObject to Static. Crate";
        struct Case
        {
            const char* what;
            bool renderer;
            // Centre and half extents, so extents of (1, 2, 3) are expected back as a size of (2,
            // 4, 6).
            AABB bounds;
            Vector3f scale;
            // Degrees about the Y axis. A box fitted to the world bounds after a quarter turn
            // would read (6, 4, 2); the case expects (2, 4, 6), the size in the object's own
            // space.
            float turn;
            bool staticBatch;
            bool active;
            // Expected in the object's space, so the scale of (2, 3, 4) leaves the size at (2, 4,
            // 6).
            Vector3f size;
            // For the combined case the bounds are world ones: (0, 1, 0) seen from a crate at (5,
            // 0, 0) is (-5, 1, 0).
            Vector3f center;
            std::vector<std::string> warnings;
        } const cases[] = {
            {"drawn bounds",
             true,
             AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)),
             Vector3f(1, 1, 1),
             0,
             false,
             true,
             Vector3f(2, 4, 6),
             Vector3f(0, 1, 0),
             {}},
            {"scaled object",
             true,
             AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)),
             Vector3f(2, 3, 4),
             0,
             false,
             true,
             Vector3f(2, 4, 6),
             Vector3f(0, 1, 0),
             {}},
            {"quarter turn",
             true,
             AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)),
             Vector3f(1, 1, 1),
             90,
             false,
             true,
             Vector3f(2, 4, 6),
             Vector3f(0, 0, 0),
             {}},
            {"nothing drawn",
             true,
             AABB(Vector3f(0, 1, 0), Vector3f(0, 0, 0)),
             Vector3f(1, 1, 1),
             0,
             false,
             true,
             Vector3f(1, 1, 1),
             Vector3f(0, 0, 0),
             {}},
            {"no renderer", false, AABB(), Vector3f(1, 1, 1), 0, false, true, Vector3f(1, 1, 1), Vector3f(0, 0, 0), {}},
            // The combined geometry sits in the world, so the box is where it was drawn.
            {"statically combined",
             true,
             AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)),
             Vector3f(1, 1, 1),
             0,
             true,
             true,
             Vector3f(2, 4, 6),
             Vector3f(-5, 1, 0),
             {mayNotFit}},
            {"combined, inactive",
             true,
             AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)),
             Vector3f(1, 1, 1),
             0,
             true,
             false,
             Vector3f(2, 4, 6),
             Vector3f(-5, 1, 0),
             {}},
        };
        for (const Case& c : cases)
        {
            LoggedWarnings().clear();
            Transform* crate = Make("Crate");
            // Away from the origin, so that world and local centres differ and the combined cases
            // can tell them apart.
            crate->SetPosition(Vector3f(5, 0, 0));
            crate->SetLocalScale(c.scale);
            crate->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), c.turn * kDeg2Rad));
            GameObject& go = crate->GetGameObject();
            if (c.renderer)
            {
                // The renderer, its bounds and its batch state must be in place before the box is
                // added, because the fit happens during AddComponent.
                TestRenderer* renderer = AddRendererTo(go);
                ASSERT_NE(nullptr, renderer) << c.what;
                renderer->SetLocalBounds(c.bounds);
                if (c.staticBatch)
                    renderer->SetStaticBatchInfo(0, 1);
            }
            // Deactivated before the box is added; the box is still expected to fit, but without a
            // warning at the step.
            if (!c.active)
                go.SetActive(false);
            auto* box = static_cast<BoxCollider*>(GameObjectUtility::AddComponent(go, TypeOf<BoxCollider>()));
            ASSERT_NE(nullptr, box) << c.what;
            for (int axis = 0; axis < 3; ++axis)
            {
                // The tolerance absorbs the rounding of the rotation and the scale.
                EXPECT_NEAR(c.size[axis], box->GetSize()[axis], 1e-4f) << c.what << " axis " << axis;
                EXPECT_NEAR(c.center[axis], box->GetCenter()[axis], 1e-4f) << c.what << " axis " << axis;
            }
            // The warning is queued when the box is added and logged by the step, so the list must
            // still be empty here.
            EXPECT_TRUE(LoggedWarnings().empty()) << c.what << ": nothing before the step";
            PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), 0.02f);
            // Compares whole lists, so a repeated warning fails as surely as a missing or
            // misworded one.
            EXPECT_EQ(c.warnings, LoggedWarnings()) << c.what;
            // Removed before the next case, whose step would otherwise run with this crate still
            // there.
            GameObjectUtility::DestroyObjectHighLevel(&go);
        }
    }
} // namespace
