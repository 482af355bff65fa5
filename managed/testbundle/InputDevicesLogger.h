#pragma once
// InputDevicesLogger: what the input package sees of the player's devices. One line per
// device added or removed, then, in frames where a value changed:
//   [InputDevices] added <layout> id=<id> name=<display name>
//   [InputDevices] removed <layout> id=<id>
//   [InputDevices] frame=<n> touch id=<id> phase=<phase> position=(<x>, <y>)
//   [InputDevices] frame=<n> keys=<control names of the keys held, or none>
//   [InputDevices] frame=<n> text="<what was typed since the last line>"
//   [InputDevices] frame=<n> mouse position=(<x>, <y>) scroll=(<x>, <y>) legacyScroll=(<x>, <y>)
//   [InputDevices] frame=<n> pad buttons=<names or none> left=(<x>, <y>) right=(<x>, <y>)
//   [InputDevices] frame=<n> accelerometer=(<x>, <y>, <z>)
// Every sensor is enabled as it is added.
// The primary touch is the touchscreen's; positions in pixels, values with two decimals.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class InputDevicesLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(InputDevicesLogger, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void Update();
    };
} // namespace TestBundle
