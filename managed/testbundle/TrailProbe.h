#pragma once
// TrailProbe: uses its game object's TrailRenderer, or gives it one of the baked material
// (points live `lifetime` seconds, `width` wide at both ends), and moves it from `start` along +Y at
// `speed` units per second of game time. On frame `logFrame` it logs what the trail
// reports through the managed API and its world bounds (the recorded points and the
// head, widened by half the width), in one line:
//   [Trail] time=<s> start=<w> end=<w> visible=<bool> head=<y> bounds=<ymin>..<ymax>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/TrailRenderer.h"
#include "KolviEngine/Vector3.h"

namespace TestBundle
{
    using xk::Ref;

    class TrailProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TrailProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Material> material;
        KolviEngine::Vector3 start;
        float speed = 3.0f;
        float lifetime = 1.0f;
        float width = 0.5f;
        int32_t logFrame = 90;
        void Start();
        void Update();

      private:
        Ref<KolviEngine::TrailRenderer> m_Trail;
        float m_StartTime = 0.0f;
    };
} // namespace TestBundle
