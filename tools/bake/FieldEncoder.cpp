/*
 * Rewrites an object's serialized bytes by walking its type tree in step with two inputs, the
 * stored bytes and the JSON. Encode starts at the root, and Walk recurses through arrays,
 * references, plain values and structs, handing plain JSON values to WriteBasic. One read cursor
 * is shared by the recursion, so a node has to consume its stored bytes even when the JSON
 * replaces them. A mistake throws through Fail and can leave a partly written image in the
 * caller's buffer.
 */
#include "tools/bake/FieldEncoder.h"

#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tools/bake/BakeError.h"
#include "tools/bake/BakeJson.h"

#include <cmath>
#include <cstring>
#include <limits>

struct FieldEncoder::Source
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

namespace
{
    template <class T> void Put(std::vector<uint8_t>& out, T value)
    {
        uint8_t bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }

    const char* KindOf(const rapidjson::Value& v)
    {
        switch (v.GetType())
        {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return "a boolean";
        case rapidjson::kObjectType:
            return "an object";
        case rapidjson::kArrayType:
            return "an array";
        case rapidjson::kStringType:
            return "a string";
        default:
            return "a number";
        }
    }

    bool IsCharacterType(const char* type)
    {
        return strcmp(type, "char") == 0 || strcmp(type, "UInt8") == 0 || strcmp(type, "SInt8") == 0;
    }

    // One row per whole-number type. The lower bound is signed and the upper unsigned so that the
    // same row shape holds both the SInt64 and the UInt64 limits; char takes -128 to 255, so a
    // byte may be written in signed or unsigned form.
    struct IntegerType
    {
        const char* name;
        int64_t min;
        uint64_t max;
    };
    const IntegerType kIntegerTypes[] = {
        {"char", -128, 255},
        {"SInt8", -128, 127},
        {"UInt8", 0, 255},
        {"SInt16", -32768, 32767},
        {"UInt16", 0, 65535},
        {"int", std::numeric_limits<int32_t>::min(), uint64_t(std::numeric_limits<int32_t>::max())},
        {"SInt32", std::numeric_limits<int32_t>::min(), uint64_t(std::numeric_limits<int32_t>::max())},
        {"unsigned int", 0, std::numeric_limits<uint32_t>::max()},
        {"UInt32", 0, std::numeric_limits<uint32_t>::max()},
        {"SInt64", std::numeric_limits<int64_t>::min(), uint64_t(std::numeric_limits<int64_t>::max())},
        {"UInt64", 0, std::numeric_limits<uint64_t>::max()},
    };
} // namespace

void FieldEncoder::Fail(const std::string& path, const std::string& reason) const
{
    throw BakeError(m_File + ": " + (path.empty() ? std::string("/") : path) + ": " + reason);
}

// Starts by emptying the image, so out must not be the vector passed as defaults. After the walk
// the cursor has to stand exactly at the end of the stored bytes; a remainder means that tree and
// bytes disagree.
void FieldEncoder::Encode(const TypeTree& tree, const std::vector<uint8_t>& defaults, const rapidjson::Value& fields,
                          const std::string& path, std::vector<uint8_t>& out) const
{
    out.clear();
    Source source{defaults.data(), defaults.size(), 0};
    Walk(tree.Root(), &fields, &source, &out, path);
    if (source.position != defaults.size())
        Fail(path, "internal: the type tree does not describe the object's stored bytes");
}

void FieldEncoder::WriteBasic(const TypeTreeIterator& node, const rapidjson::Value& json, std::vector<uint8_t>& out,
                              const std::string& path) const
{
    const char* type = node.Type();
    const int32_t size = node.GetNode().m_ByteSize;
    // Script fields store truth values as "UInt8" flagged as such.
    const bool truthByte = strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kEditorDisplaysCheckBoxMask);
    if (strcmp(type, "bool") == 0 || (truthByte && json.IsBool()))
    {
        if (!json.IsBool())
            Fail(path, std::string("expected a boolean, found ") + KindOf(json));
        out.push_back(json.GetBool() ? 1 : 0);
        return;
    }
    if (strcmp(type, "float") == 0 || strcmp(type, "double") == 0)
    {
        if (!json.IsNumber())
            Fail(path, std::string("expected a number, found ") + KindOf(json));
        double value = json.GetDouble();
        if (size == 4)
        {
            if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
                Fail(path, "number out of range for float");
            Put(out, float(value));
        }
        else
            Put(out, value);
        return;
    }
    for (const IntegerType& t : kIntegerTypes)
    {
        if (strcmp(type, t.name) != 0)
            continue;
        if (strcmp(type, "char") == 0 && json.IsString() && json.GetStringLength() == 1)
        {
            out.push_back(uint8_t(json.GetString()[0]));
            return;
        }
        if (!json.IsInt64() && !json.IsUint64())
            Fail(path, std::string("expected a whole number, found ") + KindOf(json));
        // RapidJSON reports a non-negative whole number as Uint64, so just the negative ones are
        // held against min. For UInt8, 300 fails against 255 and -1 fails against 0.
        bool inRange = json.IsUint64() ? json.GetUint64() <= t.max : json.GetInt64() >= t.min;
        if (!inRange)
            Fail(path, std::string("number out of range for ") + type);
        uint64_t bits = json.IsUint64() ? json.GetUint64() : uint64_t(json.GetInt64());
        uint8_t bytes[8];
        memcpy(bytes, &bits, 8); // little-endian: the low bytes come first
        // The tree's byte size decides how many bytes are kept. For -2 in a two-byte SInt16 these
        // are FE FF, which read back as -2.
        out.insert(out.end(), bytes, bytes + size);
        return;
    }
    Fail(path, std::string("fields of type '") + type + "' cannot be set from JSON");
}

// json, source and out may each be null, with a meaning of its own: no json keeps the stored
// value, no source stands for an element without stored bytes and gives zeros and empty arrays,
// and no out just moves the cursor past the node.
void FieldEncoder::Walk(const TypeTreeIterator& node, const rapidjson::Value* json, Source* source,
                        std::vector<uint8_t>* out, const std::string& path) const
{
    const TypeTreeEntry& entry = node.GetNode();
    const char* type = node.Type();
    // Returns the next stored bytes and advances, or null without a source. The request is
    // compared with the remaining size because position + size could overflow.
    auto take = [&](size_t size) -> const uint8_t*
    {
        if (source == nullptr)
            return nullptr;
        if (size > source->size - source->position)
            Fail(path, "internal: stored bytes end inside a field");
        const uint8_t* at = source->data + source->position;
        source->position += size;
        return at;
    };

    if (entry.IsArray())
    {
        TypeTreeIterator element = node.Children().Next();
        if (element.IsNull())
            Fail(path, "internal: array without an element type");
        // Without a source the count stays 0, so an array nested in a newly made element starts
        // empty.
        int32_t count = 0;
        if (const uint8_t* at = take(4))
            memcpy(&count, at, 4);
        if (count < 0)
            Fail(path, "internal: negative stored count");
        if (json != nullptr && !json->IsNull())
        {
            // Skip the stored elements; the JSON gives the whole array.
            for (int32_t i = 0; i < count && source != nullptr; ++i)
                Walk(element, nullptr, source, nullptr, path);
            if (json->IsString() && IsCharacterType(element.Type()))
            {
                if (out != nullptr)
                {
                    // The count is in bytes and no terminator is written: "abc" becomes 03 00 00
                    // 00 61 62 63.
                    Put(*out, int32_t(json->GetStringLength()));
                    out->insert(out->end(), json->GetString(), json->GetString() + json->GetStringLength());
                }
            }
            else if (json->IsArray())
            {
                if (out != nullptr)
                    Put(*out, int32_t(json->Size()));
                // New elements get no source, so a field left out of one becomes zero and is not
                // taken from the stored element at the same index. With three elements stored and
                // two in the JSON, the count written is 2.
                for (rapidjson::SizeType i = 0; i < json->Size(); ++i)
                    Walk(element, &(*json)[i], nullptr, out, JsonPathIndex(path, i));
            }
            else
                Fail(path, std::string("expected an array, found ") + KindOf(*json));
        }
        else
        {
            if (out != nullptr)
                Put(*out, count);
            for (int32_t i = 0; i < count; ++i)
                Walk(element, nullptr, source, out, path);
        }
    }
    else if (strncmp(type, "PPtr<", 5) == 0)
    {
        // A reference is a four-byte file index and an eight-byte ID, handled whole before its
        // child nodes are looked at. The stored 12 bytes are consumed even when the JSON replaces
        // them.
        const uint8_t* at = take(12);
        if (json != nullptr)
        {
            int32_t id = json->IsNull() ? 0 : m_Resolver(*json, type, path);
            if (out != nullptr)
            {
                Put(*out, int32_t(0));
                Put(*out, int64_t(id));
            }
        }
        else if (out != nullptr)
        {
            if (at != nullptr)
                out->insert(out->end(), at, at + 12);
            else
                out->insert(out->end(), 12, 0);
        }
    }
    else if (node.Children().IsNull() && !(json != nullptr && json->IsObject() && entry.m_ByteSize <= 0))
    {
        // A plain value. A childless node without a positive size that is given a JSON object goes
        // to the struct branch instead, where {} passes and a member is an unknown field.
        if (entry.m_ByteSize < 0)
            Fail(path, std::string("internal: field of type '") + type + "' without a size");
        const uint8_t* at = take(size_t(entry.m_ByteSize));
        if (json != nullptr && out != nullptr)
            WriteBasic(node, *json, *out, path);
        else if (json != nullptr)
        {
            std::vector<uint8_t> scratch;
            WriteBasic(node, *json, scratch, path);
        }
        else if (out != nullptr)
        {
            if (at != nullptr)
                out->insert(out->end(), at, at + entry.m_ByteSize);
            else
                out->insert(out->end(), size_t(entry.m_ByteSize), 0);
        }
    }
    else
    {
        const rapidjson::Value* fields = json;
        // Strings, vectors and maps hold one array node: the JSON array (or string) is it.
        TypeTreeIterator first = node.Children();
        bool wrapsArray = !first.IsNull() && first.Next().IsNull() && first.GetNode().IsArray();
        if (fields != nullptr && fields->IsNull())
            Fail(path, "expected a value, found null");
        if (fields != nullptr && wrapsArray && (fields->IsArray() || fields->IsString()))
            Walk(first, fields, source, out, path);
        else if (fields != nullptr && fields->IsArray())
        {
            // The array form has no names to match by, so it must give every field: for a struct
            // of x, y and z, [1, 2] is refused.
            int count = node.CountChildren();
            if (int(fields->Size()) != count)
                Fail(path, "expected " + std::to_string(count) + " values for '" + type + "', found " +
                               std::to_string(fields->Size()));
            rapidjson::SizeType i = 0;
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next(), ++i)
                Walk(child, &(*fields)[i], source, out, JsonPathMember(path, child.Name()));
        }
        else if (fields != nullptr && !fields->IsObject())
            Fail(path, std::string("expected an object for '") + type + "', found " + KindOf(*fields));
        else
        {
            if (fields != nullptr)
            {
                // Names are checked against the children first, because the loop below looks
                // values up by child name and would pass over a misspelt field in silence.
                for (auto member = fields->MemberBegin(); member != fields->MemberEnd(); ++member)
                {
                    bool known = false;
                    std::string names;
                    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                    {
                        known = known || strcmp(child.Name(), member->name.GetString()) == 0;
                        names += names.empty() ? "" : ", ";
                        names += child.Name();
                    }
                    if (!known)
                        Fail(JsonPathMember(path, member->name.GetString()),
                             std::string("unknown field of '") + type + "' (fields: " + names + ")");
                }
            }
            // Fields go out in tree order whatever their order in the JSON, and one the JSON lacks
            // is walked with no value so that its bytes are copied.
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            {
                const rapidjson::Value* value = nullptr;
                if (fields != nullptr)
                {
                    auto member = fields->FindMember(child.Name());
                    if (member != fields->MemberEnd())
                        value = &member->value;
                }
                Walk(child, value, source, out, JsonPathMember(path, child.Name()));
            }
        }
    }

    // Both sides are padded to four bytes, each from its own start, because a replaced array can
    // leave them at different offsets. After the seven bytes of "abc" one zero follows, making
    // eight.
    if (entry.m_MetaFlag & kAlignBytesFlag)
    {
        if (source != nullptr)
            source->position = (source->position + 3) & ~size_t(3);
        if (out != nullptr)
            while (out->size() % 4 != 0)
                out->push_back(0);
        // The stored bytes must include their padding; with the cursor past the end, the remaining
        // size computed in take would wrap to a huge number.
        if (source != nullptr && source->position > source->size)
            Fail(path, "internal: stored bytes end inside a field");
    }
}
