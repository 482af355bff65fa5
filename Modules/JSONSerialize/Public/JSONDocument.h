#pragma once
// The JSON library's value and document types as the JSON back ends use them.
// Included only by the back ends' own sources: the public headers keep the
// library out of their includers (they see an opaque JSONNode).
//
// Memory: every block comes from the engine memory manager under TempAlloc,
// 16-byte aligned (JSONAllocator). Values live in a pool of such blocks that the
// document frees as a whole, so building and dropping values costs no frees.
// A reader or writer is used by the thread that made it, and TempAlloc blocks are
// freed on that thread, as the memory manager requires.

#include "Runtime/Allocator/MemoryMacros.h"

// A private instance of the JSON library: its own namespace (nothing is shared with other
// users of the library in the program) whose internal consistency checks throw instead of
// ending the process. Some malformed numbers reach such a check ("NaNe9" does); the reader
// turns the throw into an ordinary parse failure. Sources that include this header are
// kept out of unity batches so no other user of the library shares a translation unit.
struct JSONCheckFailed
{
};
#define RAPIDJSON_NAMESPACE kolvi_rapidjson
#define RAPIDJSON_NAMESPACE_BEGIN                                                                                      \
    namespace kolvi_rapidjson                                                                                          \
    {
#define RAPIDJSON_NAMESPACE_END }
#define RAPIDJSON_HAS_CXX11_NOEXCEPT 0
#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : throw ::JSONCheckFailed())
#include <rapidjson/document.h>

namespace rapidjson = kolvi_rapidjson;

class JSONAllocator
{
  public:
    static constexpr bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        return MemAlloc(size, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    }
    void* Realloc(void* block, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(block);
            return nullptr;
        }
        return MemRealloc(block, newSize, kDefaultMemoryAlignment, kMemTempAlloc, __FILE__, __LINE__);
    }
    static void Free(void* block) { MemFree(block, kMemTempAlloc); }
};

typedef rapidjson::MemoryPoolAllocator<JSONAllocator> JSONPoolAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator> JSONValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONAllocator> JSONDocumentType;

// Parse flags of every JSON reader: NaN and the infinities are numbers (the writer
// produces them); numbers are parsed to the nearest double so that written values read
// back exactly; and the parser keeps its own stack instead of recursing, so text nested
// arbitrarily deep cannot exhaust the thread's stack.
inline constexpr unsigned kJSONParseFlags =
    rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;

struct JSONNode;
inline JSONValue* AsValue(JSONNode* node)
{
    return reinterpret_cast<JSONValue*>(node);
}
inline JSONNode* AsNode(JSONValue* value)
{
    return reinterpret_cast<JSONNode*>(value);
}
