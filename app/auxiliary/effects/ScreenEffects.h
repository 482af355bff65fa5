#pragma once
// Full-screen image effects on a camera: ScreenEffectBase (device checks, materials, warnings)
// and BlurGlowEffect, which reduces the frame to a quarter (or half) size copy of its bright
// parts, blurs it in two passes per iteration and adds it back over the frame, in the camera's
// OnRenderImage hook, with the project's "Hidden/BlurGlow" shader (content/shaders/BlurGlow:
// pass 0 combines, 1 reduces, 2 and 3 or 4 and 5 blur across and down).
//
// A missing or unsupported shader is logged and turns the effect off; the hook then copies the
// frame through unchanged. GlowToggle, for the end-to-end test, turns the camera's effect on and
// off with the G key and logs "[Glow] on" or "[Glow] off" once it has rendered so.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Shader.h"

namespace Auxiliary
{
    using xk::Ref;

    class ScreenEffectBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ScreenEffectBase, KolviEngine::MonoBehaviour)
      public:
        bool halfFloatTargets = true;
        bool computeShadersSupported = false;
        bool usable = true;

        Ref<KolviEngine::Material> AcquireMaterial(Ref<KolviEngine::Shader> shader,
                                                   Ref<KolviEngine::Material> material);
        Ref<KolviEngine::Material> MakeMaterial(Ref<KolviEngine::Shader> shader, Ref<KolviEngine::Material> material);
        void OnEnable();
        bool ProbeDevice();
        virtual bool PrepareResources();
        void Start();
        bool ProbeDevice(bool needDepth);
        bool ProbeDevice(bool needDepth, bool needHdr);
        bool ComputeShadersSupported();
        void WarnTurnedOff();
        bool WarnShader(Ref<KolviEngine::Shader> shader);
        void SetUnsupported();
        static void PaintEdgeQuads(Ref<KolviEngine::RenderTexture> destination, Ref<KolviEngine::Material> material);
    };

    class BlurGlowEffect : public ScreenEffectBase
    {
        XK_CLASS(BlurGlowEffect, ScreenEffectBase)
      public:
        enum class CopyScale : int32_t
        {
            Quarter = 0,
            Half = 1,
        };
        // Past the base's padding: the runtime lays a class's fields after its base's whole size.
        alignas(8) float shaderValueZ = 0.25f;
        float shaderValueW = 0.75f;
        float spread = 1.0f;
        int32_t workingSize = int32_t(CopyScale::Quarter);
        int32_t repeatCount = 1;
        int32_t passSet = 0;
        Ref<KolviEngine::Shader> glowShader;
        Ref<KolviEngine::Material> glowMaterial;

        bool PrepareResources() override;
        void OnDisable();
        void OnRenderImage(Ref<KolviEngine::RenderTexture> source, Ref<KolviEngine::RenderTexture> destination);
    };

    class GlowToggle : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GlowToggle, KolviEngine::MonoBehaviour)
      public:
        Ref<BlurGlowEffect> effect;
        int32_t reportIn = 0;
        void Start();
        void Update();
    };
} // namespace Auxiliary
