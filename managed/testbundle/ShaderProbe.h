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

      private:
        // Logs, on a second line, what a material made from a built-in shader found by name
        // answers when script sets its properties:
        //   [Material] default=<shader of the baked material> find=<found|null>
        //   unknown=<found|null> shader=<name> supported=<bool> passes=<n> has=<bool>,<bool>
        //   float=<f> color=<r,g,b,a> texture=<same|other> scale=<x,y> offset=<x,y>
        void LogMaterialProperties();
    };
} // namespace TestBundle
