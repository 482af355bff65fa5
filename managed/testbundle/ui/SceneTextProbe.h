#pragma once
// SceneTextProbe: reports the 3-D texts of the scene-text bundle, one line each:
//   [SceneText] ready text mesh="<its text>"    (third frame, after the meshes were built)
//   [SceneText] changed text mesh="<text>"      (after it set a new text, frame 6)

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TextMesh.h"

namespace TestBundle
{
    class SceneTextProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SceneTextProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::TextMesh> textMesh;
        int32_t m_Frames;

        void LateUpdate();
    };
} // namespace TestBundle
