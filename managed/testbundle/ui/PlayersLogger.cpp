/*
 * Logs what local players do: joins, departures, camera views, actions, device notices and
 * touches, as one text line per event. The same component serves two kinds of object, told apart
 * by whether a PlayerInput sits beside it. Without one, Start turns on enhanced touch and the
 * simulated touchscreen and registers the finger callbacks, which OnDestroy takes back. With one,
 * both return early and the action and device handlers do the work. The finger callback ids live
 * in one static pair shared by all instances, and zero there means not registered.
 */
#include "PlayersLogger.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "input/Actions/InputActions.h"
#include "input/Devices/InputDevice.h"
#include "input/EnhancedTouch/EnhancedTouch.h"
#include "input/Simulation/TouchSimulation.h"
#include "input/Players/PlayerInput.h"
#include "xk/register.h"

#include <string>

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;

    namespace
    {
        void LogViews()
        {
            // The loop covers all active players, so one join or departure logs the views of
            // everyone again.
            for (int32_t i = 0; i < kis::PlayerInput::activePlayerCount(); ++i)
            {
                kis::PlayerInput* player = kis::PlayerInput::activePlayer(i);
                // A player without a camera has no rectangle to report and is passed over, since
                // the lines below read it through the camera.
                if (!KolviEngine::Object::op_Implicit(xk::Ref<KolviEngine::Object>(player->get_camera())))
                    continue;
                const KolviEngine::Rect rect = player->get_camera()->get_rect();
                LogLine("[Players] view player=")
                    .Int(player->get_playerIndex())
                    .Text(" rect=(")
                    .Fixed(rect.get_x(), 2)
                    .Text(", ")
                    .Fixed(rect.get_y(), 2)
                    .Text(", ")
                    .Fixed(rect.get_width(), 2)
                    .Text(", ")
                    .Fixed(rect.get_height(), 2)
                    .Text(")")
                    .Post();
            }
        }

        // Finds the number through the PlayerInput on the behaviour's own game object; -1 tells
        // the log that there is none.
        int32_t PlayerIndexOf(KolviEngine::MonoBehaviour& behaviour)
        {
            xk::Ref<kis::PlayerInput> player = behaviour.get_gameObject()->GetComponent<kis::PlayerInput>();
            return player ? player->get_playerIndex() : -1;
        }
    } // namespace

    namespace
    {
        namespace ket = kis::EnhancedTouch;

        // Both finger callbacks end here and differ only in the word they pass. Position and tap
        // count come from the finger's last touch, with the position rounded to whole units.
        void LogFinger(ket::Finger& finger, const char* what)
        {
            const ket::Touch touch = finger.lastTouch();
            LogLine("[Players] finger ")
                .Text(what)
                .Text(" screen=")
                .Text(finger.screen().name().c_str())
                .Text(" index=")
                .Int(finger.index())
                .Text(" at (")
                .Fixed(touch.screenPosition().x, 0)
                .Text(", ")
                .Fixed(touch.screenPosition().y, 0)
                .Text(") taps=")
                .Int(touch.tapCount())
                .Post();
        }

        // Slot 0 holds the finger-down id and slot 1 the finger-up id, and no other index is
        // valid. The reference lets Start store an id and OnDestroy clear it through the same
        // call.
        int32_t& FingerCallbacks(int32_t i)
        {
            static int32_t ids[2] = {};
            return ids[i];
        }
    } // namespace

    void PlayersLogger::Start()
    {
        // On a player's object nothing is registered, so joining players add no further finger
        // callbacks.
        if (get_gameObject()->GetComponent<kis::PlayerInput>())
            return;
        ket::EnhancedTouchActivation::Enable();
        FingerCallbacks(0) = ket::Touch::AddFingerDown([](ket::Finger& finger) { LogFinger(finger, "down"); });
        FingerCallbacks(1) = ket::Touch::AddFingerUp([](ket::Finger& finger) { LogFinger(finger, "up"); });
        ket::TouchSimulation::Enable();
        LogLine("[Players] ready").Post();
    }

    void PlayersLogger::OnDestroy()
    {
        // Mirrors the guard in Start: a zero id means nothing was registered, and a player's
        // object must not remove the manager's callbacks when that player goes away.
        if (FingerCallbacks(0) == 0 || get_gameObject()->GetComponent<kis::PlayerInput>())
            return;
        ket::Touch::RemoveFingerCallback(FingerCallbacks(0));
        ket::Touch::RemoveFingerCallback(FingerCallbacks(1));
        // Zeroed ids make a later OnDestroy return at the guard instead of removing the same
        // callbacks twice.
        FingerCallbacks(0) = FingerCallbacks(1) = 0;
        ket::EnhancedTouchActivation::Disable();
    }

    namespace
    {
        void LogMove(KolviEngine::MonoBehaviour& behaviour, const kis::Vector2& move)
        {
            LogLine("[Players] player=")
                .Int(PlayerIndexOf(behaviour))
                .Text(" Move value=(")
                .Fixed(move.x, 2)
                .Text(", ")
                .Fixed(move.y, 2)
                .Text(")")
                .Post();
        }
    } // namespace

    void PlayersLogger::OnMove(xk::Ref<kis::InputValue> value)
    {
        // Without a context there is nothing to read, and the line shows a move of (0.00, 0.00).
        LogMove(*this, value->context() != nullptr ? value->context()->ReadValue<kis::Vector2>() : kis::Vector2{});
    }

    void PlayersLogger::OnMoveEvent(kis::CallbackContext context)
    {
        // The cancel is logged as well, so the log also shows the end of a move; the started phase
        // gives no line.
        if (context.performed() || context.canceled())
            LogMove(*this, context.ReadValue<kis::Vector2>());
    }

    void PlayersLogger::OnFireEvent(kis::CallbackContext context)
    {
        // OnFire ignores its argument, so null will do here and both notification routes give the
        // same line.
        if (context.performed())
            OnFire(nullptr);
    }

    void PlayersLogger::OnPlayerJoined(xk::Ref<kis::PlayerInput> player)
    {
        std::string devices;
        // The comma goes in front of every layout but the first, so two devices give "A,B" and
        // none gives an empty string.
        for (kis::InputDevice* device : player->devices())
            devices += (devices.empty() ? "" : ",") + device->layout();
        LogLine("[Players] joined player=")
            .Int(player->get_playerIndex())
            .Text(" scheme=")
            .Str(player->get_currentControlScheme())
            .Text(" devices=")
            .Text(devices.c_str())
            .Post();
        // Each player's view its own colour: red, blue, green, yellow.
        static const KolviEngine::Color colours[] = {
            {0.8f, 0.1f, 0.1f, 1}, {0.1f, 0.2f, 0.8f, 1}, {0.1f, 0.7f, 0.2f, 1}, {0.8f, 0.8f, 0.1f, 1}};
        // The mask keeps the index within the four colours: player 5 gives 5 & 3 = 1, blue again.
        if (KolviEngine::Object::op_Implicit(xk::Ref<KolviEngine::Object>(player->get_camera())))
            player->get_camera()->set_backgroundColor(colours[player->get_playerIndex() & 3]);
        LogViews();
    }

    void PlayersLogger::OnPlayerLeft(xk::Ref<kis::PlayerInput> player)
    {
        LogLine("[Players] left player=").Int(player->get_playerIndex()).Post();
        LogViews();
    }

    void PlayersLogger::OnFire(xk::Ref<kis::InputValue>)
    {
        LogLine("[Players] player=").Int(PlayerIndexOf(*this)).Text(" Fire").Post();
    }

    void PlayersLogger::OnDeviceLost(xk::Ref<kis::PlayerInput> player)
    {
        LogLine("[Players] player=").Int(player->get_playerIndex()).Text(" lost").Post();
    }

    void PlayersLogger::OnDeviceRegained(xk::Ref<kis::PlayerInput> player)
    {
        LogLine("[Players] player=").Int(player->get_playerIndex()).Text(" regained").Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::PlayersLogger, "Assembly-CSharp.dll", "", "PlayersLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnPlayerJoined, xk::MA_Private)
    XK_METHOD(OnPlayerLeft, xk::MA_Private)
    XK_METHOD(OnFire, xk::MA_Private)
    XK_METHOD(OnMove, xk::MA_Private)
    XK_METHOD(OnFireEvent, xk::MA_Private)
    XK_METHOD(OnMoveEvent, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnDeviceLost, xk::MA_Private)
    XK_METHOD(OnDeviceRegained, xk::MA_Private)
XK_END_CLASS()
// clang-format on
