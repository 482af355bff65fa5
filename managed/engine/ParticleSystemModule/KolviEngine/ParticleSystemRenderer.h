#pragma once
// KolviEngine.ParticleSystemRenderer (image "KolviEngine.ParticleSystemModule.dll"): the
// managed face of the particle renderer: the meshes its slots hold. A destroyed renderer
// raises NullReferenceException. Main thread.

#include "KolviEngine/Mesh.h"
#include "KolviEngine/Renderer.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class ParticleSystemRenderer : public Renderer
    {
        XK_CLASS(ParticleSystemRenderer, Renderer)
      public:
        // The meshes of the slots that hold one, in slot order, as many as the array holds;
        // returns how many were written. A null array raises ArgumentNullException.
        int32_t GetMeshes(Ref<xk::Array<Ref<Mesh>>> meshes);
    };
} // namespace KolviEngine
