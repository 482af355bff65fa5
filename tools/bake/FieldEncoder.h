#pragma once
// Sets an object's stored fields from JSON: walks the object's type tree over its current
// stored bytes and writes a new byte image in which every field named in the JSON takes
// the JSON value and every other field keeps its bytes. The caller reads the image back
// into the object with the object's own transfer function.
//
// JSON forms: a struct is an object keyed by field names (or an array giving the fields
// in order); an array field is a JSON array (a string for character arrays); numbers and
// booleans go to the basic types with range checks; a reference ("PPtr<...>") is null or
// a string that the resolver turns into an instance ID.
//
// Failures throw BakeError naming the file and the JSON path: an unknown field, a value of
// the wrong kind or out of range, an unresolved reference.

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TypeTree;
class TypeTreeIterator;

class FieldEncoder
{
  public:
    // Turns a reference value into an instance ID (0 for none) for a field whose type is
    // `pptrType` ("PPtr<Transform>"); throws BakeError when it cannot.
    using Resolver =
        std::function<int32_t(const rapidjson::Value& value, const std::string& pptrType, const std::string& path)>;

    FieldEncoder(std::string file, Resolver resolver) : m_File(std::move(file)), m_Resolver(std::move(resolver)) {}

    // `defaults` are the stored bytes the tree describes (references stored as {0,
    // instance ID}); `fields` is the JSON object for the tree's root; `path` its JSON path.
    // References in `out` are stored as {0, instance ID}.
    void Encode(const TypeTree& tree, const std::vector<uint8_t>& defaults, const rapidjson::Value& fields,
                const std::string& path, std::vector<uint8_t>& out) const;

  private:
    struct Source;
    void Walk(const TypeTreeIterator& node, const rapidjson::Value* json, Source* source, std::vector<uint8_t>* out,
              const std::string& path) const;
    void WriteBasic(const TypeTreeIterator& node, const rapidjson::Value& json, std::vector<uint8_t>& out,
                    const std::string& path) const;
    [[noreturn]] void Fail(const std::string& path, const std::string& reason) const;

    std::string m_File;
    Resolver m_Resolver;
};
