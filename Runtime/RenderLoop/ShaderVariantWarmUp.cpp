#include "Runtime/RenderLoop/ShaderVariantWarmUp.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace
{
    // Every channel (mask 63): the warm-up triangle's 60-byte vertices.
    StaticVertexFormat s_WarmUpVertexFormat(63u);
    constexpr uint32_t kWarmUpVertexStride = 60;
    constexpr int kHighestPassType = 14;

    // A name the shader declares as a local keyword is that local keyword; any other name
    // is a global keyword (made when new).
    ShaderKeywordSet WarmUpKeywords(Shader& shader, const std::string& names)
    {
        ShaderKeywordSet set;
        std::istringstream words(names);
        std::string name;
        while (words >> name)
            EnableKeyword(shader.GetKeywordMaps(), set, name.c_str());
        return set;
    }

    // The invisible triangle (three zeroed vertices of every channel); false when the dynamic
    // buffer has no room.
    bool DrawWarmUpTriangle(DynamicVBO& vbo, int channels)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(kWarmUpVertexStride, 3, 0, 0, kPrimitiveTriangles, &vertices, &indices) ||
            vertices == nullptr)
            return false;
        std::memset(vertices, 0, 3 * kWarmUpVertexStride);
        vbo.ReleaseChunk(3, 0);
        VertexFormat* format = s_WarmUpVertexFormat.Get();
        vbo.DrawChunk(format != nullptr ? format->GetVertexDeclaration(vbo.GetDevice(), uint32_t(channels)) : nullptr);
        return true;
    }

    // An instanced variant draws once per batch size an instanced draw may bind (32, 64, ...
    // up to the programs' instance limit), each with the instancing buffers bound at that
    // batch's sizes, so that whatever the device makes per size exists before the first
    // instanced draw; the declared sizes are bound again afterwards. Programs that cannot draw
    // instanced draw nothing (an instanced draw of them would not be made either).
    void DrawInstancedWarmUp(DynamicVBO& vbo, int channels, ShaderSubProgram* const programs[6])
    {
        const GpuProgramParamRecord* parameters[6] = {};
        for (int i = 0; i < 6; ++i)
            parameters[i] = programs[i] != nullptr ? programs[i]->GetParametersPtr() : nullptr;
        InstancingBatcher batcher;
        batcher.Setup(parameters);
        if (!batcher.IsActive())
            return;
        GfxDevice& device = vbo.GetDevice();
        const uint32_t limit = batcher.GetMaxInstances();
        InstancingBatcher::BatchBuffers batch;
        for (uint32_t k = 32; k < limit + 32; k += 32)
        {
            batcher.ComputeBatchBuffers(std::min(limit, k), batch);
            if (batch.resized)
            {
                int32_t sizes[8];
                for (int b = 0; b < batch.count; ++b)
                    sizes[b] = int32_t(batch.sizes[b]);
                device.SetConstantBufferBindings(batch.ids, sizes, batch.count);
            }
            DrawWarmUpTriangle(vbo, channels);
        }
        if (batch.resized)
        {
            int32_t sizes[8];
            for (int b = 0; b < batch.count; ++b)
                sizes[b] = int32_t(uint32_t(batcher.GetBufferKey(b) >> 32));
            device.SetConstantBufferBindings(batch.ids, sizes, batch.count);
        }
    }

    // A stereo variant is drawn only where the device can draw it: the instanced one needs a
    // context with geometry stages (its program would not even compile below OpenGL ES 3.2),
    // the side-by-side one a device with single-pass stereo. The camera never enables their
    // keywords elsewhere, so warming them up there would only log the compile errors.
    bool DeviceDrawsVariant(const ShaderKeywordSet& keywords)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (keywords.IsEnabled(kKeywordStereoInstancingOn) && !caps.supportsInstancedStereo)
            return false;
        if (keywords.IsEnabled(kKeywordSinglePassStereo) && caps.singlePassStereoMode == kStereoRenderingMultiPass)
            return false;
        return true;
    }

    // Applies the pass with the variant's keywords and draws the triangle (the instanced sweep
    // for an instanced variant); false when the pass cannot be applied.
    bool WarmUpVariant(Shader* shader, ShaderPass& pass, const ShaderKeywordSet& keywords, DynamicVBO& vbo,
                       ShaderPassContext& context)
    {
        context.keywords = keywords;
        const ShaderImpl* impl = shader->GetShaderImpl();
        ShaderSubProgram* programs[6] = {};
        const int channels =
            pass.Apply(0, impl != nullptr ? impl->defaultProperties : nullptr, context, shader, programs);
        if (channels == -1)
            return false;
        if (keywords.IsEnabled(kKeywordInstancingOn) && pass.hasInstancingVariant && SupportsInstancing())
        {
            DrawInstancedWarmUp(vbo, channels, programs);
            return true;
        }
        return DrawWarmUpTriangle(vbo, channels);
    }

    // Every variant of the entries drawn once in one device frame (begun here when the device
    // is outside one); the number of variant passes drawn.
    int WarmUpShaderEntries(const std::vector<ShaderVariantCollectionEntry>& entries)
    {
        if (entries.empty() || !HasGfxDevice())
            return 0;
        GfxDevice& device = GetGfxDevice();
        const bool beganFrame = !device.IsInsideFrame();
        if (beganFrame)
        {
            device.BeginFrame();
            if (!device.IsValidState())
            {
                device.EndFrame();
                return 0;
            }
        }
        int drawn = 0;
        DynamicVBO* vbo = device.GetRenderer() != kGfxRendererNull ? device.GetDynamicVBO() : nullptr;
        if (vbo != nullptr)
        {
            const Matrix4x4f savedView = device.GetViewMatrix();
            const Matrix4x4f savedProjection = device.GetProjectionMatrix();
            const Matrix4x4f savedWorld = device.GetWorldMatrix();
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            ShaderPassContext context;
            context.CopyFrom(GetDefaultPassContext());
            const int maximumLOD = Shader::GetGlobalMaximumLOD();
            for (const ShaderVariantCollectionEntry& entry : entries)
            {
                Shader* shader =
                    dynamic_kolvi_object_cast<Shader>(DereferenceObjectByInstanceID(entry.shader.instanceID));
                const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
                if (impl == nullptr)
                    continue;
                for (const ShaderVariantRecord& variant : entry.variants)
                {
                    if (variant.passType < 0 || variant.passType > kHighestPassType)
                        continue;
                    const ShaderKeywordSet keywords = WarmUpKeywords(*shader, variant.keywords);
                    if (!DeviceDrawsVariant(keywords))
                        continue;
                    for (int s = 0; s < impl->GetSubShaderCount(); ++s)
                    {
                        const SubShader& sub = impl->GetSubShader(s);
                        if (sub.lod > maximumLOD)
                            continue;
                        for (int p = 0; p < sub.GetPassCount(); ++p)
                        {
                            ShaderPass& pass = *sub.GetPass(p);
                            if (pass.state.lightMode != variant.passType || pass.type != kShaderPassNormal)
                                continue;
                            drawn += WarmUpVariant(shader, pass, keywords, *vbo, context) ? 1 : 0;
                        }
                    }
                }
            }
            device.SetProjectionMatrix(savedProjection);
            device.SetViewMatrix(savedView);
            device.SetWorldMatrix(savedWorld);
        }
        if (beganFrame)
            device.EndFrame();
        return drawn;
    }
} // namespace

namespace ShaderVariantWarmUp
{
    ShaderWarmUpService& GetService()
    {
        class RenderLoopWarmUp : public ShaderWarmUpService
        {
          public:
            int WarmUp(const std::vector<ShaderVariantCollectionEntry>& entries) override
            {
                return WarmUpShaderEntries(entries);
            }
        };
        static RenderLoopWarmUp s_Service;
        return s_Service;
    }
} // namespace ShaderVariantWarmUp
