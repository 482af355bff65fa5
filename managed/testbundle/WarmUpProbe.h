#pragma once
// WarmUpProbe: on Start reports the preloaded `collection` (warmed up before the first
// scene, so warming it again draws nothing):
//   [WarmUp] preloaded warmed=<bool> shaders=<count> variants=<count>
// then a collection made by the script, before and after its warm-up:
//   [WarmUp] new warmed=<bool> shaders=<count>
//   [WarmUp] new after warm-up warmed=<bool>
// and warms up every loaded shader:
//   [WarmUp] all shaders warmed

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    class WarmUpProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WarmUpProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::ShaderVariantCollection> collection;
        void Start();
    };
} // namespace TestBundle
