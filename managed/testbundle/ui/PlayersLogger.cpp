#include "PlayersLogger.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "input/Devices/InputDevice.h"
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
            for (int32_t i = 0; i < kis::PlayerInput::activePlayerCount(); ++i)
            {
                kis::PlayerInput* player = kis::PlayerInput::activePlayer(i);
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

        int32_t PlayerIndexOf(KolviEngine::MonoBehaviour& behaviour)
        {
            xk::Ref<kis::PlayerInput> player = behaviour.get_gameObject()->GetComponent<kis::PlayerInput>();
            return player ? player->get_playerIndex() : -1;
        }
    } // namespace

    void PlayersLogger::Start()
    {
        if (!get_gameObject()->GetComponent<kis::PlayerInput>())
            LogLine("[Players] ready").Post();
    }

    void PlayersLogger::OnPlayerJoined(xk::Ref<kis::PlayerInput> player)
    {
        std::string devices;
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
    XK_METHOD(OnDeviceLost, xk::MA_Private)
    XK_METHOD(OnDeviceRegained, xk::MA_Private)
XK_END_CLASS()
// clang-format on
