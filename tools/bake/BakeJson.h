#pragma once
// Reading the content's JSON files for the bake tool.

#include <rapidjson/document.h>

#include <string>

// Parses the whole file into `doc`. Throws BakeError naming the file, the byte offset
// (with line and column) and the parser's reason, or the reason the file cannot be read.
void LoadJsonFile(const std::string& path, rapidjson::Document& doc);

// "/a/0/b" style path of a member or an element below `base`.
std::string JsonPathMember(const std::string& base, const char* name);
std::string JsonPathIndex(const std::string& base, size_t index);
