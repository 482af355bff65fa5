#pragma once
// StrokeDrawer: draws the finger's path as line renderers, as the studio's brush does.
// One finger at a time: a touch that begins starts a new stroke (a game object with a LineRenderer of the baked
// material, width `width`, colour `color`); every later touch position of that finger is
// appended to it. Screen pixels become world points of the scene's orthographic camera,
// which looks down +Z from the origin with half-height `orthographicSize`. Each point
// added logs a line, and a stroke that ends one more:
//   [Stroke] point <n> at (x, y)
//   [Stroke] points=<n> first=(x, y) last=(x, y) bounds=(cx, cy)

#include "KolviEngine/Color.h"
#include "KolviEngine/LineRenderer.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Vector3.h"

namespace TestBundle
{
    using xk::Ref;

    class StrokeDrawer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StrokeDrawer, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Material> material;
        KolviEngine::Color color;
        float width = 0.5f;
        float orthographicSize = 5.0f;
        void Update();

      private:
        KolviEngine::Vector3 ToWorld(KolviEngine::Vector2 pixel);
        void Finish();

        Ref<KolviEngine::LineRenderer> m_Line;
        int32_t m_Count = 0;
        KolviEngine::Vector3 m_First;
        KolviEngine::Vector3 m_Last;
    };
} // namespace TestBundle
