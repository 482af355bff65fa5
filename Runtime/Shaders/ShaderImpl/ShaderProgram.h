#pragma once
// Program variants. A ShaderProgram is one stage slot of a pass: its compiled variants
// (ShaderSubProgram), each for one keyword set, a cache of the variant chosen per
// requested keyword set, and the keyword sets whose variant turned out unusable here.
// A ShaderSubProgram creates its device program on first use.
//
// Best fit for requested keywords R of a variant with keywords K: popcount(K & R) minus
// 16 x popcount(K & ~R); the earlier variant wins ties; missing sets are never chosen.
//
// Ownership: programs are reference counted by the passes holding them; a program owns
// its variants; a variant owns its parameter record and device program (destroyed
// through the device). Threading: variant lists are read under the read/write lock.

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuProgram;
class GpuProgramParamRecord;
class ParamLookupCache;

const int kShaderChannelRemapCount = 14;
const int kPerRendererTextureSlotCount = 8;
const int kMaxMaterialTextures = 64;

// A texture unit and its sampler unit (-1: empty).
struct SubProgramTextureSlot
{
    int32_t texture = -1;
    int32_t sampler = -1;
};

// A material texture a variant reads: its index in the shader's material texture list.
struct SubProgramMaterialTexture
{
    int32_t index = -1;
    int32_t texture = -1;
    int32_t sampler = -1;
};

class ShaderSubProgram
{
  public:
    // usedIds: the owning pass's sorted list of property ids read (extended at creation).
    ShaderSubProgram(const char* name, int programType, const std::vector<uint8_t>& code, std::vector<int32_t>* usedIds,
                     const ShaderKeywordSet& keywords);
    ~ShaderSubProgram();
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    void EnsureGpuProgram();
    void CreateGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParamRecord& GetParameters() { return *m_Parameters; }
    const GpuProgramParamRecord* GetParametersPtr() const { return m_Parameters; }
    // Where the parameters' properties were found in the sheets of the last apply (the
    // thread applying passes only).
    ParamLookupCache& GetLookupCache() { return *m_LookupCache; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int GetProgramType() const { return m_ProgramType; }
    int GetChannelSourceMask() const { return m_ChannelSourceMask; }
    void SetChannelSourceMask(int mask) { m_ChannelSourceMask = mask; }
    int* GetVertexInputRemap() { return m_VertexInputRemap; }

    // Binding tables filled by the shader's batching analysis.
    void ResetBindingTables();
    // Ignored once the 64 entries are used.
    void AddMaterialTexture(int index, int textureSlot, int samplerSlot);

    // Slots in the order of the per-renderer texture names (lightmaps, probes, reflection
    // cubes, shadow mask).
    SubProgramTextureSlot perRendererTextures[kPerRendererTextureSlotCount];
    int32_t perRendererTextureCount = 0;
    int32_t perMaterialBufferBinding = -1;
    int32_t perDrawBufferBinding = -1;
    int32_t otherBuiltinBufferBinding = -1;
    int32_t otherBuiltinBufferKind = 0;  // the instancing buffer's matrix bits
    int32_t otherBuiltinBufferIndex = 0; // its struct size
    SubProgramMaterialTexture materialTextures[kMaxMaterialTextures];
    int32_t materialTextureCount = 0;

  private:
    GpuProgramParamRecord* m_Parameters;
    std::unique_ptr<ParamLookupCache> m_LookupCache;
    bool m_ParametersFromDevice = false;
    int m_ChannelSourceMask = -1;
    GpuProgram* m_GpuProgram = nullptr;
    int m_VertexInputRemap[kShaderChannelRemapCount];
    ShaderKeywordSet m_Keywords;
    int m_ProgramType;
    std::vector<uint8_t> m_Code;
    std::string m_Name;
    std::vector<int32_t>* m_UsedIds;
};

// The variants chosen per requested keyword set: an open-addressing table keyed by the whole
// set (its empty key has every bit set), hashed with xxHash32; 32 buckets to start, doubled
// before an insert would leave it more than half full, back to 32 when emptied.
class ShaderVariantCache
{
  public:
    explicit ShaderVariantCache(MemLabelId label);
    ~ShaderVariantCache();
    ShaderVariantCache(const ShaderVariantCache&) = delete;
    ShaderVariantCache& operator=(const ShaderVariantCache&) = delete;

    ShaderSubProgram* Find(const ShaderKeywordSet& keywords) const;
    // Replaces the value of an equal key.
    void Insert(const ShaderKeywordSet& keywords, ShaderSubProgram* sub);
    void Clear();
    size_t GetBucketCount() const { return m_BucketCount; }
    size_t GetSize() const { return m_Size; }

    static uint32_t Hash(const ShaderKeywordSet& keywords);

  private:
    struct Bucket
    {
        ShaderKeywordSet key;
        ShaderSubProgram* value;
    };
    static const size_t kStartBuckets = 32;
    void Allocate(size_t count);
    size_t FindSlot(const Bucket* buckets, size_t count, const ShaderKeywordSet& keywords) const;

    MemLabelId m_Label;
    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Size = 0;
};

class alignas(64) ShaderProgram
{
  public:
    // `label`: the label of the variant lists' storage.
    ShaderProgram(MemLabelId label, int reserveCount, int stage);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // Counted under the shader label and started on a cache line of its own, as every draw
    // reads the program's variant lists.
    static void* operator new(size_t size);
    static void operator delete(void* pointer) noexcept;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void AddSubProgram(ShaderSubProgram* sub);
    void UpdateShadowVariantFlag();
    bool IsKeywordDependent() const { return m_HasVariants && !m_SubPrograms.empty(); }
    ShaderSubProgram* FindBestSubProgram(const ShaderKeywordSet& keywords);
    // status 0 found, 2 no usable variant (a failed variant is returned uncached).
    ShaderSubProgram* FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* usedKeywords, int& status);
    void AddMissingKeywordSet(const ShaderKeywordSet& keywords);
    bool HasAnyKeywordSet(const std::vector<ShaderKeywordSet>& list) const;
    void RemoveSubPrograms(const std::vector<ShaderKeywordSet>& list);
    // The keyword sets no variant may be used for, read under the read lock: the list is
    // valid until UnlockMissingKeywordSets.
    const dynamic_array<ShaderKeywordSet>& LockMissingKeywordSets() const;
    void UnlockMissingKeywordSets() const;

    int GetStage() const { return m_Stage; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    ShaderSubProgram* GetSubProgram(size_t i) const { return m_SubPrograms[i]; }
    size_t GetCacheBucketCount() const { return m_Cache.GetBucketCount(); }

  private:
    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    dynamic_array<ShaderSubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_KeywordSets;
    ShaderVariantCache m_Cache;
    // The last answer of the cache and its keywords.
    ShaderKeywordSet m_LastKeywords;
    ShaderSubProgram* m_LastChosen = nullptr;
    dynamic_array<ShaderKeywordSet> m_MissingKeywordSets;
    mutable ReadWriteSpinLock m_VariantLock;
    int m_GpuProgramID = -1;
    int m_Stage;
    bool m_HasVariants = false;
    bool m_HasShadowVariants = false;
};

// Hands a variant to the device for deletion (after the commands that use it); deletes it
// at once without a device.
void DestroyShaderSubProgram(ShaderSubProgram* sub);
