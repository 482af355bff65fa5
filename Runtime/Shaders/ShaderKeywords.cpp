/*
 * Turns keyword names into bit positions of a ShaderKeywordSet and back. A name is looked for in a
 * shader's local map first and then in the process-wide global map, which registers names it does
 * not know; the set functions further down build on that lookup. The base map does the work
 * without locking, and the global map wraps each call in its own lock. InitializeShaderKeywords
 * has to run first, since without a global map a name that is not local yields -1. A generation
 * counter tells cached indices when the global map has changed.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>

// Kept out of the header, which only declares it, so users of the maps do not depend on the
// container.
struct ShaderKeywordMapData
{
    // Orders keys by their text. Without it the map would compare pointers, and a caller's string
    // would never match the stored copy.
    struct Less
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    struct Entry
    {
        // The bit position in the whole 320-bit set, not an offset from the map's start.
        int32_t index;
        int32_t type;
    };
    // The keys are copies owned by the map and freed in its destructor. Entries are never erased,
    // and Create relies on that when it derives the next index from the size.
    std::map<const char*, Entry, Less> names;
};

namespace
{
    // The map's lock does not cover this pointer, so making and freeing the map must not overlap
    // with lookups.
    ShaderGlobalKeywordMap* s_GlobalMap = nullptr;
    // Moves on whenever s_GlobalMap is made, freed or resized (see CachedGlobalKeyword).
    std::atomic<uint32_t> s_GlobalMapGeneration{0};

    // fetch_add returns the value before the addition, hence the + 1 in the test. From 4294967295
    // the first step wraps to 0 and the second moves on to 1.
    void NextGlobalMapGeneration()
    {
        // 0 stays reserved for "nothing cached", also after a wrap.
        if (s_GlobalMapGeneration.fetch_add(1, std::memory_order_acq_rel) + 1 == 0)
            s_GlobalMapGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    ShaderLocalKeywordMap* s_DefaultLocalMap = nullptr;

    struct BuiltinKeyword
    {
        const char* name;
        int type;
    };
    // The position in this table becomes the keyword's index, so the order must match
    // BuiltinShaderKeyword: "SHADOWS_DEPTH" is the sixth entry and gets 5, as kKeywordShadowsDepth
    // says. A missing entry would leave a null name at the end for Create to read.
    const BuiltinKeyword kBuiltinKeywords[kBuiltinKeywordCount] = {
        {"SPOT", 2},
        {"DIRECTIONAL", 2},
        {"DIRECTIONAL_COOKIE", 2},
        {"POINT", 2},
        {"POINT_COOKIE", 2},
        {"SHADOWS_DEPTH", 2},
        {"SHADOWS_SCREEN", 2},
        {"SHADOWS_CUBE", 2},
        {"SHADOWS_SOFT", 2},
        {"SHADOWS_SPLIT_SPHERES", 2},
        {"SHADOWS_SINGLE_CASCADE", 2},
        {"LIGHTMAP_ON", 10},
        {"DIRLIGHTMAP_COMBINED", 10},
        {"DYNAMICLIGHTMAP_ON", 10},
        {"LIGHTMAP_SHADOW_MIXING", 10},
        {"SHADOWS_SHADOWMASK", 10},
        {"LIGHTPROBE_SH", 2},
        {"FOG_LINEAR", 10},
        {"FOG_EXP", 10},
        {"FOG_EXP2", 10},
        {"_EMISSION", 2},
        {"VERTEXLIGHT_ON", 2},
        {"SOFTPARTICLES_ON", 2},
        {"KOLVI_HDR_ON", 2},
        {"LOD_FADE_CROSSFADE", 2},
        {"INSTANCING_ON", 10},
        {"PROCEDURAL_INSTANCING_ON", 10},
        {"KOLVI_SINGLE_PASS_STEREO", 10},
        {"ETC1_EXTERNAL_ALPHA", 2},
        {"STEREO_INSTANCING_ON", 10},
        {"STEREO_MULTIVIEW_ON", 10},
        {"STEREO_CUBEMAP_RENDER_ON", 10},
        {"EDITOR_VISUALIZATION", 2},
    };

    // Sets the bits from start up to, but not including, end. The limits are clamped because
    // Enable does not check its index. A range of 256 to 320 fills exactly the last word; an empty
    // range gives an empty mask.
    ShaderKeywordSet MakeRangeMask(int start, int end)
    {
        ShaderKeywordSet mask;
        for (int i = std::max(start, 0); i < std::min(end, ShaderKeywordSet::kBits); ++i)
            mask.Enable(i);
        return mask;
    }
} // namespace

// ---------------------------------------------------------------------------------------

ShaderKeywordSetIterator::ShaderKeywordSetIterator(const ShaderKeywordSet& set)
{
    // Splits each 64-bit word with the low half first, which keeps the halves in ascending bit
    // order. Bit 256 starts word 4, so it lands in half 8, and 8 * 32 is 256 again.
    for (int i = 0; i < ShaderKeywordSet::kWords; ++i)
    {
        m_Words[i * 2] = uint32_t(set.words[i]);
        m_Words[i * 2 + 1] = uint32_t(set.words[i] >> 32);
    }
}

// Works on the iterator's own copy of the words and uses it up, so changing the set during a walk
// has no effect on it. Once the end is reached, further calls keep returning -1.
int ShaderKeywordSetIterator::Next()
{
    while (m_Word < ShaderKeywordSet::kWords * 2)
    {
        uint32_t& word = m_Words[m_Word];
        if (word != 0)
        {
            // __builtin_ctz is undefined for 0, so the test above is required. With bits 1 and 5
            // set the word is 34: this finds 1, and 34 & 33 leaves 32 for the next call, which
            // finds 5.
            int bit = __builtin_ctz(word);
            word &= word - 1;
            return m_Word * 32 + bit;
        }
        ++m_Word;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------

ShaderKeywordMap::ShaderKeywordMap(int start, int capacity)
    : m_Data(KOLVI_NEW(ShaderKeywordMapData, kMemShader)()), m_Start(start), m_End(start + capacity)
{
    m_RangeMask = MakeRangeMask(m_Start, m_End);
}

ShaderKeywordMap::~ShaderKeywordMap()
{
    // The map does not own what its keys point to, so the copies are freed here. Nothing may look
    // up a name after this loop, as the comparison would read freed text.
    for (auto& entry : m_Data->names)
        KOLVI_FREE(kMemShader, const_cast<char*>(entry.first));
    KOLVI_DELETE(m_Data, kMemShader);
}

int ShaderKeywordMap::Count() const
{
    return int(m_Data->names.size());
}

int ShaderKeywordMap::Create(const char* name, int type)
{
    auto it = m_Data->names.find(name);
    if (it != m_Data->names.end())
    {
        // A known name keeps its first type with one exception: a user-defined keyword becomes a
        // system one when asked for as such. The index stays the same.
        if (type == kKeywordTypeSystem && it->second.type == kKeywordTypeUserDefined)
            it->second.type = kKeywordTypeSystem;
        return it->second.index;
    }
    // Indices are handed out without gaps: a local map starting at 256 with three names gives 259
    // next.
    int index = m_Start + int(m_Data->names.size());
    // Checked only for new names, so a full map still finds those it holds.
    if (index >= m_End)
        return -1;
    size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KOLVI_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    // Type 1 is what the one-argument Create passes. Storing it as kKeywordTypeUserDefined lets
    // the type check above test a single value.
    m_Data->names.emplace(copy,
                          ShaderKeywordMapData::Entry{index, type == 1 ? int32_t(kKeywordTypeUserDefined) : type});
    return index;
}

int ShaderKeywordMap::Find(const char* name) const
{
    auto it = m_Data->names.find(name);
    return it == m_Data->names.end() ? -1 : it->second.index;
}

// A linear search, because the map is ordered by name. The pointer returned is the map's own copy
// and stays valid until the map is destroyed.
const char* ShaderKeywordMap::GetName(int index) const
{
    for (const auto& entry : m_Data->names)
        if (entry.second.index == index)
            return entry.first;
    return nullptr;
}

int ShaderKeywordMap::GetType(int index) const
{
    for (const auto& entry : m_Data->names)
        if (entry.second.index == index)
            return entry.second.type;
    // 0 is none of the keyword type codes, so it marks an index without a name.
    return 0;
}

// Moves only the end of the range. Names already held keep their indices even if these now lie
// beyond it; a smaller capacity just stops new names.
void ShaderKeywordMap::SetCapacity(int count)
{
    m_End = m_Start + count;
    m_RangeMask = MakeRangeMask(m_Start, m_End);
}

// Reads the names directly instead of through the virtual methods, because the global map calls
// this while it holds its write lock.
int ShaderKeywordMap::ReportFull(const char* kind, const char* name)
{
    // Built without a fixed buffer: a long keyword name must reach the log whole.
    std::string message = "Maximum number (" + std::to_string(m_End - m_Start) + ") of shader " + kind +
                          " keywords exceeded, keyword " + name +
                          " will be ignored.\nYou will have to delete some shaders or make them use less "
                          "keywords.\nKeywords used in project now:";
    for (const auto& entry : m_Data->names)
    {
        message += ' ';
        message += entry.first;
    }
    LogStringOnce(message.c_str(), kLogMessageFlagError);
    return m_End - 1;
}

// ---------------------------------------------------------------------------------------

ShaderGlobalKeywordMap::ShaderGlobalKeywordMap() : ShaderKeywordMap(0, 256) {}

int ShaderGlobalKeywordMap::Create(const char* name, int type)
{
    // Held across both the search and the insertion, so two threads registering the same new name
    // get the same index. The qualified base calls below skip the virtual versions, which would
    // take the lock again.
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    int index = ShaderKeywordMap::Create(name, type);
    return index >= 0 ? index : ReportFull("global", name);
}

int ShaderGlobalKeywordMap::Find(const char* name) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return ShaderKeywordMap::Find(name);
}

const char* ShaderGlobalKeywordMap::GetName(int index) const
{
    // The name may be used after the lock is released, since stored copies are neither moved nor
    // freed while the map lives.
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return ShaderKeywordMap::GetName(index);
}

int ShaderGlobalKeywordMap::GetType(int index) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return ShaderKeywordMap::GetType(index);
}

void ShaderGlobalKeywordMap::SetCapacity(int count)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    ShaderKeywordMap::SetCapacity(count);
    // Follows the capacity change, so whoever reads the new generation also meets the new range.
    NextGlobalMapGeneration();
}

ShaderLocalKeywordMap::ShaderLocalKeywordMap() : ShaderKeywordMap(256, 64) {}

ShaderGlobalKeywordMap* ShaderLocalKeywordMap::GetGlobal() const
{
    return s_GlobalMap;
}

int ShaderLocalKeywordMap::Create(const char* name, int type)
{
    int index = ShaderKeywordMap::Create(name, type);
    return index >= 0 ? index : ReportFull("local", name);
}

// ---------------------------------------------------------------------------------------

ShaderGlobalKeywordMap* GetShaderGlobalKeywordMap()
{
    return s_GlobalMap;
}

int CachedGlobalKeyword::Get() const
{
    // The generation is read before the map: if the map changes meanwhile, the entry stored
    // below names the older generation and the next call asks again.
    const uint32_t generation = s_GlobalMapGeneration.load(std::memory_order_acquire);
    const uint64_t cached = m_Cache.load(std::memory_order_relaxed);
    // Index and generation share one 64-bit value, so they cannot be read out of step and relaxed
    // access is enough. Generation 3 with index 25 is stored as 0x0000000300000019.
    if (generation != 0 && uint32_t(cached >> 32) == generation)
        return int32_t(uint32_t(cached));
    ShaderGlobalKeywordMap* map = s_GlobalMap;
    // Nothing is cached here, so a later call can still find a map made in the meantime.
    if (map == nullptr)
        return -1;
    const int index = map->Create(m_Name);
    // The cast to 32 bits keeps the sign of a negative index from spreading into the generation
    // half.
    m_Cache.store((uint64_t(generation) << 32) | uint32_t(index), std::memory_order_relaxed);
    return index;
}

ShaderLocalKeywordMap* GetDefaultLocalKeywordMap()
{
    return s_DefaultLocalMap;
}

void InitializeShaderKeywords()
{
    // A repeated call keeps the existing maps and their indices.
    if (s_GlobalMap != nullptr)
        return;
    s_GlobalMap = new ShaderGlobalKeywordMap();
    NextGlobalMapGeneration();
    s_DefaultLocalMap = new ShaderLocalKeywordMap();
    // Leaves no room for local names, so every lookup through this map goes on to the global one.
    s_DefaultLocalMap->SetCapacity(0);
    // Must be the first registrations in the new map, because the fixed built-in indices come from
    // this order.
    for (const BuiltinKeyword& keyword : kBuiltinKeywords)
        s_GlobalMap->Create(keyword.name, keyword.type);
}

// Works without a preceding initialization too, since deleting a null pointer does nothing. The
// new generation makes cached indices of the freed map stale.
void CleanupShaderKeywords()
{
    delete s_DefaultLocalMap;
    s_DefaultLocalMap = nullptr;
    delete s_GlobalMap;
    s_GlobalMap = nullptr;
    NextGlobalMapGeneration();
}

// A local name hides a global one with the same text. An unknown name is registered as a global
// keyword, even when the caller only disables or tests it, and so takes up one of the global
// indices.
int LookupKeyword(const ShaderLocalKeywordMap& localMap, const char* name)
{
    int index = localMap.ShaderKeywordMap::Find(name);
    if (index >= 0)
        return index;
    ShaderGlobalKeywordMap* global = localMap.GetGlobal();
    return global != nullptr ? global->Create(name, 1) : -1;
}

// Returns whether the set changed: false if the keyword was already on or has no index.
// DisableKeyword reports in the same way.
bool EnableKeyword(const ShaderLocalKeywordMap& localMap, ShaderKeywordSet& set, const char* name)
{
    int index = LookupKeyword(localMap, name);
    if (index < 0)
        return false;
    bool wasSet = set.IsEnabled(index);
    set.Enable(index);
    return !wasSet;
}

bool DisableKeyword(const ShaderLocalKeywordMap& localMap, ShaderKeywordSet& set, const char* name)
{
    int index = LookupKeyword(localMap, name);
    if (index < 0)
        return false;
    bool wasSet = set.IsEnabled(index);
    set.Disable(index);
    return wasSet;
}

bool IsKeywordEnabled(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set, const char* name)
{
    int index = LookupKeyword(localMap, name);
    return index >= 0 && set.IsEnabled(index);
}

// Replaces the contents of out. Only spaces separate names, and repeated ones are skipped: "A  B"
// gives the pieces "A", an empty one that is ignored, and "B".
void ParseKeywordString(const ShaderLocalKeywordMap& localMap, const std::string& keywords, ShaderKeywordSet& out)
{
    out.Reset();
    size_t start = 0;
    while (start <= keywords.size())
    {
        size_t end = keywords.find(' ', start);
        if (end == std::string::npos)
            end = keywords.size();
        if (end > start)
        {
            std::string piece = keywords.substr(start, end - start);
            int index = LookupKeyword(localMap, piece.c_str());
            if (index >= 0)
                out.Enable(index);
        }
        // Steps over the space. After the last piece this passes the string's size and ends the
        // loop, which is why the condition can use <=.
        start = end + 1;
    }
}

namespace
{
    // The local map is asked first; as the two index ranges do not overlap, the order does not
    // change the answer. For an index that neither knows, the result is null and isLocal is false.
    const char* NameOfIndex(const ShaderLocalKeywordMap& localMap, int index, bool& isLocal)
    {
        const char* name = localMap.GetLocalName(index);
        isLocal = name != nullptr;
        if (name == nullptr && localMap.GetGlobal() != nullptr)
            name = localMap.GetGlobal()->GetName(index);
        return name;
    }
} // namespace

void GetKeywordNames(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set, std::vector<std::string>& out)
{
    out.clear();
    ShaderKeywordSetIterator it(set);
    for (int index = it.Next(); index >= 0; index = it.Next())
    {
        bool isLocal = false;
        const char* name = NameOfIndex(localMap, index, isLocal);
        if (name == nullptr)
        {
            ErrorStringFormat("Requesting non existent keyword at index %d.", index);
            // An index without a name is logged and left out, so the list can be shorter than the
            // number of set bits.
            continue;
        }
        out.emplace_back(name);
    }
    // The iterator follows index order, which depends on when names were registered. Sorting makes
    // the result depend on the names alone.
    std::sort(out.begin(), out.end());
}

// Joins the sorted names with single spaces, the form ParseKeywordString reads. An empty set gives
// an empty string.
std::string GetKeywordString(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set)
{
    std::vector<std::string> names;
    GetKeywordNames(localMap, set, names);
    std::string result;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            result += ' ';
        result += names[i];
    }
    return result;
}

// Like GetKeywordNames, but a name goes to the list of the map that knows it, and each list is
// sorted separately.
void GetKeywordNamesSplit(const ShaderLocalKeywordMap& localMap, const ShaderKeywordSet& set,
                          std::vector<std::string>& globalNames, std::vector<std::string>& localNames)
{
    globalNames.clear();
    localNames.clear();
    ShaderKeywordSetIterator it(set);
    for (int index = it.Next(); index >= 0; index = it.Next())
    {
        bool isLocal = false;
        const char* name = NameOfIndex(localMap, index, isLocal);
        if (name == nullptr)
        {
            ErrorStringFormat("Requesting non existant keyword at index %d.", index);
            continue;
        }
        (isLocal ? localNames : globalNames).emplace_back(name);
    }
    std::sort(globalNames.begin(), globalNames.end());
    std::sort(localNames.begin(), localNames.end());
}
