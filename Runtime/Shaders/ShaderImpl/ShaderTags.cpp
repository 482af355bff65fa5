/*
 * Interns tag strings as integer ids in one locked map and turns ids back into names.
 * GetShaderTagID searches under the read lock and, on a miss, registers the string under the write
 * lock, so asking for a new tag grows the map. InitializeShaderTags has to run first: it creates
 * the map and fills the shadertag ids, which GetPassTypeFromTags then compares as plain numbers.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

#include <cstring>

namespace shadertag
{
    ShaderTagID kInvalid, kLightMode, kShadowCaster, kShadowCollector, kVertex, kVertexLM, kVertexLMRGBM, kTrue, kQueue,
        kRequireOptions, kForceNoShadowCasting, kIgnoreProjector, kShadowSupport, kPassFlags, kRenderType,
        kDisableBatching, kLodFading, kRenderPipeline;
    ShaderTagID kPassTypes[kPassTypeCount];
} // namespace shadertag

namespace
{
    // Bytes are compared as unsigned, so those above 127 sort the same way whether char is signed
    // or not. "ab" against "ABC" ends with 0 against 'c' and gives -1.
    int CompareFolded(const char* a, const char* b)
    {
        for (;; ++a, ++b)
        {
            unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb + 32);
            if (ca != cb)
                return ca < cb ? -1 : 1;
            if (ca == 0)
                return 0;
        }
    }
    struct FoldedLess
    {
        bool operator()(const char* a, const char* b) const { return CompareFolded(a, b) < 0; }
    };

    // The map holds bare pointers and won't free the strings; CleanupShaderTags does that.
    typedef std::map<const char*, ShaderTagID, FoldedLess> TagMap;
    TagMap* s_Tags = nullptr;
    ReadWriteSpinLock s_TagLock;

    // The order must match ShaderPassType, because the index here becomes the enum value in
    // GetPassTypeFromTags.
    const char* const kPassTypeNames[kPassTypeCount] = {
        "ALWAYS",     "VERTEX",      "VERTEXLM",      "VERTEXLMRGBM",  "FORWARDBASE",
        "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",  "SHADOWCASTER",  "SHADOWCOLLECTOR",
        "DEFERRED",   "META",        "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT"};
} // namespace

ShaderTagID GetShaderTagID(const char* tag)
{
    // Null or empty text, or a call before InitializeShaderTags, gives 0 and registers nothing.
    if (tag == nullptr || tag[0] == 0 || s_Tags == nullptr)
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        auto it = s_Tags->find(tag);
        if (it != s_Tags->end())
            return it->second;
    }
    // Copied before the write lock is taken, which keeps the allocation out of the exclusive
    // section.
    size_t length = std::strlen(tag) + 1;
    char* copy = static_cast<char*>(KOLVI_MALLOC(kMemShader, length));
    std::memcpy(copy, tag, length);
    ReadWriteSpinLock::AutoWriteLock lock(s_TagLock);
    // Another thread may have registered the tag between the two locks. Without this second
    // search, emplace would keep the old entry, the copy would leak and the returned id would
    // belong to no tag.
    auto it = s_Tags->find(tag);
    if (it != s_Tags->end())
    {
        KOLVI_FREE(kMemShader, copy);
        return it->second;
    }
    // The size before insertion is the next free id; this holds because entries are never erased
    // one by one.
    ShaderTagID id = ShaderTagID(s_Tags->size());
    s_Tags->emplace(copy, id);
    return id;
}

const char* GetShaderTagName(ShaderTagID id)
{
    if (id == 0)
        return "";
    if (s_Tags != nullptr)
    {
        // The map is keyed by name, so finding an id is a linear scan. The returned pointer
        // outlives the lock and stays valid until CleanupShaderTags.
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        for (const auto& entry : *s_Tags)
            if (entry.second == id)
                return entry.first;
    }
    return "<unknown tag>";
}

ShaderPassType GetPassTypeFromTags(ShaderPassType defaultType, const ShaderTagMap& tags)
{
    auto it = tags.find(shadertag::kLightMode);
    if (it == tags.end())
        return defaultType;
    for (int i = 0; i < kPassTypeCount; ++i)
        if (shadertag::kPassTypes[i] == it->second)
            return ShaderPassType(i);
    return kPassNeverExecuted;
}

void InitializeShaderTags()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = KOLVI_NEW(TagMap, kMemShader)();
    // The empty map gives "<invalid>" id 0, so ids of these fixed tags never change.
    using namespace shadertag;
    kInvalid = GetShaderTagID("<invalid>");
    kLightMode = GetShaderTagID("LIGHTMODE");
    kShadowCaster = GetShaderTagID("SHADOWCASTER");
    kShadowCollector = GetShaderTagID("SHADOWCOLLECTOR");
    kVertex = GetShaderTagID("Vertex");
    kVertexLM = GetShaderTagID("VertexLM");
    kVertexLMRGBM = GetShaderTagID("VertexLMRGBM");
    kTrue = GetShaderTagID("true");
    kQueue = GetShaderTagID("QUEUE");
    kRequireOptions = GetShaderTagID("REQUIREOPTIONS");
    kForceNoShadowCasting = GetShaderTagID("FORCENOSHADOWCASTING");
    kIgnoreProjector = GetShaderTagID("IGNOREPROJECTOR");
    kShadowSupport = GetShaderTagID("SHADOWSUPPORT");
    kPassFlags = GetShaderTagID("PASSFLAGS");
    kRenderType = GetShaderTagID("RenderType");
    kDisableBatching = GetShaderTagID("DisableBatching");
    kLodFading = GetShaderTagID("LodFading");
    kRenderPipeline = GetShaderTagID("RenderPipeline");
    // Names already registered above in another case reuse their id: "VERTEX" gets 4 from
    // "Vertex", while "ALWAYS" is new and gets 18.
    for (int i = 0; i < kPassTypeCount; ++i)
        kPassTypes[i] = GetShaderTagID(kPassTypeNames[i]);
}

void CleanupShaderTags()
{
    if (s_Tags == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock lock(s_TagLock);
    for (auto& entry : *s_Tags)
        KOLVI_FREE(kMemShader, const_cast<char*>(entry.first));
    KOLVI_DELETE(s_Tags, kMemShader);
}

bool AreShaderTagsInitialized()
{
    return s_Tags != nullptr;
}
