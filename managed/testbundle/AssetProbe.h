#pragma once
// AssetProbe: holds references to baked assets (a texture and a sprite of the bundle) and
// on Start logs, in one line, whether each arrived and under which name:
//   [Assets] texture=<name|none> sprite=<name|none>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Object.h"

namespace TestBundle
{
    using xk::Ref;

    class AssetProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AssetProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Object> texture;
        Ref<KolviEngine::Object> sprite;
        void Start();
    };
} // namespace TestBundle
