#pragma once
// Shader tags ("LightMode", "Queue", "RenderType" and their values) as small ids.
// Tag strings compare case-insensitively (ASCII), so "Vertex" and "VERTEX" are one tag;
// ids are 0, 1, 2 ... in registration order and the empty string is always 0.
//
// Storage: one process-wide registry made by InitializeShaderTags (which registers the
// fixed tags below first) and freed by CleanupShaderTags; names are private copies.
// Threading: any thread between those two calls (read/write spin lock).

#include <cstdint>
#include <map>

typedef int32_t ShaderTagID;

// Key id -> value id, as sub-shaders and passes keep their tags.
typedef std::map<ShaderTagID, ShaderTagID> ShaderTagMap;

enum ShaderPassType : int32_t
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassPrepassBase,
    kPassPrepassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassNeverExecuted,
    kPassSRPDefaultUnlit,
    kPassTypeCount
};

// Ids of the fixed tags (valid after InitializeShaderTags).
namespace shadertag
{
    extern ShaderTagID kInvalid;
    extern ShaderTagID kLightMode;
    extern ShaderTagID kShadowCaster;
    extern ShaderTagID kShadowCollector;
    extern ShaderTagID kVertex;
    extern ShaderTagID kVertexLM;
    extern ShaderTagID kVertexLMRGBM;
    extern ShaderTagID kTrue;
    extern ShaderTagID kQueue;
    extern ShaderTagID kRequireOptions;
    extern ShaderTagID kForceNoShadowCasting;
    extern ShaderTagID kIgnoreProjector;
    extern ShaderTagID kShadowSupport;
    extern ShaderTagID kPassFlags;
    extern ShaderTagID kRenderType;
    extern ShaderTagID kDisableBatching;
    extern ShaderTagID kLodFading;
    extern ShaderTagID kRenderPipeline;
    // Indexed by ShaderPassType.
    extern ShaderTagID kPassTypes[kPassTypeCount];
} // namespace shadertag

ShaderTagID GetShaderTagID(const char* tag);
// The first registered spelling of the tag; "" for 0, "<unknown tag>" for an unknown id.
const char* GetShaderTagName(ShaderTagID id);
// The pass type named by the "LIGHTMODE" tag; `defaultType` without one, 13 for a value
// that names no pass type.
ShaderPassType GetPassTypeFromTags(ShaderPassType defaultType, const ShaderTagMap& tags);

void InitializeShaderTags();
void CleanupShaderTags();
bool AreShaderTagsInitialized();
