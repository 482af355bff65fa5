/*
 * Turns the shared data of lights into what shaders read: built-in vectors and matrices, a cookie
 * texture, keywords and scissor rectangles. FillLightShaderRecord must run first for a light,
 * because the colour uploads below read its record. From there SetupAdditiveLight handles a single
 * light, SetupForwardBaseLights handles the main light plus up to four vertex lights, and
 * SetupVertexLitLights scales up to eight records and passes them to SetVertexLitLightParameters.
 * Values go into the device's built-in parameters and keywords into the pass context, so whatever
 * a call does not write keeps its earlier state.
 */
#include "Runtime/Lighting/LightShaderParameters.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The light-type keywords exclude one another, so the whole set is cleared before one is
    // enabled. A type keyword added to SetLightKeywords must be listed here too, or it would stay
    // on for the next light. The vertex-light keyword is absent on purpose of independence: it can
    // be on together with a type keyword.
    constexpr int kLightTypeKeywords[] = {kLightKeywordSpot, kLightKeywordDirectional, kLightKeywordDirectionalCookie,
                                          kLightKeywordPoint, kLightKeywordPointCookie};

    // Vectors of the built-in block that have no constant of their own, by name.
    BuiltinShaderVectorParam VectorParam(const char* name)
    {
        // If the lookup leaves the index alone it stays -1, which SetVector drops.
        int index = -1;
        BuiltinParamNameRegistry::FindVector(name, index);
        return BuiltinShaderVectorParam(index);
    }

    struct LightVectorParams
    {
        BuiltinShaderVectorParam posX = VectorParam("kolvi_4LightPosX0");
        BuiltinShaderVectorParam posY = VectorParam("kolvi_4LightPosY0");
        BuiltinShaderVectorParam posZ = VectorParam("kolvi_4LightPosZ0");
        BuiltinShaderVectorParam atten = VectorParam("kolvi_4LightAtten0");
    };

    // Built on first use, so the names are looked up once and not during static initialisation.
    const LightVectorParams& GetLightVectorParams()
    {
        static const LightVectorParams params;
        return params;
    }

    // Ids outside the vector table are ignored without a message. This covers unresolved names as
    // well as ids computed as a base plus a slot number.
    void SetVector(GfxDevice& device, int param, const Vector4f& value)
    {
        if (param >= 0 && param < kShaderVecCount)
            device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(param), value);
    }

    void ClearLightTypeKeywords(ShaderPassContext& context)
    {
        for (int bit : kLightTypeKeywords)
            context.keywords.Disable(bit);
    }

    // Only r, g and b are converted; alpha passes through in either colour space.
    ColorRGBAf EncodeForColorSpace(const ColorRGBAf& c)
    {
        // Linear colour space (or not yet known) keeps the linear value.
        if (GetActiveColorSpace() != 0)
            return c;
        return ColorRGBAf(LightLinearToGamma(c.r), LightLinearToGamma(c.g), LightLinearToGamma(c.b), c.a);
    }

    // When there is no texture, or it cannot be described, the property is not written and keeps
    // its current value.
    void SetLightTexture(ShaderPassContext& context, Texture* texture)
    {
        static const FastPropertyName kLightTexture("_LightTexture0");
        ShaderTextureSource source;
        if (texture == nullptr || !DescribeTextureForSheet(texture->GetInstanceID(), source))
            return;
        context.properties.SetTexture(TexturePropertyNames(kLightTexture), &source);
    }

    // Gives the factor for squared distance: a range of 10 yields 25 / 100 = 0.25. The range must
    // not be zero. FillLightShaderRecord uses the same formula for spot and point lights, so
    // change both together.
    float VertexAttenuation(const SharedLightData& light)
    {
        const float range = light.GetBoundingRange();
        return 25.0f / (range * range);
    }

    // The w component tells the two meanings apart: 0 marks a direction pointing towards the
    // light, hence the negated forward, and 1 marks a position.
    Vector4f WorldSpaceLightPos(const SharedLightData& light)
    {
        if (light.m_Type == kLightDirectional)
        {
            const Vector3f f = light.GetWorldForward();
            return Vector4f(-f.x, -f.y, -f.z, 0.0f);
        }
        const Vector3f p = light.GetWorldPosition();
        return Vector4f(p.x, p.y, p.z, 1.0f);
    }

    // Scales a rectangle given as fractions of the viewport to pixels. With a 200x100 viewport at
    // (10, 20), the rectangle (0.5, 0, 0.5, 1) becomes (100, 0, 100, 100), or (110, 20, 100, 100)
    // with the origin added. Rounding comes last, after the origin.
    RectInt EyeRectToPixels(const Rectf& rect, const RectInt& viewport, bool addOrigin)
    {
        Rectf r(rect.x * viewport.width, rect.y * viewport.height, rect.width * viewport.width,
                rect.height * viewport.height);
        if (addOrigin)
        {
            r.x += float(viewport.x);
            r.y += float(viewport.y);
        }
        return RoundRectToRectInt(r);
    }
} // namespace

// Caches the shader-facing form of the light inside its shared data. It has to be refilled after
// the colour, transform, range or angle changes, since later uploads read the record and not the
// source fields.
void FillLightShaderRecord(SharedLightData& light)
{
    LightShaderRecord& record = light.m_ShaderRecord;
    record.type = light.m_Type;
    record.color = EncodeForColorSpace(light.m_FinalColor);
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetWorldForward();
    switch (light.m_Type)
    {
    case kLightSpot:
        record.positionOrDirection = Vector4f(position.x, position.y, position.z, 1.0f);
        record.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.range = light.m_Range;
        record.quadAtten = 25.0f / (light.m_Range * light.m_Range);
        record.spotAngle = light.m_SpotAngle;
        break;
    case kLightDirectional:
        // Stored as the plain forward, unlike WorldSpaceLightPos; SetVertexLitLightParameters
        // negates it after the move to view space.
        record.positionOrDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.range = light.m_Range;
        // Zero means no falloff with distance.
        record.quadAtten = 0.0f;
        // A negative angle marks a light without a cone; SetVertexLitLightParameters tests for an
        // angle above zero.
        record.spotAngle = -1.0f;
        break;
    case kLightPoint:
        record.positionOrDirection = Vector4f(position.x, position.y, position.z, 1.0f);
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.range = light.m_Range;
        record.quadAtten = 25.0f / (light.m_Range * light.m_Range);
        record.spotAngle = -1.0f;
        break;
    // Area lights take their range from the separate bounding value. Position, direction and
    // attenuation in the record are left as they were.
    case kLightRectangle:
    case kLightDisc:
        record.range = light.m_AreaBoundingRange;
        record.spotAngle = -1.0f;
        break;
    default:
        ErrorStringObject("Unsupported light type", light.m_OwnerInstanceID);
        record.range = light.m_Range;
        break;
    }
}

// Leaves one type keyword on for spot, directional and point lights, and none for other types.
// Spot has no cookie variant, because SetLightColorAndCookie gives it a default texture when it
// has no cookie.
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ClearLightTypeKeywords(context);
    switch (light.m_Type)
    {
    case kLightSpot:
        context.keywords.Enable(kLightKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

// Writes out only for point, spot and cookie-carrying directional lights. In other cases out keeps
// its contents, which for the callers here is the matrix already in the device.
void ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f& w = light.m_WorldToLight;
    switch (light.m_Type)
    {
    case kLightPoint:
    {
        // Divides by the range so that the edge of the light lies at distance 1: with a range of
        // 10, a point 5 units away ends up at 0.5.
        const float s = 1.0f / light.m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        out = scale * w;
        break;
    }
    case kLightDirectional:
    {
        if (!light.m_HasCookie)
            return;
        // Maps the cookie to 0..1 around the light's axis. With a cookie size of 4, x = 1 in light
        // space gives 1 / 4 + 0.5 = 0.75. The zero z scale drops depth, which a directional cookie
        // does not depend on.
        const float s = 1.0f / light.m_CookieSize;
        Matrix4x4f m;
        m.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        m.Scale(Vector3f(s, s, 0.0f));
        out = m * w;
        break;
    }
    case kLightSpot:
    {
        // Puts a multiple of z into w, so that the divide by w narrows the cookie along the cone.
        // With m_CotanHalfSpotAngle at 1, w is 2z and a point with x = z lands at 0.5, the
        // cookie's edge. The range scale applies to x and z alike and cancels in that ratio.
        const float s = 1.0f / light.m_Range;
        Matrix4x4f projection;
        projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        out = projection * scale * w;
        break;
    }
    default:
        break;
    }
}

// Uploads the recorded colour times the multiplier, alpha included, and then picks the texture.
// Types other than spot, point and directional return after the colour and leave the texture
// alone.
void SetLightColorAndCookie(const SharedLightData& light, GfxDevice& device, ShaderPassContext& context,
                            Texture* cookie, Texture* defaultSpot, Texture* defaultPoint, float multiplier)
{
    const ColorRGBAf& c = light.m_ShaderRecord.color;
    SetVector(device, kShaderVecLightColor0Forward,
              Vector4f(c.r * multiplier, c.g * multiplier, c.b * multiplier, c.a * multiplier));
    Texture* fallback = nullptr;
    switch (light.m_Type)
    {
    case kLightSpot:
        fallback = defaultSpot;
        break;
    case kLightPoint:
        fallback = defaultPoint;
        break;
    case kLightDirectional:
        break;
    default:
        return;
    }
    // The cookie needs both the flag and a loaded texture; otherwise the type's default is used.
    // Directional lights have no default, so null reaches SetLightTexture, which then does
    // nothing.
    SetLightTexture(context, light.m_HasCookie && cookie != nullptr ? cookie : fallback);
}

void SetupAdditiveLight(const SharedLightData& light, GfxDevice& device, ShaderPassContext& context, Texture* cookie,
                        Texture* defaultSpot, Texture* defaultPoint, float multiplier)
{
    SetVector(device, kShaderVecWorldSpaceLightPos0, WorldSpaceLightPos(light));
    // The matrix is computed straight into the device's parameter storage, with no separate
    // upload.
    ComputeWorldToLightMatrix(light, device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatWorldToLight));
    SetLightKeywords(light, context);
    SetLightColorAndCookie(light, device, context, cookie, defaultSpot, defaultPoint, multiplier);
}

// Sets up the base pass in two steps, vertex lights first and then the main light. The order is
// harmless to keywords, because SetLightKeywords clears only the type keywords and leaves the
// vertex-light one alone.
void SetupForwardBaseLights(const ForwardLightList& list, GfxDevice& device, ShaderPassContext& context,
                            Texture* defaultSpot, Texture* defaultPoint)
{
    const LightVectorParams& params = GetLightVectorParams();
    const VisibleLight* const* lights = list.GetLights();
    const float* occlusion = list.GetLightOcclusion();
    // The list holds the pixel lights first and the vertex lights straight after them; the
    // occlusion array uses the same indices.
    const int first = int(list.pixelLightCount);
    // Four is the limit because each position vector holds one coordinate of four lights, one
    // light per component.
    const int count = std::min<int>(int(list.vertexLightCount), 4);
    Vector4f posX(0, 0, 0, 0), posY(0, 0, 0, 0), posZ(0, 0, 0, 0), atten(1, 1, 1, 1);
    Vector4f colors[4];
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[first + i]->light;
        // The first vertex light gets the complement of the last pixel light's fade, and the last
        // one gets its own fade. If a single light is both, the first rule wins. With a pixel fade
        // of 0.25 and an occlusion of 0.8, the first light's weight is 0.75 * 0.8 = 0.6.
        float weight = 1.0f;
        if (i == 0 && list.lastPixelLightFade != 1.0f)
            weight = 1.0f - list.lastPixelLightFade;
        else if (i == count - 1)
            weight = list.lastVertexLightFade;
        weight *= occlusion[first + i];
        const ColorRGBAf& c = light.m_ShaderRecord.color;
        colors[i] = Vector4f(c.r * weight, c.g * weight, c.b * weight, c.a * weight);
        const Vector3f p = light.GetWorldPosition();
        posX[i] = p.x;
        posY[i] = p.y;
        posZ[i] = p.z;
        atten[i] = VertexAttenuation(light);
    }
    // Without vertex lights only the keyword changes; the vectors keep their previous values.
    if (count > 0)
    {
        SetVector(device, params.posX, posX);
        SetVector(device, params.posY, posY);
        SetVector(device, params.posZ, posZ);
        SetVector(device, params.atten, atten);
        for (int i = 0; i < 4; ++i)
            SetVector(device, kShaderVecLightColor0 + i, colors[i]);
        context.keywords.Enable(kLightKeywordVertexLight);
    }
    else
        context.keywords.Disable(kLightKeywordVertexLight);

    if (list.mainLight != nullptr)
    {
        const SharedLightData& main = *list.mainLight->light;
        SetVector(device, kShaderVecWorldSpaceLightPos0, WorldSpaceLightPos(main));
        ComputeWorldToLightMatrix(main, device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatWorldToLight));
        SetLightKeywords(main, context);
        // A cookie that is not loaded yet comes back as null and falls to the default. The main
        // light's occlusion serves as the colour multiplier.
        SetLightColorAndCookie(main, device, context, main.m_Cookie.FindLoaded(), defaultSpot, defaultPoint,
                               list.mainLightOcclusion);
    }
    else
    {
        // Zero position and colour replace the values of an earlier object's main light, which
        // would otherwise still light this one.
        SetVector(device, kShaderVecWorldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        SetVector(device, kShaderVecLightColor0Forward, Vector4f(0, 0, 0, 0));
    }
}

// Works on copies of the records, so the per-object fade and occlusion never alter the shared
// light. A fade of 0.5 with an occlusion of 0.8 scales the colour by 0.4, while alpha is set to 1.
void SetupVertexLitLights(const ForwardLightList& list, GfxDevice& device, ShaderPassContext& context)
{
    LightShaderRecord records[8];
    const VisibleLight* const* lights = list.GetLights();
    const float* occlusion = list.GetLightOcclusion();
    const int first = int(list.pixelLightCount);
    const int count = std::min<int>(int(list.vertexLightCount), 8);
    for (int i = 0; i < count; ++i)
    {
        const VisibleLight& visible = *lights[first + i];
        records[i] = visible.light->m_ShaderRecord;
        const float scale = visible.fade * occlusion[first + i];
        records[i].color =
            ColorRGBAf(records[i].color.r * scale, records[i].color.g * scale, records[i].color.b * scale, 1.0f);
    }
    SetVertexLitLightParameters(count, records, device, context);
}

// Fills the eight vertex-lit slots in view space. The view matrix is read from the device once at
// the start, so it must already be set for the current camera.
void SetVertexLitLightParameters(int count, const LightShaderRecord* lights, GfxDevice& device,
                                 ShaderPassContext& context)
{
    count = std::clamp(count, 0, 8);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Matrix4x4f view = values.GetMatrixParam(kShaderMatView);
    bool anySpot = false;
    bool anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const LightShaderRecord& light = lights[i];
        SetVector(device, kShaderVecLightColor0 + i,
                  Vector4f(light.color.r, light.color.g, light.color.b, light.color.a));
        const Vector3f p(light.positionOrDirection.x, light.positionOrDirection.y, light.positionOrDirection.z);
        if (light.type == kLightDirectional)
        {
            // A direction is only rotated, without the view's translation, and then negated to
            // point towards the light.
            const Vector3f d = view.MultiplyVector3(p);
            SetVector(device, kShaderVecLightPosition0 + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            SetVector(device, kShaderVecLightPosition0 + i, Vector4f(v.x, v.y, v.z, 1.0f));
            anyLocal = true;
        }
        // Values for a light without a cone: no cosine is below -1, so the threshold excludes no
        // direction.
        float x = -1.0f;
        float y = 1.0f;
        if (light.spotAngle > 0.0f)
        {
            const Vector3f s =
                view.MultiplyVector3(Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z));
            SetVector(device, kShaderVecSpotDirection0 + i, Vector4f(-s.x, -s.y, -s.z, 0.0f));
            // The angle is the full cone in degrees, so half of it gives the outer edge and a
            // quarter the inner one. For 60 degrees c2 is cos 30 = 0.866 and c1 is cos 15 = 0.966,
            // so y is about 10. Then (cosine - x) * y rises from 0 at the outer edge to 1 at the
            // inner one.
            const float radians = light.spotAngle * (3.14159265f / 180.0f);
            const float c1 = std::cos(radians * 0.25f);
            const float c2 = std::cos(radians * 0.5f);
            x = c2;
            // For very small angles both cosines can round to the same value; the test avoids a
            // division by zero.
            y = c1 != c2 ? 1.0f / (c1 - c2) : 1.0f;
            anySpot = true;
        }
        else
            SetVector(device, kShaderVecSpotDirection0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        // Packs the cone threshold, cone scale, distance factor and squared range in that order.
        SetVector(device, kShaderVecLightAtten0 + i, Vector4f(x, y, light.quadAtten, light.range * light.range));
    }
    // Unused slots get a black colour, so values from an earlier call with more lights add
    // nothing.
    for (int i = count; i < 8; ++i)
    {
        SetVector(device, kShaderVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        SetVector(device, kShaderVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    SetVector(device, kShaderVecVertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    ClearLightTypeKeywords(context);
    // Spot is tested first because a spot light also sets anyLocal. With directional lights alone,
    // no type keyword is enabled.
    if (anySpot)
        context.keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kLightKeywordPoint);
}

// Limits drawing to the pixels a light covers. Mono uses one eye's rectangle, side-by-side stereo
// sets one per eye, and other stereo modes use the union of both.
void SetLightScissorRect(const Rectf eyeRects[2], bool stereo, int currentEye, bool useCurrentEye,
                         const RectInt& viewport, bool addViewportOrigin, int stereoMode, GfxDevice& device)
{
    if (!stereo)
    {
        // The eye index is clamped to the two array entries; eye 0 serves when the current eye is
        // not asked for.
        const int eye = useCurrentEye ? std::clamp(currentEye, 0, 1) : 0;
        device.SetScissorRect(EyeRectToPixels(eyeRects[eye], viewport, addViewportOrigin));
        return;
    }
    if (stereoMode == 1)
    {
        // Side by side each eye draws in its own half through its own viewport, and the
        // device moves to that eye's scissor as it moves to the eye: one rectangle across
        // both halves would cut one eye's light where the other eye's rectangle lies.
        const StereoSupportExt& stereoState = device.GetStereoSupport();
        // The right half's place in the target always counts; the target's own origin (the
        // left half's) only where the mono rectangle would take it.
        const RectInt& leftHalf = stereoState.GetEyeViewport(0);
        GfxStereoScissors scissors;
        for (int eye = 0; eye < 2; ++eye)
        {
            const RectInt& half = stereoState.GetEyeViewport(eye);
            const RectInt r = EyeRectToPixels(eyeRects[eye], half, true);
            // Kept inside the eye's half; an eye the light misses gets an empty scissor.
            const int x0 = std::max(r.x, half.x);
            const int y0 = std::max(r.y, half.y);
            const int x1 = std::min(r.x + r.width, half.x + half.width);
            const int y1 = std::min(r.y + r.height, half.y + half.height);
            // Without the viewport origin, positions become relative to the left half. If that
            // half starts at x = 100, an edge at 600 is stored as 500.
            scissors.eye[eye][0] = x0 - (addViewportOrigin ? 0 : leftHalf.x);
            scissors.eye[eye][1] = y0 - (addViewportOrigin ? 0 : leftHalf.y);
            // A light wholly outside the half gives x1 below x0; the negative width becomes 0.
            scissors.eye[eye][2] = std::max(x1 - x0, 0);
            scissors.eye[eye][3] = std::max(y1 - y0, 0);
        }
        // The plain scissor switches the scissor test on; the pair then puts the drawing
        // eye's rectangle in its place.
        device.SetScissorRect(RectInt(scissors.eye[0][0], scissors.eye[0][1], scissors.eye[0][2], scissors.eye[0][3]));
        device.SetStereoConstants(scissors);
        return;
    }
    // Union of both eyes; an empty rectangle does not contribute. The slices of an array
    // share one scissor.
    RectInt result(0, 0, 0, 0);
    // Tracks whether result holds a real rectangle yet. Merging with the initial zero rectangle
    // would stretch the union to the origin.
    bool any = false;
    for (int eye = 0; eye < 2; ++eye)
    {
        const RectInt r = EyeRectToPixels(eyeRects[eye], viewport, addViewportOrigin);
        if (r.width <= 0 || r.height <= 0)
            continue;
        if (!any)
        {
            result = r;
            any = true;
            continue;
        }
        // Spans of 10..50 and 40..90 merge to a start of 10 and a width of 80.
        const int x0 = std::min(result.x, r.x);
        const int y0 = std::min(result.y, r.y);
        const int x1 = std::max(result.x + result.width, r.x + r.width);
        const int y1 = std::max(result.y + result.height, r.y + r.height);
        result = RectInt(x0, y0, x1 - x0, y1 - y0);
    }
    // If both eyes were empty, this sets a zero-sized scissor.
    device.SetScissorRect(result);
}

// Puts back the scissor state the caller passes in, so the caller must have noted it before
// SetLightScissorRect replaced it.
void RestoreScissorRect(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
