#pragma once
// CommandBufferProbe (on a camera): on Start attaches two command buffers to its camera:
// "Probe Mesh" at AfterForwardOpaque draws `mesh` with `material` at `meshPosition`, and
// "Probe Instanced" at AfterForwardOpaque draws two instances of `mesh` with
// `instancedMaterial` (instancing enabled) at `meshPosition` mirrored left for right and that
// point 5 units lower, and "Probe Blit" at AfterEverything clears a 16 x 16 temporary render
// texture to blue and blits it into the `blitSize` pixel square at the bottom left of the
// screen. Logs
//   [CommandBuffer] attached count=<the camera's buffer count> bytes=<mesh>,<instanced>,<blit>
// On its Update number `removeAtUpdate` it removes them (by buffer, by event) and logs
//   [CommandBuffer] removed count=<the camera's buffer count>

#include "KolviEngine/Camera.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rendering/CommandBuffer.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Vector3.h"

namespace TestBundle
{
    class CommandBufferProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CommandBufferProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Mesh> mesh;
        xk::Ref<KolviEngine::Material> material;
        KolviEngine::Vector3 meshPosition;
        xk::Ref<KolviEngine::Material> instancedMaterial;
        int32_t blitSize = 0;
        int32_t removeAtUpdate = 0;
        int32_t m_Updates = 0;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_MeshBuffer;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_BlitBuffer;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_InstancedBuffer;
        void Start();
        void Update();
    };
} // namespace TestBundle
