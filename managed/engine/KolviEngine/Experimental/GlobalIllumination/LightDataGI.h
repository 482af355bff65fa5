#pragma once
// The light descriptions through which the engine's global-illumination baking asks
// scripts to describe lights (KolviEngine.Experimental.GlobalIllumination): a linear colour
// with its intensity, one description per light kind, and LightDataGI, the 88-byte record
// the engine reads straight from memory (field order and widths are fixed). The one-byte
// enumerations are kept as bytes with the named values below. Any thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine::Experimental::GlobalIllumination
{
    using xk::Ref;

    // Baking modes as the descriptions store them.
    enum LightModeValue : uint8_t
    {
        kLightModeRealtime = 0,
        kLightModeUnknown = 3, // not baked
    };
    // Falloff kinds as the descriptions store them.
    enum FalloffTypeValue : uint8_t
    {
        kFalloffInverseSquared = 3,
        kFalloffUndefined = 4,
    };
    // The record's light kinds (not the numbering of KolviEngine.LightType).
    enum LightTypeGIValue : uint8_t
    {
        kLightTypeGIDirectional = 0,
        kLightTypeGIPoint = 1,
        kLightTypeGISpot = 2,
        kLightTypeGIRectangle = 3,
        kLightTypeGIDisc = 4,
    };

    // A colour in linear space whose largest channel is 1, the removed scale in intensity.
    struct LinearColor
    {
        XK_STRUCT(LinearColor)
        float red = 0;
        float green = 0;
        float blue = 0;
        float intensity = 0;

        // Black or a zero intensity gives (0, 0, 0, 0).
        static LinearColor Convert(Color color, float intensity);
        static LinearColor Black() { return LinearColor(); }
    };

    struct DirectionalLight
    {
        XK_STRUCT(DirectionalLight)
        int32_t instanceID = 0;
        bool shadow = false;
        uint8_t mode = 0;
        Vector3 direction;
        LinearColor color;
        LinearColor indirectColor;
        float penumbraWidthRadian = 0;
    };

    struct PointLight
    {
        XK_STRUCT(PointLight)
        int32_t instanceID = 0;
        bool shadow = false;
        uint8_t mode = 0;
        Vector3 position;
        LinearColor color;
        LinearColor indirectColor;
        float range = 0;
        float sphereRadius = 0;
        uint8_t falloff = 0;
    };

    struct SpotLight
    {
        XK_STRUCT(SpotLight)
        int32_t instanceID = 0;
        bool shadow = false;
        uint8_t mode = 0;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range = 0;
        float sphereRadius = 0;
        float coneAngle = 0;      // radians
        float innerConeAngle = 0; // radians
        uint8_t falloff = 0;
    };

    struct RectangleLight
    {
        XK_STRUCT(RectangleLight)
        int32_t instanceID = 0;
        bool shadow = false;
        uint8_t mode = 0;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range = 0;
        float width = 0;
        float height = 0;
        uint8_t falloff = 0;
    };

    struct DiscLight
    {
        XK_STRUCT(DiscLight)
        int32_t instanceID = 0;
        bool shadow = false;
        uint8_t mode = 0;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range = 0;
        float radius = 0;
        uint8_t falloff = 0;
    };

    struct LightDataGI
    {
        XK_STRUCT(LightDataGI)
        int32_t instanceID = 0;
        LinearColor color;
        LinearColor indirectColor;
        Quaternion orientation;
        Vector3 position;
        float range = 0;
        float coneAngle = 0;
        float innerConeAngle = 0;
        // Directional: penumbra width; point and spot: sphere radius; rectangle: width;
        // disc: radius.
        float shape0 = 0;
        // Rectangle: height.
        float shape1 = 0;
        uint8_t type = 0;
        uint8_t mode = 0;
        uint8_t shadow = 0;
        uint8_t falloff = 0;

        void Init(DirectionalLight& light);
        void Init(PointLight& light);
        void Init(SpotLight& light);
        void Init(RectangleLight& light);
        void Init(DiscLight& light);
        // An entry the engine leaves unbaked (mode 3).
        void InitNoBake(int32_t lightInstanceID);
    };
    static_assert(sizeof(LightDataGI) == 88, "the engine reads 88-byte records");
} // namespace KolviEngine::Experimental::GlobalIllumination
