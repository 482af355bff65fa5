/*
 * Attaches command buffers to a light's shadow events and later takes some of them off, logging
 * the light's own buffer count after each change. Start builds the buffers and keeps them in
 * members, because Update must hand the light the same buffer and event that were used to attach
 * it. Update does nothing but count its calls until a count matches one of the removal fields. The
 * buffer in m_Other is attached but stays on the light.
 */
#include "LightCommandBufferProbe.h"

#include "KolviEngine/Color.h"
#include "KolviEngine/Light.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::LightCommandBufferProbe, "Assembly-CSharp.dll", "", "LightCommandBufferProbe", xk::TA_Public)
    XK_FIELD(passMask, xk::FA_Public)
    XK_FIELD(otherMask, xk::FA_Public)
    XK_FIELD(removeAtUpdate, xk::FA_Public)
    XK_FIELD(mapMask, xk::FA_Public)
    XK_FIELD(removeMapAtUpdate, xk::FA_Public)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_FIELD(m_Buffer, xk::FA_Private)
    XK_FIELD(m_Other, xk::FA_Private)
    XK_FIELD(m_Map, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::Rendering::CommandBuffer;
    using KolviEngine::Rendering::LightEvent;
    using KolviEngine::Rendering::ShadowMapPass;

    namespace
    {
        // The buffer holds a single command and sets no render target, so it clears whatever
        // target is bound when the light event runs it. Depth goes to 1, the colour flag is false,
        // and the colour argument therefore has no effect.
        xk::Ref<CommandBuffer> ShadowClearBuffer(xk::Ref<System::String> name)
        {
            xk::Ref<CommandBuffer> buffer = xk::New<CommandBuffer>();
            buffer->set_name(name);
            buffer->ClearRenderTarget(true, false, KolviEngine::Color(0, 0, 0, 0), 1.0f);
            return buffer;
        }
    } // namespace

    void LightCommandBufferProbe::Start()
    {
        xk::Ref<KolviEngine::Light> light = GetComponent<KolviEngine::Light>();
        if (!light)
        {
            LogLine("[LightCommandBuffer] no light").Post();
            return;
        }
        m_Buffer = ShadowClearBuffer(u"Probe Shadow Clear"_s);
        m_Other = ShadowClearBuffer(u"Probe Other Pass"_s);
        light->AddCommandBuffer(LightEvent::AfterShadowMapPass, m_Buffer, ShadowMapPass(passMask));
        light->AddCommandBuffer(LightEvent::AfterShadowMapPass, m_Other, ShadowMapPass(otherMask));
        if (mapMask != 0)
        {
            m_Map = ShadowClearBuffer(u"Probe Map Clear"_s);
            light->AddCommandBuffer(LightEvent::AfterShadowMap, m_Map, ShadowMapPass(mapMask));
        }
        LogLine("[LightCommandBuffer] attached count=").Int(light->get_commandBufferCount()).Post();
    }

    void LightCommandBufferProbe::Update()
    {
        // Counted before the comparisons and before the light check, so the first call is number
        // 1: removeAtUpdate = 3 acts in the third call, and a field left at 0 asks for no removal.
        ++m_Updates;
        xk::Ref<KolviEngine::Light> light = GetComponent<KolviEngine::Light>();
        if (!light)
            return;
        // The equality makes this a single attempt: if the light is absent on that very update,
        // the removal isn't tried later. m_Buffer is null when Start found no light.
        if (m_Updates == removeAtUpdate && m_Buffer)
        {
            light->RemoveCommandBuffer(LightEvent::AfterShadowMapPass, m_Buffer);
            LogLine("[LightCommandBuffer] removed count=").Int(light->get_commandBufferCount()).Post();
        }
        // Independent of the removal above, so both can happen in one update, and this count then
        // reflects both. With mapMask 0 there is no m_Map, and neither a removal nor a log line
        // follows.
        if (m_Updates == removeMapAtUpdate && m_Map)
        {
            light->RemoveCommandBuffer(LightEvent::AfterShadowMap, m_Map);
            LogLine("[LightCommandBuffer] map buffer removed count=").Int(light->get_commandBufferCount()).Post();
        }
    }
} // namespace TestBundle
