// On-screen controls on the widget tests' fixture: buttons and a stick on an overlay canvas
// feeding virtual devices of an input package manager; the pointer events go to the
// components directly and an input update then applies the events they queued.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/OnScreen/OnScreenButton.h"
#include "input/OnScreen/OnScreenStick.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <memory>

namespace on_screen_tests
{
    namespace kis = KolviEngine::InputSystem;
    namespace kos = KolviEngine::InputSystem::OnScreen;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::EventSystems::PointerEventData;

    class OnScreenControlTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            // Made before any component is enabled: the constructor makes this manager the current
            // one, and set-up adds a device to the current one.
            m_Manager = std::make_unique<kis::InputManager>();
            m_Canvas = MakeCanvas();
        }
        void TearDown() override
        {
            // The components let go of their devices before the manager goes.
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(m_Canvas));
            m_Manager.reset();
            WidgetTest::TearDown();
        }

        // Finds the component class by name in the image of its assembly; null when the assembly
        // cannot be opened.
        static ScriptingClassPtr OnScreenClass(const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            return assembly != nullptr ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                                "KolviEngine.InputSystem.OnScreen", name)
                                       : nullptr;
        }
        // A 100 x 100 element at (x, y) of the canvas with the component, enabled with `path`.
        template <class T> Ref<T> Make(const char* className, const char* path, float x = 0, float y = 0)
        {
            Ref<GameObject> go = MakeUI(className, m_Canvas);
            Place(go, x, y, 100, 100);
            // Inactive while the script is added and its path stored, so that OnEnable first runs
            // at SetActive(true) with the path in place. On an active object the component would
            // be enabled with no path yet, and set-up would return without a device.
            go->SetActive(false);
            Ref<T> control = Ref<T>::FromRaw(AddScriptOfClass(go, OnScreenClass(className)));
            control->set_controlPathInternal(xk::NewStringUtf8(path));
            go->SetActive(true);
            return control;
        }
        // The event system is a null reference. The buttons ignore the position; the stick is
        // moved by it.
        Ref<PointerEventData> PointerAt(float x, float y)
        {
            Ref<PointerEventData> data = xk::New<PointerEventData>(Ref<KolviEngine::EventSystems::EventSystem>());
            data->position = KolviEngine::Vector2(x, y);
            return data;
        }
        // The buffer passed in stays empty, so a change in a device comes from the events the
        // components queued. Controls are read after this call, as a press is only queued until
        // then.
        void InputUpdate() { m_Manager->Update(kis::InputUpdateType::Dynamic, m_NoEvents); }
        // Looks only in the fixture's manager. Null means that it holds no gamepad, which the
        // tests use to see that a virtual device is gone.
        kis::Gamepad* OnlyGamepad()
        {
            kis::Gamepad* found = nullptr;
            for (kis::InputDevice* device : m_Manager->devices())
                if (auto* pad = dynamic_cast<kis::Gamepad*>(device))
                {
                    EXPECT_EQ(found, nullptr) << "more than one gamepad";
                    found = pad;
                }
            return found;
        }

        // Held by pointer, so that a test can end the manager while its components are still
        // enabled.
        std::unique_ptr<kis::InputManager> m_Manager;
        Ref<GameObject> m_Canvas;
        kis::LowLevel::InputEventBuffer m_NoEvents;
    };

    TEST_F(OnScreenControlTest, ButtonsOfOneLayoutShareOneDeviceWhileOneIsEnabled)
    {
        Ref<kos::OnScreenButton> south = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonSouth");
        Ref<kos::OnScreenButton> east = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonEast");
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 1);
        kis::Gamepad* pad = OnlyGamepad();
        ASSERT_NE(pad, nullptr);

        // Both presses write into the one event before a single update runs. The second send still
        // holds the 1 of the first, so both buttons read 1.
        south->OnPointerDown(PointerAt(0, 0));
        east->OnPointerDown(PointerAt(0, 0));
        InputUpdate();
        EXPECT_TRUE(pad->buttonSouth->ReadValue() == 1.0f && pad->buttonEast->ReadValue() == 1.0f);
        // Puts a 0 at the south button's place and leaves the 1 at the east button's.
        south->OnPointerUp(PointerAt(0, 0));
        InputUpdate();
        // One event carries the device: the east button stays held.
        EXPECT_EQ(pad->buttonSouth->ReadValue(), 0.0f);
        EXPECT_EQ(pad->buttonEast->ReadValue(), 1.0f);

        // The chain is east, south, the newer component being in front. South is unlinked from
        // behind east, and the gamepad has to be the very same object as before.
        south->set_enabled(false);
        EXPECT_EQ(OnlyGamepad(), pad);
        // East is the head and has no successor, so the chain is empty and the device goes with
        // its entry.
        east->set_enabled(false);
        EXPECT_EQ(OnlyGamepad(), nullptr);
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 0);
    }

    // The virtual device belongs to the manager it was added to: a press while a newer manager
    // is current still reaches it, and the last disable takes it out of its own manager.
    TEST_F(OnScreenControlTest, TheVirtualDeviceStaysWithItsManagerWhileAnotherIsCurrent)
    {
        Ref<kos::OnScreenButton> south = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonSouth");
        kis::Gamepad* pad = OnlyGamepad();
        ASSERT_NE(pad, nullptr);
        {
            // Constructing it makes it current. The assertion checks this first, as the rest would
            // prove nothing if the fixture's manager were still current.
            kis::InputManager newer;
            ASSERT_EQ(kis::InputManager::current(), &newer);
            south->OnPointerDown(PointerAt(0, 0));
            south->set_enabled(false);
            EXPECT_FALSE(pad->added()) << "removed from the manager that holds it";
        }
        EXPECT_EQ(OnlyGamepad(), nullptr);
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 0);
        // With the newer manager gone, set-up adds a fresh gamepad to the fixture's manager;
        // OnlyGamepad would not find it anywhere else.
        south->set_enabled(true);
        pad = OnlyGamepad();
        ASSERT_NE(pad, nullptr);
        {
            // Ends before the update runs. The teardown hook finds no device of this manager in
            // the list and leaves the gamepad linked, while a press queued here instead of with
            // the gamepad's manager would be lost.
            kis::InputManager newer;
            south->OnPointerDown(PointerAt(0, 0));
        }
        InputUpdate();
        EXPECT_EQ(pad->buttonSouth->ReadValue(), 1.0f) << "the press was queued with the gamepad's manager";
    }

    // Devices of three layouts: when the first leaves the list the others move up in it, and
    // their components still write into the events their devices read.
    TEST_F(OnScreenControlTest, ADeviceLeavingTheListKeepsTheOthersEventsWhole)
    {
        // The entries stand at 0, 1 and 2 in this order. Once the gamepad goes, the keyboard
        // stands at 0 and the mouse at 1.
        Ref<kos::OnScreenButton> south = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonSouth");
        Ref<kos::OnScreenButton> space = Make<kos::OnScreenButton>("OnScreenButton", "<Keyboard>/space");
        Ref<kos::OnScreenButton> left = Make<kos::OnScreenButton>("OnScreenButton", "<Mouse>/leftButton");
        ASSERT_EQ(kos::OnScreenControl::deviceCount(), 3);
        south->set_enabled(false);
        ASSERT_EQ(kos::OnScreenControl::deviceCount(), 2);
        // Both send through the event pointers taken at set-up, which must still lead into the
        // buffers of the moved entries.
        space->OnPointerDown(PointerAt(0, 0));
        left->OnPointerDown(PointerAt(0, 0));
        InputUpdate();
        auto* key = dynamic_cast<kis::ButtonControl*>(space->control());
        auto* button = dynamic_cast<kis::ButtonControl*>(left->control());
        ASSERT_TRUE(key != nullptr && button != nullptr);
        EXPECT_TRUE(key->isPressed());
        EXPECT_TRUE(button->isPressed());
    }

    // A new path on an enabled button lets go of the old device first: the gamepad goes with
    // its last other user, and the button, now on the keyboard, leaves it alone.
    TEST_F(OnScreenControlTest, ANewPathOnAnEnabledButtonLetsGoOfTheOldDevice)
    {
        Ref<kos::OnScreenButton> moved = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonSouth");
        Ref<kos::OnScreenButton> stays = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonEast");
        ASSERT_EQ(kos::OnScreenControl::deviceCount(), 1);
        // Calls set_controlPath, not the internal setter used by Make: the internal one stores the
        // path without releasing or setting up anything. The other button keeps the gamepad alive,
        // so there are two devices now.
        moved->set_controlPath(xk::NewStringUtf8("<Keyboard>/space"));
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 2);
        ASSERT_NE(moved->control(), nullptr);
        EXPECT_EQ(moved->control()->name(), "space");
        // Had the moved button stayed in the gamepad's chain, it would become the head here, and
        // the gamepad would remain.
        stays->set_enabled(false);
        EXPECT_EQ(OnlyGamepad(), nullptr) << "no user of the gamepad is left";
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 1);
        moved->set_enabled(false);
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 0);
    }

    // The expected numbers fit a range of 50 units: a drag of 100 is held at 50 and gives 1, a
    // drag of 25 gives 25 / 50 = 0.5.
    TEST_F(OnScreenControlTest, TheStickMovesWithinItsRangeAndReturnsOnRelease)
    {
        Ref<kos::OnScreenStick> stick = Make<kos::OnScreenStick>("OnScreenStick", "<Gamepad>/leftStick", 0, 0);
        Frame();
        kis::Gamepad* pad = OnlyGamepad();
        ASSERT_NE(pad, nullptr);
        Ref<KolviEngine::RectTransform> rect = xk::Cast<KolviEngine::RectTransform>(stick->get_transform());
        const KolviEngine::Vector2 start = rect->get_anchoredPosition();

        // Drags are measured from this press, so (500, 300) lies 100 to the right of it, beyond
        // the range.
        stick->OnPointerDown(PointerAt(400, 300));
        stick->OnDrag(PointerAt(500, 300));
        InputUpdate();
        // The unprocessed value is compared, so that processors on the stick, such as a dead zone,
        // do not shift the numbers.
        EXPECT_FLOAT_EQ(pad->leftStick->ReadUnprocessedValue().x, 1.0f);
        EXPECT_FLOAT_EQ(pad->leftStick->ReadUnprocessedValue().y, 0.0f);
        EXPECT_FLOAT_EQ(rect->get_anchoredPosition().x, start.x + 50.0f);

        // Measured from the press again, not from the last drag: 325 - 300 = 25 upwards, half the
        // range.
        stick->OnDrag(PointerAt(400, 325));
        InputUpdate();
        EXPECT_FLOAT_EQ(pad->leftStick->ReadUnprocessedValue().y, 0.5f);

        // The pointer is still 25 above the press, yet the release brings the value to 0 and the
        // element back to its start.
        stick->OnPointerUp(PointerAt(400, 325));
        InputUpdate();
        EXPECT_FLOAT_EQ(pad->leftStick->ReadUnprocessedValue().x, 0.0f);
        EXPECT_FLOAT_EQ(rect->get_anchoredPosition().x, start.x);
        EXPECT_FLOAT_EQ(rect->get_anchoredPosition().y, start.y);
    }

    TEST_F(OnScreenControlTest, AManagerThatGoesFirstTakesItsDeviceFromTheComponents)
    {
        Ref<kos::OnScreenButton> south = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonSouth");
        Ref<kos::OnScreenButton> east = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/buttonEast");
        ASSERT_NE(south->control(), nullptr);
        // The manager's end runs the teardown hook, which walks the chain of the gamepad's entry.
        // Both components lose their control although neither was disabled.
        m_Manager.reset();
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 0);
        EXPECT_EQ(south->control(), nullptr);
        EXPECT_EQ(east->control(), nullptr);
        // A press and a disable reach no freed control; a later manager gets a device anew.
        south->OnPointerDown(PointerAt(0, 0));
        south->set_enabled(false);
        m_Manager = std::make_unique<kis::InputManager>();
        // East is still enabled but has no control, so this disable finds nothing to release. It
        // is needed all the same, as enabling again is what runs the set-up with the new manager.
        east->set_enabled(false);
        east->set_enabled(true);
        EXPECT_NE(OnlyGamepad(), nullptr);
        // Just east was set up again; south stays disabled and holds nothing.
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 1);
    }

    // Takes the three failures of set-up in turn. The count of messages naming the component rises
    // 1, 2, 3, so each failure logs once.
    TEST_F(OnScreenControlTest, PathsThatFindNoControlAreLoggedAndMakeNoDevice)
    {
        // The layout is known, so a gamepad is added first. It is removed again when the control
        // is not found, as no other component uses it.
        Ref<kos::OnScreenButton> missing = Make<kos::OnScreenButton>("OnScreenButton", "<Gamepad>/noSuchButton");
        EXPECT_EQ(missing->control(), nullptr);
        EXPECT_EQ(OnlyGamepad(), nullptr);
        EXPECT_EQ(LogsContaining("Cannot find control with path '<Gamepad>/noSuchButton'").size(), 1u);
        EXPECT_EQ(LogsContaining("on-screen control of type 'OnScreenButton'").size(), 1u) << "names the component";
        // Stops a step earlier: the manager knows no such layout, the exception is caught, and
        // nothing has entered the list.
        Make<kos::OnScreenButton>("OnScreenButton", "<Wheel>/button");
        EXPECT_EQ(LogsContaining("Could not create device with layout 'Wheel'").size(), 1u);
        EXPECT_EQ(LogsContaining("on-screen control of type 'OnScreenButton'").size(), 2u);
        // The path has no layout in angle brackets, so set-up returns before it looks for a
        // device.
        Make<kos::OnScreenButton>("OnScreenButton", "buttonSouth");
        EXPECT_EQ(LogsContaining("Cannot determine device layout").size(), 1u);
        EXPECT_EQ(LogsContaining("on-screen control of type 'OnScreenButton'").size(), 3u);
        EXPECT_EQ(kos::OnScreenControl::deviceCount(), 0);
        // Without a control a press sends nothing.
        missing->OnPointerDown(PointerAt(0, 0));
        // A stick's value does not fit a button.
        Ref<kos::OnScreenStick> wrong = Make<kos::OnScreenStick>("OnScreenStick", "<Gamepad>/buttonSouth");
        // Set-up succeeded, since it does not compare value types. The mismatch shows at the first
        // value sent, where a Vector2 meets a control that holds a float.
        EXPECT_THROW(wrong->OnDrag(PointerAt(10, 10)), std::exception);
    }
} // namespace on_screen_tests
