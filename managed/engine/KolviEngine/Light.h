#pragma once
// KolviEngine.Light: the managed face of the engine's light component: its type, colour,
// intensities, range, spot angle and shadow settings. The engine's light owns every value;
// this class holds only its native pointer. Setters go to the engine, which clamps them
// (negative intensities become 0, shadow strength is kept inside 0..1 with a warning).
// Lights are made by adding the component, never with new. Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Rendering/CommandBuffer.h"

namespace KolviEngine
{
    // As the engine stores it; rectangle and disc lights are area lights.
    enum class LightType : int32_t
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Rectangle = 3,
        Disc = 4,
    };

    enum class LightShadows : int32_t
    {
        None = 0,
        Hard = 1,
        Soft = 2,
    };

    class Light : public Behaviour
    {
        XK_CLASS(Light, Behaviour)
      public:
        LightType get_type();
        // Degrees, the full cone.
        float get_spotAngle();
        Color get_color();
        void set_color(Color value);
        float get_intensity();
        void set_intensity(float value);
        float get_bounceIntensity();
        // Area lights answer with the range the engine derives for them.
        float get_range();
        LightShadows get_shadows();
        float get_shadowStrength();
        void set_shadowStrength(float value);

        // The buffer runs at the event of every shadow map (or, with a mask, of the passes
        // it names) of this light; the light holds a reference until it is removed.
        void AddCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer);
        void AddCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer,
                              Rendering::ShadowMapPass shadowPassMask);
        void RemoveCommandBuffer(Rendering::LightEvent evt, Ref<Rendering::CommandBuffer> buffer);
        void RemoveCommandBuffers(Rendering::LightEvent evt);
        void RemoveAllCommandBuffers();
        int32_t get_commandBufferCount();
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::LightType)
XK_ENUM_DECL(KolviEngine::LightShadows)
