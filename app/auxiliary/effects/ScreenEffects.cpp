/*
 * Provides the common ground of image effects (device checks, materials made from shaders,
 * switching off what cannot run), a glow built on it, and a key-driven switch for that glow. For
 * each image, OnRenderImage calls PrepareResources, which probes the device and then obtains the
 * material; if either fails, the image is copied through unchanged. The outcome travels in usable,
 * which a probe sets to true and SetUnsupported clears while also disabling the component.
 * GlowToggle works from outside, through the enabled state alone.
 */
#include "app/auxiliary/effects/ScreenEffects.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Vector4.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(Auxiliary::ScreenEffectBase, "Assembly-CSharp.dll", "", "ScreenEffectBase", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(halfFloatTargets, xk::FA_Private)
    XK_FIELD(computeShadersSupported, xk::FA_Private)
    XK_FIELD(usable, xk::FA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::BlurGlowEffect, "Assembly-CSharp.dll", "", "BlurGlowEffect", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(shaderValueZ, xk::FA_Public)
    XK_FIELD(shaderValueW, xk::FA_Public)
    XK_FIELD(spread, xk::FA_Public)
    XK_FIELD(workingSize, xk::FA_Public)
    XK_FIELD(repeatCount, xk::FA_Public)
    XK_FIELD(passSet, xk::FA_Public)
    XK_FIELD(glowShader, xk::FA_Public)
    XK_FIELD(glowMaterial, xk::FA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnRenderImage, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::GlowToggle, "Assembly-CSharp.dll", "", "GlowToggle", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(effect, xk::FA_Public)
    XK_FIELD(reportIn, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Auxiliary
{
    using namespace KolviEngine;

    namespace
    {
        Ref<System::String> EffectText(const std::string& text)
        {
            return xk::NewStringUtf8(text.c_str(), text.size());
        }

        std::string TextOf(Ref<KolviEngine::Object> object)
        {
            Ref<System::String> text = object ? object->ToString() : nullptr;
            return text ? xk::Utf8Of(text) : "null";
        }

        constexpr KolviEngine::HideFlags kDontSave = KolviEngine::HideFlags::DontSave;
        const char* const kParameterName = "_GlowParameter";
        const char* const kBlurredName = "_GlowBlurred";
    } // namespace

    // Returns the given material while it still belongs to this shader, so calling it for every
    // image does not build a new one each time. A missing shader disables the component but leaves
    // usable untouched, so callers have to test the returned material as well.
    Ref<Material> ScreenEffectBase::AcquireMaterial(Ref<Shader> shader, Ref<Material> material)
    {
        if (!shader)
        {
            Debug::Log(EffectText("No shader is given to the image effect " + TextOf(this)));
            set_enabled(false);
            return nullptr;
        }
        if (shader->get_isSupported() && material && material->get_shader().raw() == shader.raw())
            return material;
        if (shader->get_isSupported())
        {
            Ref<Material> made = xk::New<Material>(shader);
            if (made)
                made->set_hideFlags(kDontSave);
            return made;
        }
        SetUnsupported();
        Debug::Log(EffectText("The shader " + TextOf(shader) + " of the image effect " + TextOf(this) +
                              " does not run on this device; the effect is off."));
        return nullptr;
    }

    // Unlike AcquireMaterial, this changes neither enabled nor usable: null is the only sign of
    // failure, and what to do about it is left to the caller.
    Ref<Material> ScreenEffectBase::MakeMaterial(Ref<Shader> shader, Ref<Material> material)
    {
        if (!shader)
        {
            Debug::Log(EffectText("No shader is given to the image effect " + TextOf(this)));
            return nullptr;
        }
        if (material && material->get_shader().raw() == shader.raw() && shader->get_isSupported())
            return material;
        if (!shader->get_isSupported())
            return nullptr;
        Ref<Material> made = xk::New<Material>(shader);
        if (made)
            made->set_hideFlags(kDontSave);
        return made;
    }

    // Gives an effect that SetUnsupported turned off a fresh start when it is enabled again.
    void ScreenEffectBase::OnEnable()
    {
        usable = true;
    }

    bool ScreenEffectBase::ProbeDevice()
    {
        return ProbeDevice(false);
    }

    bool ScreenEffectBase::PrepareResources()
    {
        Debug::LogWarning(EffectText("The image effect " + TextOf(this) + " prepares nothing of its own."));
        return usable;
    }

    void ScreenEffectBase::Start()
    {
        PrepareResources();
    }

    // Starts from usable = true, which wipes out an earlier failure, so it has to run before any
    // check whose failure should last. It also refreshes halfFloatTargets, which the two-argument
    // overload reads straight afterwards.
    bool ScreenEffectBase::ProbeDevice(bool needDepth)
    {
        usable = true;
        halfFloatTargets = SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::RGBAHalf);
        computeShadersSupported =
            SystemInfo::get_graphicsShaderLevel() >= 50 && SystemInfo::get_supportsComputeShaders();
        if (needDepth)
        {
            if (!SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::Depth))
            {
                SetUnsupported();
                return false;
            }
            // The bit is added to the mode already there, so depth settings made for other effects
            // on the same camera survive. An object without a camera still passes the probe.
            if (Ref<Camera> camera = get_gameObject()->GetComponent<Camera>())
                camera->set_depthTextureMode(camera->get_depthTextureMode() | 1);
        }
        return true;
    }

    bool ScreenEffectBase::ProbeDevice(bool needDepth, bool needHdr)
    {
        if (!ProbeDevice(needDepth))
            return false;
        if (needHdr && !halfFloatTargets)
        {
            SetUnsupported();
            return false;
        }
        return true;
    }

    bool ScreenEffectBase::ComputeShadersSupported()
    {
        return computeShadersSupported;
    }

    void ScreenEffectBase::WarnTurnedOff()
    {
        Debug::LogWarning(
            EffectText("The image effect " + TextOf(this) + " is turned off: this device cannot run it."));
    }

    bool ScreenEffectBase::WarnShader(Ref<Shader> shader)
    {
        // Logged before the null test below, which works because TextOf writes "null" for a
        // missing object.
        Debug::Log(EffectText("The shader " + TextOf(shader) + " of the image effect " + TextOf(this) +
                              " was checked; it may not run on this device."));
        if (!shader || !shader->get_isSupported())
            SetUnsupported();
        return false;
    }

    void ScreenEffectBase::SetUnsupported()
    {
        set_enabled(false);
        usable = false;
    }

    // Draws four strips, each one pixel thick, along the left, right, low-y and high-y edges of
    // destination, once for every pass of the material. The strips overlap at the corners, so a
    // corner pixel is covered twice in each pass.
    void ScreenEffectBase::PaintEdgeQuads(Ref<RenderTexture> destination, Ref<Material> material)
    {
        if (!destination || !material)
            return;
        // One pixel as a fraction of the unit square that LoadOrtho sets up: a 200 by 100 target
        // gives tx = 0.005 and ty = 0.01, so the right strip runs from x = 0.995 to 1.
        const float tx = 1.0f / float(destination->get_width()), ty = 1.0f / float(destination->get_height());
        RenderTexture::set_active(destination);
        GL::PushMatrix();
        GL::LoadOrtho();
        const float quads[4][4] = {{0, 0, tx, 1}, {1 - tx, 0, 1, 1}, {0, 0, 1, ty}, {0, 1 - ty, 1, 1}};
        for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
        {
            material->SetPass(pass);
            GL::Begin(7);
            for (const auto& q : quads)
            {
                // The second texture coordinate runs against y: 1 at the strip's low edge, 0 at
                // its high edge.
                GL::TexCoord2(0, 1);
                GL::Vertex3(q[0], q[1], 0.1f);
                GL::TexCoord2(1, 1);
                GL::Vertex3(q[2], q[1], 0.1f);
                GL::TexCoord2(1, 0);
                GL::Vertex3(q[2], q[3], 0.1f);
                GL::TexCoord2(0, 0);
                GL::Vertex3(q[0], q[3], 0.1f);
            }
            GL::End();
        }
        GL::PopMatrix();
    }

    bool BlurGlowEffect::PrepareResources()
    {
        // The probe comes first because it sets usable to true; after AcquireMaterial it would
        // hide the failure of an unsupported shader.
        ProbeDevice(false);
        glowMaterial = AcquireMaterial(glowShader, glowMaterial);
        if (!usable)
            WarnTurnedOff();
        return usable;
    }

    // The material is made by this effect, so it is destroyed here too. Clearing the field makes
    // the next AcquireMaterial build a new one instead of examining the destroyed one.
    void BlurGlowEffect::OnDisable()
    {
        if (glowMaterial)
            KolviEngine::Object::DestroyImmediate(glowMaterial);
        glowMaterial = nullptr;
    }

    void BlurGlowEffect::OnRenderImage(Ref<RenderTexture> source, Ref<RenderTexture> destination)
    {
        // The material is tested separately because, with no shader given, PrepareResources can
        // still return true.
        if (!PrepareResources() || !glowMaterial)
        {
            Graphics::Blit(source, destination);
            return;
        }
        // Quarter divides each side by 4 and halves the spread; any other workingSize divides by 2
        // and keeps it. A 1920 by 1080 source with spread 3 is thus blurred at 480 by 270 with an
        // offset of 1.5.
        const bool quarter = CopyScale(workingSize) == CopyScale::Quarter;
        const float f = quarter ? 0.5f : 1.0f;
        const int32_t d = quarter ? 4 : 2;
        Ref<System::String> parameter = EffectText(kParameterName);
        glowMaterial->SetVector(parameter, Vector4(spread * f, 0, shaderValueZ, shaderValueW));
        source->set_filterMode(1);
        const int32_t w = source->get_width() / d, h = source->get_height() / d;
        auto temporary = [&]
        {
            Ref<RenderTexture> t = RenderTexture::GetTemporary(w, h, 0, RenderTextureFormat::RGBA32);
            if (t)
                t->set_filterMode(1);
            return t;
        };
        Ref<RenderTexture> first = temporary();
        Graphics::Blit(source, first, glowMaterial, 1);
        // Picks a pair of neighbouring shader passes, 2 and 3 or 4 and 5; the loop uses the lower
        // for its first blit and the higher for its second.
        const int32_t across = passSet == 0 ? 2 : 4;
        // first holds the newest result at the start and end of each round, and each input is
        // released once it has been read, so no more than two temporaries are held at a time. The
        // offset grows by one a round: 1.5, then 2.5. With repeatCount 0 the reduced image is used
        // as it is.
        for (int32_t i = 0; i < repeatCount; ++i)
        {
            glowMaterial->SetVector(parameter, Vector4(spread * f + float(i), 0, shaderValueZ, shaderValueW));
            Ref<RenderTexture> second = temporary();
            Graphics::Blit(first, second, glowMaterial, across);
            RenderTexture::ReleaseTemporary(first);
            first = temporary();
            Graphics::Blit(second, first, glowMaterial, across + 1);
            RenderTexture::ReleaseTemporary(second);
        }
        glowMaterial->SetTexture(EffectText(kBlurredName), first);
        Graphics::Blit(source, destination, glowMaterial, 0);
        // Released only now, since the final blit still reads it through the material.
        RenderTexture::ReleaseTemporary(first);
    }

    // An effect assigned beforehand is kept; if none is found either, Update does nothing.
    void GlowToggle::Start()
    {
        if (!effect)
            effect = get_gameObject()->GetComponent<BlurGlowEffect>();
    }

    void GlowToggle::Update()
    {
        if (!effect)
            return;
        // Reported a frame after the change, once a frame has rendered so.
        if (reportIn > 0 && --reportIn == 0)
            Debug::Log(EffectText(effect->get_enabled() ? "[Glow] on" : "[Glow] off"));
        // Tested after the countdown, so the press itself does not use up a count: pressed in
        // frame 10, the counter falls to 1 in frame 11 and to 0 in frame 12, which logs. Another
        // press in between restarts the count, and the single report gives the state at that
        // moment.
        if (Input::GetKeyDown(KeyCode(103)))
        {
            effect->set_enabled(!effect->get_enabled());
            reportIn = 2;
        }
    }
} // namespace Auxiliary
