#pragma once
// BuiltinTextureProbe (on a camera): on Start sets its camera's depth texture mode to
// `depthTextureMode` and attaches "Probe Texture" at AfterEverything, which blits the
// camera's built-in texture of type `texture` (a BuiltinRenderTextureType value) over the
// whole screen. Logs
//   [BuiltinTexture] depthTextureMode=<the camera's mode> texture=<texture>

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rendering/CommandBuffer.h"

namespace TestBundle
{
    class BuiltinTextureProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BuiltinTextureProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t depthTextureMode = 0;
        int32_t texture = 0;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Buffer;
        void Start();
    };
} // namespace TestBundle
