#pragma once
// InputLayoutsProbe: layouts a game registers beside the built-in ones, and the devices they
// give. At start it registers an override that gives the gamepad's south button the alias
// "jump", a JSON layout "ThrottlePad" with its own device matcher, and a layout built in code,
// "ThrottlePadPro", extending it with a matcher of its own; then it adds a device for each
// product and logs what the package built:
//   [InputLayouts] device product=<product> layout=<layout> generated=<true|false> controls=<names>
//   [InputLayouts] <layout> as JSON: extend=<base> controls=<names>
// Each registration is logged as the package tells it:
//   [InputLayouts] layout <name> Added|Replaced|Removed
// Last at start it overrides the throttle pad's layout with a brake while both pads exist,
// and logs the devices built again from it:
//   [InputLayouts] rebuilt product=<product> layout=<layout> generated=<true|false> controls=<names>
// It adds a DualShock-style gamepad for a moment and logs its names:
//   [InputLayouts] DualShockGamepad display=<name> south=<name> options=<name> L2=<name> extra=<name> jump=<control>
// Once an update has run it writes a state record into the throttle pad through the state
// facade and reads it back; the facade's listener logs the first state write of each device:
//   [InputLayouts] ThrottlePad fire=<pressed|released> throttle=<value>
//   [InputLayouts] first state write device=<layout> by <event|the package>
// When a gamepad comes it logs the overrides its layout took, and then, in frames where it
// changed, the control the alias path "<Gamepad>/jump" finds:
//   [InputLayouts] gamepad overrides=<names>
//   [InputLayouts] frame=<n> jump=<control name> pressed=<true|false>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class InputLayoutsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(InputLayoutsProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void Update();
    };
} // namespace TestBundle
