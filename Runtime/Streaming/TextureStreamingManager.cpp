/*
 * Keeps streamed textures at mip levels that fit a memory budget, using a job that works on a
 * snapshot of the scene. Textures and renderers register into m_Data, where their stored indices
 * double as slots in m_StreamingTextures and m_Renderers. Each Update finishes the previous job,
 * turns its results into load requests, refreshes one batch of renderers and starts the next job.
 * The job gets its own reference to m_Data but a raw pointer to m_Results, so CompleteJob must
 * come before results are touched. When streaming is off or the budget is zero, Update instead
 * brings textures back towards the master texture limit. Engine code reaches the singleton through
 * the service object installed at the end.
 */
#include "Runtime/Streaming/TextureStreamingManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Null outside the span between CreateTextureStreamingManager and
    // DestroyTextureStreamingManager, so the service methods test it on every call.
    TextureStreamingManager* s_Manager = nullptr;

    // Returns null when there are no quality settings or no levels. The three readers below then
    // fall back to fixed defaults, so the manager also works before any settings exist.
    const QualitySetting* CurrentQuality()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr || quality->GetLevelCount() == 0)
            return nullptr;
        return &quality->GetCurrent();
    }

    int MaxLevelReduction()
    {
        const QualitySetting* level = CurrentQuality();
        return level != nullptr ? level->streamingMipmapsMaxLevelReduction : 2;
    }

    // Caps loads in flight as well as the length of the job's request list: IssueRequests and
    // Restore subtract m_PendingLoads from it, and StartJob sizes the list with it.
    int MaxFileIORequests()
    {
        const QualitySetting* level = CurrentQuality();
        return level != nullptr ? level->streamingMipmapsMaxFileIORequests : 1024;
    }

    bool AddAllCameras()
    {
        const QualitySetting* level = CurrentQuality();
        return level != nullptr ? level->streamingMipmapsAddAllCameras : true;
    }

    // Default loader, which passes both calls on to the texture itself. SetLoader can put another
    // one in its place.
    class TextureOwnLoader : public TextureStreamingLoader
    {
      public:
        bool RequestMip(Texture2D& texture, int mip) override { return texture.RequestStreamedMipLevel(mip); }
        bool IsLoadComplete(const Texture2D& texture) override { return texture.IsStreamedMipLoadComplete(); }
    };

    TextureOwnLoader s_TextureOwnLoader;

    // Product of the two largest axis lengths of the upper 3x3.
    float RendererScale(const Matrix4x4f& m)
    {
        // Each column of the upper 3x3 is one transformed axis. Axis lengths of 3, 1 and 2 sort to
        // 1, 2, 3 and give 2 * 3 = 6, an area factor that ignores the shortest axis.
        float lengths[3];
        for (int c = 0; c < 3; ++c)
            lengths[c] = std::sqrt(m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c));
        std::sort(lengths, lengths + 3);
        return lengths[1] * lengths[2];
    }
} // namespace

TextureStreamingManager::TextureStreamingManager()
    : m_Data(TextureStreamingData::Create()), m_Results(TextureStreamingResults::Create()),
      m_BudgetedMips(kMemTextureStreaming), m_NonStreamingTextures(kMemTextureStreaming),
      m_StreamingTextures(kMemTextureStreaming), m_Renderers(kMemTextureStreaming)
{
    // Set before anything can register, so m_Loader is never null and RequestMip can call it
    // without a test.
    m_Loader = &s_TextureOwnLoader;
    m_Data->RefreshInUseFlags();
}

TextureStreamingManager::~TextureStreamingManager()
{
    // The job writes through a raw pointer into m_Results, so it has to end before the members go
    // away.
    CompleteJob();
    // Unregistering moves the last texture into the freed place, so the front is taken again each
    // time instead of iterating.
    while (!m_NonStreamingTextures.empty())
        UnregisterTexture(*m_NonStreamingTextures.front());
    // A plain loop works here because unregistering a streamed texture only nulls its slot and
    // never resizes the vector.
    for (Texture2D* texture : m_StreamingTextures)
        if (texture != nullptr)
            UnregisterTexture(*texture);
    // Taking the last renderer makes the swap in UnregisterRenderer a swap with itself, so nothing
    // else is moved.
    while (!m_Renderers.empty())
        UnregisterRenderer(*m_Renderers.back());
}

void TextureStreamingManager::SetLoader(TextureStreamingLoader* loader)
{
    // Null brings back the default loader. The manager only stores the pointer and does not delete
    // it, so the loader must stay alive until it is replaced or the manager is gone.
    m_Loader = loader != nullptr ? loader : &s_TextureOwnLoader;
}

void TextureStreamingManager::CompleteJob()
{
    // Waiting comes first: the job reads its snapshot until the fence is done, and only then may
    // the reference be dropped.
    m_JobFence.Complete();
    // A job that never ran (no job system) still hands its snapshot back.
    m_Job.data.Reset();
}

bool TextureStreamingManager::DeviceSupportsStreaming() const
{
    // A negative override means undecided and asks the device. Zero forces streaming off and a
    // positive value forces it on, even without a device.
    if (m_DeviceSupportOverride >= 0)
        return m_DeviceSupportOverride != 0;
    // The device test comes first so that the caps are not read when no device exists.
    return HasGfxDevice() && GetGraphicsCaps().hasTextureStreaming;
}

int TextureStreamingManager::GetMasterTextureLimit() const
{
    // A negative limit counts as 0, which lets callers use the result directly as a mip level.
    return std::max(0, Texture::GetMasterTextureLimit());
}

// ---- Settings ----

void TextureStreamingManager::ApplyQualitySettings(const QualitySetting& level)
{
    // Activation has to come first, because SetRenderersPerFrame ignores its value while streaming
    // is inactive.
    SetStreamingActive(level.streamingMipmapsActive);
    SetMemoryBudget(level.streamingMipmapsMemoryBudget);
    if (level.streamingMipmapsRenderersPerFrame != m_Results->renderersPerBatch)
        SetRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);
}

// Turning streaming on collects what is already loaded; turning it off ends the job, drops its
// results and leaves the restoring to later Update calls. Setting the current value again does
// nothing.
void TextureStreamingManager::SetStreamingActive(bool active)
{
    if (active == m_Active.load())
        return;
    m_Active.store(active);
    if (DeviceSupportsStreaming() && active)
    {
        // Textures are collected once only. After that AddTexture keeps the list current, even
        // while streaming is off.
        if (!m_Gathered)
        {
            // Textures already loaded keep the level they were uploaded at: 0.
            std::vector<Object*> textures;
            Object::FindAllDerivedObjects(TypeOf<Texture2D>(), textures);
            for (Object* texture : textures)
                RegisterTexture(static_cast<Texture2D&>(*texture));
            // Set after the loop on purpose: RegisterTexture reads this flag, and while it is
            // false the new slots start at level 0, not at GetInitialMipLevel.
            m_Gathered = true;
        }
        // Renderers are walked on every activation. Those already registered keep their index and
        // only have their activity updated.
        std::vector<Object*> renderers;
        Object::FindAllDerivedObjects(TypeOf<Renderer>(), renderers);
        for (Object* object : renderers)
            if (Renderer* renderer = static_cast<Renderer*>(object); renderer->IsInScene())
                RegisterRenderer(*renderer);
    }
    else
    {
        CompleteJob();
        m_Results->Reset(0, 0);
    }
    if (active)
        m_Gathered = true;
    else
    {
        ResetToLimit();
        // The levels cannot all change at once, since loads are limited by the file request cap.
        // Update keeps calling Restore while this flag is set.
        m_NeedsRestore = true;
    }
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    // Megabytes become bytes, so 512 gives 536870912. The comparison below is made in float, so
    // budgets that differ by less than float precision count as unchanged.
    const uint64_t budget = uint64_t(megabytes * 1048576.0f);
    if (float(budget) == float(m_MemoryBudget))
        return;
    m_MemoryBudget = budget;
    // A zero budget makes IsStreamingActive false, so textures are restored just as when streaming
    // is switched off.
    if (budget == 0)
    {
        ResetToLimit();
        m_NeedsRestore = true;
    }
}

void TextureStreamingManager::SetRenderersPerFrame(int count)
{
    // Only stores the count. The next active Update passes it to m_Results, after the job using
    // the old batch size has finished.
    if (DeviceSupportsStreaming() && m_Active.load())
        m_RenderersPerFrame = count;
}

bool TextureStreamingManager::IsStreamingActive() const
{
    return DeviceSupportsStreaming() && m_Active.load() && m_MemoryBudget != 0;
}

int TextureStreamingManager::GetInitialMipLevel() const
{
    // The coarser of the two levels wins. With a maximum reduction of 2 and a master limit of 0
    // the result is 2; with a limit of 3 it is 3.
    return std::max(MaxLevelReduction(), GetMasterTextureLimit());
}

// ---- Registration ----

bool TextureStreamingManager::IsStreamed(const Texture2D& texture) const
{
    // A texture qualifies when it asks for streaming, has more than one mip and has a stream path
    // to load from. This test also decides which of the two lists it is looked up in, so its
    // answer should not change while the texture is registered.
    return texture.GetStreamingMipmaps() && texture.GetMipmapCount() > 1 && !texture.GetStreamData().path.empty();
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    // Before the first activation nothing is recorded, because SetStreamingActive will find the
    // loaded textures itself.
    if (m_Gathered)
        RegisterTexture(texture);
}

bool TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    if (texture.GetStreamingIndex() == -1)
        return false;
    UnregisterTexture(texture);
    return true;
}

// Gives the texture an index in one of two lists. Both lists use the same index field on the
// texture, so an index alone does not tell which list it belongs to; other methods compare the
// stored pointer as well. A texture that already has an index is left alone.
void TextureStreamingManager::RegisterTexture(Texture2D& texture)
{
    TextureStreamingData& data = m_Data.Unshared();
    if (texture.GetStreamingIndex() != -1)
        return;
    if (IsStreamed(texture))
    {
        const int initialMip = m_Gathered && IsStreamingActive() ? GetInitialMipLevel() : 0;
        const int index = data.AddTexture(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(),
                                          texture.GetStreamingMipmapsPriority(), initialMip);
        // AddTexture may return a freed slot or one just past the end. With 5 slots, an index of 5
        // appends while an index of 2 refills the hole, which keeps the pointers lined up with the
        // records in m_Data.
        if (size_t(index) == m_StreamingTextures.size())
            m_StreamingTextures.push_back(&texture);
        else
            m_StreamingTextures[size_t(index)] = &texture;
        texture.SetStreamingIndex(index);
        return;
    }
    texture.SetStreamingIndex(int(m_NonStreamingTextures.size()));
    m_NonStreamingTextures.push_back(&texture);
    m_NonStreamingMemory += uint64_t(std::max(0, texture.GetCompleteImageSize()));
}

void TextureStreamingManager::UnregisterTexture(Texture2D& texture)
{
    TextureStreamingData& data = m_Data.Unshared();
    const int index = texture.GetStreamingIndex();
    if (index < 0)
        return;
    if (IsStreamed(texture) && size_t(index) < m_StreamingTextures.size() &&
        m_StreamingTextures[size_t(index)] == &texture)
    {
        data.RemoveTexture(index);
        // The slot is nulled, not erased, because renderer entries and job results refer to
        // textures by index and moving the others would break those references.
        m_StreamingTextures[size_t(index)] = nullptr;
    }
    else if (size_t(index) < m_NonStreamingTextures.size() && m_NonStreamingTextures[size_t(index)] == &texture)
    {
        // The size is read again here and may differ from the one added at registration. The clamp
        // keeps the unsigned total from wrapping below zero.
        m_NonStreamingMemory -=
            std::min<uint64_t>(m_NonStreamingMemory, uint64_t(std::max(0, texture.GetCompleteImageSize())));
        // The last texture fills the gap: removing A from A, B, C leaves C, B, with C now at index
        // 0.
        Texture2D* last = m_NonStreamingTextures.back();
        m_NonStreamingTextures[size_t(index)] = last;
        last->SetStreamingIndex(index);
        m_NonStreamingTextures.pop_back();
    }
    // Must come after the swap. When the removed texture is itself the last one, the swap has just
    // written its old index back.
    texture.SetStreamingIndex(-1);
}

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (m_Gathered)
        RegisterRenderer(renderer);
}

bool TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    if (renderer.GetTextureStreamingIndex() == -1)
        return false;
    UnregisterRenderer(renderer);
    return true;
}

void TextureStreamingManager::RegisterRenderer(Renderer& renderer)
{
    // Compaction replaces the whole data object, so the reference below is taken only afterwards.
    // A running job still holds the old object through m_Job.data.
    if (m_Data->NeedsCompaction(0.2f))
        m_Data.Reset(m_Data->CompactCopy());
    TextureStreamingData& data = m_Data.Unshared();
    if (renderer.GetTextureStreamingIndex() == -1)
    {
        renderer.SetTextureStreamingIndex(data.AddRenderer());
        m_Renderers.push_back(&renderer);
    }
    const int index = renderer.GetTextureStreamingIndex();
    // Also runs for a renderer that was already registered, so registering again picks up a
    // changed active or enabled state.
    UpdateActivity(renderer, data.GetRenderers()[size_t(index)], false);
}

void TextureStreamingManager::UnregisterRenderer(Renderer& renderer)
{
    TextureStreamingData& data = m_Data.Unshared();
    const int index = renderer.GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Renderers.size())
        return;
    // The record and the pointer must stay at the same index, since UpdateRendererBatch uses one
    // counter for both. The pointer list fills the gap with its last element.
    data.RemoveRenderer(index);
    m_Renderers[size_t(index)] = m_Renderers.back();
    m_Renderers[size_t(index)]->SetTextureStreamingIndex(index);
    m_Renderers.pop_back();
    // Written last because, for the final renderer in the list, the lines above have just given it
    // a valid index again.
    renderer.SetTextureStreamingIndex(-1);
}

// Copies the renderer's active state into its record and asks for a texture refresh when it
// becomes active or when force is set. An inactive renderer is not marked even with force; it is
// marked on its next activation.
void TextureStreamingManager::UpdateActivity(Renderer& renderer, StreamingRenderer& record, bool force)
{
    const bool active = renderer.GetGameObjectPtr() != nullptr && renderer.IsActive() && renderer.GetEnabled();
    if (active)
    {
        // Tested before the active bit is set, otherwise the change from inactive to active could
        // not be seen.
        if (!record.IsActive() || force)
            record.SetFlag(StreamingRenderer::kNeedsRefreshBit, true);
        record.SetFlag(StreamingRenderer::kActiveBit, true);
    }
    else
        record.SetFlag(StreamingRenderer::kActiveBit, false);
}

// Handles materials whose owner id leads to a registered renderer and ignores others. The old
// entries are dropped at once, and the new ones are collected when the renderer's batch comes
// round in Update.
void TextureStreamingManager::OnMaterialTextureChanged(Material& material)
{
    if (!m_Gathered)
        return;
    Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(Object::IDToPointer(material.GetOwnerRendererID()));
    if (renderer == nullptr)
        return;
    const int index = renderer->GetTextureStreamingIndex();
    if (index < 0 || size_t(index) >= m_Renderers.size() || m_Renderers[size_t(index)] != renderer)
        return;
    TextureStreamingData& data = m_Data.Unshared();
    data.FreeEntries(index);
    UpdateActivity(*renderer, data.GetRenderers()[size_t(index)], true);
}

// Gives 0, the finest level, for a texture that is not streamed or not registered.
int TextureStreamingManager::GetLoadedMipLevel(Texture2D& texture)
{
    const int index = texture.GetStreamingIndex();
    if (index < 0 || !IsStreamed(texture) || size_t(index) >= m_StreamingTextures.size() ||
        m_StreamingTextures[size_t(index)] != &texture)
        return 0;
    return m_Data.Unshared().GetTextures()[size_t(index)].GetLoadedMip();
}

void TextureStreamingManager::AddReference(int32_t textureID, int uvSet, const Mesh& mesh, const Vector2f& tiling,
                                           dynamic_array<StreamingRendererEntry>& out)
{
    Texture2D* texture = dynamic_kolvi_object_cast<Texture2D>(Object::IDToPointer(textureID));
    if (texture == nullptr || !IsStreamed(*texture) || texture->GetStreamingIndex() < 0)
        return;
    const int index = texture->GetStreamingIndex();
    if (size_t(index) >= m_StreamingTextures.size() || m_StreamingTextures[size_t(index)] != texture)
        return;
    // Tiling repeats the texture, so the mesh metric is divided by the tiling area: a metric of 8
    // with tiling 2 by 2 gives 8 / 4 = 2. A zero, tiny or negative product is treated as 1, which
    // also avoids dividing by zero.
    float tilingProduct = tiling.x * tiling.y;
    if (tilingProduct < 0.000001f)
        tilingProduct = 1.0f;
    StreamingRendererEntry entry;
    entry.textureIndex = index;
    entry.uvDensity = mesh.GetMeshMetric(uvSet) / tilingProduct;
    StreamingTexture& slot = m_Data.Unshared().GetTextures()[size_t(index)];
    // The flag shares a field with the loaded mip, so it is OR-ed in to leave the level bits as
    // they are.
    slot.loadedMipAndReferenced |= StreamingTexture::kReferencedBit;
    out.push_back(entry);
}

// Rebuilds the list of streamed textures a renderer uses, with a UV density for each. The mesh
// comes from the MeshFilter, or from a SkinnedMeshRenderer when the filter gives none.
void TextureStreamingManager::RefreshRendererTextures(Renderer& renderer, int index)
{
    MeshFilter* filter = renderer.QueryComponent<MeshFilter>();
    Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
    if (mesh == nullptr)
    {
        if (SkinnedMeshRenderer* skinned = renderer.QueryComponent<SkinnedMeshRenderer>())
            mesh = skinned->GetMesh();
    }
    if (mesh == nullptr)
        return;
    dynamic_array<StreamingRendererEntry> entries(kMemTempAlloc);
    const uint32_t channels = mesh->GetAvailableChannels();
    const bool uv0 = (channels & (1u << kShaderChannelTexCoord0)) != 0;
    const bool uv1 = (channels & (1u << (kShaderChannelTexCoord0 + 1))) != 0;
    // Material textures are measured with UV set 0 and the scale saved in the material. A texture
    // used by several slots adds one entry per use.
    if (uv0)
    {
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        {
            Material* material = renderer.GetMaterial(slot);
            if (material == nullptr)
                continue;
            for (const auto& [name, env] : material->GetSavedProperties().texEnvs)
                AddReference(env.texture, 0, *mesh, env.scale, entries);
        }
    }
    if (uv0 || uv1)
    {
        const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
        const uint16_t lightmapIndex = renderer.GetRendererData().lightmapIndex;
        // Lightmaps use UV set 1, with the x and y of lightmapST as tiling. An index beyond the
        // lightmap list adds nothing.
        if (lightmaps != nullptr && lightmapIndex < lightmaps->GetLightmaps().size())
        {
            const LightmapData& lightmap = lightmaps->GetLightmaps()[lightmapIndex];
            const Vector4f& st = renderer.GetRendererData().lightmapST;
            const Vector2f scale(st.x, st.y);
            AddReference(lightmap.m_Lightmap.GetInstanceID(), 1, *mesh, scale, entries);
            AddReference(lightmap.m_DirLightmap.GetInstanceID(), 1, *mesh, scale, entries);
        }
    }
    TextureStreamingData& data = m_Data.Unshared();
    // The old entries go even when none were found, so a renderer that lost its last streamed
    // texture stops referring to it.
    data.FreeEntries(index);
    if (!entries.empty())
        data.SetEntries(index, int(entries.size()), entries.data());
}

// ---- Once a frame ----

void TextureStreamingManager::CopyBudgetedMips()
{
    const auto& results = m_Results->textureResults;
    m_BudgetedMips.resize_uninitialized(results.size());
    for (size_t i = 0; i < results.size(); ++i)
        m_BudgetedMips[i] = results[i].budgetedMip;
}

void TextureStreamingManager::Update()
{
    // Nothing has been registered until streaming was first activated, so there is no work.
    if (!m_Gathered)
        return;
    CompleteJob();
    // Finished loads are settled before new ones are issued, so their places under the request cap
    // are free again in this frame.
    if (m_PendingLoads != 0)
        m_PendingLoads = CountPendingLoads();
    if (IsStreamingActive())
    {
        CopyBudgetedMips();
        if (m_RenderersPerFrame != m_Results->renderersPerBatch)
            m_Results->SetRenderersPerBatch(m_RenderersPerFrame);
        // Uses the results of the job that just ended, so it has to come before StartJob resets
        // them.
        IssueRequests();
        if (m_Data->NeedsCompaction(0.1f))
            m_Data.Reset(m_Data->CompactCopy());
        if (m_Results->NeedsCompaction(0.1f))
            m_Results.Reset(m_Results->CompactCopy());
        // The batch count can shrink between frames when renderers leave or the batch size
        // changes, so the index is checked here and not only after the increment.
        if (m_BatchIndex >= m_Results->batchCount)
            m_BatchIndex = 0;
        // Runs before StartJob, because the job sees the renderer records as they are when the
        // snapshot is taken.
        UpdateRendererBatch(m_BatchIndex);
        if (StartJob(m_BatchIndex))
            ScheduleJob(m_JobFence, &TextureStreamingJobFunc, &m_Job);
        ++m_BatchIndex;
    }
    else if (m_NeedsRestore)
    {
        Restore();
        // A requested load counts as unrestored until CountPendingLoads sees it complete, so
        // restoring usually spans several frames.
        m_NeedsRestore = CountUnrestored() != 0;
    }
}

int TextureStreamingManager::CountUnrestored() const
{
    const auto& textures = m_Data->GetTextures();
    int count = 0;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        if (!textures[i].IsValid())
            continue;
        // Beyond the last results the goal of a restore is the master limit itself: a texture
        // whose restoring load did not start is tried again rather than left coarse.
        const int target = i < m_BudgetedMips.size() ? m_BudgetedMips[i] : GetMasterTextureLimit();
        if (textures[i].GetLoadedMip() != target)
            ++count;
    }
    return count;
}

void TextureStreamingManager::UpdateRendererBatch(int batch)
{
    TextureStreamingData& data = m_Data.Unshared();
    const int64_t perBatch = m_Results->renderersPerBatch;
    // With 250 renderers and 100 per batch, batch 2 covers 200 to 249. The product is formed in 64
    // bits so a large batch size cannot overflow.
    const int64_t first = int64_t(batch) * perBatch;
    const int64_t end = std::min<int64_t>(first + perBatch, int64_t(m_Renderers.size()));
    for (int64_t i = first; i < end; ++i)
    {
        Renderer& renderer = *m_Renderers[size_t(i)];
        UpdateActivity(renderer, data.GetRenderers()[size_t(i)], false);
        if (data.GetRenderers()[size_t(i)].NeedsRefresh())
        {
            RefreshRendererTextures(renderer, int(i));
            data.GetRenderers()[size_t(i)].SetFlag(StreamingRenderer::kNeedsRefreshBit, false);
        }
        StreamingRenderer& record = data.GetRenderers()[size_t(i)];
        // Bounds and scale are copied for every renderer in the batch, active or not. Renderers in
        // other batches keep the values from their last turn.
        record.bounds = renderer.GetWorldAABB();
        record.scale = RendererScale(renderer.GetLocalToWorldMatrix());
    }
}

// Prepares m_Results and fills m_Job, and returns false when there are no textures or no
// renderers, in which case Update schedules nothing. The previous job must already be complete.
bool TextureStreamingManager::StartJob(int batch)
{
    if (m_Data->GetTextures().empty() || m_Data->GetRenderers().empty())
        return false;
    TextureStreamingResults& results = *m_Results;
    const int limit = GetMasterTextureLimit();
    // The coarsest allowed level must not be finer than the master limit: a reduction of 2 with a
    // limit of 3 becomes 3. The copies in the results are capped at 127 to fit a byte.
    const int maxReduction = std::max(MaxLevelReduction(), limit);
    results.minMip = uint8_t(std::min(limit, 127));
    results.maxMipReduction = uint8_t(std::min(maxReduction, 127));
    results.Reset(int(m_Data->GetTextures().size()), int(m_Data->GetRenderers().size()));
    results.ResizeRequests(MaxFileIORequests());
    // The batch is checked again because the results have just been reset for the current number
    // of renderers.
    m_Job.batchIndex = batch < results.batchCount ? batch : 0;
    m_Job.memoryBudget = m_MemoryBudget;
    m_Job.nonStreamingMemory = m_NonStreamingMemory;
    m_Job.maxMipReduction = maxReduction;
    m_Job.minMip = limit;
    m_Job.cameras.clear();
    GatherCameras();
    // Done before the snapshot is assigned below, so the job sees up-to-date flags. IssueRequests
    // reads the same flags to skip slots no longer in use.
    m_Data.Unshared().RefreshInUseFlags();
    // Only a raw pointer, so m_Results must not be replaced or resized until CompleteJob has run.
    m_Job.results = &results;
    m_Job.data = m_Data;
    return true;
}

void TextureStreamingManager::GatherCameras()
{
    // With the setting off the job gets no cameras from here; StartJob has already cleared the
    // list of the frame before.
    if (!AddAllCameras())
        return;
    std::vector<Camera*> cameras;
    GetRenderManager().GetAllCameras(cameras);
    for (Camera* camera : cameras)
    {
        if (camera == nullptr)
            continue;
        Transform* transform = camera->QueryComponent<Transform>();
        if (transform == nullptr)
            continue;
        StreamingCamera record;
        record.position = transform->GetPosition();
        record.fieldOfView = camera->GetFieldOfView();
        record.pixelHeight = int32_t(camera->GetPixelRect().height);
        record.mipBias = 0.0f;
        record.aspect = camera->GetAspect();
        m_Job.cameras.push_back(record);
    }
}

void TextureStreamingManager::IssueRequests()
{
    // With a cap of 1024, 1000 loads pending and 50 requests, only 24 are looked at. Signed
    // arithmetic lets a cap lowered below the pending count end at 0 instead of wrapping.
    const int64_t free = std::max<int64_t>(0, int64_t(MaxFileIORequests()) - int64_t(m_PendingLoads));
    const int64_t n = std::min<int64_t>(free, m_Results->requestCount);
    if (n < 1)
        return;
    TextureStreamingData& data = m_Data.Unshared();
    const auto& textures = data.GetTextures();
    const auto& inUse = data.GetTextureInUse();
    for (int64_t i = 0; i < n && size_t(i) < m_Results->requests.size(); ++i)
    {
        const int t = m_Results->requests[size_t(i)];
        // The request list is from the last job, and textures may have been removed or begun
        // loading since. Skipped entries still use up one of the n places.
        if (t < 0 || size_t(t) >= textures.size() || size_t(t) >= inUse.size() || inUse[size_t(t)] == 0 ||
            size_t(t) >= m_Results->textureResults.size() || textures[size_t(t)].IsLoadInFlight())
            continue;
        const int budgeted = m_Results->textureResults[size_t(t)].budgetedMip;
        if (budgeted == textures[size_t(t)].GetLoadedMip())
            continue;
        RequestMip(t, budgeted);
    }
}

void TextureStreamingManager::RequestMip(int slot, int level)
{
    if (slot < 0 || size_t(slot) >= m_StreamingTextures.size() || m_StreamingTextures[size_t(slot)] == nullptr)
        return;
    // The master limit always wins: a budgeted level of 0 with a limit of 1 asks for level 1.
    level = std::max(level, GetMasterTextureLimit());
    // If the loader refuses, the slot is left unchanged and is not counted as pending, so a later
    // frame can ask again.
    if (!m_Loader->RequestMip(*m_StreamingTextures[size_t(slot)], level))
        return;
    m_Data.Unshared().GetTextures()[size_t(slot)].requestedMip = uint8_t(level & 127);
    ++m_PendingLoads;
}

// Marks finished loads as loaded and returns how many are still running. Counting afresh, instead
// of subtracting, also drops textures that were unregistered in the middle of a load.
uint64_t TextureStreamingManager::CountPendingLoads()
{
    TextureStreamingData& data = m_Data.Unshared();
    auto& textures = data.GetTextures();
    uint64_t count = 0;
    // Every live slot, not only those of the last job's snapshot: a texture registered while
    // no job runs (streaming off, restoring) must still see its load complete.
    for (size_t i = 0; i < textures.size(); ++i)
    {
        if (!textures[i].IsValid() || !textures[i].IsLoadInFlight())
            continue;
        Texture2D* texture = i < m_StreamingTextures.size() ? m_StreamingTextures[i] : nullptr;
        if (texture != nullptr && m_Loader->IsLoadComplete(*texture))
            textures[i].SetLoadedMip(textures[i].GetRequestedMip());
        else
            ++count;
    }
    return count;
}

void TextureStreamingManager::ResetToLimit()
{
    TextureStreamingData& data = m_Data.Unshared();
    if (data.GetTextures().empty())
        return;
    // The job may still be writing these results, so it has to finish before they are overwritten.
    CompleteJob();
    const uint8_t level = uint8_t(std::min(GetMasterTextureLimit(), 127));
    auto& results = m_Results->textureResults;
    for (size_t i = 0; i < data.GetTextures().size() && i < results.size(); ++i)
        if (data.GetTextures()[i].IsValid())
            results[i].desiredMip = results[i].budgetedMip = level;
    // Brings the copy in line, so that CountUnrestored compares against the new levels and not
    // those of the last job.
    CopyBudgetedMips();
}

// Requests the master limit level for textures that are neither at level 0 nor already asked for
// it, up to the free places under the request cap. Later frames deal with the rest.
void TextureStreamingManager::Restore()
{
    TextureStreamingData& data = m_Data.Unshared();
    const size_t count = data.GetTextures().size();
    if (count == 0)
        return;
    const int64_t n = std::max<int64_t>(0, int64_t(MaxFileIORequests()) - int64_t(m_PendingLoads));
    // The job's order is used only if it covers exactly the current slots; otherwise textures were
    // added since and plain slot order is used.
    const bool ordered = m_Results->order.size() == count;
    const int level = GetMasterTextureLimit();
    int64_t handled = 0;
    for (size_t i = 0; i < count && handled < n; ++i)
    {
        const size_t t = ordered ? size_t(m_Results->order[i]) : i;
        if (t >= count)
            continue;
        const StreamingTexture& texture = m_Data->GetTextures()[t];
        if (!texture.IsValid() || texture.GetLoadedMip() == 0 || texture.GetRequestedMip() == 0)
            continue;
        RequestMip(int(t), level);
        // Counts attempts, including those the loader refuses, so one call never makes more than n
        // requests.
        ++handled;
    }
}

// Waits for a running job, since the results it reads are written by that job.
void TextureStreamingManager::GetStreamedTextureStates(std::vector<StreamedTextureState>& out)
{
    CompleteJob();
    out.clear();
    const auto& textures = m_Data->GetTextures();
    const auto& results = m_Results->textureResults;
    for (size_t i = 0; i < textures.size() && i < m_StreamingTextures.size(); ++i)
    {
        if (!textures[i].IsValid() || m_StreamingTextures[i] == nullptr)
            continue;
        StreamedTextureState state;
        state.texture = m_StreamingTextures[i];
        state.loadedMip = textures[i].GetLoadedMip();
        state.requestedMip = textures[i].GetRequestedMip();
        // A texture registered after the last job has no result yet, so its requested level stands
        // in for both values.
        state.desiredMip = i < results.size() ? results[i].desiredMip : state.requestedMip;
        state.budgetedMip = i < results.size() ? results[i].budgetedMip : state.requestedMip;
        out.push_back(state);
    }
}

// Adds the non-streaming total to the size of each streamed texture at its loaded level. Loads
// still in flight count at the old level, and no wait for the job is needed because m_Results is
// not read.
uint64_t TextureStreamingManager::GetLoadedMemory() const
{
    uint64_t total = m_NonStreamingMemory;
    for (const StreamingTexture& texture : m_Data->GetTextures())
        if (texture.IsValid())
            total += texture.SizeAt(texture.GetLoadedMip());
    return total;
}

// ---- The singleton ----

TextureStreamingManager& GetTextureStreamingManager()
{
    return *s_Manager;
}

TextureStreamingManager* GetTextureStreamingManagerPtr()
{
    return s_Manager;
}

void CreateTextureStreamingManager()
{
    // A second call keeps the existing manager and its registrations.
    if (s_Manager == nullptr)
        s_Manager = KOLVI_NEW(TextureStreamingManager, kMemTextureStreaming)();
}

void DestroyTextureStreamingManager()
{
    if (s_Manager == nullptr)
        return;
    TextureStreamingManager* manager = s_Manager;
    // Cleared before deletion, so service calls made while the destructor runs find no manager
    // instead of one half destroyed.
    s_Manager = nullptr;
    KOLVI_DELETE(manager, kMemTextureStreaming);
}

namespace
{
    // Every call finds the singleton, as the callers did before they reached it through the
    // service: before the Texture2D class initialises and after its cleanup there is none.
    class SingletonTextureStreaming : public TextureStreamingService
    {
      public:
        void UpdateTextureStreaming() override
        {
            if (s_Manager != nullptr)
                s_Manager->Update();
        }
        void StartStreaming() override { CreateTextureStreamingManager(); }
        void StopStreaming() override { DestroyTextureStreamingManager(); }
        void AddTexture(Texture2D& texture) override
        {
            if (s_Manager != nullptr)
                s_Manager->AddTexture(texture);
        }
        void RemoveTexture(Texture2D& texture) override
        {
            if (s_Manager != nullptr)
                s_Manager->RemoveTexture(texture);
        }
        void AddRenderer(Renderer& renderer) override
        {
            if (s_Manager != nullptr)
                s_Manager->AddRenderer(renderer);
        }
        void RemoveRenderer(Renderer& renderer) override
        {
            if (s_Manager != nullptr)
                s_Manager->RemoveRenderer(renderer);
        }
        void OnMaterialTextureChanged(Material& material) override
        {
            if (s_Manager != nullptr)
                s_Manager->OnMaterialTextureChanged(material);
        }
        void ApplyQualitySettings(const QualitySetting& level) override
        {
            if (s_Manager != nullptr)
                s_Manager->ApplyQualitySettings(level);
        }
        bool IsStreamingActive() override
        {
            const TextureStreamingManager* manager = s_Manager;
            return manager != nullptr && manager->IsStreamingActive();
        }
        int GetInitialMipLevel() override
        {
            const TextureStreamingManager* manager = s_Manager;
            // Without a manager nothing is streamed, so textures start at their full level 0.
            return manager != nullptr ? manager->GetInitialMipLevel() : 0;
        }
    };
    SingletonTextureStreaming s_SingletonTextureStreaming;
} // namespace

void InstallTextureStreamingService()
{
    // Hands over the address of a static object, so the service needs no freeing. It can be
    // installed before a manager exists, since each method copes with there being none.
    TextureStreamingService::Set(&s_SingletonTextureStreaming);
}
