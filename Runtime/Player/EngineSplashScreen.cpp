/*
 * Shows the start-up splash: logos one after another over a background, then a fade-out of the
 * background. SplashSequence holds the state and is moved on by handing it the current time, while
 * the functions in `splash` compute colours, opacities and rectangles from their arguments alone.
 * DrawSplashScreen is called per frame: it asks whether the sequence has finished, lets
 * RenderSplash start, advance and draw it if not, and afterwards releases the built-in logo and
 * the materials. The sequence, the settings and the materials are shared by the whole file.
 */
#include "Runtime/Player/EngineSplashScreen.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The floor for the time of one logo and for the whole sequence. It also leaves room for both
    // fades: 2 seconds less two times 0.8 gives 0.4 seconds at full opacity.
    constexpr float kMinimumLogoDuration = 2.0f;
    // FadeOutFactor multiplies by 2 to map this time to the range 0 to 1, so the two must change
    // together.
    constexpr float kFadeOutDuration = 0.5f;
    constexpr float kLogoFadeDuration = 0.8f;
    constexpr const char* kEngineLogoName = "KolviSplash-cube.png";
    // Made at run time and never saved (the hide-and-don't-save flags).
    constexpr uint32_t kSplashMaterialHideFlags = 61;

    // Starts and ends with zero slope: 0 stays 0, 0.25 gives about 0.156, 0.5 gives 0.5 and 1
    // stays 1. The input must lie in 0 to 1.
    float Smoothstep(float t)
    {
        return t * t * (3.0f - 2.0f * t);
    }
} // namespace

void SplashSequence::SetState(SplashState state)
{
    // Setting the state it already has does nothing, so listeners hear of each change once.
    if (state == m_State)
        return;
    // Stored before the callback runs, so a listener that asks for the state gets the new one.
    m_State = state;
    if (m_Notifies)
        GlobalCallbacks::Get().splashStateChanged.Invoke(static_cast<int32_t>(state));
}

// Makes the logo at `index` current and starts no clock; the caller sets the phase start. False
// means that the index lies outside the list, which is how Advance notices the end. The phase
// duration then keeps its old value and is up to the caller.
bool SplashSequence::SelectLogo(int index)
{
    m_LogoIndex = index;
    if (index < 0 || size_t(index) >= m_Settings.logos.size())
    {
        m_CurrentLogo = nullptr;
        return false;
    }
    const SplashLogoEntry& entry = m_Settings.logos[size_t(index)];
    // A listed duration of 1.5 seconds becomes 2, a duration of 3 stays.
    m_PhaseDuration = std::max(entry.duration, kMinimumLogoDuration);
    m_CurrentLogo = entry.logo;
    // Only the engine's logo is tinted, white or black by style; other logos are multiplied by
    // white and keep their colours. The null test comes first because an entry without a sprite
    // would otherwise equal a missing engine logo.
    if (entry.logo != nullptr && entry.logo == m_EngineLogo)
        m_CurrentLogoColor =
            m_Settings.logoStyle == SplashLogoStyle::kLightOnDark ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
    else
        m_CurrentLogoColor = ColorRGBAf(1, 1, 1, 1);
    return true;
}

void SplashSequence::Begin(const SplashSettings& settings, Sprite* engineLogo, double now)
{
    m_Settings = settings;
    m_EngineLogo = engineLogo;
    SetState(SplashState::kShowingLogos);
    // 2 takes the zoom strengths from the settings, 1 uses fixed ones, and other values give 0,
    // which makes every zoom factor below exactly 1.
    if (settings.animation == 2)
    {
        m_BackgroundZoom = settings.backgroundAnimationZoom;
        m_LogoZoom = settings.logoAnimationZoom;
    }
    else if (settings.animation == 1)
    {
        m_BackgroundZoom = 0.2f;
        m_LogoZoom = 0.6f;
    }
    else
        m_BackgroundZoom = m_LogoZoom = 0.0f;

    // Without the engine's logo nothing of the logos is set up: only the background shows.
    if (engineLogo != nullptr)
    {
        float total = 0.0f;
        bool engineLogoListed = false;
        for (const SplashLogoEntry& entry : settings.logos)
        {
            // Uses the same floor as SelectLogo, so the total equals the sum of the phases:
            // durations of 1 and 3 seconds give 2 + 3 = 5.
            total += std::max(entry.duration, kMinimumLogoDuration);
            engineLogoListed = engineLogoListed || entry.logo == engineLogo;
        }
        m_TotalDuration = std::max(total, kMinimumLogoDuration);
        // The engine's logo is shown beside the others only if it is wanted and not already one of
        // them; a listed one gets its own phase instead.
        m_ExtraEngineLogo = settings.showEngineLogo && !engineLogoListed;
        // With no listed logo the engine's logo becomes the current one for a single phase. The
        // extra logo is switched off, or the same sprite would be drawn twice.
        if (!SelectLogo(0) && settings.showEngineLogo)
        {
            m_ExtraEngineLogo = false;
            m_CurrentLogo = engineLogo;
            m_PhaseDuration = kMinimumLogoDuration;
            m_CurrentLogoColor =
                settings.logoStyle == SplashLogoStyle::kLightOnDark ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
        }
    }
    m_PhaseStart = m_SplashStart = now;
}

// Moves on by at most one phase per call, so a long frame skips no logo. It does nothing while
// paused, before the start or after the end, and may therefore be called at any time.
void SplashSequence::Advance(double now)
{
    if (m_Paused || m_State == SplashState::kNotStarted || m_State == SplashState::kFinished)
        return;
    if (now - m_PhaseStart < double(m_PhaseDuration))
        return;
    if (m_State == SplashState::kShowingLogos)
    {
        if (!SelectLogo(m_LogoIndex + 1))
        {
            SetState(SplashState::kFadingOut);
            // SelectLogo left the last logo's duration in place, so the fade sets its own.
            m_PhaseDuration = kFadeOutDuration;
        }
    }
    else
        SetState(SplashState::kFinished);
    // The next phase starts at the time of the call, not at the planned end: a 2 second phase
    // noticed after 2.3 seconds hands nothing of the 0.3 on, and the next logo gets its full time.
    m_PhaseStart = now;
}

void SplashSequence::SetPaused(bool paused, double now)
{
    if (paused && !m_Paused)
        m_PauseStart = now;
    else if (!paused && m_Paused)
        m_PhaseStart += now - m_PauseStart;
    m_Paused = paused;
}

namespace splash
{
    // With a texture the colour is white, so the picture is not tinted. Without one the chosen
    // colour is made opaque and, by the overlay's strength, moved away from the logo's brightness.
    // The mixing works on the values as set; conversion to linear space comes last.
    ColorRGBAf BackgroundColor(const ColorRGBAf& setting, float overlayOpacity, SplashLogoStyle style, bool hasTexture,
                               bool linear)
    {
        ColorRGBAf color(1, 1, 1, 1);
        if (!hasTexture)
        {
            color = ColorRGBAf(setting.r, setting.g, setting.b, 1.0f);
            const float k = overlayOpacity;
            if (k > 0.0f && style == SplashLogoStyle::kLightOnDark)
            {
                const float m = std::max(setting.r, std::max(setting.g, setting.b));
                if (m > 0.5f)
                {
                    // At full strength this brings the brightest channel to 0.5 and keeps the
                    // ratios. For (0.8, 0.4, 0.2) f is 0.375 and the result is (0.5, 0.25, 0.125).
                    // The test above keeps f positive and m away from zero.
                    const float f = (1.0f - 0.5f / m) * k;
                    color = ColorRGBAf(setting.r * (1 - f), setting.g * (1 - f), setting.b * (1 - f), 1.0f);
                }
            }
            else if (k > 0.0f)
            {
                const float m = std::min(setting.r, std::min(setting.g, setting.b));
                if (m < 0.5f)
                {
                    // The counterpart for dark logos, mixing towards white until the darkest
                    // channel is 0.5: with a minimum of 0.2 f is 0.375, and 0.375 + 0.2 * 0.625 =
                    // 0.5.
                    const float f = (1.0f - 0.5f / (1.0f - m)) * k;
                    color = ColorRGBAf(f + setting.r * (1 - f), f + setting.g * (1 - f), f + setting.b * (1 - f), 1.0f);
                }
            }
        }
        if (linear)
            color = GammaToLinearSpace(color);
        return color;
    }

    // Falls from 1 to 0 over the fade: 0.5 after 0.25 seconds, and 0 from 0.5 seconds on, however
    // late the call.
    float FadeOutFactor(double elapsed)
    {
        const float t = std::clamp(2.0f * float(std::min(elapsed, double(kFadeOutDuration))), 0.0f, 1.0f);
        return 1.0f - Smoothstep(t);
    }

    // The nearer of the two ends decides, which gives a ramp up and a ramp down in one expression.
    // For a logo shown from 10 to 12 the result is 0.5 at 10.4, 1 at 11 and 0.5 again at 11.6.
    // Outside the interval the quotient is negative and clamps to 0.
    float LogoAlpha(double now, double start, double end)
    {
        return std::clamp(float(std::min(now - start, end - now) / kLogoFadeDuration), 0.0f, 1.0f);
    }

    // Picks the part of the texture that fills the screen without distortion, cropping the
    // direction that has too much. `aspect` is the picture's width divided by its height.
    Rectf BackgroundUvs(const Rectf& uvs, float aspect, float width, float height, float zoom, double total,
                        double elapsed)
    {
        float w = uvs.width, h = uvs.height;
        // A screen wider than the picture loses height, a narrower one loses width. With aspect 2
        // on a 1000 by 1000 screen w is halved. The second test avoids a division by zero.
        if (width > aspect * height)
            h *= aspect * height / width;
        else if (aspect * height > 0.0f)
            w *= width / (aspect * height);
        const float z = zoom * 0.05f;
        // Runs from 1 at the start to 1 / (z * total + 1) at the end. With zoom 0.2 and 5 seconds
        // z is 0.01 and the last value about 0.952. A smaller part of the texture on the same quad
        // looks like a slow approach, and it continues during the fade-out, when elapsed exceeds
        // total.
        const float scale = float((z * (total - elapsed) + 1.0) / (z * total + 1.0));
        w *= scale;
        h *= scale;
        // Cropping and zoom both shrink the rectangle around the centre of the original one, so
        // the middle of the picture stays in place.
        const float cx = uvs.x + uvs.width * 0.5f, cy = uvs.y + uvs.height * 0.5f;
        return Rectf(cx - w * 0.5f, cy - h * 0.5f, w, h);
    }

    // A centred area halfway between the largest square and the full screen. For 1920 by 1080 it
    // begins at x 210 and measures 1500 by 1080, leaving 210 on the right as well.
    Rectf LogoArea(float width, float height)
    {
        const float s = std::min(width, height);
        return Rectf((width - s) / 4.0f, (height - s) / 4.0f, (s + width) / 2.0f, (s + height) / 2.0f);
    }

    Rectf FitInto(const Rectf& box, float width, float height, float scale, bool bottomAligned)
    {
        // An image without size would divide by zero below; it yields an empty rectangle.
        if (width <= 0.0f || height <= 0.0f)
            return Rectf(box.x + box.width * 0.5f, box.y, 0.0f, 0.0f);
        // The smaller ratio keeps the whole image inside the box with its proportions. A 100 by
        // 100 image in a 400 by 200 box at scale 0.8 gets the factor 1.6 and becomes 160 by 160.
        const float fit = std::min(box.width / width, box.height / height) * scale;
        const float w = width * fit, h = height * fit;
        const float x = box.x + (box.width - w) * 0.5f;
        const float y = bottomAligned ? box.y : box.y + (box.height - h) * 0.5f;
        return Rectf(x, y, w, h);
    }
} // namespace splash

SplashSettings ReadSplashSettings()
{
    SplashSettings s;
    const PlayerSettings* p = GetPlayerSettingsOrNull();
    if (p == nullptr)
        return s;
    s.show = p->m_ShowKolviSplashScreen;
    s.showEngineLogo = p->m_ShowKolviSplashLogo;
    // 1 selects the light logo; any other stored value counts as dark on light.
    s.logoStyle = p->m_SplashScreenLogoStyle == 1 ? SplashLogoStyle::kLightOnDark : SplashLogoStyle::kDarkOnLight;
    s.animation = p->m_SplashScreenAnimation;
    s.backgroundAnimationZoom = p->m_SplashScreenBackgroundAnimationZoom;
    s.logoAnimationZoom = p->m_SplashScreenLogoAnimationZoom;
    const PlayerSettingsColor& c = p->m_SplashScreenBackgroundColor;
    s.backgroundColor = ColorRGBAf(c.r, c.g, c.b, c.a);
    s.overlayOpacity = p->m_SplashScreenOverlayOpacity;
    // The cast gives null for an unset reference or an object of another class; the background is
    // then drawn as a plain colour.
    s.landscapeBackground =
        dynamic_kolvi_object_cast<Texture2D>(static_cast<Object*>(p->m_SplashScreenBackgroundLandscape));
    s.portraitBackground =
        dynamic_kolvi_object_cast<Texture2D>(static_cast<Object*>(p->m_SplashScreenBackgroundPortrait));
    s.landscapeAspect = p->m_SplashScreenBackgroundLandscapeAspect;
    s.portraitAspect = p->m_SplashScreenBackgroundPortraitAspect;
    const PlayerSettingsRect& l = p->m_SplashScreenBackgroundLandscapeUvs;
    const PlayerSettingsRect& r = p->m_SplashScreenBackgroundPortraitUvs;
    s.landscapeUvs = Rectf(l.x, l.y, l.width, l.height);
    s.portraitUvs = Rectf(r.x, r.y, r.width, r.height);
    // Entries without a usable sprite are kept. They still take their time in the sequence, and
    // only the background is seen meanwhile.
    for (const SplashScreenLogo& logo : p->m_SplashScreenLogos)
        s.logos.push_back(
            SplashLogoEntry{dynamic_kolvi_object_cast<Sprite>(static_cast<Object*>(logo.logo)), logo.duration});
    return s;
}

namespace
{
    SplashSequence s_Sequence;
    // The settings as read at the start of the sequence. Drawing uses this copy, so later changes
    // to the player settings do not reach a running splash.
    SplashSettings s_Settings;
    Material* s_BackgroundMaterial = nullptr;
    Material* s_ForegroundMaterial = nullptr;
    // Keeps the release from being repeated on every frame drawn after the end.
    bool s_ResourcesReleased = false;

    const ProfilerMarker s_RenderMarker(0, "SplashScreenRender");
    const ProfilerMarker s_BackgroundMarker(0, "SplashScreenRenderBackground");
    const ProfilerMarker s_ForegroundMarker(0, "SplashScreenRenderForeground");

    Material* MakeMaterial(const char* shaderName, const char* materialName)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        if (shader == nullptr)
        {
            ErrorStringFormat("Could not find splash screen shader: '%s'", shaderName);
            // The error shader stands in for a missing one. If that is missing too, the caller
            // gets null, which the drawing functions test for.
            shader = mapper != nullptr ? mapper->FindShader("Hidden/InternalErrorShader") : nullptr;
            if (shader == nullptr)
                return nullptr;
        }
        Material* material = Material::CreateMaterialFromShader(shader, kSplashMaterialHideFlags);
        if (material != nullptr)
            material->SetName(materialName);
        return material;
    }

    void DestroyMaterials()
    {
        for (Material** material : {&s_BackgroundMaterial, &s_ForegroundMaterial})
            if (*material != nullptr)
            {
                // Goes through the address of each variable so that it can be set to null
                // afterwards; later calls and the tests before drawing depend on that.
                Object::DestroyAndFree(*material);
                *material = nullptr;
            }
    }

    void BeginSequence()
    {
        s_Settings = ReadSplashSettings();
        Sprite* engineLogo = dynamic_kolvi_object_cast<Sprite>(
            GetBuiltinResourceManager().GetResource(TypeOf<Sprite>(), kEngineLogoName));
        // Materials are made only with the engine's logo at hand and only if they do not exist
        // yet. While they are null, DrawBackground and DrawLogo return at once and the cleared
        // screen is all there is to see.
        if (engineLogo != nullptr)
        {
            if (s_BackgroundMaterial == nullptr)
                s_BackgroundMaterial = MakeMaterial("Hidden/Internal-GUITexture", "SplashScreen-Background");
            if (s_ForegroundMaterial == nullptr)
                s_ForegroundMaterial = MakeMaterial("Sprites/Default", "SplashScreen-Foreground");
        }
        s_ResourcesReleased = false;
        // The time is read after the logo and the shaders have been fetched, so loading does not
        // shorten the first logo.
        s_Sequence.Begin(s_Settings, engineLogo, GetTimeSinceStartup());
    }

    bool LinearColorSpace()
    {
        return GetActiveColorSpace() == 1;
    }

    // The sprite's mesh in screen pixels, its bounds fitted into `target`.
    void DrawSpriteMesh(GfxDevice& device, Sprite& sprite, const Rectf& target, uint32_t channels)
    {
        const SharedMeshData* mesh = sprite.GetRenderData().GetMesh();
        if (mesh == nullptr)
            return;
        const VertexData& vertices = mesh->vertexData;
        const int kPosition = 0, kTexCoord = 4;
        // The loop below reads 16-bit indexes and needs both channels; a mesh of any other form is
        // not drawn.
        if (!vertices.HasChannel(kPosition) || !vertices.HasChannel(kTexCoord) || mesh->GetIndexSize() != 2)
            return;
        const AABB bounds = sprite.GetBounds();
        const Vector3f min = bounds.GetMin(), extent = bounds.GetExtent() * 2.0f;
        // The bounds are divisors below, so a flat sprite has to be turned away here.
        if (extent.x <= 0.0f || extent.y <= 0.0f)
            return;
        const uint8_t* positions = vertices.GetChannelDataPtr(kPosition);
        const uint8_t* uvs = vertices.GetChannelDataPtr(kTexCoord);
        const uint32_t positionStride = vertices.GetChannelStride(kPosition);
        const uint32_t uvStride = vertices.GetChannelStride(kTexCoord);
        const uint32_t vertexCount = vertices.GetVertexCount();
        const size_t indexCount = mesh->indexBuffer.size() / 2;
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        // White, because tint and opacity of a logo come from the material's _Color. The
        // background does it the other way round and passes its colour with the vertices.
        device.ImmediateColor(1, 1, 1, 1);
        for (size_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            // Copied byte by byte as the buffer is raw bytes, whose address need not suit a direct
            // read of the type.
            std::memcpy(&index, mesh->indexBuffer.data() + i * 2, 2);
            if (index >= vertexCount)
                continue;
            float p[3], uv[2];
            std::memcpy(p, positions + size_t(index) * positionStride, sizeof(p));
            std::memcpy(uv, uvs + size_t(index) * uvStride, sizeof(uv));
            device.ImmediateTexCoordAll(uv[0], uv[1], 0.0f);
            // Maps the bounds linearly onto the target: with bounds from -2 to 2 a vertex at 0
            // lands in the middle. The z coordinate is dropped.
            device.ImmediateVertex(target.x + (p[0] - min.x) / extent.x * target.width,
                                   target.y + (p[1] - min.y) / extent.y * target.height, 0.0f);
        }
        device.ImmediateEnd();
    }

    // One logo in `box`, shown from `start` to `end`.
    void DrawLogo(GfxDevice& device, Sprite* sprite, const Rectf& box, const ColorRGBAf& color, float scale, bool zoom,
                  bool bottomAligned, double start, double end, double now)
    {
        if (sprite == nullptr || s_ForegroundMaterial == nullptr)
            return;
        const float alpha = splash::LogoAlpha(now, start, end);
        // Returns before the sprite is prepared, so a fully transparent logo costs nothing more.
        if (alpha <= 0.0f)
            return;
        float factor = scale;
        // The logo grows to its full scale at the end of its time. With zoom 0.6 and 2 seconds
        // left the factor is 1 / 1.06, about 0.943; with no time left it is 1.
        if (zoom)
            factor *= float(1.0 / ((end - now) * s_Sequence.GetLogoZoom() * 0.05 + 1.0));
        // Comes before the texture and the mesh are taken from the render data; if it fails, the
        // logo is left out for this frame.
        if (!sprite->PrepareRenderData(false))
            return;
        Texture2D* texture = sprite->GetRenderData().GetTexture();
        if (texture == nullptr)
            return;
        const AABB bounds = sprite->GetBounds();
        const Vector3f size = bounds.GetExtent() * 2.0f;
        const Rectf target = splash::FitInto(box, size.x, size.y, factor, bottomAligned);
        // Texture and colour are set before SetPass, which applies the material for the drawing
        // that follows. Its result is passed on as the vertex channels; a negative one means that
        // there is nothing to draw with.
        s_ForegroundMaterial->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
        s_ForegroundMaterial->SetColor(FastPropertyName("_Color"),
                                       ColorRGBAf(color.r, color.g, color.b, color.a * alpha));
        const int channels = s_ForegroundMaterial->SetPass(0, GetDefaultPassContext());
        if (channels < 0)
            return;
        DrawSpriteMesh(device, *sprite, target, uint32_t(channels));
    }

    void DrawBackground(GfxDevice& device, float width, float height, double now)
    {
        if (s_BackgroundMaterial == nullptr)
            return;
        s_BackgroundMarker.Begin();
        // The portrait picture needs both a picture and a screen taller than wide. In every other
        // case the landscape one is used, which may be null and then leaves a plain colour.
        const bool portrait = s_Settings.portraitBackground != nullptr && width < height;
        Texture2D* texture = portrait ? s_Settings.portraitBackground : s_Settings.landscapeBackground;
        ColorRGBAf color = splash::BackgroundColor(s_Settings.backgroundColor, s_Settings.overlayOpacity,
                                                   s_Settings.logoStyle, texture != nullptr, LinearColorSpace());
        // Fades by opacity, so whatever was rendered before the splash shows through more and
        // more.
        if (s_Sequence.GetState() == SplashState::kFadingOut)
            color.a *= splash::FadeOutFactor(now - s_Sequence.GetPhaseStart());
        Rectf uv(0, 0, 1, 1);
        if (texture != nullptr)
        {
            uv = splash::BackgroundUvs(portrait ? s_Settings.portraitUvs : s_Settings.landscapeUvs,
                                       portrait ? s_Settings.portraitAspect : s_Settings.landscapeAspect, width, height,
                                       s_Sequence.GetBackgroundZoom(), s_Sequence.GetTotalDuration(),
                                       now - s_Sequence.GetSplashStart());
            s_BackgroundMaterial->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
        }
        const int channels = s_BackgroundMaterial->SetPass(0, GetDefaultPassContext());
        if (channels >= 0)
        {
            device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
            device.ImmediateColor(color.r, color.g, color.b, color.a);
            // The corners go round the quad from the origin, each with the matching corner of the
            // texture rectangle.
            device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
            device.ImmediateVertex(0.0f, 0.0f, 0.0f);
            device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
            device.ImmediateVertex(0.0f, height, 0.0f);
            device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
            device.ImmediateVertex(width, height, 0.0f);
            device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
            device.ImmediateVertex(width, 0.0f, 0.0f);
            device.ImmediateEnd();
        }
        s_BackgroundMarker.End();
    }

    // Chooses between three layouts: a listed logo above the engine's one, the engine's logo
    // alone, or another logo alone. Sizes follow the shorter screen side, so they hold in both
    // orientations.
    void DrawForeground(GfxDevice& device, float width, float height, double now)
    {
        s_ForegroundMarker.Begin();
        const float s = std::min(width, height);
        const Rectf area = splash::LogoArea(width, height);
        const double phaseStart = s_Sequence.GetPhaseStart();
        const double phaseEnd = phaseStart + s_Sequence.GetPhaseDuration();
        Sprite* current = s_Sequence.GetCurrentLogo();
        Sprite* engineLogo = s_Sequence.GetEngineLogo();
        if (s_Sequence.HasExtraEngineLogo())
        {
            // The upper half of the screen; the logo is aligned to its bottom edge, so logos of
            // different heights stand on the same line.
            const Rectf upper(area.x, height * 0.5f, area.width, height * 0.5f);
            DrawLogo(device, current, upper, s_Sequence.GetCurrentLogoColor(), 0.8f, true, true, phaseStart, phaseEnd,
                     now);
            const ColorRGBAf engineColor =
                s_Settings.logoStyle == SplashLogoStyle::kLightOnDark ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
            // A band 0.21 of the shorter side high. At 1920 by 1080 it begins at 162 + 135 - 113.4
            // = 183.6 and ends at 410.4, below the middle line at 540 where the upper logo stands.
            const Rectf lower(area.x, area.y + 0.15f * area.height + area.height / 8.0f - 0.105f * s, area.width,
                              0.21f * s);
            const double splashStart = s_Sequence.GetSplashStart();
            // Shown from the start of the splash over its total time, so it fades in and out once
            // while the logos above it change. It does not zoom.
            DrawLogo(device, engineLogo, lower, engineColor, 1.0f, false, false, splashStart,
                     splashStart + s_Sequence.GetTotalDuration(), now);
        }
        else if (current != nullptr && current == engineLogo)
        {
            // The same height as in the band above, but centred: 426.6 up to 653.4 on a screen
            // 1080 high.
            const Rectf box(area.x, area.y + (area.height - 0.21f * s) * 0.5f, area.width, 0.21f * s);
            DrawLogo(device, current, box, s_Sequence.GetCurrentLogoColor(), 1.0f, true, false, phaseStart, phaseEnd,
                     now);
        }
        else
            DrawLogo(device, current, area, s_Sequence.GetCurrentLogoColor(), 0.8f, true, false, phaseStart, phaseEnd,
                     now);
        s_ForegroundMarker.End();
    }

    bool VRDeviceShowsOwnSplash()
    {
        const IVRDevice* vr = XRService::Get().Device();
        return vr != nullptr && vr->GetShowsOwnSplashScreen();
    }

    void RenderSplash(bool clear)
    {
        s_RenderMarker.Begin();
        if (VRDeviceShowsOwnSplash())
        {
            // The device takes over the whole display of the splash, so the sequence ends without
            // being drawn. Each early return in this function has to end the marker itself.
            s_Sequence.SetState(SplashState::kFinished);
            s_RenderMarker.End();
            return;
        }
        // The sequence begins with the first drawn frame, so time spent before that is not taken
        // from the logos.
        if (s_Sequence.GetState() == SplashState::kNotStarted)
            BeginSequence();
        // Read once, after the start, and used for advancing and for drawing, so both see the same
        // moment and it is not earlier than the start.
        const double now = GetTimeSinceStartup();
        s_Sequence.Advance(now);
        GfxDevice& device = GetGfxDevice();
        if (!device.IsValidState())
        {
            device.HandleInvalidState();
            s_RenderMarker.End();
            return;
        }
        // A frame that was already open belongs to the caller and is left open; only one begun
        // here is ended here.
        const bool openedFrame = !device.IsInsideFrame();
        if (openedFrame)
            device.BeginFrame();
        device.BeginProfileEvent(&s_RenderMarker);
        if (clear)
        {
            ColorRGBAf color = s_Settings.backgroundColor;
            if (LinearColorSpace())
                color = GammaToLinearSpace(color);
            GraphicsHelper::Clear(7, color, 1.0f, 0);
        }
        ScreenManager* screen = GetScreenManagerPtr();
        // Without a screen manager the size is zero and only the clear above takes place.
        const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
        const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
        if (width > 0.0f && height > 0.0f)
        {
            ScopedDeviceMatrices matrices(device);
            LoadPixelMatrix(Rectf(0, 0, width, height), device, true);
            device.SetWorldMatrix(Matrix4x4f());
            // Advance may just have ended the sequence, so the state is tested again. During the
            // fade-out the background is drawn without logos.
            if (s_Sequence.GetState() != SplashState::kFinished)
                DrawBackground(device, width, height, now);
            if (s_Sequence.GetState() == SplashState::kShowingLogos)
                DrawForeground(device, width, height, now);
        }
        device.EndProfileEvent();
        if (openedFrame)
            device.EndFrame();
        s_RenderMarker.End();
    }
} // namespace

void SetSplashState(SplashState state)
{
    s_Sequence.SetState(state);
}

SplashState GetSplashState()
{
    return s_Sequence.GetState();
}

bool IsSplashScreenShown()
{
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr && settings->m_ShowKolviSplashScreen;
}

bool IsSplashScreenFinished()
{
    // More than a query: a running sequence is moved on here, so it can end even if nothing is
    // drawn. One that has not begun is ended at once when the settings do not ask for a splash;
    // otherwise it waits for the first draw.
    if (s_Sequence.GetState() != SplashState::kNotStarted)
        s_Sequence.Advance(GetTimeSinceStartup());
    else if (!IsSplashScreenShown())
        s_Sequence.Finish();
    return s_Sequence.GetState() == SplashState::kFinished;
}

bool IsSplashScreenPastLogos()
{
    // Reads the state without advancing it, so the answer is as of the last draw or finished
    // query.
    const SplashState state = s_Sequence.GetState();
    return state == SplashState::kFadingOut || state == SplashState::kFinished;
}

void SetSplashScreenPaused(bool paused)
{
    s_Sequence.SetPaused(paused, GetTimeSinceStartup());
}

void ReleaseSplashScreenResources()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // The sprite and its texture go by the same resource name and differ only in type, so each
    // needs its own call.
    resources.UnloadResource(TypeOf<Sprite>(), kEngineLogoName);
    resources.UnloadResource(TypeOf<Texture2D>(), kEngineLogoName);
    // The sequence holds a plain pointer to the sprite unloaded above and must drop it.
    s_Sequence.ForgetEngineLogo();
    // The sequence never starts again: its materials go with the logo.
    DestroyMaterials();
    s_ResourcesReleased = true;
}

void DrawSplashScreen()
{
    // This query also advances the sequence, so the release can follow in the very frame in which
    // the splash ends.
    if (IsSplashScreenFinished())
    {
        // A VR device's own splash draws the same built-in logo on its quad: unloaded under it,
        // the quad would sample nothing. The logo goes once that splash has gone.
        if (!s_ResourcesReleased && !VRDeviceShowsOwnSplash())
            ReleaseSplashScreenResources();
        return;
    }
    // Without a graphics device the sequence is not started and nothing is lost; the next call
    // tries again.
    if (!HasGfxDevice())
        return;
    // Clears only up to the end of the logos. In the fade-out the picture already on the screen
    // has to stay, as the background is blended over it.
    RenderSplash(s_Sequence.GetState() == SplashState::kNotStarted ||
                 s_Sequence.GetState() == SplashState::kShowingLogos);
}

void ResetSplashScreen()
{
    // Pointers and materials are dropped before the state is reset. Clearing s_Settings also lets
    // go of its pointers to textures and sprites, and clearing the flag allows a later run to
    // release its resources again.
    s_Sequence.ForgetEngineLogo();
    DestroyMaterials();
    s_Sequence.Reset();
    s_Settings = SplashSettings();
    s_ResourcesReleased = false;
}

namespace
{
    class EngineSplashScreenService : public SplashScreenService
    {
      public:
        bool IsShowing() override { return IsSplashScreenShown(); }
        void Draw() override { DrawSplashScreen(); }
    };
    // Has static storage, as its address is handed to the service registry below and must stay
    // valid after the call.
    EngineSplashScreenService s_EngineSplashScreen;
} // namespace

void RegisterSplashScreen()
{
    // Until this has run, the service interface does not lead to the functions of this file.
    SplashScreenService::Set(&s_EngineSplashScreen);
}
