#pragma once
// PlayersLogger: local players in the player. On the joining manager's game object it logs each
// player that joins or leaves with its control scheme, its devices and the camera rectangles
// of all players (and colours each player's view); on the player prefab it logs the player's
// actions and device notifications:
//   [Players] ready
//   [Players] joined player=<n> scheme=<name> devices=<names>
//   [Players] left player=<n>
//   [Players] view player=<n> rect=(<x>, <y>, <w>, <h>)
//   [Players] player=<n> <Action>                                  (performed)
//   [Players] player=<n> lost | regained
//   [Players] player=<n> Move value=(<x>, <y>)
//   [Players] finger down|up screen=<name> index=<i> at (<x>, <y>) taps=<n>
// The player prefab tells by engine events: its actions' events call OnFireEvent and
// OnMoveEvent (each phase; the lines are of the performed ones, and of a move's cancel) and
// its device events OnDeviceLost and OnDeviceRegained. On the manager's object it also turns
// on enhanced touch (the finger lines) and touch simulation (the mouse's presses as touches of
// a touchscreen of their own).

#include "KolviEngine/MonoBehaviour.h"
#include "input/Players/PlayerInput.h"

namespace TestBundle
{
    class PlayersLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PlayersLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void OnPlayerJoined(xk::Ref<KolviEngine::InputSystem::PlayerInput> player);
        void OnPlayerLeft(xk::Ref<KolviEngine::InputSystem::PlayerInput> player);
        void OnFire(xk::Ref<KolviEngine::InputSystem::InputValue> value);
        void OnMove(xk::Ref<KolviEngine::InputSystem::InputValue> value);
        void OnFireEvent(KolviEngine::InputSystem::CallbackContext context);
        void OnMoveEvent(KolviEngine::InputSystem::CallbackContext context);
        void OnDestroy();
        void OnDeviceLost(xk::Ref<KolviEngine::InputSystem::PlayerInput> player);
        void OnDeviceRegained(xk::Ref<KolviEngine::InputSystem::PlayerInput> player);
    };
} // namespace TestBundle
