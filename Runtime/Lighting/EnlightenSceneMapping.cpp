/*
 * Keeps flat arrays of renderers, systems, atlases, terrain chunks and probeset hashes that refer
 * to one another by array index, for one or more scenes at once. Reading goes through Transfer,
 * which checks those indices and then builds a sorted lookup from renderer ID to record. AddScene
 * appends another mapping with its indices moved past the existing entries and notes the range it
 * took; RemoveScene cuts such a range out and moves the later entries back. The lookup holds
 * positions in the renderer array, so it is rebuilt whenever that array changes. Queries hand out
 * pointers into the arrays, which last only until the next change.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <vector>

namespace
{
    // Binds to a renderer record by reference, so a read through Transfer lands directly in the
    // bound element.
    struct StoredRenderer
    {
        EnlightenRendererInformation& r;
        static const char* GetTypeString() { return "EnlightenRendererInformation"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The record holds a plain instance ID, but it is serialized as an object reference.
            // The ID is taken back afterwards because reading or remapping can change what the
            // reference points to.
            PPtr<Object> renderer(r.renderer);
            transfer.Transfer(renderer, "renderer");
            r.renderer = renderer.GetInstanceID();
            MathTransfer::Vector4 st{r.dynamicLightmapSTInSystem};
            transfer.Transfer(st, "dynamicLightmapSTInSystem");
            transfer.Transfer(r.systemId, "systemId");
            transfer.Transfer(r.instanceHash, "instanceHash");
        }
    };

    // A stored element: the record type binds the element in place for each back end.
    template <class Record, class Element> struct StoredElement
    {
        Element value{};
        static const char* GetTypeString() { return Record::GetTypeString(); }
        template <class T> void Transfer(T& t)
        {
            Record record{value};
            record.Transfer(t);
        }
    };

    // Serializes an array by way of a temporary vector of wrapped elements, so the element types
    // need no Transfer of their own.
    template <class Record, class Element, class TransferFunction>
    void TransferRecords(TransferFunction& transfer, dynamic_array<Element>& values, const char* name)
    {
        std::vector<StoredElement<Record, Element>> stored(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            stored[i].value = values[i];
        transfer.Transfer(stored, name);
        transfer.Align();
        // Copies back when the pass may have altered the elements: a read can also change their
        // number, and a remap pass changes the object references. A plain write leaves the array
        // untouched.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        {
            // Leaving the new elements uninitialized is fine here because the loop below assigns
            // each one.
            values.resize_uninitialized(stored.size());
            for (size_t i = 0; i < stored.size(); ++i)
                values[i] = stored[i].value;
        }
    }

    struct StoredSystem
    {
        EnlightenSystemInformation& s;
        static const char* GetTypeString() { return "EnlightenSystemInformation"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(s.rendererIndex, "rendererIndex");
            transfer.Transfer(s.rendererSize, "rendererSize");
            transfer.Transfer(s.atlasIndex, "atlasIndex");
            transfer.Transfer(s.atlasOffsetX, "atlasOffsetX");
            transfer.Transfer(s.atlasOffsetY, "atlasOffsetY");
            transfer.Transfer(s.inputSystemHash, "inputSystemHash");
            transfer.Transfer(s.radiositySystemHash, "radiositySystemHash");
        }
    };

    struct StoredHash
    {
        Hash128& h;
        static const char* GetTypeString() { return "Hash128"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            SerializeTraits<Hash128>::Transfer(h, transfer);
        }
    };

    struct StoredAtlas
    {
        EnlightenSystemAtlasInformation& a;
        static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(a.atlasSize, "atlasSize");
            transfer.Transfer(a.atlasHash, "atlasHash");
            transfer.Transfer(a.firstSystemId, "firstSystemId");
        }
    };

    struct StoredTerrain
    {
        EnlightenTerrainChunksInformation& t;
        static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(t.firstSystemId, "firstSystemId");
            transfer.Transfer(t.numChunksInX, "numChunksInX");
            transfer.Transfer(t.numChunksInY, "numChunksInY");
        }
    };

    // Erases [first, end) after clamping both ends to the array. With 5 elements, (3, 9) erases
    // elements 3 and 4, while (7, 9) becomes (5, 5) and erases nothing. An end below first also
    // gives an empty range.
    template <class T> void EraseRange(dynamic_array<T>& values, size_t first, size_t end)
    {
        first = std::min(first, values.size());
        end = std::min(std::max(end, first), values.size());
        values.erase(values.begin() + first, values.begin() + end);
    }
} // namespace

// Returns the position of the first range with this handle, the form RemoveScene takes, or -1.
// RemoveScene ignores -1, so the result can be passed on unchecked.
int FindSceneRange(const dynamic_array<SceneRange>& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

// Replaces the whole list with a single range that starts at 0 in both arrays. In this mapping, A
// counts systems and B counts probesets. When both counts are zero the list is left as it was, not
// emptied.
void SetSceneRange(dynamic_array<SceneRange>& ranges, int32_t sceneHandle, int32_t countA, int32_t countB)
{
    if (countA == 0 && countB == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneRange{sceneHandle, 0, countA, 0, countB});
}

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray),
      m_SceneRanges(kMemDynamicArray), m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray),
      m_RendererIndex(kMemDynamicArray)
{
}

template <class TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TransferRecords<StoredRenderer>(transfer, m_Renderers, "m_Renderers");
    TransferRecords<StoredSystem>(transfer, m_Systems, "m_Systems");
    TransferRecords<StoredHash>(transfer, m_Probesets, "m_Probesets");
    TransferRecords<StoredAtlas>(transfer, m_SystemAtlases, "m_SystemAtlases");
    TransferRecords<StoredTerrain>(transfer, m_TerrainChunks, "m_TerrainChunks");
    if (transfer.IsReading())
    {
        // Scene ranges are not among the transferred fields, so old ones would describe arrays
        // that have just been replaced. ResetSceneRange can make a new range from the loaded
        // counts.
        m_SceneRanges.clear();
        // Must come before the index is built: on damaged data it empties the arrays, and the
        // index then comes out empty too.
        ValidateIndices();
        BuildRendererIndex();
    }
}

// The template body lives in this source file, so its instances have to be generated here for
// callers elsewhere to link.
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping)

bool EnlightenSceneMapping::ValidateIndices()
{
    // Holds the text for the last check that failed, so several faults still give one message.
    const char* fault = nullptr;
    // Sums and products are compared in 64 bits because 32-bit ones could wrap and pass. A
    // rendererIndex of 4294967295 with a rendererSize of 2 would wrap to 1, and 65536 by 65536
    // chunks would wrap to 0.
    const int64_t renderers = int64_t(m_Renderers.size()), systems = int64_t(m_Systems.size()),
                  atlases = int64_t(m_SystemAtlases.size());
    for (const EnlightenRendererInformation& r : m_Renderers)
        if (r.systemId < 0 || r.systemId >= systems)
            fault = "a renderer's system";
    for (const EnlightenSystemInformation& s : m_Systems)
        if (int64_t(s.rendererIndex) + int64_t(s.rendererSize) > renderers || s.atlasIndex < 0 ||
            s.atlasIndex >= atlases)
            fault = "a system's renderers or atlas";
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
        if (a.firstSystemId < 0 || a.firstSystemId >= systems)
            fault = "an atlas's first system";
    // A terrain owns a run of numChunksInX * numChunksInY consecutive systems, so the whole run
    // has to fit, not just its first system.
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
        if (t.firstSystemId < 0 || t.numChunksInX < 1 || t.numChunksInY < 1 ||
            int64_t(t.firstSystemId) + int64_t(t.numChunksInX) * int64_t(t.numChunksInY) > systems)
            fault = "a terrain's chunk systems";
    if (fault == nullptr)
        return true;
    ErrorStringFormat("The realtime GI scene mapping is damaged (%s lies outside its array); it is ignored.", fault);
    // One bad index drops the entire mapping, since the arrays depend on each other and cannot be
    // kept in part.
    Clear();
    return false;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererIndex.clear();
}

// Builds (renderer ID, position) pairs sorted by ID for binary search. IDs 7, 3, 7 give (7,0),
// (3,1), (7,2), which sort to (3,1), (7,0), (7,2) and are reduced to (3,1), (7,0).
void EnlightenSceneMapping::BuildRendererIndex()
{
    m_RendererIndex.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndex.push_back({m_Renderers[i].renderer, int32_t(i)});
    // The sort has to be stable: equal IDs stay in array order, so the unique step below keeps the
    // record with the lowest position.
    std::stable_sort(m_RendererIndex.begin(), m_RendererIndex.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
                     { return a.first < b.first; });
    auto end = std::unique(m_RendererIndex.begin(), m_RendererIndex.end(),
                           [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
                           { return a.first == b.first; });
    // std::unique only moves the kept pairs to the front; this cuts off the leftovers.
    m_RendererIndex.resize_uninitialized(size_t(end - m_RendererIndex.begin()));
}

// Binary search, valid only while m_RendererIndex is sorted and matches m_Renderers. Returns null
// for an unknown ID; for an ID with several records it returns the first.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t rendererInstanceID) const
{
    auto it = std::lower_bound(m_RendererIndex.begin(), m_RendererIndex.end(), rendererInstanceID,
                               [](const std::pair<int32_t, int32_t>& e, int32_t id) { return e.first < id; });
    if (it == m_RendererIndex.end() || it->first != rendererInstanceID || size_t(it->second) >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[size_t(it->second)];
}

// Gives a default-constructed hash when the renderer is unknown or its system index is out of
// range.
Hash128 EnlightenSceneMapping::GetRendererSystemHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(rendererInstanceID);
    if (info == nullptr || info->systemId < 0 || size_t(info->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[size_t(info->systemId)].inputSystemHash;
}

// Accepts any index, including negative ones, and returns null when the system or its first
// renderer is out of range. The terrain lookups rely on this to pass firstSystemId unchecked.
const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemFirstRenderer(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

uint32_t EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return m_Systems[size_t(systemIndex)].rendererSize;
}

// Linear search; if several systems share a hash, for instance because two added scenes contain
// the same one, the lowest index wins.
int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[size_t(index)];
}

// Takes null so that the result of FindSystem can be passed straight in, as FindSystemAtlas does.
const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// Element i of the output belongs to system i, so positions can be used as system indices.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

// Matches only the hash of a terrain's first system; the hash of a later chunk gives false. The
// outputs are written only on success.
bool EnlightenSceneMapping::FindTerrainChunksByHash(const Hash128& inputSystemHash, int& outX, int& outY) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
        if (t.firstSystemId >= 0 && size_t(t.firstSystemId) < m_Systems.size() &&
            m_Systems[size_t(t.firstSystemId)].inputSystemHash == inputSystemHash)
        {
            outX = t.numChunksInX;
            outY = t.numChunksInY;
            return true;
        }
    return false;
}

// A terrain is recognized by the first renderer of its first system. outX and outY may be null
// when the caller needs only the system index.
bool EnlightenSceneMapping::FindTerrainChunksByRenderer(int32_t rendererInstanceID, int& outFirstSystem, int* outX,
                                                        int* outY) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemFirstRenderer(t.firstSystemId);
        if (first == nullptr || first->renderer != rendererInstanceID)
            continue;
        outFirstSystem = t.firstSystemId;
        if (outX != nullptr)
            *outX = t.numChunksInX;
        if (outY != nullptr)
            *outY = t.numChunksInY;
        return true;
    }
    return false;
}

// Finds which chunk of the terrain the system is and returns the part of the terrain it covers, as
// scale in x, y and offset in z, w. The hash is looked up only within this terrain's own run of
// systems.
bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t terrainInstanceID, const Hash128& inputSystemHash,
                                                       Vector4f& outScaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemFirstRenderer(t.firstSystemId);
        if (first == nullptr || first->renderer != terrainInstanceID || t.numChunksInX < 1 || t.numChunksInY < 1)
            continue;
        const int count = t.numChunksInX * t.numChunksInY;
        for (int j = 0; j < count; ++j)
        {
            const size_t system = size_t(t.firstSystemId) + size_t(j);
            if (system >= m_Systems.size() || m_Systems[system].inputSystemHash != inputSystemHash)
                continue;
            const float x = float(t.numChunksInX), y = float(t.numChunksInY);
            // Chunks are numbered row by row along X. With 4 by 2 chunks, j = 5 is column 1 of row
            // 1, which gives (0.25, 0.5, 0.25, 0.5).
            outScaleOffset = Vector4f(1.0f / x, 1.0f / y, float(j % t.numChunksInX) / x, float(j / t.numChunksInX) / y);
            return true;
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetDynamicLightmapScaleOffset(const Renderer* owner,
                                                              const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    // A renderer that places itself in its lightmap (a baked index of its own) reports that
    // scale-offset; the system's record is relative to it.
    if (owner == nullptr || owner->GetRendererData().lightmapIndex >= 0xFFFE)
        return st;
    const Vector4f& own = owner->GetRendererData().lightmapST;
    // Both scales are divisors below, so a zero in either one falls back to the system's record.
    if (own.x == 0.0f || own.y == 0.0f)
        return st;
    // Solves for the transform that, applied after the renderer's own, yields st. In X, with own
    // scale 0.5 and offset 0.25 and st scale 0.25 and offset 0.5, the result is scale 0.5 and
    // offset 0.5 - 0.5 * 0.25 = 0.375. Check: 0.5 * (0.5u + 0.25) + 0.375 = 0.25u + 0.5.
    return Vector4f(st.x / own.x, st.y / own.y, st.z - (own.z / own.x) * st.x, st.w - (own.w / own.y) * st.y);
}

// Appends the other mapping as one scene; its own scene ranges are not carried over. It must be a
// different object, because the loops read its arrays while growing these.
void EnlightenSceneMapping::AddScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes are taken before anything is appended, as they are the offsets for the incoming
    // indices. With 3 systems present, an incoming systemId of 1 becomes 4.
    const uint32_t R = uint32_t(m_Renderers.size());
    const int32_t S = int32_t(m_Systems.size()), A = int32_t(m_SystemAtlases.size()), P = int32_t(m_Probesets.size());
    m_SceneRanges.push_back(
        SceneRange{sceneHandle, S, int32_t(other.m_Systems.size()), P, int32_t(other.m_Probesets.size())});
    for (EnlightenRendererInformation r : other.m_Renderers)
    {
        r.systemId += S;
        m_Renderers.push_back(r);
    }
    for (EnlightenSystemInformation s : other.m_Systems)
    {
        s.rendererIndex += R;
        s.atlasIndex += A;
        m_Systems.push_back(s);
    }
    for (EnlightenSystemAtlasInformation a : other.m_SystemAtlases)
    {
        a.firstSystemId += S;
        m_SystemAtlases.push_back(a);
    }
    for (EnlightenTerrainChunksInformation t : other.m_TerrainChunks)
    {
        t.firstSystemId += S;
        m_TerrainChunks.push_back(t);
    }
    for (const Hash128& h : other.m_Probesets)
        m_Probesets.push_back(h);
    BuildRendererIndex();
}

// Removes one scene's entries and renumbers what followed them. The result tells how atlas indices
// moved. If the first scene has 2 systems and 1 atlas and another follows, removing the first
// returns threshold 1 and delta -1: old atlas index 1 is now 0. An invalid rangeIndex changes
// nothing.
LightmapIndexShift EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    LightmapIndexShift shift;
    if (rangeIndex < 0 || size_t(rangeIndex) >= m_SceneRanges.size())
        return shift;
    const SceneRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    const int32_t f = range.firstA, n = range.countA, g = range.firstB, m = range.countB;
    int32_t d = 0, amax = -1;
    if (n > 0 && f >= 0 && size_t(f) + size_t(n) <= m_Systems.size())
    {
        // The scene's renderers are taken as one block, from the first system's start to the last
        // system's end. This relies on systems and renderers being stored in the same order. Both
        // ends must be read before the erasing below.
        const uint32_t r0 = m_Systems[size_t(f)].rendererIndex;
        const EnlightenSystemInformation& lastSystem = m_Systems[size_t(f + n - 1)];
        const uint32_t r1 = std::max(r0, lastSystem.rendererIndex + lastSystem.rendererSize);
        int32_t amin = int32_t(m_SystemAtlases.size());
        // Atlas use is not recorded in the range, so the block to remove is found from the lowest
        // and highest atlas index among the scene's systems.
        for (int32_t s = f; s < f + n; ++s)
        {
            amin = std::min(amin, m_Systems[size_t(s)].atlasIndex);
            amax = std::max(amax, m_Systems[size_t(s)].atlasIndex);
        }
        amax = std::max(amax, int32_t(0));
        amin = std::min(amin, amax);
        d = amax + 1 - amin;
        EraseRange(m_Renderers, r0, r1);
        EraseRange(m_Systems, size_t(f), size_t(f + n));
        EraseRange(m_SystemAtlases, size_t(amin), size_t(amax) + 1);
        // After the erase, position r0 holds the first renderer of the scenes that followed.
        // Entries before it refer to earlier systems and keep their indices.
        for (size_t i = r0; i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= n;
        for (size_t i = size_t(f); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= (r1 - r0);
            m_Systems[i].atlasIndex -= d;
        }
        for (size_t i = size_t(amin); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= n;
        dynamic_array<EnlightenTerrainChunksInformation> kept(kMemDynamicArray);
        // Terrains inside the removed systems are dropped, those after them move down by n, and
        // those before stay as they are.
        for (EnlightenTerrainChunksInformation t : m_TerrainChunks)
        {
            if (t.firstSystemId >= f && t.firstSystemId < f + n)
                continue;
            if (t.firstSystemId >= f + n)
                t.firstSystemId -= n;
            kept.push_back(t);
        }
        m_TerrainChunks.swap(kept);
    }
    if (m > 0)
        EraseRange(m_Probesets, size_t(std::max(g, int32_t(0))), size_t(std::max(g, int32_t(0))) + size_t(m));
    // The removed range is already gone from the list, so rangeIndex now names the scene that came
    // after it. A range with a zero count is not moved; its start is never read while the count is
    // zero.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].countA >= 1)
            m_SceneRanges[i].firstA -= n;
        if (m_SceneRanges[i].countB >= 1)
            m_SceneRanges[i].firstB -= m;
    }
    BuildRendererIndex();
    // With the last scene gone, no later atlas index has moved, so the default shift is returned.
    if (n > 0 && !wasLast)
    {
        shift.threshold = uint32_t(amax + 1);
        shift.delta = -d;
    }
    return shift;
}

void EnlightenSceneMapping::ResetSceneRange(int32_t sceneHandle)
{
    // Needed because SetSceneRange returns early for an empty mapping, which would otherwise keep
    // its old ranges.
    m_SceneRanges.clear();
    SetSceneRange(m_SceneRanges, sceneHandle, int32_t(m_Systems.size()), int32_t(m_Probesets.size()));
}

void EnlightenSceneMapping::CopyFrom(const EnlightenSceneMapping& other)
{
    // Assigning an array from its own iterators would read elements while they are being replaced.
    if (&other == this)
        return;
    m_Renderers.assign(other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.assign(other.m_Systems.begin(), other.m_Systems.end());
    m_Probesets.assign(other.m_Probesets.begin(), other.m_Probesets.end());
    m_SceneRanges.assign(other.m_SceneRanges.begin(), other.m_SceneRanges.end());
    m_SystemAtlases.assign(other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.assign(other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    // The index is derived data, so it is rebuilt from the copied renderers instead of being
    // copied.
    BuildRendererIndex();
}
