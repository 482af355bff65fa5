#pragma once
// InputActionsLogger: the input package's actions in the player. At start it reads the
// actions asset of the bundle's text asset "Controls" (".inputactions" JSON), enables it and
// logs every phase change of every action with its value:
//   [InputActions] enabled <asset> maps=<n> actions=<n>
//   [InputActions] frame=<n> bound <map>/<action> controls=<n>           (after each resolution)
//   [InputActions] frame=<n> <map>/<action> <Phase> value=<v>            (button and axis actions)
//   [InputActions] frame=<n> <map>/<action> <Phase> value=(<x>, <y>)     (vector actions)
//   [InputActions] update mode "<the settings' event processing mode>"     (once, when enabled)
//   [InputActions] display <map>/<action> "<binding display text>"        (once, when enabled)
//   [InputActions] metrics devices=<n> updates=<n> events=<n> bytes=<n>   (the manager's, at the end)
// Values with three decimals; a refused asset logs "[InputActions] refused: <reason>".
// A press of "r" (an action of its own) starts an interactive rebinding of Tap's first
// binding: the next key pressed takes its place, logged as
//   [InputActions] frame=<n> rebinding Player/Tap
//   [InputActions] frame=<n> rebound Player/Tap to <path> display=<text>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class InputActionsLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(InputActionsLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void OnDestroy();
    };
} // namespace TestBundle
