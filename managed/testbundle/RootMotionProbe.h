#pragma once
// RootMotionProbe: logs, after each frame's animation, where root motion has put the objects:
//   [RootMotion] frame=<n> dt=<s> walker=<x> strider=<x> hips=<x>,<y>[ rider=<x>,<y>]
//       [ platform=<x> passenger=<x>,<y>][ glider=<x>,<y>,<z>][ hoverer=<y>,<z>]
// `walker` has an animator without an avatar whose clip moves the object itself; `strider` has
// a generic avatar naming its child `hips` the root-motion bone, whose clip moves that bone;
// `rider` (when set) has the walker's animator on a rigid body, which takes the motion;
// `platform` (when set) is a kinematic body whose animator, stepping with the physics, slides
// it under the dynamic body `passenger`; `glider` (when set) is a humanoid on a rigid body whose
// clip glides it along z and keeps its height in the pose, so gravity keeps the body's fall;
// `hoverer` (when set) is the glider with a clip whose gravity curve at 0 takes the fall over.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class RootMotionProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RootMotionProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> walker;
        Ref<KolviEngine::Transform> strider;
        Ref<KolviEngine::Transform> hips;
        Ref<KolviEngine::Transform> rider;
        Ref<KolviEngine::Transform> platform;
        Ref<KolviEngine::Transform> passenger;
        Ref<KolviEngine::Transform> glider;
        Ref<KolviEngine::Transform> hoverer;
        void LateUpdate();
    };
} // namespace TestBundle
