#pragma once
// Shader keywords: names such as "DIRECTIONAL" or "_EMISSION" that select program
// variants, as indices into a 320-bit set. Indices 0-255 are global keywords shared by
// every shader (one process-wide map); 256-319 are a shader's local keywords (its own
// map). The built-in global keywords take indices 0-32 in a fresh process.
//
// Storage: the global map and a default local map (capacity 0) are made by
// InitializeShaderKeywords and freed by CleanupShaderKeywords; a shader owns its local
// map. Maps keep private copies of names and never forget a name while they live.
// Threading: the global map locks itself (read/write spin lock); local maps and keyword
// sets belong to one owner and take no lock.

#include "Runtime/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ShaderKeywordSet
{
    static constexpr int kWords = 5;
    static constexpr int kBits = 320;
    uint64_t words[kWords] = {};

    void Enable(int index) { words[index >> 6] |= uint64_t(1) << (index & 63); }
    void Disable(int index) { words[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    void Set(int index, bool on) { on ? Enable(index) : Disable(index); }
    bool IsEnabled(int index) const { return (words[index >> 6] >> (index & 63)) & 1; }
    void Reset()
    {
        for (uint64_t& w : words)
            w = 0;
    }
    bool IsEmpty() const
    {
        for (uint64_t w : words)
            if (w != 0)
                return false;
        return true;
    }
    void Or(const ShaderKeywordSet& other)
    {
        for (int i = 0; i < kWords; ++i)
            words[i] |= other.words[i];
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        for (int i = 0; i < kWords; ++i)
            if (words[i] != other.words[i])
                return false;
        return true;
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

// Yields the set bits in ascending order.
class ShaderKeywordSetIterator
{
  public:
    explicit ShaderKeywordSetIterator(const ShaderKeywordSet& set);
    // The next index, or -1 after the last.
    int Next();

  private:
    uint32_t m_Words[ShaderKeywordSet::kWords * 2];
    int m_Word = 0;
};

// Keyword type codes stored per name.
enum ShaderKeywordType : int32_t
{
    kKeywordTypeBuiltin = 2,
    kKeywordTypeSystem = 6,
    kKeywordTypeBuiltinAutoStripped = 10,
    kKeywordTypeUserDefined = 16,
};

struct ShaderKeywordMapData;

class ShaderKeywordMap
{
  public:
    ShaderKeywordMap(int start, int capacity);
    virtual ~ShaderKeywordMap();
    ShaderKeywordMap(const ShaderKeywordMap&) = delete;
    ShaderKeywordMap& operator=(const ShaderKeywordMap&) = delete;

    int Create(const char* name) { return Create(name, 1); }
    // The index of `name`, registering it when new (type 1 is stored as 16); -1 when full.
    virtual int Create(const char* name, int type);
    virtual int Find(const char* name) const;
    virtual const char* GetName(int index) const;
    virtual int GetType(int index) const;
    virtual void SetCapacity(int count);

    int GetStart() const { return m_Start; }
    int GetEnd() const { return m_End; }
    const ShaderKeywordSet& GetRangeMask() const { return m_RangeMask; }
    int Count() const;

  protected:
    // "Maximum number ..." once per text, naming every keyword; returns end - 1.
    int ReportFull(const char* kind, const char* name);

    ShaderKeywordMapData* m_Data;
    ShaderKeywordSet m_RangeMask;
    int m_Start;
    int m_End;
};

class ShaderGlobalKeywordMap : public ShaderKeywordMap
{
  public:
    ShaderGlobalKeywordMap();
    int Create(const char* name, int type) override;
    int Find(const char* name) const override;
    const char* GetName(int index) const override;
    int GetType(int index) const override;
    void SetCapacity(int count) override;
    using ShaderKeywordMap::Create;

  private:
    // On its own cache line: several loading threads may register keywords at once.
    alignas(64) mutable ReadWriteSpinLock m_Lock;
};

class ShaderLocalKeywordMap : public ShaderKeywordMap
{
  public:
    ShaderLocalKeywordMap();
    int Create(const char* name, int type) override;
    using ShaderKeywordMap::Create;
    // The process-wide global map (looked up each time, so a map outliving a restart of
    // the keyword registry never points at a freed one).
    ShaderGlobalKeywordMap* GetGlobal() const;
    // The unlocked base lookups (the local map has one owner).
    const char* GetLocalName(int index) const { return ShaderKeywordMap::GetName(index); }
};

ShaderGlobalKeywordMap* GetShaderGlobalKeywordMap();

// A global keyword's index, asked of the global map by name only once per life of that map.
// A map never renumbers a name it holds, so the index stays right until the map is freed,
// made again or given another capacity (which can change what a full map answers); each of
// those starts a new generation, and a cached index of an older one is asked again.
class CachedGlobalKeyword
{
  public:
    explicit CachedGlobalKeyword(const char* name) : m_Name(name) {}
    CachedGlobalKeyword(const CachedGlobalKeyword&) = delete;
    CachedGlobalKeyword& operator=(const CachedGlobalKeyword&) = delete;
    // What GetShaderGlobalKeywordMap()->Create(name) gives; -1 while no global map exists.
    int Get() const;

  private:
    const char* m_Name;
    // The generation in the high half, the index in the low; generation 0 is never current.
    mutable std::atomic<uint64_t> m_Cache{0};
};
// The process-wide local map without local keywords.
ShaderLocalKeywordMap* GetDefaultLocalKeywordMap();
void InitializeShaderKeywords();
void CleanupShaderKeywords();

// The index of a keyword name: the local map's, else the global map's (registering it as
// a new global keyword of type 16). -1 only when no global map exists.
int LookupKeyword(const ShaderLocalKeywordMap& localMap, const char* name);
bool EnableKeyword(const ShaderLocalKeywordMap& localMap, ShaderKeywordSet& set, const char* name);
bool DisableKeyword(const ShaderLocalKeywordMap& localMap, ShaderKeywordSet& set, const char* name);
bool IsKeywordEnabled(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set, const char* name);
void ParseKeywordString(const ShaderLocalKeywordMap& localMap, const std::string& keywords, ShaderKeywordSet& out);
void GetKeywordNames(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set, std::vector<std::string>& out);
std::string GetKeywordString(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set);
void GetKeywordNamesSplit(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set,
                          std::vector<std::string>& globalNames, std::vector<std::string>& localNames);

// Fixed indices of the built-in global keywords.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordHDROn = 23,
    kKeywordLodFadeCrossfade = 24,
    kKeywordInstancingOn = 25,
    kKeywordProceduralInstancingOn = 26,
    kKeywordSinglePassStereo = 27,
    kKeywordStereoInstancingOn = 29,
    kKeywordStereoMultiviewOn = 30,
    kKeywordStereoCubemapRenderOn = 31,
    kBuiltinKeywordCount = 33,
};
