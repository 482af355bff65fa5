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
// produces them); numbers arrive as their text and JSONNumberEvents converts them; and the
// parser keeps its own stack instead of recursing, so text nested arbitrarily deep cannot
// exhaust the thread's stack. The library's own full-precision conversion reads past the
// digits of some long numbers with large exponents, so it is never used.
inline constexpr unsigned kJSONParseFlags =
    rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// A number's text as the parser accepted it, converted as the library would have: integers
// to the smallest of its four integer kinds that holds them, everything else to the nearest
// double (so written values read back exactly). kInvalid for text the scanner lets through
// but that is no number ("NaNe9").
struct JSONNumber
{
    enum class Kind
    {
        kInvalid,
        kInt,
        kUint,
        kInt64,
        kUint64,
        kDouble,
    };
    Kind kind = Kind::kInvalid;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};
JSONNumber ParseJSONNumber(const char* text, size_t length);

// Forwards a parse's events to Handler, with each number converted by ParseJSONNumber.
template <class Handler> class JSONNumberEvents
{
  public:
    explicit JSONNumberEvents(Handler& handler) : m_Handler(handler) {}

    bool Null() { return m_Handler.Null(); }
    bool Bool(bool b) { return m_Handler.Bool(b); }
    bool Int(int v) { return m_Handler.Int(v); }
    bool Uint(unsigned v) { return m_Handler.Uint(v); }
    bool Int64(int64_t v) { return m_Handler.Int64(v); }
    bool Uint64(uint64_t v) { return m_Handler.Uint64(v); }
    bool Double(double v) { return m_Handler.Double(v); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const JSONNumber n = ParseJSONNumber(text, length);
        switch (n.kind)
        {
        case JSONNumber::Kind::kInt:
            return m_Handler.Int(int(n.i));
        case JSONNumber::Kind::kUint:
            return m_Handler.Uint(unsigned(n.u));
        case JSONNumber::Kind::kInt64:
            return m_Handler.Int64(n.i);
        case JSONNumber::Kind::kUint64:
            return m_Handler.Uint64(n.u);
        case JSONNumber::Kind::kDouble:
            return m_Handler.Double(n.d);
        case JSONNumber::Kind::kInvalid:
            break;
        }
        m_BadNumber = true;
        return false;
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_Handler.String(text, length, copy);
    }
    bool StartObject() { return m_Handler.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Handler.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType members) { return m_Handler.EndObject(members); }
    bool StartArray() { return m_Handler.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return m_Handler.EndArray(elements); }

    bool BadNumber() const { return m_BadNumber; }

  private:
    Handler& m_Handler;
    bool m_BadNumber = false;
};

// Parses Stream's text into Handler's events with kJSONParseFlags (and ExtraFlags, such as
// the in-situ flag). A number that is not one is an invalid value, as the library reports.
template <unsigned ExtraFlags = 0, class Stream, class Handler>
rapidjson::ParseResult ParseJSONEvents(Stream& stream, Handler& handler)
{
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> reader;
    JSONNumberEvents<Handler> events(handler);
    rapidjson::ParseResult result = reader.template Parse<kJSONParseFlags | ExtraFlags>(stream, events);
    if (events.BadNumber())
        result.Set(rapidjson::kParseErrorValueInvalid, result.Offset());
    return result;
}

struct JSONNode;
inline JSONValue* AsValue(JSONNode* node)
{
    return reinterpret_cast<JSONValue*>(node);
}
inline JSONNode* AsNode(JSONValue* value)
{
    return reinterpret_cast<JSONNode*>(value);
}
