#pragma once
// BindingsProbe: the animator-bindings bundle's witness. In Update of frame `moveFrame` it lifts
// `steady` and `unsteady` (two blocks each held by a constant curve at their own place, one
// animator allowing the constant-clip optimisation, one not) by 2 along y. Every LateUpdate logs:
//   [Bindings] frame=<n> hand=<x>,<y> (the exposed hand of the animator without a hierarchy)
//              steady=<y> unsteady=<y> skull=<x scale of the humanoid's head bone, whose scale
//              curve the human pose overrides> hat=<x scale of the hat below it, which no bone is>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class BindingsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BindingsProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> hand;
        Ref<KolviEngine::Transform> steady;
        Ref<KolviEngine::Transform> unsteady;
        Ref<KolviEngine::Transform> skull;
        Ref<KolviEngine::Transform> hat;
        int32_t moveFrame = 20;
        void Update();
        void LateUpdate();

      private:
        int32_t m_Frame = 0;
    };
} // namespace TestBundle
