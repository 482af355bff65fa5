#pragma once
// CanvasQuad: on Start, hands the canvas renderer of its game object a baked mesh, a colour
// and a material with the white texture, as a UI image does (no material: the canvas's
// default one), and logs what its canvas reports:
//   [Canvas] <game object> root=<True|False> mode=<render mode> material=<material name>
// or "[Canvas] <game object> no canvas renderer". On its second Update, once the canvases
// have built their batches, it logs where the renderer falls in its sorting root's draw order:
//   [Canvas] <game object> depth=<absolute depth>
// On its sixth Update it moves its transform by `nudge` when that is not zero. Whenever its
// rectangle is said to have changed it logs
//   [Canvas] <game object> rect changed update=<Updates so far>

#include "KolviEngine/Color.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Vector3.h"

namespace TestBundle
{
    class CanvasQuad : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CanvasQuad, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Mesh> mesh;
        xk::Ref<KolviEngine::Material> material;
        KolviEngine::Color color;
        KolviEngine::Vector3 nudge;
        int32_t m_Updates = 0;
        void Start();
        void Update();
        void OnRectTransformDimensionsChange();
    };
} // namespace TestBundle
