// The tracked pose driver on the widget tests' fixture: a tracker device of its own layout (a
// position and a rotation) fed state events; the driver's object follows it after updates of
// the types its settings name.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "input/Actions/InputActions.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Utilities/InputErrors.h"
#include "input/XR/TrackedPoseDriver.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tracked_pose_tests
{
    namespace kis = KolviEngine::InputSystem;
    using Driver = kis::XR::TrackedPoseDriver;
    using xk::Ref;

    // The two controls lie back to back: three floats of position fill bytes 0 to 11, four floats
    // of rotation bytes 12 to 27. Pose copies its array of seven floats onto this layout as it
    // stands, so a changed offset here needs the same change there.
    const char* const kTrackerLayout = R"({"name":"TestTracker","format":"TTRK","beforeRender":"update","controls":[
        {"name":"devicePosition","layout":"Vector3","offset":0,"format":"VEC3"},
        {"name":"deviceRotation","layout":"Quaternion","offset":12,"format":"QUAT"}]})";

    // A test starts with an inactive object whose driver already has both actions, so it can
    // choose settings before it activates the object. The fixture owns the actions and the
    // manager; the driver is given plain pointers to the actions.
    class TrackedPoseDriverTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Manager = std::make_unique<kis::InputManager>();
            // Registered before AddDevice, which asks for the layout by name.
            m_Manager->layouts().RegisterLayout(kTrackerLayout);
            m_Tracker = &m_Manager->AddDevice("TestTracker");
            m_Position = std::make_unique<kis::InputAction>("position", kis::InputActionType::Value,
                                                            "<TestTracker>/devicePosition");
            m_Rotation = std::make_unique<kis::InputAction>("rotation", kis::InputActionType::Value,
                                                            "<TestTracker>/deviceRotation");
            m_Object = MakePlain("Tracked");
            // Deactivated before the driver is added, so that the driver is not enabled while it
            // still has no actions.
            m_Object->SetActive(false);
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            m_Driver = Ref<Driver>::FromRaw(
                AddScriptOfClass(m_Object, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                                  "KolviEngine.InputSystem.XR", "TrackedPoseDriver")));
            m_Driver->SetPositionAction(m_Position.get());
            m_Driver->SetRotationAction(m_Rotation.get());
            // No pose sent by these tests has a 9 in it, so a position still at 9 shows that the
            // driver has not written it.
            m_Object->get_transform()->set_localPosition(KolviEngine::Vector3(9, 9, 9));
        }
        void TearDown() override
        {
            // The object goes first, while the actions its driver points to and the manager it
            // listens to still exist.
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(m_Object));
            m_Position.reset();
            m_Rotation.reset();
            m_Manager.reset();
            WidgetTest::TearDown();
        }
        // One update of this type with the tracker at this pose (a quarter turn about y).
        void Pose(float x, float y, float z, kis::InputUpdateType type = kis::InputUpdateType::Dynamic)
        {
            // Half of the 90 degree turn is 45 degrees, whose sine and cosine are both about
            // 0.7071: these are y and w, with x and z at zero.
            float state[7] = {x, y, z, 0.0f, 0.70710677f, 0.0f, 0.70710677f};
            namespace ll = kis::LowLevel;
            const uint32_t total = ll::StateEvent::kStateOffset + uint32_t(sizeof(state));
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            // Each event is 0.01 later than the one before, the first at 1.01, so the device does
            // not get two states of the same time.
            m_Time += 0.01;
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, m_Tracker->deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = m_Tracker->stateBlock().format;
            std::memcpy(stateEvent->state(), state, sizeof(state));
            m_Manager->Update(type, m_Pending);
            // Emptied so that the next call's update sees only its own event.
            m_Pending.Reset();
        }
        KolviEngine::Vector3 Position() { return m_Object->get_transform()->get_localPosition(); }
        float RotationY() { return m_Object->get_transform()->get_localRotation().y; }

        std::unique_ptr<kis::InputManager> m_Manager;
        kis::InputDevice* m_Tracker = nullptr;
        std::unique_ptr<kis::InputAction> m_Position, m_Rotation;
        Ref<KolviEngine::GameObject> m_Object;
        Ref<Driver> m_Driver;
        kis::LowLevel::InputEventBuffer m_Pending;
        double m_Time = 1.0;
    };

    TEST_F(TrackedPoseDriverTest, TheObjectFollowsTheTrackedPartsOfThePose)
    {
        struct Row
        {
            Driver::TrackingType tracking;
            bool movesPosition, turns;
        };
        const Row rows[] = {{Driver::TrackingType::RotationAndPosition, true, true},
                            {Driver::TrackingType::RotationOnly, false, true},
                            {Driver::TrackingType::PositionOnly, true, false}};
        for (const Row& row : rows)
        {
            // Switched off between rows, so that the start pose and the tracking type are set
            // while the driver is idle. Position 9 and the identity rotation differ from the pose
            // sent, which makes both a move and a missing move visible: RotationOnly must leave x
            // at 9 while y turns from 0 to 0.7071.
            m_Object->SetActive(false);
            m_Object->get_transform()->set_localPosition(KolviEngine::Vector3(9, 9, 9));
            m_Object->get_transform()->set_localRotation(KolviEngine::Quaternion(0, 0, 0, 1));
            m_Driver->set_trackingType(row.tracking);
            m_Object->SetActive(true);
            Pose(1, 2, 3);
            EXPECT_FLOAT_EQ(Position().x, row.movesPosition ? 1.0f : 9.0f) << int(row.tracking);
            EXPECT_FLOAT_EQ(RotationY(), row.turns ? 0.70710677f : 0.0f) << int(row.tracking);
        }
    }

    TEST_F(TrackedPoseDriverTest, UpdateTypesChooseWhichUpdatesMoveTheObject)
    {
        m_Driver->set_updateType(Driver::UpdateType::BeforeRender);
        m_Object->SetActive(true);
        Pose(1, 0, 0, kis::InputUpdateType::Dynamic);
        EXPECT_FLOAT_EQ(Position().x, 9.0f) << "a regular update does not move it";
        Pose(1, 0, 0, kis::InputUpdateType::BeforeRender);
        EXPECT_FLOAT_EQ(Position().x, 1.0f);

        // Changed while the object stays active: the new setting has to work without enabling the
        // driver again.
        m_Driver->set_updateType(Driver::UpdateType::Update);
        // x is 5 because the object already stands at 1; another 1 would hide an unwanted move.
        Pose(5, 0, 0, kis::InputUpdateType::BeforeRender);
        EXPECT_FLOAT_EQ(Position().x, 1.0f) << "a before-render update does not move it";
        Pose(5, 0, 0, kis::InputUpdateType::Dynamic);
        EXPECT_FLOAT_EQ(Position().x, 5.0f);
    }

    TEST_F(TrackedPoseDriverTest, ReplacingAnActionReleasesTheOldOneAndBindsTheNew)
    {
        m_Object->SetActive(true);
        EXPECT_TRUE(m_Position->enabled());
        // Null takes the action away from the driver: the action is disabled, though the fixture
        // still owns it, and the rotation stays bound.
        m_Driver->SetPositionAction(nullptr);
        EXPECT_FALSE(m_Position->enabled());
        EXPECT_FALSE(m_Driver->m_PositionBound);
        EXPECT_TRUE(m_Driver->m_RotationBound);
        m_Driver->SetPositionAction(m_Position.get());
        m_Object->SetActive(false);
        m_Object->SetActive(true);
        Pose(2, 0, 0);
        EXPECT_FLOAT_EQ(Position().x, 2.0f) << "bound once however often enabled";
        m_Object->SetActive(false);
        EXPECT_FALSE(m_Position->enabled());
        EXPECT_FALSE(m_Rotation->enabled());
    }

    TEST_F(TrackedPoseDriverTest, BoundActionsTakeTheObjectsNameAndAClashingNameLeavesTheActionUnbound)
    {
        // The actions were made as "position" and "rotation"; handing them to the driver in SetUp
        // renamed them, before the object was active.
        EXPECT_EQ(m_Position->name(), "Tracked tracked position");
        EXPECT_EQ(m_Rotation->name(), "Tracked tracked rotation");

        // In a map that already has the name the position action would take.
        kis::InputActionMap map("Pose");
        map.AddAction("Tracked tracked position");
        kis::InputAction& position =
            map.AddAction("position", kis::InputActionType::Value, "<TestTracker>/devicePosition");
        m_Driver->SetPositionAction(nullptr);
        EXPECT_THROW(m_Driver->SetPositionAction(&position), kis::InvalidOperationException);
        EXPECT_FALSE(m_Driver->m_PositionBound);
        // The failed binding must leave the action as it was, with its own name and not enabled.
        EXPECT_EQ(position.name(), "position");
        EXPECT_FALSE(position.enabled());
        EXPECT_TRUE(m_Driver->m_RotationBound) << "the other action stays bound";
        // The map is local and is destroyed before TearDown destroys the driver, so the driver has
        // to let go of its action here.
        m_Driver->SetPositionAction(nullptr);
        m_Object->SetActive(true);
        Pose(4, 0, 0);
        EXPECT_FLOAT_EQ(RotationY(), 0.70710677f) << "the rotation action still drives the object";
    }
    // A driver disabled while a newer manager is the current one still leaves the manager it
    // listened to: that manager's later updates no longer reach it.
    TEST_F(TrackedPoseDriverTest, ADisabledDriverHearsNoMoreUpdatesWhileAnotherManagerIsCurrent)
    {
        m_Object->SetActive(true);
        Pose(1, 2, 3);
        // Proves that the driver was listening; without this the last check would also pass for a
        // driver that never heard an update.
        ASSERT_FLOAT_EQ(Position().x, 1.0f);
        {
            kis::InputManager newer;
            ASSERT_EQ(kis::InputManager::current(), &newer);
            m_Object->SetActive(false);
        }
        // Back to 9, so that an x of 4 after the next pose would show an update that still got
        // through.
        m_Object->get_transform()->set_localPosition(KolviEngine::Vector3(9, 9, 9));
        Pose(4, 4, 4);
        EXPECT_FLOAT_EQ(Position().x, 9.0f);
    }
} // namespace tracked_pose_tests
