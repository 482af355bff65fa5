#pragma once
// How the engine's global-illumination baking gets its light records from scripts
// (KolviEngine.Experimental.GlobalIllumination):
// - LightExtraction fills the per-kind descriptions from a Light (its transform, colour,
//   intensities, range, spot angle and shadows); a null light raises NullReferenceException.
// - Lightmapping holds the replaceable conversion delegate. The engine calls RequestLights
//   by name with a batch of lights and a block of LightDataGI records it owns, one per
//   light; the default delegate extracts each light by its type. Main thread (the engine's
//   caller's thread for RequestLights).

#include "KolviEngine/Experimental/GlobalIllumination/LightDataGI.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/NativeArray.h"
#include "xk/array.h"
#include "xk/delegate.h"

namespace KolviEngine::Experimental::GlobalIllumination
{
    class LightExtraction : public System::Object
    {
        XK_CLASS(LightExtraction, System::Object)
      public:
        static void Extract(Ref<KolviEngine::Light> light, DirectionalLight& dir);
        static void Extract(Ref<KolviEngine::Light> light, PointLight& point);
        static void Extract(Ref<KolviEngine::Light> light, SpotLight& spot);
        static void Extract(Ref<KolviEngine::Light> light, RectangleLight& rect);
        static void Extract(Ref<KolviEngine::Light> light, DiscLight& disc);
        // The bounce colour: the colour at intensity × bounce intensity.
        static LinearColor ExtractIndirect(Ref<KolviEngine::Light> light);
        // The inner cone of a spot light, radians.
        static float ExtractInnerCone(Ref<KolviEngine::Light> light);
    };

    class Lightmapping : public System::Object
    {
        XK_CLASS(Lightmapping, System::Object)
      public:
        class RequestLightsDelegate : public xk::DelegateOf<void(Ref<xk::Array<Ref<KolviEngine::Light>>>,
                                                                 Kolvi::Collections::NativeArray<LightDataGI>)>
        {
            XK_CLASS(RequestLightsDelegate, xk::DelegateOf<void(Ref<xk::Array<Ref<KolviEngine::Light>>>,
                                                                Kolvi::Collections::NativeArray<LightDataGI>)>)
        };

        static void cctor();
        // Null puts the default delegate back.
        static void SetDelegate(Ref<RequestLightsDelegate> del);
        static Ref<RequestLightsDelegate> GetDelegate();
        static void ResetDelegate();
        // Called by the engine: the records at outLightsPtr (outLightsCount of them, owned by
        // the engine) go to the current delegate with the lights.
        static void RequestLights(Ref<xk::Array<Ref<KolviEngine::Light>>> lights, void* outLightsPtr,
                                  int32_t outLightsCount);

        static inline constinit Ref<RequestLightsDelegate> s_DefaultDelegate;
        static inline constinit Ref<RequestLightsDelegate> s_RequestLightsDelegate;

      private:
        static void DefaultRequestLights(Ref<xk::Array<Ref<KolviEngine::Light>>> requests,
                                         Kolvi::Collections::NativeArray<LightDataGI> lightsOutput);
    };
} // namespace KolviEngine::Experimental::GlobalIllumination
