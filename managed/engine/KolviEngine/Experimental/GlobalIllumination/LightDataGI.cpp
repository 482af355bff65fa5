/*
 * Converts light colours to a normalized linear form and flattens five kinds of light description
 * into the one LightDataGI layout. The Init overloads write the complete struct, zeroing what
 * their light does not have, so a reused struct keeps nothing from an earlier light. The type
 * field tells a reader how to interpret the two shared shape slots, whose meaning changes from
 * light to light. InitNoBake is the exception: it sets just the id and the mode. The colours are
 * copied by Init as given, so any use of LinearColor::Convert comes before it.
 */
#include "KolviEngine/Experimental/GlobalIllumination/LightDataGI.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/Rendering/GraphicsSettings.h"
#include "xk/register.h"

#include <algorithm>

using namespace KolviEngine::Experimental::GlobalIllumination;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::LinearColor, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "LinearColor", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(red, xk::FA_Private)
    XK_FIELD(green, xk::FA_Private)
    XK_FIELD(blue, xk::FA_Private)
    XK_FIELD(intensity, xk::FA_Private)
    XK_METHOD(Convert, xk::MA_Public)
    XK_METHOD(Black, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::DirectionalLight, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "DirectionalLight", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(direction, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(penumbraWidthRadian, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::PointLight, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "PointLight", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_FIELD(sphereRadius, xk::FA_Public)
    XK_FIELD(falloff, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::SpotLight, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "SpotLight", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(orientation, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_FIELD(sphereRadius, xk::FA_Public)
    XK_FIELD(coneAngle, xk::FA_Public)
    XK_FIELD(innerConeAngle, xk::FA_Public)
    XK_FIELD(falloff, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::RectangleLight, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "RectangleLight", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(orientation, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(height, xk::FA_Public)
    XK_FIELD(falloff, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::DiscLight, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "DiscLight", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(orientation, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_FIELD(radius, xk::FA_Public)
    XK_FIELD(falloff, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::GlobalIllumination::LightDataGI, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.GlobalIllumination", "LightDataGI", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(instanceID, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(indirectColor, xk::FA_Public)
    XK_FIELD(orientation, xk::FA_Public)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(range, xk::FA_Public)
    XK_FIELD(coneAngle, xk::FA_Public)
    XK_FIELD(innerConeAngle, xk::FA_Public)
    XK_FIELD(shape0, xk::FA_Public)
    XK_FIELD(shape1, xk::FA_Public)
    XK_FIELD(type, xk::FA_Public)
    XK_FIELD(mode, xk::FA_Public)
    XK_FIELD(shadow, xk::FA_Public)
    XK_FIELD(falloff, xk::FA_Public)
    XK_METHOD_SIG(Init, void(DirectionalLight&), xk::MA_Public)
    XK_METHOD_SIG(Init, void(PointLight&), xk::MA_Public)
    XK_METHOD_SIG(Init, void(SpotLight&), xk::MA_Public)
    XK_METHOD_SIG(Init, void(RectangleLight&), xk::MA_Public)
    XK_METHOD_SIG(Init, void(DiscLight&), xk::MA_Public)
    XK_METHOD(InitNoBake, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::GlobalIllumination
{
    // Splits a colour into channels scaled so that the largest is 1, and an intensity that holds
    // the scale. Linear values of 2, 1 and 0.5 become red 1, green 0.5, blue 0.25 and intensity 2;
    // a channel times the intensity gives back its linear value. Alpha is ignored.
    LinearColor LinearColor::Convert(Color color, float intensity)
    {
        float rgb[3];
        // The setting decides on which side of the gamma curve the intensity is applied. Here it
        // multiplies values that are already linear, so doubling it doubles the resulting
        // intensity. The setting is read on each call, so a change does not touch colours
        // converted earlier.
        if (KolviEngine::Rendering::GraphicsSettings::get_lightsUseLinearIntensity())
        {
            rgb[0] = Mathf::GammaToLinearSpace(color.r) * intensity;
            rgb[1] = Mathf::GammaToLinearSpace(color.g) * intensity;
            rgb[2] = Mathf::GammaToLinearSpace(color.b) * intensity;
        }
        else
        {
            // The intensity passes through the curve together with the colour, so doubling it does
            // not simply double the result. Moving the multiplication outside the call would
            // change the brightness of lights that use this mode.
            rgb[0] = Mathf::GammaToLinearSpace(color.r * intensity);
            rgb[1] = Mathf::GammaToLinearSpace(color.g * intensity);
            rgb[2] = Mathf::GammaToLinearSpace(color.b * intensity);
        }
        const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
        LinearColor result;
        // Guards the divisions below. Black, a zero intensity and a negative largest value all end
        // here and return the result as constructed; written as a negated comparison, the test
        // also catches a largest value that is NaN.
        if (!(largest > 0.0f))
            return result;
        result.red = rgb[0] / largest;
        result.green = rgb[1] / largest;
        result.blue = rgb[2] / largest;
        // Holds the peak linear channel, which is generally not the intensity passed in: a colour
        // whose channels are all below full brightness gives a smaller number in the linear
        // intensity mode.
        result.intensity = largest;
        return result;
    }

    // The light is taken by non-const reference but is just read, here and in the other overloads.
    void LightDataGI::Init(DirectionalLight& light)
    {
        instanceID = light.instanceID;
        color = light.color;
        indirectColor = light.indirectColor;
        // A directional light carries a direction while the common layout wants a rotation, so one
        // is built that looks along the direction. The +Y up vector settles the roll, except when
        // the direction itself points straight up or down.
        orientation = Quaternion::LookRotation(light.direction, Vector3(0, 1, 0));
        // A directional light has neither a place nor a reach; the zeros overwrite whatever the
        // struct held before.
        position = Vector3(0, 0, 0);
        range = 0;
        coneAngle = 0;
        innerConeAngle = 0;
        // An angle in radians for this type, where the other overloads store a length in the same
        // slot.
        shape0 = light.penumbraWidthRadian;
        shape1 = 0;
        type = kLightTypeGIDirectional;
        mode = light.mode;
        // Stored as exactly 1 or 0, as in the other overloads.
        shadow = light.shadow ? 1 : 0;
        // DirectionalLight has no falloff of its own to copy, unlike the other four light structs.
        falloff = kFalloffUndefined;
    }

    void LightDataGI::Init(PointLight& light)
    {
        instanceID = light.instanceID;
        color = light.color;
        indirectColor = light.indirectColor;
        // A point light shines alike in all directions, so no rotation is needed; identity keeps
        // the field a valid rotation, which an all-zero quaternion would not be.
        orientation = Quaternion::get_identity();
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        // The radius of the emitting sphere, not the reach of the light, which is in range.
        shape0 = light.sphereRadius;
        shape1 = 0;
        type = kLightTypeGIPoint;
        mode = light.mode;
        shadow = light.shadow ? 1 : 0;
        falloff = light.falloff;
    }

    void LightDataGI::Init(SpotLight& light)
    {
        instanceID = light.instanceID;
        color = light.color;
        indirectColor = light.indirectColor;
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        // The one overload with real cone angles. Both are copied unchanged, with no unit
        // conversion and no check that the inner angle is the smaller one.
        coneAngle = light.coneAngle;
        innerConeAngle = light.innerConeAngle;
        // Same slot and meaning as for a point light.
        shape0 = light.sphereRadius;
        shape1 = 0;
        type = kLightTypeGISpot;
        mode = light.mode;
        shadow = light.shadow ? 1 : 0;
        falloff = light.falloff;
    }

    // The one overload that needs both shape slots, one for each side.
    void LightDataGI::Init(RectangleLight& light)
    {
        instanceID = light.instanceID;
        color = light.color;
        indirectColor = light.indirectColor;
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        // Width goes first: a light 2 wide and 0.5 high gives shape0 2 and shape1 0.5. The
        // orientation says which way the sides run, so swapping the slots would turn the rectangle
        // on its side.
        shape0 = light.width;
        shape1 = light.height;
        type = kLightTypeGIRectangle;
        mode = light.mode;
        shadow = light.shadow ? 1 : 0;
        falloff = light.falloff;
    }

    void LightDataGI::Init(DiscLight& light)
    {
        instanceID = light.instanceID;
        color = light.color;
        indirectColor = light.indirectColor;
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        // The radius, not the diameter, so a disc 3 across is stored as 1.5. The second slot stays
        // 0 because one length describes a disc.
        shape0 = light.radius;
        shape1 = 0;
        type = kLightTypeGIDisc;
        mode = light.mode;
        shadow = light.shadow ? 1 : 0;
        falloff = light.falloff;
    }

    // Marks a light as left out of baking while keeping its id. The other fields are not written
    // and may still describe an earlier light if the struct is reused, so check the mode before
    // relying on them.
    void LightDataGI::InitNoBake(int32_t lightInstanceID)
    {
        instanceID = lightInstanceID;
        mode = kLightModeUnknown;
    }
} // namespace KolviEngine::Experimental::GlobalIllumination
