#pragma once
// ShaderProbe: holds a material baked into the bundle (no shader: it draws with the error
// shader) and, on Start, logs in one line what the shader and material calls gave:
//   [Shader] id=<same|different> null=<id> copy=<keywords> set=<keywords> pass0=<bool>
//   copied=<keywords> argnull=<parameter name>
// keywords joined with ','.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Shader.h"

namespace TestBundle
{
    using xk::Ref;

    class ShaderProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ShaderProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Material> material;
        void Start();
    };
} // namespace TestBundle
