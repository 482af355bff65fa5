// The input package's UI input module on the widget tests' fixture: a manager of the package
// with a mouse and a keyboard fed state events, an actions asset whose "UI" map the module's
// references name, and the event system, canvas and widgets of the UI library. Each frame the
// test first runs an input update (the actions' callbacks record into the module's states),
// then the fixture's frame (the event system's processing sends the UI events).
#include "KolviEngine/Events/PersistentCall.h"
#include "KolviEngine/GameObject.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "input/Actions/InputActions.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Scripting/NativeInputRuntime.h"
#include "input/System/InputRuntime.h"
#include "input/UI/InputSystemUIInputModule.h"
#include "input/UI/PlayerEventSystem.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "xk/reflection.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui_module_tests
{
    namespace kis = KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::UI;
    using namespace KolviEngine::EventSystems;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;

    std::vector<std::string> g_Seen;

    // Logs the events that reach its game object.
    class UIModuleRecorder : public KolviEngine::MonoBehaviour,
                             public IPointerEnterHandler,
                             public IPointerExitHandler,
                             public IPointerClickHandler,
                             public IMoveHandler,
                             public ISubmitHandler
    {
        XK_CLASS(UIModuleRecorder, KolviEngine::MonoBehaviour)
      public:
        std::string Name() { return xk::test::Utf8(get_gameObject()->get_name().raw()); }
        void OnPointerEnter(Ref<PointerEventData>) override { g_Seen.push_back("enter " + Name()); }
        void OnPointerExit(Ref<PointerEventData>) override { g_Seen.push_back("exit " + Name()); }
        void OnPointerClick(Ref<PointerEventData>) override { g_Seen.push_back("click " + Name()); }
        void OnMove(Ref<AxisEventData> data) override
        {
            static const char* const names[] = {"left", "up", "right", "down", "none"};
            g_Seen.push_back(std::string("move ") + names[int32_t(data->moveDir)]);
        }
        void OnSubmit(Ref<BaseEventData>) override { g_Seen.push_back("submit " + Name()); }
    };
} // namespace ui_module_tests

// clang-format off
XK_BEGIN_CLASS(ui_module_tests::UIModuleRecorder, "KolviUITests.dll", "Tests", "UIModuleRecorder", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerEnterHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerExitHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IMoveHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)
    XK_CTOR()
    XK_METHOD(OnPointerEnter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerExit, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace ui_module_tests
{
    const char* const kActionsJson = R"json({"name": "Test", "maps": [{"name": "UI", "actions": [
        {"name": "Point", "type": "PassThrough"}, {"name": "LeftClick", "type": "PassThrough"},
        {"name": "Move", "type": "PassThrough"}, {"name": "Submit", "type": "Button"},
        {"name": "TrackedPosition", "type": "PassThrough"}],
      "bindings": [
        {"path": "<Mouse>/position", "action": "Point"}, {"path": "<Mouse>/leftButton", "action": "LeftClick"},
        {"path": "<Keyboard>/space", "action": "LeftClick"},
        {"name": "Keys", "path": "2DVector(mode=1)", "action": "Move", "isComposite": true},
        {"name": "up", "path": "<Keyboard>/upArrow", "action": "Move", "isPartOfComposite": true},
        {"name": "right", "path": "<Keyboard>/rightArrow", "action": "Move", "isPartOfComposite": true},
        {"path": "<Keyboard>/enter", "action": "Submit"}]}]})json";

    class UIInputModuleTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            g_Seen.clear();
            m_Manager = std::make_unique<kis::InputManager>();
            m_Mouse = &dynamic_cast<kis::Mouse&>(m_Manager->AddDevice("Mouse"));
            m_Keyboard = &dynamic_cast<kis::Keyboard&>(m_Manager->AddDevice("Keyboard"));
            m_Asset = kis::InputActionAsset::FromJson(kActionsJson);
            m_Canvas = MakeCanvas();
            Add<KolviEngine::UI::GraphicRaycaster>(m_Canvas, "GraphicRaycaster");
            m_Events = MakeUI("EventSystem");
            Add<EventSystem>(m_Events, "EventSystems.EventSystem");
            m_Module = Ref<InputSystemUIInputModule>::FromRaw(AddScriptOfClass(m_Events, ModuleClass()));
            ASSERT_TRUE(m_Module.raw());
            for (UIAction which :
                 {UIAction::Point, UIAction::LeftClick, UIAction::Move, UIAction::Submit, UIAction::TrackedPosition})
                m_Module->SetAction(which, Reference(which));
            // Enabled again with its references: it enables their actions.
            m_Module->set_enabled(false);
            m_Module->set_enabled(true);
        }

        void TearDown() override
        {
            // The module's subscriptions go before the asset they are on.
            if (m_Events)
                KolviEngine::Object::DestroyImmediate(m_Events);
            m_Asset.reset();
            m_Manager.reset();
            WidgetTest::TearDown();
        }

        static ScriptingClassPtr ModuleClass()
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            return assembly != nullptr
                       ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                "KolviEngine.InputSystem.UI", "InputSystemUIInputModule")
                       : nullptr;
        }

        Ref<kis::InputActionReference> Reference(UIAction which)
        {
            static const char* const names[] = {"UI/Point",  "UI/Move", "", "", "",
                                                "UI/Submit", "",        "", "", "UI/TrackedPosition"};
            const char* name = which == UIAction::LeftClick ? "UI/LeftClick" : names[int32_t(which)];
            return kis::InputActionReference::Create(m_Asset->FindAction(name));
        }

        // A 100 x 60 recorded image at this canvas position (an overlay canvas: screen pixels).
        Ref<GameObject> MakeTarget(const char* name, float x, float y)
        {
            Ref<GameObject> go = MakeUI(name, m_Canvas);
            Place(go, x, y, 100, 60);
            AddNative(go, "CanvasRenderer");
            Add<KolviEngine::UI::Image>(go, "Image");
            AddTestScript<UIModuleRecorder>(go, "UIModuleRecorder");
            return go;
        }
        KolviEngine::Vector2 ScreenOf(Ref<GameObject> go)
        {
            const KolviEngine::Vector3 p = go->get_transform()->get_position();
            return KolviEngine::Vector2(p.x, p.y);
        }

        // One input update with the mouse at `at` (buttons' bits), then one frame of the UI.
        void MouseFrame(KolviEngine::Vector2 at, uint16_t buttons)
        {
            kis::MouseState state;
            state.position = {at.x, at.y};
            state.delta = {at.x - m_LastMouse.x, at.y - m_LastMouse.y};
            state.buttons = buttons;
            m_LastMouse = state.position;
            Queue(*m_Mouse, &state, sizeof(state));
            InputFrame();
        }
        void KeysFrame(std::vector<kis::Key> down, double seconds = 0.02)
        {
            uint8_t keys[16] = {};
            for (kis::Key key : down)
                keys[int32_t(key) / 8] |= uint8_t(1u << (int32_t(key) % 8));
            Queue(*m_Keyboard, keys, std::min<size_t>(sizeof(keys), m_Keyboard->stateBlock().alignedSizeInBytes()));
            InputFrame(seconds);
        }
        void Queue(kis::InputDevice& device, const void* state, size_t size)
        {
            namespace ll = kis::LowLevel;
            const uint32_t total = ll::StateEvent::kStateOffset + uint32_t(size);
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            m_Time += 0.01;
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, device.deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = device.stateBlock().format;
            std::memcpy(stateEvent->state(), state, size);
            ll::InputEventPtr(event).SetId(++m_EventId);
        }
        void InputFrame(double seconds = 0.02)
        {
            m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
            Frame(seconds);
        }
        int Count(const std::string& entry) const { return int(std::count(g_Seen.begin(), g_Seen.end(), entry)); }

        std::unique_ptr<kis::InputManager> m_Manager;
        kis::Mouse* m_Mouse = nullptr;
        kis::Keyboard* m_Keyboard = nullptr;
        std::unique_ptr<kis::InputActionAsset> m_Asset;
        Ref<GameObject> m_Canvas;
        Ref<GameObject> m_Events;
        Ref<InputSystemUIInputModule> m_Module;
        kis::LowLevel::InputEventBuffer m_Pending;
        kis::Vector2 m_LastMouse;
        double m_Time = 1.0;
        uint32_t m_EventId = 0;
    };

    struct MouseStep
    {
        // Offset from the target's centre in pixels (the target is 100 x 60), the left button.
        float dx, dy;
        bool pressed;
    };

    TEST_F(UIInputModuleTest, MouseSequencesThroughTheActionsGiveTheExpectedClicksAndHovers)
    {
        struct Case
        {
            const char* name;
            std::vector<MouseStep> steps;
            int clicks;
        };
        const Case cases[] = {
            {"click", {{0, 0, false}, {0, 0, true}, {0, 0, false}}, 1},
            {"press and release in one place, moved first", {{-40, 0, false}, {40, 20, true}, {40, 20, false}}, 1},
            {"dragged off", {{0, 0, false}, {0, 0, true}, {200, 0, true}, {200, 0, false}}, 0},
            {"pressed outside, released on it", {{200, 0, false}, {200, 0, true}, {0, 0, true}, {0, 0, false}}, 0},
            {"two clicks", {{0, 0, false}, {0, 0, true}, {0, 0, false}, {0, 0, true}, {0, 0, false}}, 2},
        };
        Ref<GameObject> target = MakeTarget("T", 0, 0);
        Frame();
        for (const Case& c : cases)
        {
            g_Seen.clear();
            for (const MouseStep& s : c.steps)
                MouseFrame(ScreenOf(target) + KolviEngine::Vector2(s.dx, s.dy), s.pressed ? 1 : 0);
            // Away again: the hover ends.
            MouseFrame(ScreenOf(target) + KolviEngine::Vector2(300, 0), 0);
            EXPECT_EQ(Count("click T"), c.clicks) << c.name;
            EXPECT_EQ(Count("enter T"), Count("exit T")) << c.name;
            EXPECT_GE(Count("enter T"), 1) << c.name;
        }
        EXPECT_EQ(m_Module->get_pointerCount(), 1);
    }

    // Every finger has a state of its own, made when it first touches and removed when it lifts.
    // A finger that comes down where the last one lifted moves no position, so the new state
    // must start at the finger's place for its press to land on what it touches.
    TEST_F(UIInputModuleTest, TapsOfFingersAtOnePlaceEachClickWhatTheyTouch)
    {
        std::unique_ptr<kis::InputActionAsset> touches = kis::InputActionAsset::FromJson(
            R"({"name": "Touches", "maps": [{"name": "UI", "actions": [{"name": "Point", "type": "PassThrough"},
               {"name": "LeftClick", "type": "PassThrough"}], "bindings": [
               {"path": "<Touchscreen>/primaryTouch/position", "action": "Point"},
               {"path": "<Touchscreen>/primaryTouch/press", "action": "LeftClick"}]}]})");
        auto& screen = dynamic_cast<kis::Touchscreen&>(m_Manager->AddDevice("Touchscreen"));
        m_Module->SetActionsAsset(touches.get());
        Ref<GameObject> target = MakeTarget("T", 0, 0);
        Frame();
        const KolviEngine::Vector2 at = ScreenOf(target);
        auto finger = [&](int32_t id, kis::TouchPhase phase)
        {
            kis::TouchState touch;
            touch.touchId = id;
            touch.SetPhase(phase);
            touch.position = {at.x, at.y};
            Queue(screen, &touch, sizeof(touch));
            InputFrame();
        };
        struct Case
        {
            const char* what;
            int32_t finger;
        };
        const Case cases[] = {{"the first finger", 1}, {"the same finger again", 1}, {"another finger", 2}};
        int clicks = 0;
        for (const Case& c : cases)
        {
            finger(c.finger, kis::TouchPhase::Began);
            finger(c.finger, kis::TouchPhase::Ended);
            Frame();
            EXPECT_EQ(Count("click T"), ++clicks) << c.what;
        }
        // Back to the fixture's asset, and the screen goes, before `touches` does.
        m_Module->SetActionsAsset(m_Asset.get());
        m_Manager->RemoveDevice(screen);
    }

    // A player's event system with a root: the module on it gives objects outside the root's
    // hierarchy no hover, while those under it get theirs; its frame runs as the current event
    // system and puts the one that was current back.
    TEST_F(UIInputModuleTest, APlayersEventSystemHoversOnlyUnderItsRootAndPutsTheCurrentOneBack)
    {
        Ref<GameObject> root = MakeUI("Root", m_Canvas);
        Place(root, -150, 0, 200, 200);
        Ref<GameObject> inside = MakeUI("Inside", root);
        Place(inside, 0, 0, 100, 60);
        AddNative(inside, "CanvasRenderer");
        Add<KolviEngine::UI::Image>(inside, "Image");
        AddTestScript<UIModuleRecorder>(inside, "UIModuleRecorder");
        Ref<GameObject> outside = MakeTarget("Outside", 150, 0);

        // The fixture's event system stays current; the player's takes over the input.
        m_Module->set_enabled(false);
        ASSERT_TRUE(EventSystem::get_current().raw());
        Ref<EventSystem> fixtureSystem = EventSystem::get_current();
        Ref<GameObject> player = MakeUI("PlayerEvents");
        ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
        ScriptingClassPtr playerClass = ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                               "KolviEngine.InputSystem.UI", "PlayerEventSystem");
        Ref<PlayerEventSystem> system = Ref<PlayerEventSystem>::FromRaw(AddScriptOfClass(player, playerClass));
        ASSERT_TRUE(system.raw());
        system->set_rootObject(root);
        Ref<InputSystemUIInputModule> module =
            Ref<InputSystemUIInputModule>::FromRaw(AddScriptOfClass(player, ModuleClass()));
        ASSERT_TRUE(module.raw());
        for (UIAction which : {UIAction::Point, UIAction::LeftClick})
            module->SetAction(which, Reference(which));
        module->set_enabled(false);
        module->set_enabled(true);
        Frame();

        g_Seen.clear();
        MouseFrame(ScreenOf(outside), 0);
        MouseFrame(ScreenOf(outside), 1);
        MouseFrame(ScreenOf(outside), 0);
        MouseFrame(ScreenOf(inside), 0);
        MouseFrame(ScreenOf(inside), 1);
        MouseFrame(ScreenOf(inside), 0);
        EXPECT_EQ(Count("enter Outside"), 0);
        EXPECT_EQ(Count("click Outside"), 0);
        EXPECT_EQ(Count("enter Inside"), 1);
        EXPECT_EQ(Count("click Inside"), 1);
        EXPECT_TRUE(xk::ReferenceEquals(EventSystem::get_current(), fixtureSystem));
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(player));
    }

    TEST_F(UIInputModuleTest, AClickBindingOfAKeyboardPressesTheMousePointer)
    {
        // Space feeds neither point nor tracked position: its input goes to the current pointer.
        Ref<GameObject> target = MakeTarget("T", 0, 0);
        Frame();
        MouseFrame(ScreenOf(target), 0);
        KeysFrame({kis::Key::Space});
        KeysFrame({});
        EXPECT_EQ(Count("click T"), 1);
        EXPECT_EQ(m_Module->get_pointerCount(), 1);
        EXPECT_EQ(m_Module->m_CurrentPointerId, m_Mouse->deviceId());
    }

    // A removal at another index moves the last state into the freed place: the current
    // pointer's index follows its id, so its input never lands in another pointer's state.
    TEST_F(UIInputModuleTest, TheCurrentPointerIsFoundAgainAfterARemovalElsewhere)
    {
        struct Case
        {
            const char* name;
            int32_t current;
            int32_t removed;
            // The current pointer's index afterwards, or -1 when it went.
            int32_t currentAfter;
        };
        const Case cases[] = {
            {"the last is current, the first goes", 2, 0, 0},
            {"the first is current, the second goes", 0, 1, 0},
            {"the current one goes", 1, 1, -1},
            {"the second is current, the first goes", 1, 0, 1},
        };
        for (const Case& c : cases)
        {
            while (m_Module->get_pointerCount() > 0)
                m_Module->RemovePointerAt(0);
            for (int32_t id : {10, 11, 12})
                m_Module->AllocatePointer(id, 0, PointerKind::Touch, m_Mouse);
            m_Module->m_CurrentPointerIndex = c.current;
            m_Module->m_CurrentPointerId = 10 + c.current;
            m_Module->RemovePointerAt(c.removed);
            ASSERT_EQ(m_Module->get_pointerCount(), 2) << c.name;
            EXPECT_EQ(m_Module->m_CurrentPointerIndex, c.currentAfter) << c.name;
            if (c.currentAfter >= 0)
            {
                EXPECT_EQ(m_Module->m_CurrentPointerId, 10 + c.current) << c.name;
                EXPECT_EQ(m_Module->GetPointerStateAt(c.currentAfter).eventData->pointerId, 10 + c.current) << c.name;
                EXPECT_EQ(m_Module->GetPointerStateIndexForId(10 + c.current), c.currentAfter) << c.name;
            }
            else
                EXPECT_EQ(m_Module->m_CurrentPointerId, -1) << c.name;
        }
        // The freed slot keeps the removed state's record for the next pointer.
        Ref<DevicePointerEventData> spare = (*m_Module->m_PointerStates)[2].eventData;
        ASSERT_TRUE(spare.raw());
        EXPECT_EQ(spare->device, nullptr);
        EXPECT_EQ(m_Module->AllocatePointer(13, 0, PointerKind::Touch, m_Mouse), 2);
        EXPECT_TRUE(xk::ReferenceEquals(m_Module->GetPointerStateAt(2).eventData, spare));
        EXPECT_ANY_THROW(m_Module->GetPointerStateAt(3));
    }

    TEST_F(UIInputModuleTest, ButtonTransitionsFollowThePressesOfOneFrame)
    {
        struct Case
        {
            std::vector<bool> presses;
            PressTransition expected;
        };
        const Case cases[] = {
            {{}, PressTransition::Unchanged},
            {{true}, PressTransition::Pressed},
            {{true, false}, PressTransition::PressedAndReleased},
            {{true, false, true}, PressTransition::PressedAndReleased},
            {{true, true}, PressTransition::Pressed},
        };
        for (const Case& c : cases)
        {
            ButtonState button{};
            for (bool pressed : c.presses)
                button.set_isPressed(pressed);
            EXPECT_EQ(button.pressTransition, c.expected) << c.presses.size();
        }
        // From pressed: a release, then a press again, stays Released.
        ButtonState held{};
        held.set_isPressed(true);
        held.pressTransition = PressTransition::Unchanged;
        held.set_isPressed(false);
        held.set_isPressed(true);
        EXPECT_EQ(held.pressTransition, PressTransition::Released);
        EXPECT_TRUE(held.get_wasReleasedThisFrame());
        EXPECT_FALSE(held.get_wasPressedThisFrame());
    }

    TEST_F(UIInputModuleTest, AHeldDirectionRepeatsAfterTheDelayThenAtTheRate)
    {
        Ref<GameObject> target = MakeTarget("T", 0, 0);
        Frame();
        ASSERT_TRUE(m_Module->m_ActionsHooked);
        m_Events->GetComponent<EventSystem>()->SetSelectedGameObject(target);
        // Frames of 0.07 s: the second move is the first frame past 0.5 s (8 frames on), the
        // next ones the first past 0.1 s each (2 frames on); no frame lands near a limit.
        std::vector<int> movesAt;
        for (int frame = 0; frame < 15; ++frame)
        {
            g_Seen.clear();
            KeysFrame({kis::Key::RightArrow}, 0.07);
            if (Count("move right") == 1)
                movesAt.push_back(frame);
            EXPECT_LE(g_Seen.size(), 1u);
        }
        EXPECT_EQ(movesAt, (std::vector<int>{0, 8, 10, 12, 14}));
        // Turned up, the move goes at once; both arrows at once count as vertical.
        g_Seen.clear();
        KeysFrame({kis::Key::UpArrow});
        KeysFrame({kis::Key::UpArrow, kis::Key::RightArrow});
        EXPECT_EQ(g_Seen, (std::vector<std::string>{"move up"}));
        // Released, then submitted once.
        g_Seen.clear();
        KeysFrame({});
        KeysFrame({kis::Key::Enter});
        KeysFrame({kis::Key::Enter});
        EXPECT_EQ(g_Seen, (std::vector<std::string>{"submit T"}));
    }

    TEST_F(UIInputModuleTest, TheModuleOnlyDisablesActionsItEnabled)
    {
        kis::InputAction* point = m_Asset->FindAction("UI/Point");
        ASSERT_TRUE(point->enabled());
        EXPECT_TRUE(m_Module->m_OwnsEnabledState);
        m_Module->set_enabled(false);
        EXPECT_FALSE(point->enabled());
        // Enabled by someone else first: the module leaves them on.
        m_Asset->Enable();
        m_Module->set_enabled(true);
        EXPECT_FALSE(m_Module->m_OwnsEnabledState);
        m_Module->set_enabled(false);
        EXPECT_TRUE(point->enabled());
    }

    TEST_F(UIInputModuleTest, ANewAssetRepointsTheScreenActionsButNotTheTrackedOnes)
    {
        std::unique_ptr<kis::InputActionAsset> other = kis::InputActionAsset::FromJson(
            R"({"name": "Other", "maps": [{"name": "UI", "actions": [{"name": "Point", "type": "PassThrough"},
               {"name": "TrackedPosition", "type": "PassThrough"}], "bindings": []}]})");
        m_Module->SetActionsAsset(m_Asset.get());
        Ref<kis::InputActionReference> tracked = m_Module->GetAction(UIAction::TrackedPosition);
        m_Module->SetActionsAsset(other.get());
        EXPECT_EQ(kis::InputActionReference::ActionOf(m_Module->GetAction(UIAction::Point)),
                  other->FindAction("UI/Point"));
        // No such action in the new asset: none.
        EXPECT_EQ(m_Module->GetAction(UIAction::LeftClick).raw(), nullptr);
        EXPECT_TRUE(xk::ReferenceEquals(m_Module->GetAction(UIAction::TrackedPosition), tracked));
        // The same asset again changes nothing; a reference to the same action keeps the first.
        Ref<kis::InputActionReference> first = m_Module->GetAction(UIAction::Point);
        m_Module->SetActionsAsset(other.get());
        m_Module->SetAction(UIAction::Point, kis::InputActionReference::Create(other->FindAction("UI/Point")));
        EXPECT_TRUE(xk::ReferenceEquals(m_Module->GetAction(UIAction::Point), first));
        // Back to the fixture's asset before `other` goes.
        m_Module->SetActionsAsset(m_Asset.get());
    }
    // A runtime whose game clock the test moves by hand, apart from the engine's frames.
    float g_RuntimeGameTime = 0;

    TEST_F(UIInputModuleTest, MoveRepeatsAndMultiClicksRunOnTheInputRuntimesClock)
    {
        Ref<GameObject> target = MakeTarget("T", 0, 0);
        Frame();
        m_Events->GetComponent<EventSystem>()->SetSelectedGameObject(target);
        kis::NativeInputRuntime::EngineCalls calls = kis::NativeInputRuntime::EngineCalls::Engine();
        calls.currentTime = [] { return 1.0; };
        calls.currentTimeOffsetToRealtimeSinceStartup = [] { return 0.0; };
        calls.unscaledTime = [] { return g_RuntimeGameTime; };
        kis::NativeInputRuntime runtime(calls);
        g_RuntimeGameTime = 100;
        kis::LowLevel::InputRuntime::Install(&runtime);

        // The engine's frames pass 0.7 s while the runtime's clock stands; then it moves past
        // the repeat delay once.
        std::vector<int> movesAt;
        for (int frame = 0; frame < 10; ++frame)
        {
            g_Seen.clear();
            KeysFrame({kis::Key::RightArrow}, 0.07);
            if (Count("move right") == 1)
                movesAt.push_back(frame);
            if (frame == 4)
                g_RuntimeGameTime += 0.51f;
        }
        KeysFrame({});
        EXPECT_EQ(movesAt, (std::vector<int>{0, 5}));

        // Two presses 0.5 s apart by the engine, none by the runtime, on a target that takes
        // pointer-down: a double click.
        Add<KolviEngine::UI::Button>(target, "Button");
        MouseFrame(ScreenOf(target), 0);
        MouseFrame(ScreenOf(target), 1);
        MouseFrame(ScreenOf(target), 0);
        Frame(0.5);
        MouseFrame(ScreenOf(target), 1);
        const int32_t clicks = m_Module->GetPointerStateAt(0).leftButton.clickCount;
        MouseFrame(ScreenOf(target), 0);
        kis::LowLevel::InputRuntime::Install(nullptr);
        EXPECT_EQ(clicks, 2);
    }

    TEST_F(UIInputModuleTest, EveryActionReferenceIsAPropertyScriptsCanSetAndRead)
    {
        const char* const names[] = {"point",       "move",       "submit", "cancel",          "leftClick",
                                     "middleClick", "rightClick", "scroll", "trackedPosition", "trackedOrientation"};
        Run(
            [&]
            {
                const Ref<System::Type> module = xk::TypeOf<InputSystemUIInputModule>();
                const Ref<System::Type> reference = xk::TypeOf<kis::InputActionReference>();
                const int32_t flags = System::Reflection::Instance | System::Reflection::Public;
                for (const char* name : names)
                {
                    Ref<xk::Array<Ref<System::Type>>> none = xk::Array<Ref<System::Type>>::New(0);
                    Ref<xk::Array<Ref<System::Type>>> one = xk::Array<Ref<System::Type>>::New(1);
                    one->at_unchecked(0) = reference;
                    EXPECT_TRUE(
                        xk::FindMethod(module, xk::NewStringUtf8((std::string("get_") + name).c_str()), flags, none)
                            .raw())
                        << name;
                    EXPECT_TRUE(
                        xk::FindMethod(module, xk::NewStringUtf8((std::string("set_") + name).c_str()), flags, one)
                            .raw())
                        << name;
                }
            });
        // Set through its property, the cancel reference is the one the module reads.
        Ref<kis::InputActionReference> submit = Reference(UIAction::Submit);
        m_Module->set_cancel(submit);
        EXPECT_EQ(kis::InputActionReference::ActionOf(m_Module->get_cancel()), m_Asset->FindAction("UI/Submit"));
        EXPECT_EQ(m_Module->get_cancel().raw(), m_Module->GetAction(UIAction::Cancel).raw());
    }
} // namespace ui_module_tests
