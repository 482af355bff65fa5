/*
 * Bridges script calls on a light to the native Light object. Each binding resolves the managed
 * wrapper through SelfLight, then either reads the light's data directly or writes through a
 * setter. Command-buffer changes take a longer path: the event index is checked, the shared data
 * is unshared, and only then is the buffer list edited. Scripts reach these functions through the
 * managed names that RegisterLightInternalCalls pairs them with.
 */
#include "Runtime/Lighting/LightScriptBindings.h"

#include "Runtime/Graphics/CommandBuffer/CommandBufferModule.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace
{
    // The cast yields null when no live Light stands behind the wrapper, and the dereference at
    // the end counts on the raise not returning. Bindings can therefore chain onto the result
    // without a null check of their own.
    Light& SelfLight(ScriptingObjectPtr self)
    {
        Light* light = dynamic_kolvi_object_cast<Light>(Scripting::GetEngineObjectFromWrapper(self));
        if (light == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *light;
    }

    int32_t Light_get_type(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().m_Type;
    }
    float Light_get_spotAngle(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().m_SpotAngle;
    }
    // The colour travels through a pointer the caller supplies instead of a return value. It is
    // written unchecked, so it must point at valid storage.
    void Light_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
    {
        *result = SelfLight(self).GetColor();
    }
    void Light_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        SelfLight(self).SetColor(*value);
    }
    float Light_get_intensity(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetIntensity();
    }
    void Light_set_intensity(ScriptingObjectPtr self, float value)
    {
        SelfLight(self).SetIntensity(value);
    }
    float Light_get_bounceIntensity(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().m_BounceIntensity;
    }
    // Rectangle and disc lights answer with the range kept for area lights.
    float Light_get_range(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().GetBoundingRange();
    }
    int32_t Light_get_shadows(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().m_Shadows.m_Type;
    }
    float Light_get_shadowStrength(ScriptingObjectPtr self)
    {
        return SelfLight(self).GetLightData().m_Shadows.m_Strength;
    }
    // Takes the clamping route below instead of calling SetShadowStrength directly, so the light
    // is handed a value within 0..1.
    void Light_set_shadowStrength(ScriptingObjectPtr self, float value)
    {
        SetLightShadowStrengthFromScript(SelfLight(self), value);
    }

    // A light's buffers live in its shared data: a change copies the data first when a
    // cull result still holds it (the copy takes the buffers over).
    RenderingEvents& WritableLightEvents(Light& light)
    {
        // Unshare before fetching the data: it may give the light a new block, and a pointer taken
        // earlier could still be the one a cull result holds.
        light.UnshareLightData();
        return light.GetSharedLightData()->GetRenderEvents();
    }
    // Accepts 0 up to kLightEventCount - 1; the command-buffer bindings pass the value on as an
    // index without checking it again.
    void CheckLightEvent(int32_t event)
    {
        if (event < 0 || event >= kLightEventCount)
            Scripting::RaiseArgumentException("invalid LightEvent value \"%d\".", event);
    }
    void Light_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, void* buffer, int32_t mask)
    {
        Light& light = SelfLight(self);
        // Checked before WritableLightEvents, so a bad event raises without first forcing a copy
        // of the shared data.
        CheckLightEvent(event);
        // The cast keeps the bit pattern of the mask: -1 from script becomes 0xFFFFFFFF, with all
        // bits set.
        WritableLightEvents(light).AddCommandBuffer(event, &ScriptCommandBuffer(buffer), uint32_t(mask));
    }
    void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, void* buffer)
    {
        Light& light = SelfLight(self);
        CheckLightEvent(event);
        WritableLightEvents(light).RemoveCommandBuffer(event, &ScriptCommandBuffer(buffer));
    }
    void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
    {
        Light& light = SelfLight(self);
        CheckLightEvent(event);
        WritableLightEvents(light).RemoveCommandBuffers(event);
    }
    void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self)
    {
        WritableLightEvents(SelfLight(self)).RemoveAllCommandBuffers();
    }
    int32_t Light_get_commandBufferCount(ScriptingObjectPtr self)
    {
        // Only a read, so the data stays shared. A light without an event block gives null here
        // and counts as 0.
        const RenderingEvents* events = SelfLight(self).GetSharedLightData()->GetRenderEventsIfAny();
        return events != nullptr ? int32_t(events->GetCommandBufferCount()) : 0;
    }

} // namespace

// For example, -0.5 is stored as 0, 0.4 passes through unchanged and 1.5 is stored as 1.
void SetLightShadowStrengthFromScript(Light& light, float strength)
{
    // NaN compares false both ways, so it lands on the upper bound.
    float clamped = 1.0f;
    if (strength < 0.0f)
        clamped = 0.0f;
    else if (strength <= 1.0f)
        clamped = strength;
    // Written as a negated equality so that NaN, which equals nothing, also triggers the warning.
    if (!(clamped == strength))
        WarningStringObject(Format("Shadow strength %f was clamped to 0..1 range.", double(strength)).c_str(),
                            light.GetInstanceID());
    light.SetShadowStrength(clamped);
}

void RegisterLightInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // The string is the name the managed side calls by, and it can differ from the C++ function
    // name, as here. Renaming a managed method means changing its string too.
    RegisterInternalCall("KolviEngine.Light::AddCommandBufferImpl", &Light_AddCommandBuffer);
    RegisterInternalCall("KolviEngine.Light::RemoveCommandBufferImpl", &Light_RemoveCommandBuffer);
    RegisterInternalCall("KolviEngine.Light::RemoveCommandBuffersImpl", &Light_RemoveCommandBuffers);
    RegisterInternalCall("KolviEngine.Light::RemoveAllCommandBuffers", &Light_RemoveAllCommandBuffers);
    RegisterInternalCall("KolviEngine.Light::get_commandBufferCount", &Light_get_commandBufferCount);
    RegisterInternalCall("KolviEngine.Light::get_type", &Light_get_type);
    RegisterInternalCall("KolviEngine.Light::get_spotAngle", &Light_get_spotAngle);
    RegisterInternalCall("KolviEngine.Light::get_color_Injected", &Light_get_color_Injected);
    RegisterInternalCall("KolviEngine.Light::set_color_Injected", &Light_set_color_Injected);
    RegisterInternalCall("KolviEngine.Light::get_intensity", &Light_get_intensity);
    RegisterInternalCall("KolviEngine.Light::set_intensity", &Light_set_intensity);
    RegisterInternalCall("KolviEngine.Light::get_bounceIntensity", &Light_get_bounceIntensity);
    RegisterInternalCall("KolviEngine.Light::get_range", &Light_get_range);
    RegisterInternalCall("KolviEngine.Light::get_shadows", &Light_get_shadows);
    RegisterInternalCall("KolviEngine.Light::get_shadowStrength", &Light_get_shadowStrength);
    RegisterInternalCall("KolviEngine.Light::set_shadowStrength", &Light_set_shadowStrength);
}
