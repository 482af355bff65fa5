/*
 * Chooses and builds the compiled variant of one shader stage that best fits a set of requested
 * keywords. FindSubProgram is the main path: it tries the last answer, then the hash cache, then
 * scores the variants, and has the winner create its device program before remembering it. Keyword
 * sets whose variant proves unusable go into a missing list that scoring skips. The cache and the
 * last answer hold plain pointers to variants the program owns, so both are dropped before
 * variants are removed. Deletion goes through the device when there is one.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Core/HashFunctions.h"

#include <algorithm>
#include <cstring>

namespace
{
    const uint32_t kVariantHashSeed = 0x8F37154B;

    // For a request {A, B, C}, a variant {A, B} scores 2, one without keywords 0, and {A, B, C, D}
    // scores 3 - 16 = -13: one unrequested keyword cancels sixteen matches.
    int FitScore(const ShaderKeywordSet& variant, const ShaderKeywordSet& request)
    {
        int score = 0;
        for (int i = 0; i < ShaderKeywordSet::kWords; ++i)
            score += __builtin_popcountll(variant.words[i] & request.words[i]) -
                     16 * __builtin_popcountll(variant.words[i] & ~request.words[i]);
        return score;
    }

    // Having no device counts as the null renderer too. Callers use this to keep a variant whose
    // device program is null or unsupported, since there that says nothing about the variant.
    bool IsNullRenderer()
    {
        return !HasGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull;
    }
} // namespace

// ---------------------------------------------------------------------------------------

namespace
{
    // Marks a free bucket. A request without keywords is a valid key, so all-zero words could not
    // serve as the marker.
    ShaderKeywordSet CacheEmptyKey()
    {
        ShaderKeywordSet key;
        for (uint64_t& word : key.words)
            word = ~uint64_t(0);
        return key;
    }
} // namespace

uint32_t ShaderVariantCache::Hash(const ShaderKeywordSet& keywords)
{
    return ComputeXXHash32(keywords.words, sizeof(keywords.words), kVariantHashSeed);
}

ShaderVariantCache::ShaderVariantCache(MemLabelId label) : m_Label(label)
{
    Allocate(kStartBuckets);
}

ShaderVariantCache::~ShaderVariantCache()
{
    KOLVI_FREE(m_Label, m_Buckets);
}

// Overwrites m_Buckets without freeing it, so the caller frees or saves the old table. `count`
// must be a power of two because FindSlot wraps with count - 1 as a mask.
void ShaderVariantCache::Allocate(size_t count)
{
    m_Buckets = static_cast<Bucket*>(KOLVI_MALLOC(m_Label, count * sizeof(Bucket)));
    m_BucketCount = count;
    m_Size = 0;
    const ShaderKeywordSet empty = CacheEmptyKey();
    for (size_t i = 0; i < count; ++i)
        m_Buckets[i] = Bucket{empty, nullptr};
}

// The bucket holding `keywords`, or the empty one where it would go (linear probing; a table
// never more than half full always has one).
size_t ShaderVariantCache::FindSlot(const Bucket* buckets, size_t count, const ShaderKeywordSet& keywords) const
{
    static const ShaderKeywordSet kEmpty = CacheEmptyKey();
    // With 32 buckets a hash of 71 starts at 71 & 31 = 7, and bucket 31 is followed by bucket 0.
    size_t i = Hash(keywords) & (count - 1);
    while (!(buckets[i].key == keywords) && !(buckets[i].key == kEmpty))
        i = (i + 1) & (count - 1);
    return i;
}

ShaderSubProgram* ShaderVariantCache::Find(const ShaderKeywordSet& keywords) const
{
    // FindSlot also returns a free bucket on a miss, hence the key test. Looking up the marker key
    // itself ends on a free bucket, whose value is null.
    const Bucket& bucket = m_Buckets[FindSlot(m_Buckets, m_BucketCount, keywords)];
    return bucket.key == keywords ? bucket.value : nullptr;
}

void ShaderVariantCache::Insert(const ShaderKeywordSet& keywords, ShaderSubProgram* sub)
{
    if (keywords == CacheEmptyKey())
        return; // the empty key marks free buckets
    size_t slot = FindSlot(m_Buckets, m_BucketCount, keywords);
    if (m_Buckets[slot].key == keywords)
    {
        m_Buckets[slot].value = sub;
        return;
    }
    // A table of 32 takes 16 entries; the 17th gives 34 > 32 and moves everything to 64 buckets.
    // Replacing a value has returned above, so it cannot trigger growth.
    if ((m_Size + 1) * 2 > m_BucketCount)
    {
        // Allocate overwrites the pointer, the count and the size, so they are saved first. The
        // old table must live until its entries are rehashed, and `slot` has to be searched again
        // because it indexed the old table.
        Bucket* old = m_Buckets;
        const size_t oldCount = m_BucketCount, size = m_Size;
        Allocate(oldCount * 2);
        const ShaderKeywordSet empty = CacheEmptyKey();
        for (size_t i = 0; i < oldCount; ++i)
            if (!(old[i].key == empty))
                m_Buckets[FindSlot(m_Buckets, m_BucketCount, old[i].key)] = old[i];
        m_Size = size;
        KOLVI_FREE(m_Label, old);
        slot = FindSlot(m_Buckets, m_BucketCount, keywords);
    }
    m_Buckets[slot] = Bucket{keywords, sub};
    ++m_Size;
}

// Frees the table only; the variants belong to the ShaderProgram.
void ShaderVariantCache::Clear()
{
    KOLVI_FREE(m_Label, m_Buckets);
    Allocate(kStartBuckets);
}

// ---------------------------------------------------------------------------------------

ShaderSubProgram::ShaderSubProgram(const char* name, int programType, const std::vector<uint8_t>& code,
                                   std::vector<int32_t>* usedIds, const ShaderKeywordSet& keywords)
    : m_Parameters(new GpuProgramParamRecord()), m_LookupCache(std::make_unique<ParamLookupCache>()),
      m_Keywords(keywords), m_ProgramType(programType), m_Code(code), m_Name(name != nullptr ? name : ""),
      m_UsedIds(usedIds)
{
    for (int& remap : m_VertexInputRemap)
        remap = -1;
}

ShaderSubProgram::~ShaderSubProgram()
{
    if (m_GpuProgram != nullptr && HasGfxDevice())
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    // The record made by the constructor is deleted here, while one CreateGpuProgram took over
    // from the device goes back to the device.
    if (m_ParametersFromDevice && HasGfxDevice())
        GetGfxDevice().DestroyGpuProgramParameters(m_Parameters);
    else
        delete m_Parameters;
}

// Returns the tables to their declared defaults, so that a repeated analysis does not append after
// old material textures.
void ShaderSubProgram::ResetBindingTables()
{
    for (SubProgramTextureSlot& slot : perRendererTextures)
        slot = SubProgramTextureSlot();
    perRendererTextureCount = 0;
    perMaterialBufferBinding = -1;
    perDrawBufferBinding = -1;
    otherBuiltinBufferBinding = -1;
    otherBuiltinBufferKind = 0;
    otherBuiltinBufferIndex = 0;
    for (SubProgramMaterialTexture& texture : materialTextures)
        texture = SubProgramMaterialTexture();
    materialTextureCount = 0;
}

void ShaderSubProgram::AddMaterialTexture(int index, int textureSlot, int samplerSlot)
{
    if (materialTextureCount >= kMaxMaterialTextures)
        return;
    materialTextures[materialTextureCount++] = SubProgramMaterialTexture{index, textureSlot, samplerSlot};
}

void ShaderSubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram == nullptr)
        CreateGpuProgram();
}

// Without a device nothing happens and m_GpuProgram stays null, so a later EnsureGpuProgram tries
// again.
void ShaderSubProgram::CreateGpuProgram()
{
    if (m_GpuProgram != nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    GpuProgramCreationOutput output;
    // Filled by the thread that creates the program: the render thread when one owns the device.
    dynamic_array<int32_t> used(kMemTempJobAlloc);
    output.usedPropertyNames = &used;
    output.messageText = m_Name.c_str();
    output.vertexInputChannelMask = m_ChannelSourceMask;
    for (int i = 0; i < kShaderChannelCount && i < kShaderChannelRemapCount; ++i)
        output.attributeLocations[i] = m_VertexInputRemap[i];
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, m_Code.data(), m_Code.size(), output);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device.SetGpuProgramName(program, m_Name.c_str());
        for (int i = 0; i < kShaderChannelCount && i < kShaderChannelRemapCount; ++i)
            program->m_AttributeLocations[i] = m_VertexInputRemap[i];
    }
    m_GpuProgram = program;
    // The list is shared and must stay sorted without repeats. std::unique drops only neighbouring
    // equals, hence the sort first: {3, 7} plus {7, 2} becomes {2, 3, 7}.
    if (m_UsedIds != nullptr)
    {
        for (int32_t id : used)
            m_UsedIds->push_back(id);
        std::sort(m_UsedIds->begin(), m_UsedIds->end());
        m_UsedIds->erase(std::unique(m_UsedIds->begin(), m_UsedIds->end()), m_UsedIds->end());
    }
    // The old record is released according to its origin before the flag changes. Pointers
    // obtained earlier from GetParametersPtr dangle after this.
    if (output.parameters != nullptr)
    {
        if (m_ParametersFromDevice)
            device.DestroyGpuProgramParameters(m_Parameters);
        else
            delete m_Parameters;
        m_Parameters = output.parameters;
        m_ParametersFromDevice = true;
        output.parameters = nullptr;
    }
    if (output.vertexInputChannelMask != -1)
        m_ChannelSourceMask = output.vertexInputChannelMask;
    // The code is used up once a program object exists, even an unsupported one; swapping with an
    // empty vector also gives its memory back. After a null result the code and name stay for
    // another attempt.
    if (program != nullptr)
    {
        std::vector<uint8_t>().swap(m_Code);
        m_Name.clear();
    }
}

void DestroyShaderSubProgram(ShaderSubProgram* sub)
{
    if (sub == nullptr)
        return;
    // A threaded device deletes it after the commands already recorded that still use it.
    if (HasGfxDevice())
        GetGfxDevice().DestroySubProgram(sub);
    else
        DeleteShaderSubProgram(sub);
}

void DeleteShaderSubProgram(ShaderSubProgram* sub)
{
    delete sub;
}

// ---------------------------------------------------------------------------------------

void* ShaderProgram::operator new(size_t size)
{
    return KOLVI_MALLOC_ALIGNED(kMemShader, size, alignof(ShaderProgram));
}

void ShaderProgram::operator delete(void* pointer) noexcept
{
    MemFreeNoThrow(pointer, kMemShader);
}

ShaderProgram::ShaderProgram(MemLabelId label, int reserveCount, int stage)
    : m_Label(label), m_SubPrograms(label), m_KeywordSets(label), m_Cache(label), m_MissingKeywordSets(label),
      m_Stage(stage)
{
    // A negative count would become a huge size_t, so it is clamped to 0 before the cast.
    m_SubPrograms.reserve(size_t(std::max(reserveCount, 0)));
    m_KeywordSets.reserve(size_t(std::max(reserveCount, 0)));
}

ShaderProgram::~ShaderProgram()
{
    for (ShaderSubProgram* sub : m_SubPrograms)
        DestroyShaderSubProgram(sub);
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the writes of threads that released earlier visible to the
    // destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void ShaderProgram::AddSubProgram(ShaderSubProgram* sub)
{
    m_HasVariants = true;
    // A rejected variant is destroyed here, so the caller must not use `sub` afterwards.
    // AddMissingKeywordSet takes the write lock itself and therefore has to run before the lock
    // below is held.
    if (sub->GetGpuProgram() != nullptr && !sub->GetGpuProgram()->IsSupported() && !IsNullRenderer())
    {
        AddMissingKeywordSet(sub->GetKeywords());
        DestroyShaderSubProgram(sub);
        return;
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_VariantLock);
    // The two lists are parallel: index i names the same variant in both, which FindBestSubProgram
    // relies on.
    m_SubPrograms.push_back(sub);
    m_KeywordSets.push_back(sub->GetKeywords());
}

void ShaderProgram::UpdateShadowVariantFlag()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
        if (set.IsEnabled(kKeywordShadowsDepth) || set.IsEnabled(kKeywordShadowsScreen) ||
            set.IsEnabled(kKeywordShadowsCube))
            m_HasShadowVariants = true;
}

ShaderSubProgram* ShaderProgram::FindBestSubProgram(const ShaderKeywordSet& keywords)
{
    ReadWriteSpinLock::AutoReadLock lock(m_VariantLock);
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < m_KeywordSets.size(); ++i)
    {
        int score = FitScore(m_KeywordSets[i], keywords);
        // The first usable variant is accepted even with a negative score; the initial bestScore
        // of 0 is no threshold.
        if (best >= 0 && score <= bestScore)
            continue;
        if (std::find(m_MissingKeywordSets.begin(), m_MissingKeywordSets.end(), m_KeywordSets[i]) !=
            m_MissingKeywordSets.end())
            continue;
        best = int(i);
        bestScore = score;
    }
    return best < 0 ? nullptr : m_SubPrograms[size_t(best)];
}

ShaderSubProgram* ShaderProgram::FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* usedKeywords,
                                                int& status)
{
    status = 0;
    // A stage with neither a program ID nor variants gives null with status 0, unlike a failed
    // choice, which gives status 2.
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    // A keyword a native shader plug-in claims may select a variant the plain best fit
    // would not; a choice remembered for keywords without such a keyword does not stand for it.
    const auto choiceStands = [&](const ShaderSubProgram* chosen)
    {
        return !UsesReservedKeyword(keywords.words) || !ExtensionHandlesShaderStage(uint32_t(m_Stage)) ||
               UsesReservedKeyword(chosen->GetKeywords().words);
    };
    // A pass is applied with the same keywords many times in a row.
    if (m_LastChosen != nullptr && m_LastKeywords == keywords && choiceStands(m_LastChosen))
        return m_LastChosen;
    ShaderSubProgram* cached = m_Cache.Find(keywords);
    if (cached != nullptr && choiceStands(cached))
    {
        m_LastKeywords = keywords;
        m_LastChosen = cached;
        return cached;
    }
    ShaderSubProgram* sub = FindBestSubProgram(keywords);
    if (sub == nullptr)
    {
        status = 2;
        return nullptr;
    }
    sub->EnsureGpuProgram();
    // Without a device EnsureGpuProgram creates nothing, but IsNullRenderer is then true, so the
    // variant is still cached and returned with status 0.
    if ((sub->GetGpuProgram() == nullptr || !sub->GetGpuProgram()->IsSupported()) && !IsNullRenderer())
    {
        AddMissingKeywordSet(keywords);
        // Scoring tests the variant's own set against the missing list. It is recorded only when
        // the caller asks for the used keywords, and then the next search passes over this
        // variant.
        if (usedKeywords != nullptr)
        {
            AddMissingKeywordSet(sub->GetKeywords());
            *usedKeywords = sub->GetKeywords();
        }
        status = 2;
        return sub;
    }
    m_Cache.Insert(keywords, sub);
    m_LastKeywords = keywords;
    m_LastChosen = sub;
    return sub;
}

void ShaderProgram::AddMissingKeywordSet(const ShaderKeywordSet& keywords)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_VariantLock);
    if (std::find(m_MissingKeywordSets.begin(), m_MissingKeywordSets.end(), keywords) == m_MissingKeywordSets.end())
        m_MissingKeywordSets.push_back(keywords);
}

bool ShaderProgram::HasAnyKeywordSet(const std::vector<ShaderKeywordSet>& list) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_VariantLock);
    for (const ShaderKeywordSet& set : list)
        if (std::find(m_KeywordSets.begin(), m_KeywordSets.end(), set) != m_KeywordSets.end())
            return true;
    return false;
}

void ShaderProgram::RemoveSubPrograms(const std::vector<ShaderKeywordSet>& list)
{
    // The cache and the last answer may point at variants destroyed below, so they are emptied
    // first.
    m_Cache.Clear();
    m_LastChosen = nullptr;
    ReadWriteSpinLock::AutoWriteLock lock(m_VariantLock);
    for (const ShaderKeywordSet& set : list)
    {
        auto it = std::find(m_KeywordSets.begin(), m_KeywordSets.end(), set);
        if (it == m_KeywordSets.end())
            continue;
        // The last variant fills the hole in both lists, which keeps their indices matched without
        // shifting the rest.
        size_t i = size_t(it - m_KeywordSets.begin());
        DestroyShaderSubProgram(m_SubPrograms[i]);
        m_SubPrograms[i] = m_SubPrograms.back();
        m_KeywordSets[i] = m_KeywordSets.back();
        m_SubPrograms.pop_back();
        m_KeywordSets.pop_back();
    }
}

const dynamic_array<ShaderKeywordSet>& ShaderProgram::LockMissingKeywordSets() const
{
    // The lock stays held after the return, so each call needs one UnlockMissingKeywordSets. In
    // between, the same thread must not call anything that takes the write lock, such as
    // AddMissingKeywordSet.
    m_VariantLock.ReadLock();
    return m_MissingKeywordSets;
}

void ShaderProgram::UnlockMissingKeywordSets() const
{
    m_VariantLock.ReadUnlock();
}
