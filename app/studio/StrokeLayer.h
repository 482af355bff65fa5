#pragma once
// StrokeLayer: what the drawing screen's strokes are made of and drawn under, from the scene:
// the container the strokes are children of, the templates of a stroke and a drip (inactive scene
// objects), the material of a tool that names none, the width when no width holder is chosen, the
// two textures of the strokes' end-cap style, and the two canvases whose sorting order goes back
// to 0 whenever the strokes are cleared. The stroke being drawn is held here, where the collector
// sees it. Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Transform.h"

namespace KolviEngine
{
    class Canvas;
}

namespace studio
{
    using xk::Ref;
    class StrokeRenderer;

    class StrokeLayer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StrokeLayer, KolviEngine::MonoBehaviour)
      public:
        // ---- scene settings
        Ref<KolviEngine::Transform> strokeContainer;
        Ref<KolviEngine::GameObject> strokePrefab, dripPrefab;
        Ref<KolviEngine::Material> strokeMaterial;
        float strokeWidth = 0.12f;
        Ref<KolviEngine::Texture> capTextureFirst, capTextureSecond;
        Ref<KolviEngine::Canvas> upperCanvas, toolsCanvas;

        // ---- state
        Ref<StrokeRenderer> currentStroke;
    };
} // namespace studio
