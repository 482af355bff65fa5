#pragma once
// Reading the package's JSON records (layouts, device descriptions) from outside text: at
// most 1 MB and 32 levels of nesting, an object at the top; refused with ArgumentException
// naming `what` otherwise, before any value is read. Member readers answer a default for an
// absent member or one of another JSON type.

#include <rapidjson/document.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Utilities::JsonDocument
{
    constexpr size_t kMaxBytes = 1024 * 1024;
    constexpr int kMaxDepth = 32;

    void ParseObject(std::string_view json, rapidjson::Document& document, const char* what);

    std::string_view String(const rapidjson::Value& object, const char* key);
    bool Has(const rapidjson::Value& object, const char* key);
    std::vector<std::string_view> Strings(const rapidjson::Value& object, const char* key);
    bool Bool(const rapidjson::Value& object, const char* key);
} // namespace KolviEngine::InputSystem::Utilities::JsonDocument
