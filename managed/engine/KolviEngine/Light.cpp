/*
 * Registers the light class and its two enums with the runtime and forwards the light's members to
 * engine internal calls, with this as the first argument. No value is cached here, so a getter
 * asks the engine again on each call. Enums cross as int32_t and colours through a pointer to a
 * local. Command buffers cross as raw native pointers, which one helper checks and extracts before
 * the engine is entered, for adding and removing alike.
 */
#include "KolviEngine/Light.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/string.h"
#include "xk/register.h"

using KolviEngine::LightShadows;
using KolviEngine::LightType;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::LightType, "KolviEngine.CoreModule.dll", "KolviEngine", "LightType", xk::TA_Public)
    XK_ENUM_VALUE(Spot) XK_ENUM_VALUE(Directional) XK_ENUM_VALUE(Point) XK_ENUM_VALUE(Rectangle) XK_ENUM_VALUE(Disc)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::LightShadows, "KolviEngine.CoreModule.dll", "KolviEngine", "LightShadows", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Hard) XK_ENUM_VALUE(Soft)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Light, "KolviEngine.CoreModule.dll", "KolviEngine", "Light", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_type, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spotAngle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_intensity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_intensity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bounceIntensity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_range, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shadows, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shadowStrength, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shadowStrength, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(AddCommandBuffer, void(KolviEngine::Rendering::LightEvent, Ref<KolviEngine::Rendering::CommandBuffer>), xk::MA_Public)
    XK_METHOD_SIG(AddCommandBuffer, void(KolviEngine::Rendering::LightEvent, Ref<KolviEngine::Rendering::CommandBuffer>, KolviEngine::Rendering::ShadowMapPass), xk::MA_Public)
    XK_METHOD(RemoveCommandBuffer, xk::MA_Public)
    XK_METHOD(RemoveCommandBuffers, xk::MA_Public)
    XK_METHOD(RemoveAllCommandBuffers, xk::MA_Public)
    XK_METHOD(get_commandBufferCount, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_type, "KolviEngine.Light::get_type()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_spotAngle, "KolviEngine.Light::get_spotAngle()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_color_Injected, "KolviEngine.Light::get_color_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(set_color_Injected, "KolviEngine.Light::set_color_Injected(KolviEngine.Color&)", void(Ref<Self>, KolviEngine::Color*))
    XK_INTERNAL_CALL(get_intensity, "KolviEngine.Light::get_intensity()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_intensity, "KolviEngine.Light::set_intensity(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_bounceIntensity, "KolviEngine.Light::get_bounceIntensity()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_range, "KolviEngine.Light::get_range()", float(Ref<Self>))
    XK_INTERNAL_CALL(get_shadows, "KolviEngine.Light::get_shadows()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_shadowStrength, "KolviEngine.Light::get_shadowStrength()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_shadowStrength, "KolviEngine.Light::set_shadowStrength(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(AddCommandBufferImpl, "KolviEngine.Light::AddCommandBufferImpl(KolviEngine.Rendering.LightEvent,System.IntPtr,KolviEngine.Rendering.ShadowMapPass)", void(Ref<Self>, int32_t, void*, int32_t))
    XK_INTERNAL_CALL(RemoveCommandBufferImpl, "KolviEngine.Light::RemoveCommandBufferImpl(KolviEngine.Rendering.LightEvent,System.IntPtr)", void(Ref<Self>, int32_t, void*))
    XK_INTERNAL_CALL(RemoveCommandBuffersImpl, "KolviEngine.Light::RemoveCommandBuffersImpl(KolviEngine.Rendering.LightEvent)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(RemoveAllCommandBuffers, "KolviEngine.Light::RemoveAllCommandBuffers()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_commandBufferCount, "KolviEngine.Light::get_commandBufferCount()", int32_t(Ref<Self>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    LightType Light::get_type()
    {
        // The cast does not check the number: 2 becomes Point, and a number without an enumerator
        // would pass through as it is. The enum values therefore have to match the engine's
        // numbering.
        return LightType(XK_CALL(get_type)(this));
    }
    float Light::get_spotAngle()
    {
        return XK_CALL(get_spotAngle)(this);
    }
    Color Light::get_color()
    {
        Color result;
        // The internal call returns nothing and writes the colour through this pointer, so the
        // local has to exist before the call and is handed back by value afterwards.
        XK_CALL(get_color_Injected)(this, &result);
        return result;
    }
    void Light::set_color(Color value)
    {
        // value is this method's own copy, so the engine receives the address of a local and the
        // caller's colour is out of its reach. The address is valid only until this method
        // returns.
        XK_CALL(set_color_Injected)(this, &value);
    }
    float Light::get_intensity()
    {
        return XK_CALL(get_intensity)(this);
    }
    void Light::set_intensity(float value)
    {
        XK_CALL(set_intensity)(this, value);
    }
    float Light::get_bounceIntensity()
    {
        return XK_CALL(get_bounceIntensity)(this);
    }
    float Light::get_range()
    {
        return XK_CALL(get_range)(this);
    }
    LightShadows Light::get_shadows()
    {
        // As in get_type, the number is cast without a range check: 0 gives None and 2 gives Soft.
        return LightShadows(XK_CALL(get_shadows)(this));
    }
    float Light::get_shadowStrength()
    {
        return XK_CALL(get_shadowStrength)(this);
    }
    void Light::set_shadowStrength(float value)
    {
        XK_CALL(set_shadowStrength)(this, value);
    }

    namespace
    {
        // Gives the native pointer that the engine calls take in place of the managed buffer. The
        // two failures stay distinct: a null reference raises ArgumentNullException naming
        // "buffer", while a buffer object whose m_Ptr is null raises NullReferenceException.
        void* LightCommandBufferPointer(const Ref<Rendering::CommandBuffer>& buffer)
        {
            // This test has to come first, because the next one already reads m_Ptr through the
            // reference.
            if (!buffer.raw())
                xk::Throw(xk::New<System::ArgumentNullException>(xk::NewStringUtf8("buffer")));
            if (buffer->m_Ptr == nullptr)
                xk::Throw(xk::New<System::NullReferenceException>());
            return buffer->m_Ptr;
        }
    } // namespace

    void Light::AddCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer)
    {
        // Leaves the buffer check and the engine call to the overload below, with a mask that
        // names all shadow passes.
        AddCommandBuffer(evt, buffer, Rendering::ShadowMapPass::All);
    }
    void Light::AddCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer,
                                 Rendering::ShadowMapPass shadowPassMask)
    {
        // The helper runs while the arguments are evaluated, so a bad buffer throws before the
        // engine is entered and nothing is added. Both enums are cast because the registered
        // signature takes int32_t.
        XK_CALL(AddCommandBufferImpl)(this, int32_t(evt), LightCommandBufferPointer(buffer), int32_t(shadowPassMask));
    }
    void Light::RemoveCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer)
    {
        // Removal makes the same check as adding, so a buffer whose native pointer is already null
        // raises here instead of being removed. The two methods below take no buffer and so skip
        // that check.
        XK_CALL(RemoveCommandBufferImpl)(this, int32_t(evt), LightCommandBufferPointer(buffer));
    }
    void Light::RemoveCommandBuffers(Rendering::LightEvent evt)
    {
        XK_CALL(RemoveCommandBuffersImpl)(this, int32_t(evt));
    }
    void Light::RemoveAllCommandBuffers()
    {
        XK_CALL(RemoveAllCommandBuffers)(this);
    }
    int32_t Light::get_commandBufferCount()
    {
        return XK_CALL(get_commandBufferCount)(this);
    }
} // namespace KolviEngine
