/*
 * Checks JSON text before and after it is parsed into a RapidJSON document, then reads members
 * while tolerating absent ones and other types. ParseObject tests size and emptiness first, then
 * syntax and the top-level kind, then nesting. The readers need an object, which ParseObject
 * ensures for the root; for a nested value the caller must check. String views they return point
 * into the document's storage and must not outlive it.
 */
#include "input/Utilities/JsonDocument.h"

#include "input/Utilities/InputErrors.h"

#include <string>
#include <utility>

namespace KolviEngine::InputSystem::Utilities::JsonDocument
{
    namespace
    {
        // Keeps its own stack of values and levels instead of recursing, so a deep tree cannot
        // exhaust the call stack. Scalars count as a level too: in {"a":[1]} the object is level
        // 1, the array 2 and the number 3.
        bool WithinDepth(const rapidjson::Value& root, int maxDepth)
        {
            std::vector<std::pair<const rapidjson::Value*, int>> pending{{&root, 1}};
            while (!pending.empty())
            {
                const auto [value, depth] = pending.back();
                pending.pop_back();
                if (depth > maxDepth)
                    return false;
                if (value->IsArray())
                    for (const rapidjson::Value& child : value->GetArray())
                        pending.emplace_back(&child, depth + 1);
                else if (value->IsObject())
                    for (const auto& member : value->GetObject())
                        pending.emplace_back(&member.value, depth + 1);
            }
            return true;
        }
    } // namespace

    void ParseObject(std::string_view json, rapidjson::Document& document, const char* what)
    {
        if (json.size() > kMaxBytes)
            throw ArgumentException(std::string(what) + " JSON of " + std::to_string(json.size()) +
                                    " bytes is over the 1 MB limit");
        // The parser's stack does pointer arithmetic on its null start for an empty text.
        if (json.empty())
            throw ArgumentException(std::string(what) + " JSON is empty");
        // Iterative: deep nesting costs no stack before the depth check refuses it.
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(json.data(), json.size());
        // Because of kParseStopWhenDoneFlag, text after the closing brace is no parse error and is
        // not read.
        if (document.HasParseError() || !document.IsObject())
            throw ArgumentException(std::string(what) + " JSON is not a JSON object");
        if (!WithinDepth(document, kMaxDepth))
            throw ArgumentException(std::string(what) + " JSON nests deeper than 32 levels");
    }

    std::string_view String(const rapidjson::Value& object, const char* key)
    {
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd() || !found->value.IsString())
            return {};
        // The stored length is passed along so that a string with an embedded null character is
        // not cut short.
        return std::string_view(found->value.GetString(), found->value.GetStringLength());
    }

    bool Has(const rapidjson::Value& object, const char* key)
    {
        return object.FindMember(key) != object.MemberEnd();
    }

    std::vector<std::string_view> Strings(const rapidjson::Value& object, const char* key)
    {
        std::vector<std::string_view> values;
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd() || !found->value.IsArray())
            return values;
        // Entries of other types are dropped, so indices can shift: ["a",1,"b"] gives two strings,
        // with "b" at index 1.
        for (const rapidjson::Value& entry : found->value.GetArray())
            if (entry.IsString())
                values.emplace_back(entry.GetString(), entry.GetStringLength());
        return values;
    }

    bool Bool(const rapidjson::Value& object, const char* key)
    {
        const auto found = object.FindMember(key);
        return found != object.MemberEnd() && found->value.IsBool() && found->value.GetBool();
    }
} // namespace KolviEngine::InputSystem::Utilities::JsonDocument
