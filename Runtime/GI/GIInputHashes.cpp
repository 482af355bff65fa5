/*
 * Turns the inputs of realtime GI into hashes, and the ambient settings into a cube of linear
 * colours. The environment hash builds on the sky hash, which builds on the material hash, and
 * values are appended in a fixed order because the order is part of the result. ProcessSkybox
 * chooses between skybox, gradient and flat colour by the same settings as ComputeEnvironmentHash,
 * so the two have to change together. Drawing the skybox borrows the graphics device: RenderSky
 * saves the state it changes and puts it back before it returns.
 */
#include "Runtime/GI/GIInputHashes.h"

#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/KolviPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Keeps float noise from counting as a change: 0.1234 becomes 123.9 and so 123, while 0.1236
    // becomes 124.1 and so 124.
    int32_t Quantise(float value)
    {
        return int32_t(value * 1000.0f + 0.5f);
    }

    // Appends the characters without terminator or length; a null name adds nothing.
    void HashText(Hash128& h, const char* text)
    {
        if (text != nullptr)
            h.Append(text, std::strlen(text));
    }

    // Alpha is coverage rather than colour and passes through unconverted.
    ColorRGBAf Linear(const ColorRGBAf& c)
    {
        return ColorRGBAf(GIGammaToLinear(c.r), GIGammaToLinear(c.g), GIGammaToLinear(c.b), c.a);
    }
} // namespace

float GIGammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix)
{
    int32_t values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = Quantise(matrix.m_Data[i]);
    Hash128 h;
    h.Append(values, sizeof(values));
    return h;
}

Hash128 QuantisedVectorHash(const Vector3f& vector)
{
    const int32_t values[3] = {Quantise(vector.x), Quantise(vector.y), Quantise(vector.z)};
    Hash128 h;
    h.Append(values, sizeof(values));
    return h;
}

// Hashes the properties one by one, sorts those hashes and then hashes the sorted list, which
// makes the result independent of the order in the property sheet. Without a material the result
// is a default Hash128.
Hash128 ComputeMaterialHash(const Material* material, float albedoBoost)
{
    if (material == nullptr)
        return Hash128();
    const KolviPropertySheet& saved = material->GetSavedProperties();
    std::vector<Hash128> properties;
    for (const auto& entry : saved.texEnvs)
    {
        Hash128 h;
        HashText(h, entry.first.GetName());
        h.Append(&entry.second.scale, sizeof(float) * 2);
        h.Append(&entry.second.offset, sizeof(float) * 2);
        PPtr<Texture> reference(entry.second.texture);
        // The reference is resolved just for a nonzero ID. A property whose texture is unset or
        // does not resolve still counts with its name, scale and offset.
        if (const Texture* texture = entry.second.texture != 0 ? static_cast<Texture*>(reference) : nullptr)
        {
            const GLTextureSettings& s = texture->GetSettings();
            const int32_t sampler[4] = {s.m_WrapU, s.m_WrapV, s.m_WrapW, s.m_FilterMode};
            h.Append(sampler, sizeof(sampler));
        }
        properties.push_back(h);
    }
    for (const auto& entry : saved.floats)
    {
        Hash128 h;
        HashText(h, entry.first.GetName());
        h.Append(&entry.second, 4);
        properties.push_back(h);
    }
    for (const auto& entry : saved.colors)
    {
        Hash128 h;
        HashText(h, entry.first.GetName());
        h.Append(&entry.second, 16);
        properties.push_back(h);
    }
    // Sorting has to wait until textures, floats and colours are all in the list, since they share
    // one order.
    std::sort(properties.begin(), properties.end());
    Hash128 h;
    if (!properties.empty())
        h.Append(properties.data(), properties.size() * sizeof(Hash128));
    const uint32_t flags = material->GetLightmapFlags();
    h.Append(&flags, 4);
    const std::string& keywords = material->GetShaderKeywordString();
    h.Append(keywords.data(), keywords.size());
    // The same saved colours mean different light in a gamma and a linear project, so switching
    // the colour space has to change the hash.
    const int32_t colorSpace = GetActiveColorSpace();
    h.Append(&colorSpace, 4);
    h.Append(&albedoBoost, 4);
    return h;
}

Hash128 ComputeSkyHash(const RenderSettings& settings, const Material& skybox, float albedoBoost)
{
    // Used when there is no sun or it has no transform. RenderSky starts from the same direction,
    // so the hash describes the sky that gets drawn.
    Vector3f sun(0, 0, -1);
    if (const Light* light = settings.GetSun(0))
        if (Transform* transform = light->QueryComponent<Transform>())
            sun = transform->TransformDirection(Vector3f(0, 0, -1));
    // This block is the same on each call and tells no two skies apart, but it is part of the
    // hash: leaving it out would change the value of every sky hash.
    const uint8_t zeros[16] = {};
    Hash128 zero;
    zero.Append(zeros, 16);
    // The direction is quantised, so tiny jitter in the sun's rotation usually leaves the hash
    // alone.
    const Hash128 direction = QuantisedVectorHash(sun);
    Hash128 h = ComputeMaterialHash(&skybox, albedoBoost);
    h.Append(&zero, sizeof(zero));
    h.Append(&direction, sizeof(direction));
    const float intensity = settings.m_AmbientIntensity;
    h.Append(&intensity, 4);
    return h;
}

Hash128 ComputeEnvironmentHash(const RenderSettings& settings, float albedoBoost)
{
    Hash128 h;
    const int32_t mode = settings.GetAmbientModeValue();
    // Skybox mode without a material leaves this null and falls through to the flat sky colour
    // below, as it does in ProcessSkybox.
    const Material* skybox = mode == 0 ? settings.GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
        h = ComputeSkyHash(settings, *skybox, albedoBoost);
    else if (mode == 1)
        for (const ColorRGBAf* c :
             {&settings.GetAmbientSkyColor(), &settings.GetAmbientEquatorColor(), &settings.GetAmbientGroundColor()})
        {
            // The colours are hashed as the linear values GI works with, alpha included.
            const ColorRGBAf linear = Linear(*c);
            h.Append(&linear, 16);
        }
    else
    {
        const ColorRGBAf& sky = settings.GetAmbientSkyColor();
        // Black is judged by red, green and blue alone, so the alpha of a black sky has no
        // influence on the hash.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
        {
            const ColorRGBAf linear = Linear(sky);
            h.Append(&linear, 16);
        }
    }
    // The mode keeps apart settings that hash the same colour, such as a flat sky and skybox mode
    // without a material.
    h.Append(&mode, 4);
    // A constant that goes into each environment hash; changing it changes them all.
    const uint32_t marker = 201512230u;
    h.Append(&marker, 4);
    return h;
}

Hash128 ComputeLightHash(const Light& light)
{
    return ComputeLightHash(light.GetLightData());
}

// Appends the light's fields at fixed sizes and in a fixed order; adding, dropping or moving one
// changes the hash of every light.
Hash128 ComputeLightHash(const SharedLightData& data)
{
    Hash128 h;
    const int32_t type = data.m_Type;
    h.Append(&type, 4);
    Matrix4x4f worldToLight = data.m_WorldToLight;
    // Elements 12 to 14 hold the translation. A directional light shines the same from anywhere,
    // so clearing them lets it be moved without an update of GI.
    if (type == kLightDirectional)
    {
        worldToLight.m_Data[12] = 0.0f;
        worldToLight.m_Data[13] = 0.0f;
        worldToLight.m_Data[14] = 0.0f;
        worldToLight.m_Data[15] = 1.0f;
    }
    const Hash128 placement = QuantisedMatrixHash(worldToLight);
    h.Append(&placement, 16);
    const float range = data.GetBoundingRange();
    h.Append(&range, 4);
    h.Append(&data.m_SpotAngle, 4);
    // The colour the shaders get, so that switching the project's linear intensity or colour
    // temperature at run time relights the GI systems as it relights the scene.
    h.Append(&data.m_ShaderRecord.color, 16);
    h.Append(&data.m_BounceIntensity, 4);
    h.Append(&data.m_Shadows.m_Type, 4);
    h.Append(&data.m_ColorTemperature, 4);
    // Without graphics settings both modes count as off.
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const uint8_t lightModes[2] = {uint8_t(graphics != nullptr && graphics->LightsUseLinearIntensity()),
                                   uint8_t(graphics != nullptr && graphics->LightsUseColorTemperature())};
    h.Append(lightModes, 2);
    // Sixteen constant bytes that end the hashed data; they don't depend on the light.
    const uint64_t zeros[2] = {0, 0};
    h.Append(zeros, 16);
    return h;
}

namespace
{
    // The inverse of GIGammaToLinear for positive values, including the 2.2 power above 1, so 4.59
    // returns to about 2. Zero and negative values become 0.
    float GILinearToGamma(float v)
    {
        if (v <= 0.0f)
            return 0.0f;
        if (v <= 0.0031308f)
            return v * 12.92f;
        if (v < 1.0f)
            return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        if (v == 1.0f)
            return 1.0f;
        return std::pow(v, 1.0f / 2.2f);
    }

    // The skybox material drawn into each face of a small target and read back.
    bool RenderSky(const RenderSettings& settings, Material& skybox, int32_t size, float* output)
    {
        if (!HasGfxDevice())
            return false;
        GfxDevice& device = GetGfxDevice();
        // A frame is opened just when the caller has none open, and each exit below ends it under
        // the same condition, so a frame of the caller's is never closed here.
        const bool began = !device.IsInsideFrame();
        if (began)
        {
            device.BeginFrame();
            if (!device.IsValidState())
            {
                device.EndFrame();
                return false;
            }
        }
        RenderBufferManager* buffers = GetRenderBufferManager();
        RenderTextureDesc desc;
        desc.width = size;
        desc.height = size;
        // The buffer manager's depth setting 1: the sky needs depth, not stencil.
        desc.depthFormat = kDepthFormatMin16bits_NoStencil;
        desc.mipCount = 1;
        desc.flags = 0;
        // A half-float target keeps a sky brighter than 1 for GI; 8 bits where none renders.
        bool floatTarget = GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kUsageRender);
        desc.colorFormat = floatTarget ? kFormatRGBA16_SFloat : kFormatRGBA8_UNorm;
        RenderTexture* target = buffers != nullptr ? buffers->GetTextures().GetTempBuffer(desc) : nullptr;
        // The format may be supported and the buffer still not be available, so a second attempt
        // asks for 8 bits. Clearing floatTarget matters beyond this point: it also selects the
        // read-back format and the decoding.
        if (target == nullptr && floatTarget && buffers != nullptr)
        {
            floatTarget = false;
            desc.colorFormat = kFormatRGBA8_UNorm;
            target = buffers->GetTextures().GetTempBuffer(desc);
        }
        if (target == nullptr)
        {
            if (began)
                device.EndFrame();
            return false;
        }
        // Saved before the target is bound, because what follows replaces them on the device.
        const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(),
                         projection = device.GetProjectionMatrix();
        const RectInt viewport = device.GetViewport();
        RenderTexture* previous = RenderTexture::GetActive();
        RenderTexture::SetActive(target);
        device.SetViewport(RectInt(0, 0, size, size));
        // The sky is seen from inside.
        const bool backface = device.GetUserBackfaceMode();
        device.SetUserBackfaceMode(true);

        Vector3f sun(0, 0, -1);
        // When this turns false the face loop is skipped, but control still reaches the restoring
        // code below instead of leaving the device changed.
        bool sunReady = true;
        if (Light* light = settings.GetSun(0))
            if (Transform* transform = light->QueryComponent<Transform>())
            {
                if (transform->HasStorage())
                    sun = transform->TransformDirection(Vector3f(0, 0, -1));
                else
                {
                    // The message names the skybox processor's source, where the warning is documented.
                    DebugStringToFile("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the "
                                      "skybox.",
                                      "Runtime/Camera/SkyboxProcessor", 0, kLogMessageFlagScriptingWarning,
                                      light->GetGameObjectInstanceID());
                    sunReady = false;
                }
            }
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The w of 0 marks a direction rather than a position. The light's colour is set to black
        // on the next line, so a skybox shader gets the direction of the sun but no colour from
        // it.
        builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(sun.x, sun.y, sun.z, 0.0f));
        builtins.SetVectorParam(kShaderVecLightColor0Forward, Vector4f(0, 0, 0, 0));
        builtins.SetDirty();

        // Neither target is an sRGB one here: the read-back holds gamma-encoded colours only in
        // a gamma project.
        const bool gammaEncoded = GetActiveColorSpace() == 0;
        const float intensity = settings.m_AmbientIntensity;
        const size_t faceTexels = size_t(size) * size_t(size);
        std::vector<uint8_t> pixels(faceTexels * 4);
        std::vector<float> floatPixels(floatTarget ? faceTexels * 4 : 0);
        bool ok = sunReady;
        // Stops at the first face that can't be read back. The faces before it are already in
        // output by then, so the buffer is partly filled when the result is false.
        for (int face = 0; face < 6 && ok; ++face)
        {
            // The six faces share one target, so colour and depth of the face before have to go
            // first.
            device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            RenderSkyboxCubeFace(&skybox, face);
            // The row pitch follows the format: 16 bytes for four floats, 4 for four 8-bit
            // channels.
            ImageReference image = floatTarget
                                       ? ImageReference(size, size, size * 16, kTexFormatRGBAFloat, floatPixels.data())
                                       : ImageReference(size, size, size * 4, kTexFormatRGBA32, pixels.data());
            ok = device.ReadbackImage(image, 0, 0, size, size, 0, 0);
            for (size_t t = 0; ok && t < faceTexels; ++t)
            {
                // Faces lie one after another with four floats a texel: at size 4, texel 5 of face
                // 2 starts at (2 * 16 + 5) * 4 = 148.
                float* texel = output + (size_t(face) * faceTexels + t) * 4;
                for (int c = 0; c < 3; ++c)
                {
                    const float channel =
                        floatTarget ? floatPixels[t * 4 + size_t(c)] : float(pixels[t * 4 + size_t(c)]) / 255.0f;
                    // The intensity scales the gamma-encoded value in both kinds of project. At
                    // intensity 2, an encoded 0.5 becomes 1 and stays 1 in linear; in a linear
                    // project the same colour is read as 0.214, encoded to 0.5, and also ends at
                    // 1. Scaling the linear value directly would give 0.428.
                    texel[c] = gammaEncoded ? GIGammaToLinear(intensity * channel)
                                            : GIGammaToLinear(intensity * GILinearToGamma(channel));
                }
                texel[3] = 1.0f;
            }
        }
        // Reached after success and failure alike, since a failed face ends the loop without
        // returning.
        device.SetUserBackfaceMode(backface);
        RenderTexture::SetActive(previous);
        device.SetViewport(viewport);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        // The target goes back to the pool after the previous one is active again, so it is not
        // handed out while bound here. The manager can't be null at this point, or there would be
        // no target.
        buffers->GetTextures().ReleaseTempBuffer(target);
        if (began)
            device.EndFrame();
        return ok;
    }
} // namespace

// The caller provides size * size * 6 * 4 floats, which is 6144 at size 16. Nothing is written for
// a null output or a size below 1.
bool ProcessSkybox(const RenderSettings& settings, int32_t size, float* output)
{
    if (output == nullptr || size < 1)
        return false;
    if (settings.GetAmbientModeValue() == 0)
        if (Material* skybox = settings.GetSkyboxMaterial())
            return RenderSky(settings, *skybox, size, output);
    const size_t faceTexels = size_t(size) * size_t(size);
    ColorRGBAf faces[6];
    if (settings.GetAmbientModeValue() == 1)
    {
        // The gradient goes through 8-bit texels like a rendered face.
        const ColorRGBAf& equator = settings.GetAmbientEquatorColor();
        // In the face order +X, -X, +Y, -Y, +Z, -Z the sky colour lands on +Y, the ground colour
        // on -Y and the equator on the four sides.
        const ColorRGBAf* order[6] = {
            &equator, &equator, &settings.GetAmbientSkyColor(), &settings.GetAmbientGroundColor(), &equator, &equator};
        for (int f = 0; f < 6; ++f)
        {
            const ColorRGBAf& c = *order[f];
            // Clamps to 0..1 and rounds to the nearest of 255 steps: 0.5 becomes 128 / 255, about
            // 0.502. Gradient colours brighter than 1 are cut off here, unlike the flat sky colour
            // below, which keeps its range.
            auto quantised = [](float v)
            { return float(int(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f)) / 255.0f; };
            faces[f] = ColorRGBAf(GIGammaToLinear(quantised(c.r)), GIGammaToLinear(quantised(c.g)),
                                  GIGammaToLinear(quantised(c.b)), 1.0f);
        }
    }
    else
        std::fill(faces, faces + 6, Linear(settings.GetAmbientSkyColor()));
    for (int f = 0; f < 6; ++f)
        for (size_t t = 0; t < faceTexels; ++t)
        {
            float* texel = output + (size_t(f) * faceTexels + t) * 4;
            texel[0] = faces[f].r;
            texel[1] = faces[f].g;
            texel[2] = faces[f].b;
            texel[3] = faces[f].a;
        }
    return true;
}
