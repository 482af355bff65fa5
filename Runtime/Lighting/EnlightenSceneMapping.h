#pragma once
// EnlightenSceneMapping: how the renderers of the open scenes map onto the realtime-GI
// systems, the systems onto their lightmap atlases, and terrains onto grids of chunk systems.
// Every index inside is a position in the mapping's own arrays; adding and removing a scene's
// slice (LightmapSettingsManager) concatenates or cuts the arrays and fixes the indices up.
// A renderer's dynamic lightmap index is a position in m_SystemAtlases.
//
// Stored indices are checked after every read (ValidateIndices): a mapping whose renderer,
// system, atlas or terrain references point outside their arrays loads empty with one error.
// Threading: main thread.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

class Renderer;

// Which slice a loaded scene owns in one of the settings' arrays. In the lightmap range table
// A is the slice of lightmaps (B unused); in the mapping's table A is systems, B probe sets.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t firstA = 0;
    int32_t countA = 0;
    int32_t firstB = 0;
    int32_t countB = 0;
};

// A shift of renderer lightmap indices: indices >= threshold (below the reserved 0xFFFE) move
// by delta. The null shift moves nothing.
struct LightmapIndexShift
{
    uint32_t threshold = 0xFFFFFFFFu;
    int32_t delta = 0;
};

// Position of the first record of the scene, or -1.
int FindSceneRange(const dynamic_array<SceneRange>& ranges, int32_t sceneHandle);
// With either count non-zero the table becomes exactly {scene, 0, countA, 0, countB};
// otherwise it is left alone.
void SetSceneRange(dynamic_array<SceneRange>& ranges, int32_t sceneHandle, int32_t countA, int32_t countB);

struct EnlightenRendererInformation
{
    int32_t renderer = 0; // instance ID
    Vector4f dynamicLightmapSTInSystem{1, 1, 0, 0};
    int32_t systemId = 0;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

class EnlightenSceneMapping
{
  public:
    EnlightenSceneMapping();

    // Stored form: the five arrays, each aligned to 4 after it. Reading back ends check the
    // indices and rebuild the renderer index.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

    void BuildRendererIndex();
    // Every stored index against its array; on the first that fails the mapping is emptied
    // and one error logged. True when it held.
    bool ValidateIndices();

    const EnlightenRendererInformation* GetRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetRendererSystemHash(int32_t rendererInstanceID) const;
    const EnlightenRendererInformation* GetSystemFirstRenderer(int systemIndex) const;
    uint32_t GetSystemRendererCount(int systemIndex) const;
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    bool FindTerrainChunksByHash(const Hash128& inputSystemHash, int& outX, int& outY) const;
    bool FindTerrainChunksByRenderer(int32_t rendererInstanceID, int& outFirstSystem, int* outX = nullptr,
                                     int* outY = nullptr) const;
    bool GetTerrainChunkScaleOffset(int32_t terrainInstanceID, const Hash128& inputSystemHash,
                                    Vector4f& outScaleOffset) const;
    // The record's scale-offset in the system, undone by the owner's own lightmap scale-offset
    // when it has one (owner may be null).
    static Vector4f GetDynamicLightmapScaleOffset(const Renderer* owner, const EnlightenRendererInformation& record);

    // Appends the other mapping as the scene's slice (a range record is always added).
    void AddScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Cuts out the slice of range record k; the shift for renderers' dynamic indices.
    LightmapIndexShift RemoveScene(int rangeIndex);
    void ResetSceneRange(int32_t sceneHandle);
    void CopyFrom(const EnlightenSceneMapping& other);
    void Clear();

    bool HasSystemsOrProbesets() const { return !m_Systems.empty() || !m_Probesets.empty(); }

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    dynamic_array<SceneRange>& GetSceneRanges() { return m_SceneRanges; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }

  private:
    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // (instance ID, position in m_Renderers), sorted by instance ID, each ID once.
    dynamic_array<std::pair<int32_t, int32_t>> m_RendererIndex;
};
