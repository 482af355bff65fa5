#pragma once
// CubeTargetProbe: reads back the cube render texture `target` a video player unfolds its
// picture onto. At engine frames `firstRead` and `secondRead` it makes the texture the active
// target (its first face, +X, for a cube), copies the face into a texture and logs the colour
// at its centre:
//   [Cube] face 0 at=<frame> size=<w>x<h> centre=<r>,<g>,<b>
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"

namespace TestBundle
{
    using xk::Ref;

    class CubeTargetProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CubeTargetProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::RenderTexture> target;
        int32_t firstRead = 10;
        int32_t secondRead = 25;

        void Update();

      private:
        void ReadFace();
    };
} // namespace TestBundle
