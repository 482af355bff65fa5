#pragma once
// DrawingProbe: on Start, draws one quad through GL with a baked material's first pass,
// checks the GL mode test, asks for the frustum planes of the identity matrix (the cube
// -1..1) and tests boxes against them, and calls the inert Gizmos; logs in one line:
//   [Drawing] pass=<bool> quad=done begin3=<exception message> planes=<n>
//   inside=<bool> outside=<bool> empty=<bool> five=<parameter name> gizmos=done
// then blits the baked texture into a render texture of its size, plainly and through the
// material, reads one pixel back, and tests boxes in front of and behind the main camera
// against that camera's frustum planes:
//   [Blit] pixel=<r,g,b,a> material=done camera=<planes> front=<bool> behind=<bool> nullCamera=<exception>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    using xk::Ref;

    class DrawingProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DrawingProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Material> material;
        Ref<KolviEngine::Texture> texture;
        void Start();

      private:
        void ProbeBlitAndCameraPlanes();
    };
} // namespace TestBundle
