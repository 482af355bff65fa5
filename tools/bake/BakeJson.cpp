/*
 * Reads a whole file into memory, parses it with RapidJSON and turns either kind of failure into a
 * BakeError; the two path helpers build the JSON paths that the tool's messages quote.
 */
#include "tools/bake/BakeJson.h"

#include "tools/bake/BakeError.h"

#include <rapidjson/error/en.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

void LoadJsonFile(const std::string& path, rapidjson::Document& doc)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw BakeError(path + ": cannot read: " + strerror(errno));
    std::vector<char> text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.insert(text.end(), buffer, buffer + n);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        throw BakeError(path + ": cannot read");
    // The terminator keeps the buffer non-empty for an empty file; the length passed on leaves it
    // out, so the parser sees just the file's own bytes.
    text.push_back('\0');
    doc.Parse(text.data(), text.size() - 1);
    if (doc.HasParseError())
    {
        size_t offset = doc.GetErrorOffset();
        size_t line = 1, column = 1;
        for (size_t i = 0; i < offset && i < text.size(); ++i)
        {
            if (text[i] == '\n')
            {
                ++line;
                column = 1;
            }
            else
                ++column;
        }
        char where[96];
        snprintf(where, sizeof(where), ": offset %zu (line %zu, column %zu): ", offset, line, column);
        throw BakeError(path + where + rapidjson::GetParseError_En(doc.GetParseError()));
    }
}

std::string JsonPathMember(const std::string& base, const char* name)
{
    return base + "/" + name;
}

std::string JsonPathIndex(const std::string& base, size_t index)
{
    return base + "/" + std::to_string(index);
}
