#pragma once
// ComputeProbe (on a camera): on Start finds `kernelName` in `shader` and logs
//   [Compute] kernel=<index>
// and, for a name no kernel has, the ArgumentException it raises:
//   [Compute] unknown kernel: ArgumentException
// then makes a 16 x 16 random-write render texture, shows it through `material` (point
// filtered) and attaches "Probe Dispatch" at BeforeForwardOpaque: every frame the kernel
// writes the texture's left half ("Result") in 1 x 2 groups, and `rightKernelName` (which
// writes 8 texels further right) its right half in the 1 x 2 groups an indirect-arguments
// compute buffer holds. It also finds the last kernels of the engine's skinning and blend
// shape compute shaders:
//   [Compute] skinning kernel=<index>
//   [Compute] blend shape kernel=<index>
// The buffer then copies the hidden counter of a counter buffer (set to 7) into word 1 of
// another, binds the counter buffer as random-write target 1 with its counter reset, copies
// the counter into word 2 and clears the targets; on its second Update the script logs
//   [Compute] counters copied=<word 1>,<word 2> untouched=<word 0>
// Every frame `countKernelName` also runs in 3 groups of one invocation, each appending 5 to
// "Items" (an append buffer) through its hidden counter, which is then copied out; on the
// second Update the script logs the count after the first frame and the first four items:
//   [Compute] appended=<count> items=<0>,<1>,<2>,<3>

#include "KolviEngine/ComputeBuffer.h"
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
        xk::Ref<System::String> rightKernelName;
        xk::Ref<System::String> countKernelName;
        xk::Ref<KolviEngine::RenderTexture> m_Target;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Buffer;
        xk::Ref<KolviEngine::ComputeBuffer> m_Arguments;
        xk::Ref<KolviEngine::ComputeBuffer> m_Counted;
        xk::Ref<KolviEngine::ComputeBuffer> m_Copies;
        xk::Ref<KolviEngine::ComputeBuffer> m_Items;
        xk::Ref<KolviEngine::ComputeBuffer> m_Count;
        int32_t m_Updates = 0;
        void Start();
        void Update();
    };
} // namespace TestBundle
