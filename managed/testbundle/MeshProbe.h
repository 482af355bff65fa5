#pragma once
// MeshProbe: on Start, builds a quad mesh from script, hands it to its game object's mesh
// filter and logs what the mesh and the renderer answer, in one line:
//   [Mesh] vertices=<n> uv=<n> colors=<n> triangles=<n> submeshes=<n> bounds=<cx,cy,cz:ex,ey,ez>
//   uv3=<n> uvChannel8=<parameter name> renderer=<cx,cy,cz:ex,ey,ez>
// (the renderer's world bounds follow the filter's new mesh).

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class MeshProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(MeshProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
