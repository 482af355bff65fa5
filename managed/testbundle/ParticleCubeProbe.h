#pragma once
// ParticleCubeProbe: in the late update of frame `frame` renders `captureCamera` into a
// readable 16-texel cubemap and logs the centre of every face (r,g,b in 0..255):
//   [ParticleCube] rendered=<True|False> +X=<r,g,b> -X=... +Y=... -Y=... +Z=... -Z=...
// Each face draws with a view of its own, apart from the camera's transform, so what the
// particles show there tells whether they follow the view.

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class ParticleCubeProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParticleCubeProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Camera> captureCamera;
        int32_t frame = 3;
        int32_t m_Updates = 0;

        void LateUpdate();
    };
} // namespace TestBundle
