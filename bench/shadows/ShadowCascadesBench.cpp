// One frame of a directional light's shadow map over 200 casters spread along 100 units of
// a perspective camera's view, on the null graphics device (the CPU side: caster culling,
// the cascades' splits and per-cascade caster assignment, and the caster draws):
//   BM_ShadowFrame/1: one cascade.
//   BM_ShadowFrame/4: four cascades, each caster drawn only into the cascades it reaches.
// The ratio of the two times is what four cascades cost over one; "draws/frame" counts the
// caster draws, which one cascade issues once per caster.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Culling/CasterTestScene.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/Transform.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    // Runs shadow frames for one directional light and reports the time with the draws and casters
    // per frame. Scene prepares the device, shader, light, camera data and casters once, and they
    // stay fixed between frames. Each timed turn culls the casters, has MakeHeader turn the
    // survivors into a job header, renders the map from it, then gives back the texture and
    // releases the header. Draws are counted by a callback stored in each caster node, which adds
    // to a global counter that the benchmark resets before its loop.
    constexpr int kCasters = 200;

    int64_t g_Draws = 0;
    void CountDraw(const RenderNode&, int, uint32_t)
    {
        ++g_Draws;
    }

    // Cuts the source path at the last /bench/, so a folder of that name higher up does no harm:
    // /src/bench/shadows/ShadowCascadesBench.cpp gives /src/content/shaders/LitDiffuse. It needs
    // __FILE__ to contain /bench/, and the shader folder to exist when the benchmark runs.
    std::string ContentShader(const char* name)
    {
        std::string file = __FILE__; // .../bench/shadows/ShadowCascadesBench.cpp
        return file.substr(0, file.rfind("/bench/")) + "/content/shaders/" + name;
    }

    struct Scene
    {
        GfxDeviceNull device;
        CasterScene casters;
        // One frame's material slots: each caster node holds one reference, which the
        // header's node queue lets go of when the header goes.
        std::vector<RenderNodeMaterial> slots;
        Shader* shader = nullptr;
        Material* material = nullptr;
        ShaderPass* casterPass = nullptr;
        int casterPassIndex = -1;
        SharedLightData* light = nullptr;
        VisibleLight visible;
        ShaderPassContext passContext;
        ShadowCullData cullData;
        bool ok = false;

        // The device is set and the classes are registered before any object is produced. If the
        // shader folder can't be packed, the constructor returns with ok still false.
        Scene()
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            RegisterTransformModule();
            RegisterLightingClasses();
            // The null device renders what the capabilities allow: a colour map will do.
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            // Adds the render bit for this format and leaves its other usage bits as they are.
            GetGraphicsCaps().formatUsage[kFormatRGBA8_UNorm] |= 1u << kUsageRender;
            RegisterRenderTextureClass();
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            PackedShader packed;
            std::string error;
            if (!PackShaderFolder(ContentShader("LitDiffuse"), packed, error))
                return;
            shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            const SubShader& sub = shader->GetShaderImpl()->GetActiveSubShader();
            // The index is kept along with the pointer because each caster entry needs both. There
            // is no break, so with several shadow caster passes the last one is used.
            for (int p = 0; p < sub.GetPassCount(); ++p)
                if (sub.GetPass(p)->state.lightMode == kPassShadowCaster)
                {
                    casterPass = sub.GetPass(p);
                    casterPassIndex = p;
                }
            // Casters one unit across, two units up, every half unit from 1 to 100 ahead,
            // alternating left and right of the view.
            for (int i = 0; i < kCasters; ++i)
                casters.Add(Vector3f(i % 2 == 0 ? -3.0f : 3.0f, 2.0f, 1.0f + 0.5f * float(i)),
                            Vector3f(0.5f, 0.5f, 0.5f));
            // Sized once for the largest possible number of culled casters. Nodes keep pointers
            // into this vector, so it must not grow while a header is in use.
            slots.resize(kCasters);

            light = SharedLightData::Create(kMemRenderer);
            // Reset comes before the assignments, as it would otherwise overwrite them, and
            // Precalc follows once the type and shadow mode are in place.
            light->Reset();
            light->m_Type = kLightDirectional;
            light->m_Shadows.m_Type = kShadowHard;
            light->Precalc();
            visible.light = light;
            visible.type = kLightDirectional;

            // A camera at the origin looking along +z, 60 degrees, shadow distance 100.
            Matrix4x4f view;
            // The camera looks along +z in the world, but the projection expects the view
            // direction to be -z, so z is flipped: a point at (0, 0, 10) becomes (0, 0, -10) in
            // camera space.
            view.SetScale(Vector3f(1, 1, -1));
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
            cullData.worldToCamera = view;
            Matrix4x4f::Invert_Full(view, cullData.cameraToWorld);
            cullData.projection = projection;
            // Matrices apply from right to left, so the view comes first and the projection
            // second. The inverse below must be made from this product.
            cullData.viewProjection = projection * view;
            Matrix4x4f::Invert_Full(cullData.viewProjection, cullData.invViewProjection);
            cullData.shadowDistance = 100.0f;
            cullData.projectionNear = cullData.nearClip = 0.3f;
            cullData.projectionFar = cullData.farClip = 1000.0f;
            cullData.viewportWidth = cullData.viewportHeight = 1024.0f;
            const float d = CalculateShadowSphereOffset(false, 60.0f);
            // Centre and radius are chosen so that the sphere's far side lies at the shadow
            // distance for any d: d * 100 + (1 - d) * 100 = 100. If d were 0.6, the sphere would
            // be centred at 60 with radius 40 and reach from 20 to 100 along the view.
            cullData.sphereCenter = Vector3f(0, 0, d * 100.0f);
            cullData.sphereRadius = (1.0f - d) * 100.0f;
            cullData.useSphere = true;
            passContext.CopyFrom(GetDefaultPassContext());
            ok = casterPass != nullptr && material->GetSharedMaterialData() != nullptr;
        }

        ~Scene()
        {
            light->Release();
            SetRealGfxDevice(nullptr);
            SetGfxDevice(nullptr);
        }
    };

    Scene& GetScene()
    {
        static Scene scene;
        return scene;
    }

    // The header PrepareShadowMap would make for the culled casters, with `cascades` splits
    // of the shadow distance.
    ShadowMapJobHeader* MakeHeader(Scene& scene, const IndexList& culled, const MinMaxAABB& bounds, int cascades)
    {
        // The caller owns the returned header and must release it after rendering.
        ShadowMapJobHeader* h = CreateShadowMapJobHeader(*scene.light);
        h->visibleLight = &scene.visible;
        h->cullData = scene.cullData;
        h->casterBounds = bounds;
        h->lightType = kLightDirectional;
        h->shadowType = kShadowHard;
        h->bias = 0.05f;
        h->lightForward = Normalize(Vector3f(0.3f, -1.0f, 0.4f));
        h->shadowProjection = kShadowProjectionStableFit;
        // One cascade counts as no cascades, so this flag and the count have to be set together.
        h->useCascades = cascades > 1;
        h->cascadeCount = cascades;
        h->width = h->height = 2048;
        // The null device renders into colour targets only; the draws are the same.
        h->format = kFormatRGBA8_UNorm;
        static const float kFractions[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        for (int i = 0; i <= 4; ++i)
        {
            // Four cascades use the table; otherwise the fraction is the index itself, so the
            // single cascade runs from 0 to 1, the full range.
            const float f = cascades == 4 ? kFractions[i] : (i == 0 ? 0.0f : 1.0f * float(i));
            h->splitFractions[i] = f;
            // Maps a fraction to a distance between the near plane at 0.3 and the shadow distance
            // of 100. For four cascades the borders are about 0.3, 6.98, 20.24, 46.86 and 100.
            h->splitDistances[i] = 0.3f + (100.0f - 0.3f) * f;
        }
        for (int i = 0; i < culled.size; ++i)
        {
            // Two indices are in play: caster picks the object in the scene, while i is its
            // position among the survivors. Nodes, slots and ranges use i; the bounds are looked
            // up by caster.
            const int32_t caster = culled.indices[i];
            RenderNode& node = h->casterNodes.AppendNode();
            node.worldAABB = scene.casters.bounds[size_t(caster)];
            node.worldMatrix.SetTranslate(node.worldAABB.GetCenter());
            node.rendererData = RendererData();
            node.drawCallback = &CountDraw;
            node.materialCount = 1;
            // Takes a new reference for each node. The slot may still hold last frame's pointer,
            // but that reference went with the previous header, so overwriting it leaks nothing.
            scene.slots[size_t(i)] = RenderNodeMaterial{scene.material->AcquireSharedMaterialData(), -1};
            node.materials = &scene.slots[size_t(i)];
            // Read before the push, so it is the index of the entry added next. The range then
            // covers entry up to but not including entry + 1: one entry for each caster.
            const uint32_t entry = uint32_t(h->casterEntries.size());
            h->casterEntries.push_back(ShadowCasterEntry{0, 0, 0, scene.casterPassIndex, scene.shader, scene.casterPass,
                                                         scene.slots[size_t(i)].sharedData});
            h->casterRanges.push_back(ShadowCasterRange{uint32_t(i), entry, entry + 1, 0});
        }
        // Comes last because it gets nothing but the header: light direction, split distances and
        // casters must already be in it.
        CalculateShadowSplits(*h);
        return h;
    }

    void BM_ShadowFrame(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("the lit shader did not load");
            return;
        }
        const int cascades = int(state.range(0));
        CullResults results;
        // The casters go into source 1 and source 0 is left as constructed, which is why the loop
        // reads lists[1] after culling.
        results.sourceCount = 2;
        results.sources[1].nodes = scene.casters.nodes.data();
        results.sources[1].bounds = scene.casters.bounds.data();
        results.sources[1].count = scene.casters.nodes.size();
        // The function runs several times, for each argument and while the library settles on an
        // iteration count, so the global counter must restart for the averages below to be right.
        g_Draws = 0;
        int64_t casters = 0, maps = 0;
        for (auto _ : state)
        {
            IndexList lists[2];
            dynamic_array<int32_t> indices(kMemTempAlloc);
            const MinMaxAABB bounds = CullShadowCasters(scene.visible, results, scene.cullData, lists, indices);
            ShadowMapJobHeader* header = MakeHeader(scene, lists[1], bounds, cascades);
            casters += lists[1].size;
            // May return null, in which case the frame isn't counted in maps and there is no
            // texture to give back.
            RenderTexture* map = RenderShadowMap(*header, scene.passContext, 0);
            if (map != nullptr)
            {
                ++maps;
                // The map is a temporary buffer; returning it each frame keeps the textures from
                // piling up over the iterations.
                GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(map);
            }
            // Released after rendering, since the draws use its nodes; this also lets go of the
            // frame's material references.
            header->Release();
        }
        state.counters["draws/frame"] = double(g_Draws) / double(state.iterations());
        state.counters["casters/frame"] = double(casters) / double(state.iterations());
        // A single frame without a map makes the counts differ and marks the whole run as failed,
        // so a time that includes missing maps isn't reported as a result.
        if (maps != int64_t(state.iterations()))
            state.SkipWithError("the shadow map could not be made");
    }
    BENCHMARK(BM_ShadowFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace
