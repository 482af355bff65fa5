#pragma once
// ReadbackProbe: on Start, asks for a GPU read-back of a texture with a completion callback,
// and hands a callback to a request that names no read-back (called at once, in error).
// Logs:
//   [Readback] empty done=<bool> error=<bool>           (the empty request, at once)
//   [Readback] requested pending=<bool>
//   [Readback] callback frame=<n> done=<bool> error=<bool> layers=<n> bytes=<n> first=<r,g,b,a>
//   [Readback] late=<exception class>                   (GetData of a layer past the end)

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rendering/AsyncGPUReadback.h"
#include "KolviEngine/Texture.h"

namespace TestBundle
{
    using xk::Ref;

    class ReadbackProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ReadbackProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture2D> texture;
        int32_t frames = 0;
        void Start();
        void Update();
        void OnReadback(KolviEngine::Rendering::AsyncGPUReadbackRequest request);
        void OnEmpty(KolviEngine::Rendering::AsyncGPUReadbackRequest request);
    };
} // namespace TestBundle
