// Player components on the widget tests' fixture: a manager of the input package with a
// keyboard and two gamepads fed state events, a player prefab (an inactive game object with a
// camera and a PlayerInput whose actions are a text asset with a keyboard and a gamepad
// scheme), and a joining manager on another game object.
#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Vector2.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Players/PlayerInput.h"
#include "input/Players/PlayerInputManager.h"
#include "input/Users/InputUser.h"
#include "input/Utilities/InputErrors.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace player_input_tests
{
    namespace kis = KolviEngine::InputSystem;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;

    // Shared log of the tests. The recorder's methods and the handlers the tests add append to it
    // in the order they run, and many tests compare the whole vector, so one extra, missing or
    // swapped call fails them. SetUp empties it, and tests clear it again halfway to leave out
    // what joining or enabling had already logged.
    std::vector<std::string> g_Messages;

    // Gives an unset string reference the word "none", so that comparing a scheme or a name that
    // was not set yields a readable mismatch instead of a conversion of a null reference.
    std::string PlayerText(const Ref<System::String>& text)
    {
        return text.raw() != nullptr ? xk::Utf8Of(text) : "none";
    }

    // Logs the player messages that reach its game object.
    class PlayerMessageRecorder : public KolviEngine::MonoBehaviour
    {
        // The methods are reached by name in two ways. OnFire, OnMove and OnDeviceLost answer the
        // messages a player sends to its game object, while the ones ending in Event are named as
        // strings in StoreCall. Renaming one means changing the registration table below and those
        // strings as well, since the C++ compiler cannot connect them.
        XK_CLASS(PlayerMessageRecorder, KolviEngine::MonoBehaviour)
      public:
        void OnFire(Ref<kis::InputValue> value)
        {
            // The value is read here and turned into text at once, because an InputValue raises
            // InvalidOperationException when it is read after its message is over. Keeping the
            // reference for a later check would not work.
            g_Messages.push_back(std::string("fire ") + (value->get_isPressed() ? "pressed" : "released"));
        }
        // Logs the bare arrival of the message. Because whole logs are compared, a Move message
        // sent by a mere button tap would show up as an unexpected "move".
        void OnMove(Ref<kis::InputValue>) { g_Messages.push_back("move"); }
        void OnDeviceLost(Ref<kis::PlayerInput> player)
        {
            g_Messages.push_back("lost " + std::to_string(player->get_playerIndex()));
        }
        // Targets of stored calls of the engine events.
        void FireEvent(kis::CallbackContext context)
        {
            // The phase comes first and " pressed" follows while the action still reads as a
            // button held down. One tap therefore gives "fire event Started pressed", "fire event
            // Performed pressed" and, after the release, "fire event Canceled".
            g_Messages.push_back(std::string("fire event ") + kis::ToString(context.phase()) +
                                 (context.ReadValueAsButton() ? " pressed" : ""));
        }
        void LostEvent(Ref<kis::PlayerInput> player)
        {
            g_Messages.push_back("lost event " + std::to_string(player->get_playerIndex()));
        }
        void RegainedEvent(Ref<kis::PlayerInput>) { g_Messages.push_back("regained event"); }
        void JoinedEvent(Ref<kis::PlayerInput> player)
        {
            g_Messages.push_back("joined event " + std::to_string(player->get_playerIndex()));
        }
    };
} // namespace player_input_tests

// clang-format off
XK_BEGIN_CLASS(player_input_tests::PlayerMessageRecorder, "KolviUITests.dll", "Tests", "PlayerMessageRecorder", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnFire, xk::MA_Public)
    XK_METHOD(OnMove, xk::MA_Public)
    XK_METHOD(OnDeviceLost, xk::MA_Public)
    XK_METHOD(FireEvent, xk::MA_Public)
    XK_METHOD(LostEvent, xk::MA_Public)
    XK_METHOD(RegainedEvent, xk::MA_Public)
    XK_METHOD(JoinedEvent, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace player_input_tests
{
    // Several tests depend on the order and content here. The bindings have index 0 (space), 1
    // (buttonSouth) and 2 (leftStick), which the rebinding test uses as numbers. The Keyboard
    // scheme stands first, so a lone player starts with it. The actions carry no ids, so two
    // parses of this text give actions with different ids.
    const char* const kActionsJson = R"json({"name": "Controls", "maps": [{"name": "Player", "actions": [
        {"name": "Fire", "type": "Button"}, {"name": "Move", "type": "Value", "expectedControlType": "Vector2"}],
      "bindings": [
        {"path": "<Keyboard>/space", "action": "Fire", "groups": "Keyboard"},
        {"path": "<Gamepad>/buttonSouth", "action": "Fire", "groups": "Gamepad"},
        {"path": "<Gamepad>/leftStick", "action": "Move", "groups": "Gamepad"}]}],
      "controlSchemes": [
        {"name": "Keyboard", "bindingGroup": "Keyboard", "devices": [{"devicePath": "<Keyboard>"}]},
        {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"devicePath": "<Gamepad>"}]}]})json";

    class PlayerInputTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture comes up first and goes down last in TearDown, since the game
            // objects, scripts and managed strings made below live in what it sets up.
            WidgetTest::SetUp();
            g_Messages.clear();
            // The users are kept in static state that outlasts a single test, so they are reset
            // before the new input manager gets its devices. A user left behind would otherwise be
            // counted in InputUser::all(), which one test expects to hold exactly one entry.
            kis::InputUser::ResetGlobals();
            m_Manager = std::make_unique<kis::InputManager>();
            // The cast is to a reference, so a device of an unexpected class throws std::bad_cast
            // here rather than leaving a null pointer that fails later inside some test.
            m_Keyboard = &dynamic_cast<kis::Keyboard&>(m_Manager->AddDevice("Keyboard"));
            m_Pad1 = &dynamic_cast<kis::Gamepad&>(m_Manager->AddDevice("Gamepad"));
            m_Pad2 = &dynamic_cast<kis::Gamepad&>(m_Manager->AddDevice("Gamepad"));
            Run([this] { MakePrefab(); });
        }
        void MakePrefab()
        {
            m_Prefab = MakePlain("Player");
            // Switched off before PlayerInput is added, so the prefab itself does not wake as a
            // player. If it did, it would take a player number and a device, and the tests that
            // start from an active count of 0 would fail.
            m_Prefab->SetActive(false);
            AddNative(m_Prefab, "Camera");
            Ref<kis::PlayerInput> prefabPlayer = AddPlayerInput(m_Prefab);
            // This text asset is the one shared by the clones and by the players of MakePlayer.
            // The first player to use it drives the asset's own actions, and a later one gets a
            // copy, so tests can tell them apart by comparing actions().
            prefabPlayer->m_Actions = MakeTextAsset(kActionsJson);
            prefabPlayer->m_DefaultActionMap = xk::NewStringUtf8("Player");
            // The split-screen tests read the layout through this field. They depend on a clone's
            // field naming the clone's own camera, because with one common camera the players
            // would all show the same rectangle.
            prefabPlayer->m_Camera = m_Prefab->GetComponent<KolviEngine::Camera>();
            // Added with a script record, so that joined players have a recorder of their own.
            // That is where the "fire pressed" entries after a "joined" entry come from.
            AddClonableScript(m_Prefab, TestClass("PlayerMessageRecorder"));
        }

        void TearDown() override
        {
            // Players first (their users and hooks), then the joining manager, then the package.
            while (kis::PlayerInput::activePlayerCount() > 0)
                KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(
                    kis::PlayerInput::activePlayer(kis::PlayerInput::activePlayerCount() - 1)->get_gameObject()));
            // A test may already have destroyed some of these objects. The engine's implicit bool
            // is false for a destroyed object even though the reference still is not null, so such
            // entries are skipped.
            for (Ref<GameObject>& go : m_Made)
                if (KolviEngine::Object::op_Implicit(Ref<KolviEngine::Object>(go)))
                    KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(go));
            if (m_JoinManager)
                KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(m_JoinManager->get_gameObject()));
            // The prefab's player holds the shared actions, which go before the package's manager.
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(m_Prefab));
            kis::InputUser::ResetGlobals();
            // Action states outlive the test in the collector's time; with the devices removed
            // first they resolve away from them instead of keeping controls the manager frees
            // (a later test's device change would read them).
            for (kis::InputDevice* device :
                 {static_cast<kis::InputDevice*>(m_Pad2), static_cast<kis::InputDevice*>(m_Pad1),
                  static_cast<kis::InputDevice*>(m_Keyboard)})
                m_Manager->RemoveDevice(*device);
            // Frees the devices along with the manager, so m_Keyboard, m_Pad1 and m_Pad2 point to
            // nothing valid from here on. The players, the prefab and the users, which could still
            // refer to devices, have been dropped above.
            m_Manager.reset();
            WidgetTest::TearDown();
        }

        static ScriptingClassPtr PackageClass(const char* name)
        {
            // Yields null when the assembly cannot be opened. The result is passed on unchecked by
            // the helpers below, so a null class shows up where the component is added.
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            return assembly != nullptr ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                                "KolviEngine.InputSystem", name)
                                       : nullptr;
        }
        // A script with its script record, so that clones of its game object carry it.
        void* AddClonableScript(Ref<GameObject> go, ScriptingClassPtr klass)
        {
            ::GameObject* native = static_cast<::GameObject*>(Scripting::GetEngineObjectFromWrapper(go.raw()));
            ::MonoBehaviour* behaviour = AddScriptComponent(*native, klass);
            // The fixture loads no assemblies for scripts to look their class up in.
            MonoScript* script = CreateMonoScriptForClass(klass);
            script->Renew(klass);
            // A non-fatal check, because gtest's ASSERT macros can be used only in functions
            // returning void. The code goes on after a failure, which is why the return below
            // tests for a null behaviour again.
            EXPECT_TRUE(behaviour != nullptr && behaviour->SetScript(script));
            return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        }
        Ref<kis::PlayerInput> AddPlayerInput(Ref<GameObject> go)
        {
            return Ref<kis::PlayerInput>::FromRaw(AddClonableScript(go, PackageClass("PlayerInput")));
        }
        // Builds the manager on an inactive game object, so the prefab, the split-screen flag, the
        // notification mode and the first handler are in place before its first enable. Passing
        // false for splitScreen lets a test join its players first and start the layout itself
        // later.
        Ref<kis::PlayerInputManager> MakeJoinManager(bool splitScreen = true)
        {
            Ref<GameObject> go = MakePlain("Players");
            go->SetActive(false);
            Ref<kis::PlayerInputManager> manager =
                Ref<kis::PlayerInputManager>::FromRaw(AddScriptOfClass(go, PackageClass("PlayerInputManager")));
            manager->m_PlayerPrefab = m_Prefab;
            manager->m_SplitScreen = splitScreen;
            // The handler added next is called only in this mode. Tests that switch to messages or
            // engine events therefore expect no "joined n" entries from it.
            manager->m_NotificationMode = kis::PlayerNotificationMode::InvokeCallbacks;
            manager->AddPlayerJoined([](kis::PlayerInput& player)
                                     { g_Messages.push_back("joined " + std::to_string(player.get_playerIndex())); });
            // Activation enables the component. From here on it is the active joining manager, and
            // presses on unpaired devices can join players.
            go->SetActive(true);
            // TearDown destroys the manager through this field, after the players. The field holds
            // one manager, so a test should make one joining manager with this helper.
            m_JoinManager = manager;
            return manager;
        }
        // A plain player of its own (not from the prefab) with the shared actions; `before` sees
        // it before its first enable.
        Ref<kis::PlayerInput> MakePlayer(const char* name,
                                         const std::function<void(kis::PlayerInput&)>& before = nullptr)
        {
            Ref<GameObject> go = MakePlain(name);
            go->SetActive(false);
            Ref<kis::PlayerInput> player = AddPlayerInput(go);
            // Takes the prefab's text asset rather than a new one, so two players made here share
            // an asset and the second gets a copy of its actions. A test that needs other actions
            // replaces the field in `before`.
            player->m_Actions = m_Prefab->GetComponent<kis::PlayerInput>()->m_Actions;
            player->m_DefaultActionMap = xk::NewStringUtf8("Player");
            // Runs while the game object is still inactive. Handlers, stored calls and the
            // notification mode set here are therefore ready when the player first enables and a
            // joining manager, if there is one, hears of it.
            if (before)
                before(*player);
            // The player enables here, takes its number and devices, and is reported to an active
            // joining manager. Such a player counts as joined although no JoinPlayer call made it,
            // which two tests below use.
            go->SetActive(true);
            m_Made.push_back(go);
            return player;
        }

        // A player on an inactive game object (as a prefab's), which never wakes, holding the
        // shared actions and a handler that keeps `token`; then its object is destroyed. In a
        // frame of its own, so that no copy of the player's address stays on the stack for the
        // collector to see.
        [[gnu::noinline]] void LeaveAPlayerThatNeverWoke(const std::shared_ptr<int>& token)
        {
            Ref<GameObject> go = MakePlain("NeverWoke");
            go->SetActive(false);
            Ref<kis::PlayerInput> player = AddPlayerInput(go);
            player->m_Actions = m_Prefab->GetComponent<kis::PlayerInput>()->m_Actions;
            // Reading the actions makes the player keep something outside its managed fields
            // although it has not woken. Without such a record the test would have nothing left
            // over to look for.
            ASSERT_NE(player->actions(), nullptr);
            // The lambda holds a copy of the token, so the token's use count tells from outside
            // whether the handler still exists: 2 while it is kept, 1 once it is gone.
            player->AddDeviceLost([token](kis::PlayerInput&) {});
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(go));
        }

        // The same for a joining manager, its handler in its joined list.
        [[gnu::noinline]] void LeaveAManagerThatNeverWoke(const std::shared_ptr<int>& token)
        {
            Ref<GameObject> go = MakePlain("NeverWokeManager");
            go->SetActive(false);
            Ref<kis::PlayerInputManager> manager =
                Ref<kis::PlayerInputManager>::FromRaw(AddScriptOfClass(go, PackageClass("PlayerInputManager")));
            // No actions have to be read here as for the player, since adding the handler alone
            // makes the manager keep something. The copy of the token inside it is what the caller
            // counts.
            manager->AddPlayerJoined([token](kis::PlayerInput&) {});
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(go));
        }

        // One input update with one button of the device pressed (or none).
        void Press(kis::InputDevice& device, kis::InputControl* button)
        {
            namespace ll = kis::LowLevel;
            // The event carries the state of the whole device, not just the pressed button. Its
            // size comes from the device's own layout, so the same code serves the keyboard and
            // the pads.
            const uint32_t stateSize = device.stateBlock().alignedSizeInBytes();
            const uint32_t total = ll::StateEvent::kStateOffset + stateSize;
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            // Time moves on by 0.01 with each event, so a press and its release get different,
            // rising timestamps. Starting from 1.0, the first event is at 1.01.
            m_Time += 0.01;
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, device.deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = device.stateBlock().format;
            auto* state = static_cast<uint8_t*>(stateEvent->state());
            // Zeroed state means everything is released. That makes a call without a button a
            // release, and it also means that pressing one button releases whatever an earlier
            // call had pressed on the same device.
            std::memset(state, 0, stateSize);
            if (button != nullptr)
            {
                // The control's offset counts from the same base as the device's own, so the
                // device's offset is subtracted to get a position inside this event's state. A
                // device stored at 64 with a button at 68 gives byte 4.
                const uint32_t offset =
                    button->stateOffsetRelativeToDeviceRoot() - device.stateOffsetRelativeToDeviceRoot();
                // A control of 32 bits is written as the float 1.0, which is what a stick axis or
                // a trigger takes. Other controls are treated as a single bit.
                if (button->stateBlock().sizeInBits == 32)
                {
                    const float one = 1.0f;
                    std::memcpy(state + offset, &one, sizeof(one));
                }
                else
                    state[offset] = uint8_t(state[offset] | (1u << button->stateBlock().bitOffset));
            }
            // The id is raised before use, so the first event gets 1 and no two events of a test
            // share an id. The events built by hand in the value tests draw on the same counter.
            ll::InputEventPtr(event).SetId(++m_EventId);
            // The whole reaction runs inside this call: the state change, the joining of a player
            // on an unpaired press, and the callbacks of the actions. The tests can check the
            // results as soon as Press returns.
            m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
            // Empties the buffer, so the next update sees only its own event and does not get this
            // one a second time.
            m_Pending.Reset();
        }
        void Tap(kis::InputDevice& device, kis::InputControl* button)
        {
            // Two separate updates, so the action sees a press and then a release. For a button
            // action that makes three phases: started and performed by the first update, canceled
            // by the second.
            Press(device, button);
            Press(device, nullptr);
        }
        static std::string RectOf(kis::PlayerInput& player)
        {
            // Formats x, y, width and height in that order with two decimals. Comparing text hides
            // tiny float differences and makes a failing row show the whole rectangle. The origin
            // is at the bottom left, so a y of 0.50 means the upper half of the screen.
            const KolviEngine::Rect r = player.get_camera()->get_rect();
            char text[64];
            std::snprintf(text, sizeof(text), "(%.2f %.2f %.2f %.2f)", r.get_x(), r.get_y(), r.get_width(),
                          r.get_height());
            return text;
        }
        static std::vector<std::string> DeviceNames(kis::PlayerInput& player)
        {
            // Keeps the order of the player's device list and includes each entry, so a comparison
            // with a one-name vector also proves that no second device is paired.
            std::vector<std::string> names;
            for (kis::InputDevice* device : player.devices())
                names.push_back(device->name());
            return names;
        }
        static std::string Scheme(kis::PlayerInput& player) { return PlayerText(player.get_currentControlScheme()); }

        // Owns the devices behind the three pointers below. Players and action states refer to
        // those devices, so TearDown lets this go only after it has destroyed the players and
        // removed the devices.
        std::unique_ptr<kis::InputManager> m_Manager;
        kis::Keyboard* m_Keyboard = nullptr;
        kis::Gamepad* m_Pad1 = nullptr;
        // Two tests remove this pad from the manager and then still pass it to OnDeviceChange, so
        // the pointer has to stay usable after the removal. It ends with the manager, not with
        // RemoveDevice.
        kis::Gamepad* m_Pad2 = nullptr;
        Ref<GameObject> m_Prefab;
        Ref<kis::PlayerInputManager> m_JoinManager;
        // Players from MakePlayer that TearDown has to destroy. An inactive or disabled player is
        // missing from the list of active players, so the loop over that list would not find it.
        std::vector<Ref<GameObject>> m_Made;
        kis::LowLevel::InputEventBuffer m_Pending;
        double m_Time = 1.0;
        uint32_t m_EventId = 0;
    };

    TEST_F(PlayerInputTest, ButtonPressesOnUnpairedDevicesJoinPlayersWithTheirDevicesAndSchemes)
    {
        // Held so that the manager joining the players outlives every press below.
        [[maybe_unused]] Ref<kis::PlayerInputManager> manager = MakeJoinManager();
        // A stick on an unpaired pad never joins.
        Press(*m_Pad1, m_Pad1->leftStick->x);
        Press(*m_Pad1, nullptr);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 0);

        // Traced through: the first pad joins as player 0, the second as player 1, the first pad
        // again joins nobody because it is already paired, and the keyboard joins as player 2.
        // Four taps thus give three players.
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        ASSERT_EQ(kis::PlayerInput::activePlayerCount(), 3);
        // The press that joins is also the new player's first input; the first pad's second
        // press fires its player only.
        EXPECT_EQ(g_Messages, (std::vector<std::string>{"joined 0", "fire pressed", "joined 1", "fire pressed",
                                                        "fire pressed", "joined 2", "fire pressed"}));
        struct Expected
        {
            const char* scheme;
            std::vector<std::string> devices;
        };
        const Expected expected[] = {
            {"Gamepad", {m_Pad1->name()}}, {"Gamepad", {m_Pad2->name()}}, {"Keyboard", {m_Keyboard->name()}}};
        for (int32_t i = 0; i < 3; ++i)
        {
            kis::PlayerInput& player = *kis::PlayerInput::activePlayer(i);
            EXPECT_EQ(player.get_playerIndex(), i);
            EXPECT_EQ(Scheme(player), expected[i].scheme) << i;
            EXPECT_EQ(DeviceNames(player), expected[i].devices) << i;
        }
        // Each player's actions see only its own devices: the first pad fires player 0 alone.
        g_Messages.clear();
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        EXPECT_EQ(g_Messages, std::vector<std::string>{"fire pressed"});
        // The three players come from one asset, yet their actions must be separate objects. With
        // shared actions, limiting them to one player's device would limit the other player too.
        EXPECT_NE(kis::PlayerInput::activePlayer(0)->actions(), kis::PlayerInput::activePlayer(1)->actions());
    }

    TEST_F(PlayerInputTest, JoinsAreRefusedPastTheLimitAndForATakenNumber)
    {
        // Split screen is off because this test has nothing to do with the layout, and its
        // messages would add to the captured log.
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        manager->m_MaxPlayers = 2;
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        // With a limit of 2 and players 0 and 1 present, this press is refused. The keyboard stays
        // unpaired, which lets the join further down use it.
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 2);
        // Exactly one log for the whole tap: the press tries to join and is refused, while the
        // release does not try.
        EXPECT_EQ(LogsContaining("maximum player count of 2").size(), 1u);

        manager->m_MaxPlayers = -1;
        // The limit is lifted with -1, so the refusal here can come only from the number: player 1
        // already exists. A refused join returns null and leaves the keyboard free for the next
        // call.
        EXPECT_EQ(manager->JoinPlayer(1, -1, nullptr, {m_Keyboard}), nullptr);
        EXPECT_EQ(LogsContaining("Player index #1 is already taken").size(), 1u);
        EXPECT_NE(manager->JoinPlayer(-1, -1, nullptr, {m_Keyboard}), nullptr);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 3);
    }

    TEST_F(PlayerInputTest, InstantiatingAPrefabTakesItsArgumentsOnceAndDropsACloneItCannotSetUp)
    {
        Ref<GameObject> plain = MakePlain("NotAPlayer");
        plain->SetActive(false);
        // The clone source has no PlayerInput, so there is nothing to return. The result is null
        // with an error in the log, not an exception.
        EXPECT_EQ(kis::PlayerInput::Instantiate(plain), nullptr);
        EXPECT_EQ(LogsContaining("The player prefab must have a PlayerInput component").size(), 1u);

        // A scheme the asset lacks leaves the player without a user: the clone goes, and so do
        // the arguments.
        EXPECT_EQ(kis::PlayerInput::Instantiate(m_Prefab, 3, xk::NewStringUtf8("Nope"), 2, {}, true), nullptr);
        EXPECT_EQ(LogsContaining("Cannot find control scheme 'Nope'").size(), 1u);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 0);
        // Asks for no number and no scheme, only for a device. If the number 3 or the scheme
        // "Nope" of the failed call were still pending, this player would get them; instead it
        // becomes player 0 with the scheme that suits its pad.
        kis::PlayerInput* player = kis::PlayerInput::Instantiate(m_Prefab, -1, nullptr, -1, {m_Pad1}, true);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->get_playerIndex(), 0) << "the number asked for before is not taken again";
        EXPECT_EQ(Scheme(*player), "Gamepad");
        EXPECT_EQ(DeviceNames(*player), std::vector<std::string>{m_Pad1->name()});
        // Without the flag a player left without a user stays.
        kis::PlayerInput* lacking = kis::PlayerInput::Instantiate(m_Prefab, 4, xk::NewStringUtf8("Nope"));
        ASSERT_NE(lacking, nullptr);
        EXPECT_EQ(lacking->get_playerIndex(), 4);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 2);
    }

    TEST_F(PlayerInputTest, ACloneIsKeptOrDroppedByTheFlagSetBeforeItWoke)
    {
        // A player's enable tells the joining manager; a handler there may instantiate another
        // player, whose end clears the pending arguments, the flag among them.
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        // Acts as a one-time order for the handler below. The loop sets it before each row, and
        // the handler takes it back the first time it runs.
        bool joinAnother = false;
        manager->AddPlayerJoined(
            [this, &joinAnother](kis::PlayerInput&)
            {
                // The flag is cleared before the second player is made, because that player's own
                // enabling runs this handler again. If it were still set then, each new player
                // would make another one without end.
                if (!std::exchange(joinAnother, false))
                    return;
                EXPECT_NE(kis::PlayerInput::Instantiate(m_Prefab, -1, nullptr, -1, {m_Pad2}), nullptr);
            });
        struct Row
        {
            const char* name;
            bool destroyIfSetupFails;
            bool anotherJoinsMeanwhile;
            // Whether the player asked for by the row is expected to survive. It is the opposite
            // of destroyIfSetupFails in each row, whatever another join does in between.
            bool kept;
        } rows[] = {
            {"the flag", true, false, false},
            {"the flag, and another player joins meanwhile", true, true, false},
            {"no flag, and another player joins meanwhile", false, true, true},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            joinAnother = row.anotherJoinsMeanwhile;
            // A scheme the asset lacks leaves the player without a user.
            kis::PlayerInput* player =
                kis::PlayerInput::Instantiate(m_Prefab, 5, xk::NewStringUtf8("Nope"), -1, {}, row.destroyIfSetupFails);
            EXPECT_EQ(player != nullptr, row.kept);
            // Searching for number 5 tells the row's player apart from the one the handler made.
            // The latter asked for no number and so takes the lowest free one, 0.
            EXPECT_EQ(kis::PlayerInput::FindPlayerByIndex(5) != nullptr, row.kept);
            // The sum for the three rows: 0 + 0 = 0 players, 0 + 1 = 1, and 1 + 1 = 2. This shows
            // that dropping the failed clone does not take the other player with it.
            EXPECT_EQ(kis::PlayerInput::activePlayerCount(), int32_t(row.kept) + int32_t(row.anotherJoinsMeanwhile));
            // Each row has to start without players. Otherwise number 5 would be taken and the
            // second pad would still be paired when the next row's handler asks for it.
            while (kis::PlayerInput::activePlayerCount() > 0)
                KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(
                    kis::PlayerInput::activePlayer(kis::PlayerInput::activePlayerCount() - 1)->get_gameObject()));
        }
    }

    TEST_F(PlayerInputTest, PlayerNumbersFillTheLowestGap)
    {
        Ref<kis::PlayerInput> a = MakePlayer("A");
        Ref<kis::PlayerInput> b = MakePlayer("B");
        Ref<kis::PlayerInput> c = MakePlayer("C");
        EXPECT_EQ(a->get_playerIndex(), 0);
        EXPECT_EQ(b->get_playerIndex(), 1);
        EXPECT_EQ(c->get_playerIndex(), 2);
        b->get_gameObject()->SetActive(false);
        // A disabled player gives its number back at once and answers -1, which makes 1 the lowest
        // free number for D.
        EXPECT_EQ(b->get_playerIndex(), -1);
        Ref<kis::PlayerInput> d = MakePlayer("D");
        EXPECT_EQ(d->get_playerIndex(), 1);
        a->get_gameObject()->SetActive(false);
        Ref<kis::PlayerInput> e = MakePlayer("E");
        EXPECT_EQ(e->get_playerIndex(), 0);
        // E enabled last but has the lowest number, and it comes first. The list of active players
        // is therefore ordered by player number, not by the order of enabling.
        EXPECT_EQ(kis::PlayerInput::activePlayer(0), e.get());
    }

    TEST_F(PlayerInputTest, AnAskedForNumberIsTakenAsGivenAndKeepsTheEnablingOrder)
    {
        Ref<kis::PlayerInput> a = MakePlayer("A");
        // The number is given explicitly, so it is not checked against the players present. The
        // refusal of a taken number belongs to the joining manager's JoinPlayer, not to
        // Instantiate.
        kis::PlayerInput* b = kis::PlayerInput::Instantiate(m_Prefab, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->get_playerIndex(), 0);
        ASSERT_EQ(kis::PlayerInput::activePlayerCount(), 2);
        EXPECT_EQ(kis::PlayerInput::activePlayer(0), a.get());
        // Both players have number 0. Among equal numbers the one enabled earlier stays in front,
        // so a search by number finds the first and not the newcomer.
        EXPECT_EQ(kis::PlayerInput::activePlayer(1), b);
        EXPECT_EQ(kis::PlayerInput::FindPlayerByIndex(0), a.get());
    }

    TEST_F(PlayerInputTest, SwitchingMapsNeedsAnEnabledPlayerWithActionsAndAMapOfThatNameOrId)
    {
        const char* const twoMaps = R"json({"name": "Both", "maps": [
            {"name": "Player", "actions": [{"name": "Fire", "type": "Button"}],
             "bindings": [{"path": "<Keyboard>/space", "action": "Fire"}]},
            {"name": "Menu", "actions": [{"name": "Pick", "type": "Button"}],
             "bindings": [{"path": "<Keyboard>/enter", "action": "Pick"}]}]})json";
        Ref<KolviEngine::TextAsset> asset = MakeTextAsset(twoMaps);
        // The shared asset is replaced before the first enable, so the player sets up its maps
        // from this text. The default map name "Player" from MakePlayer exists here too and
        // becomes the current map.
        Ref<kis::PlayerInput> player = MakePlayer("Solo", [&](kis::PlayerInput& p) { p.m_Actions = asset; });
        kis::InputActionMap* playerMap = player->actions()->FindActionMap("Player");
        kis::InputActionMap* menuMap = player->actions()->FindActionMap("Menu");
        ASSERT_TRUE(playerMap != nullptr && menuMap != nullptr);
        EXPECT_EQ(player->currentActionMap(), playerMap) << "activation enables the default map";
        EXPECT_TRUE(playerMap->enabled());

        player->SwitchActionMap(xk::NewStringUtf8("Menu"));
        EXPECT_EQ(player->currentActionMap(), menuMap);
        // Switching has two effects: the old map goes off and the new one on. If the old one
        // stayed on, space would still fire the Player map's action while the menu is open.
        EXPECT_FALSE(playerMap->enabled());
        EXPECT_TRUE(menuMap->enabled());
        // The argument is either a name or the text form of an id. Passing the id makes the same
        // switch back to the Player map.
        player->SwitchActionMap(xk::NewStringUtf8(playerMap->id().c_str()));
        EXPECT_EQ(player->currentActionMap(), playerMap) << "a map is found by its id too";
        player->SwitchActionMap(xk::NewStringUtf8("Menu"));

        player->SwitchActionMap(xk::NewStringUtf8("Nope"));
        EXPECT_EQ(LogsContaining("Cannot find action map 'Nope' in actions 'Both'").size(), 1u);
        // A name that is not found must not leave the player without a map. The lookup has to come
        // before the current map is disabled, so that a failed switch keeps Menu current and
        // enabled.
        EXPECT_EQ(player->currentActionMap(), menuMap);
        EXPECT_TRUE(menuMap->enabled());

        // Deactivating keeps the current map: activating again enables it, not the default.
        player->DeactivateInput();
        EXPECT_FALSE(player->get_inputIsActive());
        EXPECT_FALSE(menuMap->enabled());
        // Deactivation switches the map off without forgetting it. This is what lets ActivateInput
        // bring back Menu instead of the default map.
        EXPECT_EQ(player->currentActionMap(), menuMap);
        player->ActivateInput();
        EXPECT_TRUE(player->get_inputIsActive());
        EXPECT_TRUE(menuMap->enabled());
        EXPECT_FALSE(playerMap->enabled());

        // A disabled player refuses and changes nothing.
        player->set_enabled(false);
        // Disabling the component goes further than DeactivateInput: the current map is forgotten.
        // A switch requested now is refused with a log, so the map cannot come on for a player
        // that is not running.
        EXPECT_EQ(player->currentActionMap(), nullptr);
        player->SwitchActionMap(xk::NewStringUtf8("Menu"));
        EXPECT_EQ(LogsContaining("Cannot switch to actions 'Menu'; input is not enabled").size(), 1u);
        EXPECT_EQ(player->currentActionMap(), nullptr);
        EXPECT_FALSE(menuMap->enabled());

        // A player may run without any actions. Enabling it is no error, and only the attempt to
        // switch maps is logged.
        Ref<kis::PlayerInput> bare = MakePlayer("Bare", [](kis::PlayerInput& p) { p.m_Actions = nullptr; });
        bare->SwitchActionMap(xk::NewStringUtf8("Player"));
        EXPECT_EQ(LogsContaining("Cannot switch to actions 'Player'; no actions set on PlayerInput").size(), 1u);
        EXPECT_EQ(bare->currentActionMap(), nullptr);
    }

    TEST_F(PlayerInputTest, UserChangesReachPlayersOnceAfterTheLastWasDisabledAndOneEnabledAgain)
    {
        Ref<kis::PlayerInput> player = MakePlayer("Solo");
        player->set_notificationMode(kis::PlayerNotificationMode::InvokeCallbacks);
        player->AddDeviceLost([](kis::PlayerInput& p)
                              { g_Messages.push_back("lost " + std::to_string(p.get_playerIndex())); });
        Ref<GameObject> go = player->get_gameObject();
        // With its only player disabled, the class has nobody left to tell about user changes;
        // enabling it again has to start listening anew. If the old subscription were still there,
        // the device loss below would be reported twice.
        go->SetActive(false);
        go->SetActive(true);
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        // A precondition for the rest: the tap must have moved the player to the second pad, or
        // removing that pad would not concern it.
        ASSERT_EQ(DeviceNames(*player), std::vector<std::string>{m_Pad2->name()});
        g_Messages.clear();
        m_Manager->RemoveDevice(*m_Pad2);
        EXPECT_EQ(g_Messages, std::vector<std::string>{"lost 0"});
    }

    TEST_F(PlayerInputTest, SplitScreenGivesEachCameraItsCell)
    {
        struct Row
        {
            int32_t players;
            bool keepAspect;
            std::vector<std::string> rects;
        };
        // Cells are filled from the top left, row by row. Two players get 2 columns and 1 row, or
        // 2 by 2 when the aspect ratio is kept, so the height drops to 0.50. With three, index 2
        // falls in column 0 of the second row, which is (0.00 0.00), and one cell stays empty.
        const Row rows[] = {
            {1, false, {"(0.00 0.00 1.00 1.00)"}},
            {2, false, {"(0.00 0.00 0.50 1.00)", "(0.50 0.00 0.50 1.00)"}},
            {2, true, {"(0.00 0.50 0.50 0.50)", "(0.50 0.50 0.50 0.50)"}},
            {3, false, {"(0.00 0.50 0.50 0.50)", "(0.50 0.50 0.50 0.50)", "(0.00 0.00 0.50 0.50)"}},
            {4,
             false,
             {"(0.00 0.50 0.50 0.50)", "(0.50 0.50 0.50 0.50)", "(0.00 0.00 0.50 0.50)", "(0.50 0.00 0.50 0.50)"}},
        };
        // Four players need four devices: the keyboard and three pads.
        m_Manager->AddDevice("Gamepad");
        // Split screen starts off, so the players of a row join without a layout. Turning it on
        // afterwards lays them all out at once, with the row's settings in place.
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        for (const Row& row : rows)
        {
            // Writes the field directly, which runs no layout by itself. It therefore has to come
            // before set_splitScreen(true).
            manager->m_KeepAspectRatio = row.keepAspect;
            for (int32_t i = 0; i < row.players; ++i)
                ASSERT_NE(manager->JoinPlayer(-1, -1, nullptr, {}), nullptr);
            manager->set_splitScreen(true);
            for (int32_t i = 0; i < row.players; ++i)
                EXPECT_EQ(RectOf(*kis::PlayerInput::activePlayer(i)), row.rects[size_t(i)])
                    << row.players << " players, player " << i;
            // Turning split screen off gives the camera the full rectangle back. Without this a
            // player would go on drawing in its old cell.
            manager->set_splitScreen(false);
            EXPECT_EQ(RectOf(*kis::PlayerInput::activePlayer(0)), "(0.00 0.00 1.00 1.00)");
            // Takes the first active player each time until none is left, as destroying one
            // shortens the list. It also frees the devices, which the next row's players need.
            while (kis::PlayerInput::activePlayerCount() > 0)
                KolviEngine::Object::DestroyImmediate(
                    Ref<KolviEngine::Object>(kis::PlayerInput::activePlayer(0)->get_gameObject()));
        }
    }

    TEST_F(PlayerInputTest, APlayerFittingNoCellIsPlacedOutsideTheArea)
    {
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(true);
        // One fixed screen means a grid of 1 by 1. Player 0 fills it; player 1 would be in column
        // 0 of the next row, one full height lower, so its y is 0 - 1 = -1.
        manager->m_FixedScreenCount = 1;
        kis::PlayerInput* first = manager->JoinPlayer(-1, -1, nullptr, {});
        kis::PlayerInput* second = manager->JoinPlayer(-1, -1, nullptr, {});
        ASSERT_TRUE(first != nullptr && second != nullptr);
        EXPECT_EQ(RectOf(*first), "(0.00 0.00 1.00 1.00)");
        // Player 1 takes the cell below the grid of one, as the grid would continue.
        EXPECT_EQ(RectOf(*second), "(0.00 -1.00 1.00 1.00)");
        // The check is for at least one log, not an exact number, because the layout may run more
        // than once while players join and would then report the problem again.
        EXPECT_FALSE(LogsContaining("Split-screen index 1 on player is out of range (have 1 screens)").empty());
        EXPECT_FALSE(LogsContaining("exceeds fixed number of split-screen areas 1").empty());
    }

    // A player without a camera is named in an error and skipped; the others still get their
    // cells of the grid its index counts in.
    TEST_F(PlayerInputTest, APlayerWithoutACameraIsSkippedInTheSplitScreenLayout)
    {
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        kis::PlayerInput* first = manager->JoinPlayer(-1, -1, nullptr, {});
        kis::PlayerInput* second = manager->JoinPlayer(-1, -1, nullptr, {});
        ASSERT_TRUE(first != nullptr && second != nullptr);
        Ref<KolviEngine::Camera> camera = first->m_Camera;
        first->m_Camera = Ref<KolviEngine::Camera>();
        // An unusual rectangle serves as a mark. If the layout touched this camera in spite of the
        // missing link, the rectangle would change and the last check would notice.
        camera->set_rect(KolviEngine::Rect(0.25f, 0.25f, 0.5f, 0.5f));
        manager->set_splitScreen(true);
        EXPECT_EQ(LogsContaining("Player has no camera associated with it").size(), 1u);
        // The second player gets the right half, not the whole screen. A player without a camera
        // still counts towards the grid, so index 1 remains cell 1 of 2.
        EXPECT_EQ(RectOf(*second), "(0.50 0.00 0.50 1.00)");
        // Links the camera again only so that RectOf can read it. Split screen is already on, and
        // setting the field does not start a new layout.
        first->m_Camera = camera;
        EXPECT_EQ(RectOf(*first), "(0.25 0.25 0.50 0.50)") << "its camera was left alone";
    }

    TEST_F(PlayerInputTest, SplitScreenCellsComeFromPlayerIndicesTheFixedCountAndTheArea)
    {
        struct Row
        {
            const char* name;
            std::vector<int32_t> playerIndices;
            int32_t fixedScreenCount;
            KolviEngine::Rect area;
            std::vector<std::string> rects;
        };
        // In the first row the highest player number decides the size: number 3 needs 4 cells, so
        // 2 by 2, and it lies in column 1 of the lower row at (0.50 0.00). In the last row the
        // cells divide the area, not the screen: two columns of 1 / 2 = 0.50 with the area's
        // height of 0.5.
        const Row rows[] = {
            {"players 0 and 3 make a 2 x 2 grid with two empty cells",
             {0, 3},
             -1,
             KolviEngine::Rect(0, 0, 1, 1),
             {"(0.00 0.50 0.50 0.50)", "(0.50 0.00 0.50 0.50)"}},
            {"a fixed count of 4 puts one player top left",
             {0},
             4,
             KolviEngine::Rect(0, 0, 1, 1),
             {"(0.00 0.50 0.50 0.50)"}},
            {"the lower half of the screen for two players",
             {0, 1},
             -1,
             KolviEngine::Rect(0, 0, 1, 0.5f),
             {"(0.00 0.00 0.50 0.50)", "(0.50 0.00 0.50 0.50)"}},
        };
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            manager->m_FixedScreenCount = row.fixedScreenCount;
            manager->m_SplitScreenArea = row.area;
            for (int32_t index : row.playerIndices)
                ASSERT_NE(manager->JoinPlayer(index, -1, nullptr, {}), nullptr);
            manager->set_splitScreen(true);
            // Looks the players up by number, since the position in the active list differs from
            // it: in the first row, player 3 is at position 1.
            for (size_t i = 0; i < row.playerIndices.size(); ++i)
                EXPECT_EQ(RectOf(*kis::PlayerInput::FindPlayerByIndex(row.playerIndices[i])), row.rects[i]) << i;
            // Also guards the fixed count of 4 with one player: empty cells are fine, and only a
            // player beyond the count is reported.
            EXPECT_TRUE(LogsContaining("exceeds fixed number").empty());
            manager->set_splitScreen(false);
            while (kis::PlayerInput::activePlayerCount() > 0)
                KolviEngine::Object::DestroyImmediate(
                    Ref<KolviEngine::Object>(kis::PlayerInput::activePlayer(0)->get_gameObject()));
        }
    }

    TEST_F(PlayerInputTest, TheSecondPlayerOfASharedAssetGetsACopyThatGoesWithIt)
    {
        Ref<kis::PlayerInput> a = MakePlayer("A");
        // Counted after A is there, because A uses the shared asset itself. The difference is then
        // exactly what B adds. Comparing with an earlier count also makes the test independent of
        // copies other tests left.
        const int32_t before = kis::PlayerInput::liveActionCopies();
        Ref<kis::PlayerInput> b = MakePlayer("B");
        EXPECT_NE(a->actions(), b->actions());
        EXPECT_EQ(kis::PlayerInput::liveActionCopies(), before + 1);
        // B is destroyed here although it is also in m_Made; TearDown notices that the object is
        // gone and passes over it.
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(b->get_gameObject()));
        EXPECT_EQ(kis::PlayerInput::liveActionCopies(), before);
    }

    TEST_F(PlayerInputTest, ReadingTheActionsOfADisabledPlayerOnAnActiveObjectSetsThemUpFirst)
    {
        Ref<kis::PlayerInput> a = MakePlayer("A");
        const int32_t before = kis::PlayerInput::liveActionCopies();
        Ref<GameObject> go = MakePlain("B");
        go->SetActive(false);
        Ref<kis::PlayerInput> b = AddPlayerInput(go);
        b->m_Actions = a->m_Actions;
        // The component is disabled before its game object becomes active. It can then wake, but
        // it does not enable, which is the state this test needs.
        b->set_enabled(false);
        go->SetActive(true);
        m_Made.push_back(go);
        // B never enabled, yet what it reads is the copy it will drive, not A's asset.
        kis::InputActionAsset* read = b->actions();
        EXPECT_NE(read, a->actions());
        // The read itself made the copy. Handing out A's asset first and copying on enable would
        // leave a caller holding actions that B does not drive.
        EXPECT_EQ(kis::PlayerInput::liveActionCopies(), before + 1);
        b->set_enabled(true);
        EXPECT_EQ(b->actions(), read) << "enabling keeps the copy set up";

        // The old names answer and act as the new ones.
        EXPECT_TRUE(a->get_active());
        kis::InputActionMap* map = a->currentActionMap();
        ASSERT_NE(map, nullptr);
        a->SuspendInput();
        EXPECT_FALSE(a->get_active());
        EXPECT_FALSE(a->get_inputIsActive());
        EXPECT_FALSE(map->enabled());
        // Suspending leaves the map current, although it is disabled, just as DeactivateInput
        // does.
        EXPECT_EQ(a->currentActionMap(), map);
    }

    TEST_F(PlayerInputTest, WhatAComponentThatNeverWokeKeptGoesWithIt)
    {
        // It hears no OnDestroy. Were its record kept, one made later at its address would take
        // over its asset and handlers.
        struct Row
        {
            const char* name;
            std::function<void(const std::shared_ptr<int>&)> leave;
            // Uses the records of the row's class.
            std::function<void()> use;
        };
        const Row rows[] = {
            {"a player", [this](const std::shared_ptr<int>& token) { LeaveAPlayerThatNeverWoke(token); },
             [this] { MakePlayer("Next"); }},
            {"a joining manager", [this](const std::shared_ptr<int>& token) { LeaveAManagerThatNeverWoke(token); },
             [this] { MakeJoinManager(); }},
        };
        for (const Row& row : rows)
        {
            const auto token = std::make_shared<int>(0);
            row.leave(token);
            // One count is the local variable, the other the copy inside the handler. Destroying
            // the game object alone has not released the handler, because a component that never
            // woke gets no OnDestroy.
            EXPECT_EQ(token.use_count(), 2) << row.name;
            // Runs the collector to the end, so the unreachable component is really taken. Its
            // record can be recognised as left over only after that.
            xk::test::CollectFully();
            // The next use of the records drops those of the objects the collector took.
            row.use();
            EXPECT_EQ(token.use_count(), 1) << row.name;
        }
    }

    TEST_F(PlayerInputTest, TheCopyOfASharedAssetKeepsItsRebindings)
    {
        Ref<kis::PlayerInput> a = MakePlayer("A");
        // A is the first user of the asset, so this is a map of the shared asset itself and not of
        // a copy. Overrides applied to it are what B's copy has to bring along.
        kis::InputActionMap& shared = *a->actions()->FindActionMap("Player");
        // One row per override field, and a binding left alone.
        struct Row
        {
            int32_t binding;
            std::optional<std::string> path, interactions, processors;
        };
        const std::vector<Row> rows = {
            {0, "<Keyboard>/enter", std::nullopt, std::nullopt},
            {1, std::nullopt, "hold", std::nullopt},
            {2, std::nullopt, std::nullopt, "invertVector2"},
        };
        for (const Row& row : rows)
        {
            kis::InputBinding record;
            record.overridePath = row.path;
            record.overrideInteractions = row.interactions;
            record.overrideProcessors = row.processors;
            // Applied before B is made, because the copy is taken when B is set up. The three rows
            // touch the bindings for space, buttonSouth and leftStick, each with one kind of
            // override.
            kis::InputActionRebinding::ApplyBindingOverride(shared, row.binding, record);
        }
        Ref<kis::PlayerInput> b = MakePlayer("B");
        ASSERT_NE(a->actions(), b->actions());
        const kis::InputActionMap& copy = *b->actions()->FindActionMap("Player");
        ASSERT_EQ(copy.bindings().size(), 3u);
        for (const Row& row : rows)
        {
            const kis::InputBinding& binding = copy.bindings()[size_t(row.binding)];
            // An override that was not set must stay unset in the copy and not turn into an empty
            // text. Comparing the optionals checks both: in row 1 only the interactions hold a
            // value.
            EXPECT_EQ(binding.overridePath, row.path) << row.binding;
            EXPECT_EQ(binding.overrideInteractions, row.interactions) << row.binding;
            EXPECT_EQ(binding.overrideProcessors, row.processors) << row.binding;
        }
        // The copy resolves the rebound path, not the stored one.
        EXPECT_EQ(copy.bindings()[0].effectivePath(), "<Keyboard>/enter");
    }

    TEST_F(PlayerInputTest, ALonePlayerSwitchesSchemeOnUnpairedActivityAndHearsLostDevices)
    {
        Ref<kis::PlayerInput> player = MakePlayer("Solo");
        // Alone with both schemes possible, it took the first the unpaired devices serve.
        EXPECT_EQ(Scheme(*player), "Keyboard");
        // The pad is paired with nobody and the player is alone, so its press moves the player
        // over to it. The keyboard is given up in the same step, as the device list shows.
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        EXPECT_EQ(Scheme(*player), "Gamepad");
        EXPECT_EQ(DeviceNames(*player), std::vector<std::string>{m_Pad2->name()});

        player->set_notificationMode(kis::PlayerNotificationMode::InvokeCallbacks);
        player->AddDeviceLost([](kis::PlayerInput& p)
                              { g_Messages.push_back("lost " + std::to_string(p.get_playerIndex())); });
        player->AddDeviceRegained([](kis::PlayerInput&) { g_Messages.push_back("regained"); });
        g_Messages.clear();
        m_Manager->RemoveDevice(*m_Pad2);
        // The return is reported by hand for the same device object. AddDevice would create a new
        // device, which is not the one the player lost.
        kis::InputUser::OnDeviceChange(*m_Pad2, kis::InputDeviceChange::Added);
        EXPECT_EQ(g_Messages, (std::vector<std::string>{"lost 0", "regained"}));

        // With automatic switching off, the press on the unpaired keyboard leaves the scheme
        // alone. The tap is the same kind of event that moved the player to the pad above.
        player->set_noAutoSwitchControlSchemes(true);
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        EXPECT_EQ(Scheme(*player), "Gamepad");
    }

    TEST_F(PlayerInputTest, MessagesCarryTheValueAndDisabledPlayersReleaseTheirUsers)
    {
        Ref<kis::PlayerInput> player = MakePlayer("Solo");
        Ref<GameObject> go = player->get_gameObject();
        AddTestScript<PlayerMessageRecorder>(go, "PlayerMessageRecorder");
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        // One entry for a press and a release: in message mode this button action sends a message
        // when it is performed, and its release sends none.
        EXPECT_EQ(g_Messages, std::vector<std::string>{"fire pressed"});
        EXPECT_EQ(kis::InputUser::all().size(), 1u);
        go->SetActive(false);
        // Disabling removes the user, not just its devices. The restriction to those devices also
        // leaves the actions, so that a later player can use the asset without inheriting it.
        EXPECT_TRUE(kis::InputUser::all().empty());
        EXPECT_FALSE(player->actions()->devices());
        EXPECT_EQ(player->get_playerIndex(), -1);
    }

    // The message names follow the player's actions: those of an asset given later (whose
    // actions have ids of their own) send their messages as the first asset's did.
    TEST_F(PlayerInputTest, AnotherAssetGivenToAnEnabledPlayerSendsItsOwnActionsMessages)
    {
        Ref<kis::PlayerInput> player = MakePlayer("Solo");
        Ref<GameObject> go = player->get_gameObject();
        AddTestScript<PlayerMessageRecorder>(go, "PlayerMessageRecorder");
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        ASSERT_EQ(g_Messages, std::vector<std::string>{"fire pressed"});
        const std::unique_ptr<kis::InputActionAsset> other = kis::InputActionAsset::FromJson(kActionsJson);
        // A precondition that gives the test its meaning. If both parses had the same action ids,
        // message names remembered for the old asset would also fit the new one, and the test
        // would pass without proving anything.
        ASSERT_NE(other->FindAction("Player/Fire")->id(), player->actions()->FindAction("Player/Fire")->id());
        // The asset stays owned by the test's unique_ptr. The player only points to it, so it
        // drives this very object and not a copy, as the next check confirms.
        player->SetActionsAsset(other.get());
        ASSERT_EQ(player->actions(), other.get());
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        EXPECT_EQ(g_Messages, std::vector<std::string>{"fire pressed"});
        // The player goes before the asset it holds.
        KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(go));
    }

    // A message's value is pressed from the default press point on, whatever press point the
    // control that sent it has of its own.
    TEST_F(PlayerInputTest, AMessagesValueIsPressedFromTheDefaultPressPointWhateverTheControlsOwn)
    {
        kis::InputActionMap map("values");
        // A pass-through action reports each change of its control without waiting for a press
        // point. Values below 0.5 therefore reach the action too and can be checked.
        map.AddAction("trigger", kis::InputActionType::PassThrough, "<Gamepad>/rightTrigger");
        map.Enable();
        Ref<kis::InputValue> value = xk::New<kis::InputValue>();
        EXPECT_THROW(value->get_isPressed(), kis::InvalidOperationException) << "outside a message";
        EXPECT_EQ(kis::ButtonControl::globalDefaultPressPoint(), 0.5f) << "from the settings";
        struct Row
        {
            float value, ownPressPoint;
            bool pressed;
        };
        // The two later rows separate the two press points. 0.7 lies below the control's own 0.9
        // but above the default 0.5 and counts as pressed; 0.3 lies above its own 0.2 but below
        // 0.5 and does not.
        for (const Row& row :
             {Row{0.5f, -1.0f, true}, Row{0.49f, -1.0f, false}, Row{0.7f, 0.9f, true}, Row{0.3f, 0.2f, false}})
        {
            SCOPED_TRACE(std::to_string(row.value) + " own " + std::to_string(row.ownPressPoint));
            m_Pad1->rightTrigger->pressPoint = row.ownPressPoint;
            namespace ll = kis::LowLevel;
            const uint32_t stateSize = m_Pad1->stateBlock().alignedSizeInBytes();
            const uint32_t total = ll::StateEvent::kStateOffset + stateSize;
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            m_Time += 0.01;
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, m_Pad1->deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = m_Pad1->stateBlock().format;
            auto* state = static_cast<uint8_t*>(stateEvent->state());
            std::memset(state, 0, stateSize);
            // The event is built by hand here because Press can only write a full 1.0, while these
            // rows need exact values in between.
            std::memcpy(state + m_Pad1->rightTrigger->stateOffsetRelativeToDeviceRoot() -
                            m_Pad1->stateOffsetRelativeToDeviceRoot(),
                        &row.value, sizeof(row.value));
            ll::InputEventPtr(event).SetId(++m_EventId);
            m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();

            // Action index 0 is the only action of the map. The context is made after the update,
            // so it reads the control that has just driven that action.
            const kis::CallbackContext context{map.state(), 0};
            ASSERT_EQ(context.control(), m_Pad1->rightTrigger);
            // The field takes a pointer that is not const, hence the cast. The value only borrows
            // the context, which ends with this pass of the loop, so the pointer is cleared again
            // below.
            value->m_Context = const_cast<kis::CallbackContext*>(&context);
            EXPECT_FLOAT_EQ(value->Get<float>(), row.value);
            EXPECT_EQ(value->get_isPressed(), row.pressed);
            value->m_Context = nullptr;
        }
        // The pad belongs to the fixture, so its own press point is set back to -1, the value the
        // first two rows use to leave the default in charge.
        m_Pad1->rightTrigger->pressPoint = -1.0f;
        map.Disable();
    }

    // A message's value reads in the action's own type, typed or as the script object of that
    // type; a read in another type, or once the message is over, raises.
    TEST_F(PlayerInputTest, AMessagesValueReadsInTheActionsOwnTypeTypedOrBoxed)
    {
        kis::InputActionMap map("values");
        // The order of the two calls sets the indices used for the contexts further down: 0 is the
        // stick action, 1 the trigger action.
        map.AddAction("move", kis::InputActionType::Value, "<Gamepad>/leftStick");
        map.AddAction("trigger", kis::InputActionType::PassThrough, "<Gamepad>/rightTrigger");
        map.Enable();
        namespace ll = kis::LowLevel;
        const uint32_t stateSize = m_Pad1->stateBlock().alignedSizeInBytes();
        const uint32_t total = ll::StateEvent::kStateOffset + stateSize;
        ll::InputEvent* event = m_Pending.AllocateEvent(total);
        m_Time += 0.01;
        *event = ll::InputEvent::Make(ll::StateEvent::Type, total, m_Pad1->deviceId(), m_Time);
        auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
        stateEvent->stateFormat = m_Pad1->stateBlock().format;
        auto* state = static_cast<uint8_t*>(stateEvent->state());
        std::memset(state, 0, stateSize);
        // Copies the raw bytes of a value to its control's place in the state, so both controls go
        // into one event. The value's type must match how the control is stored: a Vector2 for the
        // stick, a float for the trigger.
        const auto write = [&](kis::InputControl* control, const auto& value)
        {
            std::memcpy(state + control->stateOffsetRelativeToDeviceRoot() - m_Pad1->stateOffsetRelativeToDeviceRoot(),
                        &value, sizeof(value));
        };
        write(m_Pad1->leftStick, kis::Vector2{0.3f, -0.4f});
        write(m_Pad1->rightTrigger, 0.75f);
        ll::InputEventPtr(event).SetId(++m_EventId);
        m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
        m_Pending.Reset();

        Ref<kis::InputValue> value = xk::New<kis::InputValue>();
        const kis::CallbackContext move{map.state(), 0};
        ASSERT_EQ(move.control(), m_Pad1->leftStick);
        value->m_Context = const_cast<kis::CallbackContext*>(&move);
        // Comparing with the stick's own reading instead of the written (0.3, -0.4) matters, since
        // the stick's deadzone changes the numbers. The message value has to give the processed
        // result too.
        const kis::Vector2 stick = m_Pad1->leftStick->ReadValue();
        EXPECT_NE(stick.x, 0.0f) << "past the stick's deadzone";
        EXPECT_EQ(value->Get<kis::Vector2>().x, stick.x);
        EXPECT_EQ(value->Get<kis::Vector2>().y, stick.y);
        Ref<System::Object> boxed = value->Get();
        ASSERT_TRUE(boxed);
        // The boxed object is the engine's vector class, not the package's own Vector2 that the
        // typed read uses. Script code that unboxes the value expects the engine's type.
        ASSERT_EQ(xk::ClassOfObject(boxed), xk::ClassOf<KolviEngine::Vector2>());
        EXPECT_EQ(xk::Unbox<KolviEngine::Vector2>(boxed).y, stick.y) << "the engine's vector";
        EXPECT_THROW(value->Get<float>(), kis::InvalidOperationException) << "a stick is no float";

        const kis::CallbackContext trigger{map.state(), 1};
        // The same InputValue object is pointed at another context. Its type follows the context,
        // so a float read that raised for the stick now works.
        value->m_Context = const_cast<kis::CallbackContext*>(&trigger);
        EXPECT_FLOAT_EQ(value->Get<float>(), 0.75f);
        boxed = value->Get();
        ASSERT_TRUE(boxed);
        ASSERT_EQ(xk::ClassOfObject(boxed), xk::ClassOf<float>());
        EXPECT_FLOAT_EQ(xk::Unbox<float>(boxed), 0.75f);
        EXPECT_TRUE(value->get_isPressed());

        // Ends the message by hand. All three ways of reading must then raise instead of answering
        // with the last value.
        value->m_Context = nullptr;
        EXPECT_THROW(value->Get(), kis::InvalidOperationException);
        EXPECT_THROW(value->Get<float>(), kis::InvalidOperationException);
        EXPECT_THROW(value->get_isPressed(), kis::InvalidOperationException);
        map.Disable();
    }

    // A stored call of an engine event to a method of the recorder, given the event's argument.
    template <class Event> void StoreCall(Event& event, Ref<KolviEngine::Object> target, const char* method)
    {
        // Builds what the engine would load from a stored event. The method is found by its name
        // on the target, so it must be in the recorder's registration table with a parameter that
        // fits the event's argument.
        Ref<KolviEngine::Events::PersistentCall> call = xk::New<KolviEngine::Events::PersistentCall>();
        call->m_Target = target;
        call->m_MethodName = xk::NewStringUtf8(method);
        // This mode passes the argument of the raised event on to the method. Other modes would
        // use a constant stored with the call, and the recorder would not get the player or the
        // context.
        call->m_Mode = KolviEngine::Events::PersistentListenerMode::EventDefined;
        event.m_PersistentCalls->m_Calls->Add(call);
        // The event keeps a prepared list of its calls. Adding to the stored list does not change
        // that one, so it has to be marked as out of date for the new call to run.
        event.DirtyPersistentCalls();
    }

    TEST_F(PlayerInputTest, EngineEventsTellEachPhaseOfTheirActionAndTheDevicesComingAndGoing)
    {
        Ref<PlayerMessageRecorder> recorder;
        Ref<kis::ActionEvent> fire;
        Ref<kis::PlayerInput> player =
            MakePlayer("Solo",
                       [&](kis::PlayerInput& p)
                       {
                           recorder = AddTestScript<PlayerMessageRecorder>(p.get_gameObject(), "PlayerMessageRecorder");
                           p.m_NotificationMode = kis::PlayerNotificationMode::InvokeEvents;
                           // Reading the actions here sets them up although the player has not
                           // enabled yet. The event takes its id and name from the action found,
                           // which is how the player later matches it.
                           fire = xk::New<kis::ActionEvent>(p.actions()->FindAction("Fire"));
                           StoreCall(*fire, recorder, "FireEvent");
                           // An event naming no action of the asset is logged and left out.
                           p.set_actionEvents({fire, xk::New<kis::ActionEvent>(std::string("no-such-id"),
                                                                               std::string("Player/Jump"))});
                           StoreCall(*p.get_deviceLostEvent(), recorder, "LostEvent");
                           StoreCall(*p.get_deviceRegainedEvent(), recorder, "RegainedEvent");
                       });
        EXPECT_EQ(PlayerText(fire->get_actionName()), "Player/Fire");
        EXPECT_EQ(LogsContaining("Cannot find action 'Player/Jump' with ID 'no-such-id'").size(), 1u);
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        // Every phase reaches the event (the messages of the other modes stay away).
        EXPECT_EQ(g_Messages, (std::vector<std::string>{"fire event Started pressed", "fire event Performed pressed",
                                                        "fire event Canceled"}));
        // Another mode takes the events off their action: messages instead.
        player->set_notificationMode(kis::PlayerNotificationMode::SendMessages);
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        EXPECT_EQ(g_Messages, std::vector<std::string>{"fire pressed"});
        // And back: attached once again, not twice.
        player->set_notificationMode(kis::PlayerNotificationMode::InvokeEvents);
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        // Three entries, one for each phase. Attaching the event again without having taken it off
        // before would give six.
        EXPECT_EQ(g_Messages.size(), 3u);

        // The pad's press moves the lone player to it; its loss and return reach the events.
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        ASSERT_EQ(DeviceNames(*player), std::vector<std::string>{m_Pad2->name()});
        g_Messages.clear();
        m_Manager->RemoveDevice(*m_Pad2);
        kis::InputUser::OnDeviceChange(*m_Pad2, kis::InputDeviceChange::Added);
        EXPECT_EQ(g_Messages, (std::vector<std::string>{"lost event 0", "regained event"}));

        // A disabled player's events hear nothing.
        player->get_gameObject()->SetActive(false);
        g_Messages.clear();
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        EXPECT_TRUE(g_Messages.empty());
    }

    TEST_F(PlayerInputTest, AnActionEventNeedsAnActionOfAMapInAnAsset)
    {
        EXPECT_THROW(xk::New<kis::ActionEvent>(static_cast<kis::InputAction*>(nullptr)), kis::ArgumentNullException);
        // An action outside any map has no asset to be found in, so an event for it could not be
        // matched later. The next case has a map but still no asset and is refused the same way.
        kis::InputAction alone("Jump", kis::InputActionType::Button, "<Keyboard>/space");
        EXPECT_THROW(xk::New<kis::ActionEvent>(&alone), kis::ArgumentException);
        kis::InputActionMap map("Loose");
        kis::InputAction& inMap = map.AddAction("Jump");
        EXPECT_THROW(xk::New<kis::ActionEvent>(&inMap), kis::ArgumentException);
        // An id is made for an action without one.
        kis::InputActionAsset* asset = m_Prefab->GetComponent<kis::PlayerInput>()->actions();
        Ref<kis::ActionEvent> event = xk::New<kis::ActionEvent>(asset->FindAction("Move"));
        EXPECT_EQ(PlayerText(event->get_actionId()), asset->FindAction("Move")->id());
        EXPECT_EQ(asset->FindAction("Move")->id().size(), 36u);
    }

    TEST_F(PlayerInputTest, AThrowingHandlerIsLoggedAsAnErrorThenAsAnExceptionAndTheRestStillRun)
    {
        struct Row
        {
            const char* label;
            const char* type;
            // A plain function pointer is enough because the lambdas below capture nothing. The
            // three rows raise the package's own exception, a standard C++ one and a managed one,
            // which have to end in the same pair of logs.
            void (*raise)();
        };
        const Row rows[] = {
            {"package error", "InvalidOperationException",
             [] { throw kis::InvalidOperationException("handler failed"); }},
            {"standard error", "runtime_error", [] { throw std::runtime_error("handler failed"); }},
            {"managed exception", "InvalidOperationException", [] { xk::ThrowInvalidOperation("handler failed"); }},
        };
        // Static, so that the handlers can use it without capturing anything. It points into
        // `rows` and is set before the player is made, as the joined handler already runs during
        // MakePlayer.
        static const Row* s_Current = nullptr;
        // The manager's list names the manager as context; the players' lists name none.
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        manager->AddPlayerJoined([](kis::PlayerInput&) { s_Current->raise(); });
        // Added after the handler that throws, so it runs only if the walk goes on past the
        // exception.
        manager->AddPlayerJoined([](kis::PlayerInput&) { g_Messages.push_back("after joined"); });
        const int32_t managerId = manager->GetInstanceID();
        const std::string managerText = xk::Utf8Of(manager->ToString());
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.label);
            s_Current = &row;
            // The captured log grows over the whole test. Remembering its length lets the row look
            // only at what it caused itself.
            const size_t firstLog = Logs().size();
            g_Messages.clear();
            Ref<kis::PlayerInput> player = MakePlayer(
                "Thrower",
                [](kis::PlayerInput& p)
                {
                    p.set_notificationMode(kis::PlayerNotificationMode::InvokeCallbacks);
                    p.AddActionTriggered([](const kis::CallbackContext&) { s_Current->raise(); });
                    p.AddActionTriggered([](const kis::CallbackContext&) { g_Messages.push_back("after triggered"); });
                });
            Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));

            int32_t triggered = 0, joined = 0;
            const std::vector<CapturedLogEntry> logs(Logs().begin() + ptrdiff_t(firstLog), Logs().end());
            for (size_t i = 0; i < logs.size(); ++i)
            {
                const bool onTriggered = logs[i].message == std::string(row.type) +
                                                                " while executing 'PlayerInput.onActionTriggered' "
                                                                "callbacks";
                const bool onJoined = logs[i].message == std::string(row.type) +
                                                             " while executing 'onPlayerJoined' callbacks of '" +
                                                             managerText + "'";
                if (!onTriggered && !onJoined)
                    continue;
                (onTriggered ? triggered : joined) += 1;
                // The error itself follows as an exception log of its own, with the same context.
                ASSERT_LT(i + 1, logs.size());
                EXPECT_EQ(logs[i + 1].mode, 0x420100) << logs[i + 1].message;
                EXPECT_NE(logs[i + 1].message.find("handler failed"), std::string::npos) << logs[i + 1].message;
                // A joined handler's failure is tied to the manager, so the log carries its
                // instance id. For the player's own lists the id is 0, and the exception log that
                // follows must agree in both cases.
                EXPECT_EQ(logs[i].instanceID, onJoined ? managerId : 0);
                EXPECT_EQ(logs[i + 1].instanceID, onJoined ? managerId : 0);
            }
            // The space press is started, performed and canceled: three calls of each handler.
            EXPECT_EQ(triggered, 3);
            EXPECT_EQ(joined, 1);
            EXPECT_EQ(std::count(g_Messages.begin(), g_Messages.end(), "after triggered"), 3);
            EXPECT_EQ(std::count(g_Messages.begin(), g_Messages.end(), "after joined"), 1);
            // Without this the player would keep the keyboard and its throwing handlers, and the
            // next row would not start with a lone player and exactly three calls.
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(player->get_gameObject()));
        }
    }

    TEST_F(PlayerInputTest, HandlersAddedOrRemovedDuringAWalkAreReachedOrSkippedInThatWalk)
    {
        std::vector<std::string> calls;
        Ref<kis::PlayerInput> player =
            MakePlayer("Walker", [](kis::PlayerInput& p)
                       { p.set_notificationMode(kis::PlayerNotificationMode::InvokeCallbacks); });
        kis::PlayerInput& p = *player;
        // Both ids are captured by reference, because an id is known only after the add call has
        // returned, when its handler already exists.
        int32_t self = 0, later = 0;
        self = p.AddActionTriggered(
            [&](const kis::CallbackContext&)
            {
                calls.push_back("self");
                // The handler removes itself while it is running. The walk must neither skip the
                // next handler because the list got shorter nor run this one again.
                p.RemoveCallback(self);
            });
        p.AddActionTriggered(
            [&](const kis::CallbackContext&)
            {
                calls.push_back("remover");
                // Here 0 stands for nothing left to remove, so the exchange happens in the first
                // walk only. In the second and third walk the handler just logs its call.
                if (later == 0)
                    return;
                // One not yet called goes, one added comes in its walk.
                p.RemoveCallback(later);
                later = 0;
                p.AddActionTriggered([&](const kis::CallbackContext&) { calls.push_back("added"); });
            });
        later = p.AddActionTriggered([&](const kis::CallbackContext&) { calls.push_back("later"); });
        // Started, performed and canceled: three walks.
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        // The first walk gives self, remover, added: "later" was removed before its turn, and the
        // new handler was reached although it was added during the walk. The next two walks give
        // remover, added each, so "later" does not appear at all.
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"self", "remover", "added", "remover", "added", "remover", "added"}));
    }

    TEST_F(PlayerInputTest, TheJoiningManagerAnswersItsInstanceMessageNamesAndNotificationMode)
    {
        // Without an active manager the static getter answers null rather than creating one.
        EXPECT_EQ(kis::PlayerInputManager::get_instance().raw(), nullptr);
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        EXPECT_EQ(kis::PlayerInputManager::get_instance().raw(), manager.raw());
        Ref<xk::Array<Ref<System::String>>> names = kis::PlayerInputManager::get_messageNames();
        ASSERT_EQ(names->get_Length(), 2);
        EXPECT_EQ(PlayerText(names->at_unchecked(0)), "OnPlayerJoined");
        EXPECT_EQ(PlayerText(names->at_unchecked(1)), "OnPlayerLeft");
        EXPECT_NE(names.raw(), kis::PlayerInputManager::get_messageNames().raw()) << "a new array each time";
        // The mode set through its property is the one a join notifies by.
        EXPECT_EQ(manager->get_notificationMode(), kis::PlayerNotificationMode::InvokeCallbacks);
        manager->set_notificationMode(kis::PlayerNotificationMode::SendMessages);
        g_Messages.clear();
        MakePlayer("Messaged");
        // This player does join, but in message mode the handler list is left alone. The number 1
        // expected for the next player shows that this one was counted as player 0.
        EXPECT_EQ(std::count(g_Messages.begin(), g_Messages.end(), "joined 0"), 0) << "no callbacks in message mode";
        manager->set_notificationMode(kis::PlayerNotificationMode::InvokeCallbacks);
        MakePlayer("Called");
        EXPECT_EQ(std::count(g_Messages.begin(), g_Messages.end(), "joined 1"), 1);
    }

    // The join action may come through a reference: setting it while joining by action moves
    // the hook, an action-less property logs and hooks nothing, and only a different property
    // counts as a change.
    TEST_F(PlayerInputTest, AJoinActionGivenThroughAReferenceJoinsAndMovesItsHook)
    {
        Ref<kis::PlayerInputManager> manager = MakeJoinManager(false);
        // Changing the mode with no action set logs the problem once, and joining stays enabled.
        // An action given afterwards therefore works without another call to EnableJoining.
        manager->set_joinMode(kis::PlayerJoinMode::JoinOnJoinAction);
        EXPECT_EQ(LogsContaining("No join action configured").size(), 1u);
        EXPECT_TRUE(manager->get_joiningEnabled());
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 0) << "no hook without an action";

        std::unique_ptr<kis::InputActionAsset> joinAsset = kis::InputActionAsset::FromJson(
            R"json({"name": "Joining", "maps": [{"name": "Join", "actions": [{"name": "Join", "type": "Button"}],
              "bindings": [{"path": "<Gamepad>/buttonSouth", "action": "Join"}]}]})json");
        kis::InputAction* join = joinAsset->FindAction("Join/Join");
        ASSERT_NE(join, nullptr);
        const kis::InputActionProperty byReference(kis::InputActionReference::Create(join));
        manager->set_joinAction(byReference);
        // The reference is resolved to the very action of the asset, not to a copy. The test can
        // therefore watch the hook through `join`.
        EXPECT_EQ(manager->get_joinAction().action(), join);
        EXPECT_TRUE(join->enabled());
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        ASSERT_EQ(kis::PlayerInput::activePlayerCount(), 1);
        EXPECT_EQ(DeviceNames(*kis::PlayerInput::activePlayer(0)), std::vector<std::string>{m_Pad1->name()});

        // The same property again changes nothing; the same action held directly is another
        // property and moves the hook without doubling it.
        manager->set_joinAction(byReference);
        // The property differs in form but names the same action. The old hook has to come off
        // before the new one goes on; otherwise one press would call the join twice.
        manager->set_joinAction(kis::InputActionProperty(join));
        Tap(*m_Pad2, m_Pad2->buttonSouth);
        EXPECT_EQ(kis::PlayerInput::activePlayerCount(), 2);
        EXPECT_EQ(LogsContaining("No join action configured").size(), 1u);

        // An empty property takes the hook off and leaves the action disabled.
        manager->set_joinAction(kis::InputActionProperty());
        // The manager enabled the action when it was given and disables it when it is taken away.
        // Emptying the property also lets go of the action before joinAsset ends with this test,
        // while the manager lives until TearDown.
        EXPECT_FALSE(join->enabled());
        EXPECT_EQ(LogsContaining("No join action configured").size(), 2u);
        EXPECT_TRUE(manager->get_joiningEnabled());
    }

    // The joining manager's fields come in the order a stored manager lists them: the joined
    // and left events right after the join mode, the split-screen settings last.
    TEST_F(PlayerInputTest, TheJoiningManagersFieldsComeInTheirStoredOrder)
    {
        ScriptingClassPtr klass = PackageClass("PlayerInputManager");
        ASSERT_NE(klass, nullptr);
        std::vector<std::string> names;
        void* iterator = nullptr;
        // The iterator starts as null and is moved on by each call; a null field ends the loop.
        // The fields come in the order in which the class is registered, which is what the
        // comparison checks.
        while (xk::FieldInfo* field = xk_class_iterate_fields(klass, &iterator))
            names.push_back(xk_field_get_name(field));
        // The list is exact, so adding, renaming or moving a field of the manager fails here. The
        // two hook flags at the end are part of it as well.
        EXPECT_EQ(names,
                  (std::vector<std::string>{"m_NotificationMode", "m_MaxPlayers", "m_JoiningEnabled", "m_JoinMode",
                                            "m_PlayerJoinedEvent", "m_PlayerLeftEvent", "m_PlayerPrefab",
                                            "m_SplitScreen", "m_KeepAspectRatio", "m_FixedScreenCount",
                                            "m_SplitScreenArea", "m_JoinActionHooked", "m_UnpairedDeviceHooked"}));
    }

    TEST_F(PlayerInputTest, TheJoiningManagersEngineEventsTellJoinedPlayers)
    {
        Ref<kis::PlayerInputManager> manager = MakeJoinManager();
        Ref<PlayerMessageRecorder> recorder =
            AddTestScript<PlayerMessageRecorder>(manager->get_gameObject(), "PlayerMessageRecorder");
        // Setting the mode switches off the handler that MakeJoinManager added, so "joined 0" must
        // not appear next to "joined event 0".
        manager->m_NotificationMode = kis::PlayerNotificationMode::InvokeEvents;
        // Never fetched nor stored: leaving tells nothing and makes no event.
        StoreCall(*manager->get_playerJoinedEvent(), recorder, "JoinedEvent");
        Tap(*m_Pad1, m_Pad1->buttonSouth);
        Tap(*m_Keyboard, &m_Keyboard->GetChildControl("space"));
        KolviEngine::Object::DestroyImmediate(
            Ref<KolviEngine::Object>(kis::PlayerInput::activePlayer(0)->get_gameObject()));
        // Reads the field and not the getter, because get_playerLeftEvent would create the event
        // by being asked and the check could not hold. A player leaving with no event stored must
        // work without making one.
        EXPECT_FALSE(manager->m_PlayerLeftEvent);
        // The callbacks of the other mode stay quiet; the prefab's recorder hears its messages.
        EXPECT_EQ(g_Messages,
                  (std::vector<std::string>{"joined event 0", "fire pressed", "joined event 1", "fire pressed"}));
    }
} // namespace player_input_tests
