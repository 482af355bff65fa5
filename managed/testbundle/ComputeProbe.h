#pragma once
// ComputeProbe (on a camera): on Start finds `kernelName` in `shader` and logs
//   [Compute] kernel=<index>
// and, for a name no kernel has, the ArgumentException it raises:
//   [Compute] unknown kernel: ArgumentException
// then makes a 16 x 16 random-write render texture, shows it through `material` (point
// filtered) and attaches "Probe Dispatch" at BeforeForwardOpaque: the kernel writes the
// texture ("Result") in 2 x 2 groups every frame.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Shader.h"
#include "xk/string.h"

namespace TestBundle
{
    class ComputeProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ComputeProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::ComputeShader> shader;
        xk::Ref<KolviEngine::Material> material;
        xk::Ref<System::String> kernelName;
        xk::Ref<KolviEngine::RenderTexture> m_Target;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Buffer;
        void Start();
    };
} // namespace TestBundle
