// Drawing 1,000 renderers that share one material, on the null graphics device (the CPU
// side of the loop: pass application, per-draw constants, world matrices, draw calls):
//   BM_BatchedDraws: the forward loop's way: the pass is applied once, the per-draw
//     built-in constants (lightmap scale-offsets, LOD fade, seven SH vectors) go through
//     their caches, and the draws go to the BatchRenderer, which submits them as one run.
//   BM_PlainLoopReference: the same constants written and the same draws issued by a plain
//     loop that applies the pass and writes every constant for each draw.
// The ratio of the two times per iteration is what the batcher and the caches save.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    constexpr int kRenderers = 1000;

    int64_t g_Draws = 0;
    void CountDraw(const RenderNode&, int, uint32_t)
    {
        ++g_Draws;
    }

    std::string ContentShader(const char* name)
    {
        std::string file = __FILE__; // .../bench/renderloop/RenderLoopBench.cpp
        return file.substr(0, file.rfind("/bench/")) + "/content/shaders/" + name;
    }

    struct Scene
    {
        GfxDeviceNull device;
        // The queue's nodes point into `slots` and hold references on the material's shared
        // data: declared after them, the queue goes first and lets go while they live.
        std::vector<RenderNodeMaterial> slots;
        RenderNodeQueue queue{kMemRenderer};
        Shader* shader = nullptr;
        Material* material = nullptr;
        ShaderPass* pass = nullptr;
        ShaderPassContext passContext;
        Vector4f sh[7];
        bool ok = false;

        Scene()
        {
            SetGfxDevice(&device);
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            PackedShader packed;
            std::string error;
            if (!PackShaderFolder(ContentShader("UnlitColor"), packed, error))
                return;
            shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            pass = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            passContext.CopyFrom(GetDefaultPassContext());
            slots.resize(kRenderers);
            for (int i = 0; i < kRenderers; ++i)
            {
                RenderNode& node = queue.AppendNode();
                node.worldMatrix.SetTranslate(Vector3f(float(i), 0, -10));
                node.rendererData = RendererData();
                node.drawCallback = &CountDraw;
                node.materialCount = 1;
                slots[size_t(i)] = RenderNodeMaterial{material->AcquireSharedMaterialData(), -1};
                node.materials = &slots[size_t(i)];
            }
            for (int i = 0; i < 7; ++i)
                sh[i] = Vector4f(0.1f * float(i), 0.2f, 0.3f, 1.0f);
            ok = material->GetSharedMaterialData() != nullptr;
        }

        ~Scene() { SetGfxDevice(nullptr); }
    };

    Scene& GetScene()
    {
        static Scene scene;
        return scene;
    }

    void BM_BatchedDraws(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("the unlit shader did not load");
            return;
        }
        BuiltinShaderParamValues& builtins = scene.device.GetBuiltinParamValues();
        g_Draws = 0;
        for (auto _ : state)
        {
            BatchRenderer batcher(scene.passContext, scene.queue, true, false, false);
            ShConstantsCache shCache;
            InitShConstantsCache(shCache, batcher, builtins, scene.passContext);
            LODFadeState lodFade;
            lodFade.Init(batcher, builtins);
            LightmapSTState lightmapST;
            lightmapST.Init(batcher, builtins);
            SharedMaterialData& material = *scene.queue.GetNode(0).materials[0].sharedData;
            batcher.ApplyShaderPass(scene.passContext, material, scene.shader, *scene.pass, 0,
                                    GetBatchNodeFlags(scene.queue.GetNode(0)), false);
            for (uint32_t n = 0; n < uint32_t(kRenderers); ++n)
            {
                const RenderNode& node = scene.queue.GetNode(n);
                lightmapST.Set(node);
                lodFade.Set(uint16_t(node.lodFade), 0);
                shCache.Set(scene.sh, true);
                batcher.Add(n, 0);
            }
            batcher.Flush();
        }
        state.counters["draws/iteration"] = double(g_Draws) / double(state.iterations());
    }
    BENCHMARK(BM_BatchedDraws)->Unit(benchmark::kMicrosecond);

    void BM_PlainLoopReference(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("the unlit shader did not load");
            return;
        }
        GfxDevice& device = scene.device;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        g_Draws = 0;
        for (auto _ : state)
        {
            for (uint32_t n = 0; n < uint32_t(kRenderers); ++n)
            {
                const RenderNode& node = scene.queue.GetNode(n);
                SharedMaterialData& material = *node.materials[0].sharedData;
                const int channels =
                    material.ApplyPassWithKeywords(scene.passContext, scene.shader, *scene.pass, nullptr);
                builtins.SetVectorParam(BuiltinShaderVectorParam(66), node.rendererData.lightmapST);
                builtins.SetVectorParam(BuiltinShaderVectorParam(67), node.rendererData.lightmapSTDynamic);
                builtins.SetVectorParam(BuiltinShaderVectorParam(64), ComputeLODFadeVector(uint16_t(node.lodFade), 0));
                SetSHConstants(builtins, scene.passContext, scene.sh, true);
                device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                node.drawCallback(node, 0, uint32_t(channels));
            }
        }
        state.counters["draws/iteration"] = double(g_Draws) / double(state.iterations());
    }
    BENCHMARK(BM_PlainLoopReference)->Unit(benchmark::kMicrosecond);
} // namespace
