#pragma once
// SkinnedMeshProbe: reads the skinned bundle's renderer from script and drives its blend
// shape. On Start it logs
//   [Skin] mesh=<mesh name> bones=<n> bone0=<name> bone1=<name> quality=<q>
// In Update of frame `halfFrame` it sets blend-shape channel 0 to 50, of frame `fullFrame`
// to 100; in Update of each frame listed in `boundsFrames` it logs the bounds the previous
// frame's skinning left:
//   [Skin] frame=<n> weight=<channel 0> center=<x>,<y> extents=<x>,<y>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/SkinnedMeshRenderer.h"
#include "xk/array.h"

namespace TestBundle
{
    class SkinnedMeshProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SkinnedMeshProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::SkinnedMeshRenderer> skin;
        int32_t halfFrame = 60;
        int32_t fullFrame = 70;
        xk::Ref<xk::Array<int32_t>> boundsFrames;
        void Start();
        void Update();
    };
} // namespace TestBundle
