#pragma once
// LightCommandBufferProbe (on a light): on Start attaches two buffers at the light's
// AfterShadowMapPass that clear the depth of the shadow map they run on (what the pass drew
// then casts no shadow): "Probe Shadow Clear" for the passes of `passMask` and "Probe Other
// Pass" for those of `otherMask` (ShadowMapPass masks), and, when `mapMask` is not 0, "Probe
// Map Clear" at AfterShadowMap, the end of the whole map, for `mapMask`. Logs
//   [LightCommandBuffer] attached count=<the light's buffer count>
// On its Update number `removeAtUpdate` it removes the first and logs
//   [LightCommandBuffer] removed count=<the light's buffer count>
// and on its Update number `removeMapAtUpdate` the map's, logging
//   [LightCommandBuffer] map buffer removed count=<the light's buffer count>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rendering/CommandBuffer.h"

namespace TestBundle
{
    class LightCommandBufferProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LightCommandBufferProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t passMask = 0;
        int32_t otherMask = 0;
        int32_t removeAtUpdate = 0;
        int32_t mapMask = 0;
        int32_t removeMapAtUpdate = 0;
        int32_t m_Updates = 0;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Buffer;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Other;
        xk::Ref<KolviEngine::Rendering::CommandBuffer> m_Map;
        void Start();
        void Update();
    };
} // namespace TestBundle
