#pragma once
// XRPackageProbe: what the input package makes of the XR bridge's devices. One line per
// tracked device the package adds or removes, with the class its layout gave it and its
// usages, and on frame `poseFrame` each tracked device's pose read through the package's
// controls of the usages the bridge's features carry (the values the XR module's tracking
// reads), or "none" for a device without all three:
//   [XRPackage] added <layout> class=<XRHMD|XRController|TrackedDevice> usages=<list or none>
//   [XRPackage] removed <layout>
//   [XRPackage] pose <display name> frame=<n> position=<x> <y> <z> rotation=<x> <y> <z> <w> tracked=<bool>
// Values with five decimals.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class XRPackageProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(XRPackageProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t poseFrame = 10;

        void Start();
        void Update();
        void OnDestroy();

      private:
        int32_t m_Listener = 0;
    };
} // namespace TestBundle
