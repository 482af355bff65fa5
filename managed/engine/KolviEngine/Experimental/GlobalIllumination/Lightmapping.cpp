/*
 * Turns a batch of scene lights into the fixed-size records that global-illumination baking reads.
 * A request enters through RequestLights, which wraps the engine's memory as an array and hands it
 * with the lights to the current delegate. The default delegate picks a description by light type,
 * has LightExtraction fill it, packs it into a record and stores that at the light's own index.
 * The two static delegate slots are the only shared state, and each entry point that uses them
 * runs cctor first so that neither is null.
 */
#include "KolviEngine/Experimental/GlobalIllumination/Lightmapping.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"

#include <cmath>

using namespace KolviEngine::Experimental::GlobalIllumination;
using KolviEngine::Light;
using LightsArray = xk::Ref<xk::Array<xk::Ref<KolviEngine::Light>>>;
using LightRecords = Kolvi::Collections::NativeArray<LightDataGI>;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Experimental::GlobalIllumination::LightExtraction, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "LightExtraction", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(Extract, void(Ref<Light>, DirectionalLight&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Extract, void(Ref<Light>, PointLight&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Extract, void(Ref<Light>, SpotLight&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Extract, void(Ref<Light>, RectangleLight&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Extract, void(Ref<Light>, DiscLight&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ExtractIndirect, LinearColor(Ref<Light>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ExtractInnerCone, float(Ref<Light>), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::GlobalIllumination::Lightmapping::RequestLightsDelegate, "KolviEngine.CoreModule.dll", "", "RequestLightsDelegate", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Experimental::GlobalIllumination::Lightmapping)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::GlobalIllumination::Lightmapping, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "Lightmapping", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_DefaultDelegate, xk::FA_Private)
    XK_STATIC_FIELD(s_RequestLightsDelegate, xk::FA_Private)
    XK_CCTOR()
    XK_STATIC_METHOD_SIG(SetDelegate, void(Ref<Lightmapping::RequestLightsDelegate>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetDelegate, Ref<Lightmapping::RequestLightsDelegate>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResetDelegate, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RequestLights, void(LightsArray, void*, int32_t), xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::GlobalIllumination
{
    namespace
    {
        // Pi / 180, so a 90 degree spot angle becomes about 1.5708 radians.
        constexpr float kDegreesToRadians = 0.017453292f;

        // The head every description shares.
        template <class Description> void ExtractHead(Ref<Light> light, Description& out)
        {
            // Works as a template because the five description structs share no base but do name
            // these three fields alike; a new description kind needs the same names.
            out.instanceID = light->GetInstanceID();
            // Collapses the shadow setting to a flag: every value except None counts as casting
            // shadows, so the kind of shadow is not passed on.
            out.shadow = light->get_shadows() != KolviEngine::LightShadows::None;
            // Written for every light whatever its own settings; a caller that wants another mode
            // must overwrite it after Extract returns.
            out.mode = kLightModeRealtime;
        }
    } // namespace

    void LightExtraction::Extract(Ref<Light> light, DirectionalLight& dir)
    {
        ExtractHead(light, dir);
        // A directional light is described by its transform's forward axis alone; the description
        // has no position or range to fill.
        dir.direction = light->get_transform()->get_forward();
        dir.color = LinearColor::Convert(light->get_color(), light->get_intensity());
        // The indirect colour starts again from the light's own colour and intensity rather than
        // from dir.color, so the order of these two lines is free.
        dir.indirectColor = ExtractIndirect(light);
        dir.penumbraWidthRadian = 0;
    }

    void LightExtraction::Extract(Ref<Light> light, PointLight& point)
    {
        ExtractHead(light, point);
        // A point light shines equally in all directions, so only the position is taken and the
        // rotation is left out.
        point.position = light->get_transform()->get_position();
        point.color = LinearColor::Convert(light->get_color(), light->get_intensity());
        point.indirectColor = ExtractIndirect(light);
        point.range = light->get_range();
        point.sphereRadius = 0;
        point.falloff = kFalloffInverseSquared;
    }

    void LightExtraction::Extract(Ref<Light> light, SpotLight& spot)
    {
        ExtractHead(light, spot);
        // The transform is fetched once and serves both position and rotation, which a cone needs
        // to be placed and aimed.
        Ref<KolviEngine::Transform> transform = light->get_transform();
        spot.position = transform->get_position();
        spot.orientation = transform->get_rotation();
        spot.color = LinearColor::Convert(light->get_color(), light->get_intensity());
        spot.indirectColor = ExtractIndirect(light);
        spot.range = light->get_range();
        spot.sphereRadius = 0;
        // The light keeps its full cone angle in degrees while the description wants radians: 60
        // degrees is stored as about 1.047.
        spot.coneAngle = light->get_spotAngle() * kDegreesToRadians;
        spot.innerConeAngle = ExtractInnerCone(light);
        spot.falloff = kFalloffInverseSquared;
    }

    void LightExtraction::Extract(Ref<Light> light, RectangleLight& rect)
    {
        ExtractHead(light, rect);
        Ref<KolviEngine::Transform> transform = light->get_transform();
        rect.position = transform->get_position();
        rect.orientation = transform->get_rotation();
        rect.color = LinearColor::Convert(light->get_color(), light->get_intensity());
        rect.indirectColor = ExtractIndirect(light);
        rect.range = light->get_range();
        rect.width = 0;
        rect.height = 0;
        rect.falloff = kFalloffInverseSquared;
    }

    void LightExtraction::Extract(Ref<Light> light, DiscLight& disc)
    {
        ExtractHead(light, disc);
        Ref<KolviEngine::Transform> transform = light->get_transform();
        disc.position = transform->get_position();
        disc.orientation = transform->get_rotation();
        disc.color = LinearColor::Convert(light->get_color(), light->get_intensity());
        disc.indirectColor = ExtractIndirect(light);
        disc.range = light->get_range();
        disc.radius = 0;
        disc.falloff = kFalloffInverseSquared;
    }

    LinearColor LightExtraction::ExtractIndirect(Ref<Light> light)
    {
        // Bounce intensity scales the intensity before the conversion, not the finished colour:
        // intensity 2 with bounce 0.5 converts at 1. A bounce intensity of 0 makes the product 0,
        // which Convert answers with all zeros.
        return LinearColor::Convert(light->get_color(), light->get_intensity() * light->get_bounceIntensity());
    }

    float LightExtraction::ExtractInnerCone(Ref<Light> light)
    {
        // The ratio 46/64 is applied to the tangent of the half angle, not to the angle itself, so
        // the inner cone is not a fixed fraction of the outer one. For a 90 degree spot: half is
        // 45 degrees, tangent 1, scaled 0.71875, arctangent about 0.623, doubled about 1.246
        // radians (71.4 degrees). The halving and the final doubling belong together, as both ends
        // are full angles.
        return 2.0f * std::atan(std::tan(light->get_spotAngle() * 0.5f * kDegreesToRadians) * 46.0f / 64.0f);
    }

    // Members reached from C++ run the class constructor's work themselves, and the runtime
    // runs it again on the engine's first call: the second run keeps what is there.
    void Lightmapping::cctor()
    {
        // The default must exist before the next step, which copies it into the current slot.
        if (!s_DefaultDelegate)
            s_DefaultDelegate = xk::MakeDelegate<RequestLightsDelegate>(&Lightmapping::DefaultRequestLights);
        // Filled only when empty, so a delegate that a script installed earlier survives a later
        // run.
        if (!s_RequestLightsDelegate)
            s_RequestLightsDelegate = s_DefaultDelegate;
    }

    void Lightmapping::SetDelegate(Ref<RequestLightsDelegate> del)
    {
        // Needed before the fallback below: on first use the default slot would still be empty,
        // and a null del would then store null as the current delegate.
        cctor();
        s_RequestLightsDelegate = del ? del : s_DefaultDelegate;
    }

    Ref<Lightmapping::RequestLightsDelegate> Lightmapping::GetDelegate()
    {
        // Lets a caller that asks before anything was set receive the default delegate rather than
        // null.
        cctor();
        return s_RequestLightsDelegate;
    }

    void Lightmapping::ResetDelegate()
    {
        cctor();
        s_RequestLightsDelegate = s_DefaultDelegate;
    }

    void Lightmapping::RequestLights(LightsArray lights, void* outLightsPtr, int32_t outLightsCount)
    {
        cctor();
        // The array is a view over the engine's block, so records stored through it land directly
        // where the engine reads them. Allocator::None goes with memory that the engine owns and
        // this side must not free.
        LightRecords output =
            LightRecords::NativeArrayOverMemory(outLightsPtr, outLightsCount, Kolvi::Collections::Allocator::None);
        // Invoked without a null check, which holds because cctor has just run and SetDelegate and
        // ResetDelegate both store a non-null delegate.
        s_RequestLightsDelegate->Invoke(lights, output);
    }

    // One record per request, in order; a record array shorter than the requests raises
    // IndexOutOfRangeException at the first light without a record.
    void Lightmapping::DefaultRequestLights(LightsArray requests, LightRecords lightsOutput)
    {
        // The number of requests drives the loop, not the number of records: with 2 lights and 3
        // records, the third record is left as it was.
        for (int32_t i = 0; i < requests->get_Length(); ++i)
        {
            Ref<Light> light = (*requests)[i];
            // Declared inside the loop so that each light starts from zeroed fields; a shared
            // record could carry, say, a rectangle's height over into the next light.
            LightDataGI record;
            // Each case pairs one description type with its Extract and Init overloads, both
            // picked at compile time from that type. A new light kind needs its own case, or it
            // falls through to the unbaked entry.
            switch (light->get_type())
            {
            case KolviEngine::LightType::Spot:
            {
                SpotLight spot;
                LightExtraction::Extract(light, spot);
                record.Init(spot);
                break;
            }
            case KolviEngine::LightType::Directional:
            {
                DirectionalLight dir;
                LightExtraction::Extract(light, dir);
                record.Init(dir);
                break;
            }
            case KolviEngine::LightType::Point:
            {
                PointLight point;
                LightExtraction::Extract(light, point);
                record.Init(point);
                break;
            }
            case KolviEngine::LightType::Rectangle:
            {
                RectangleLight rect;
                LightExtraction::Extract(light, rect);
                record.Init(rect);
                break;
            }
            case KolviEngine::LightType::Disc:
            {
                DiscLight disc;
                LightExtraction::Extract(light, disc);
                record.Init(disc);
                break;
            }
            default:
                // Other light types still get an entry carrying their instance ID, which keeps
                // record i matched to light i.
                record.InitNoBake(light->GetInstanceID());
                break;
            }
            // The finished record is stored by index in one go. If the index is out of range, the
            // records of the earlier lights have already been written.
            lightsOutput.set_Item(i, record);
        }
    }
} // namespace KolviEngine::Experimental::GlobalIllumination
