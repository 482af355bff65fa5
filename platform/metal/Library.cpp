/*
 * Turns shader source text into a Library by scanning the text alone. CompileLibrary blanks out
 * comments, refuses empty sources and those with an #error line, collects the attributes of the
 * whole text, and then walks the vertex, fragment and kernel qualifiers to fill one Function::Info
 * per entry point. The helpers hand around offsets into that one stripped text, so it must stay
 * unchanged between the steps. Library keeps the finished infos and builds a new Function from
 * them on request.
 */
#include "platform/metal/Library.h"

#include "platform/metal/Descriptors.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace mtl
{
    namespace
    {
        bool IsIdentChar(char c)
        {
            // The cast matters: isalnum is undefined for negative values, which a plain char can
            // hold when the source has non-ASCII bytes.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }

        // The source with comments replaced by blanks (line structure kept).
        std::string StripComments(const std::string& s)
        {
            std::string out = s;
            for (size_t i = 0; i + 1 < out.size(); ++i)
            {
                if (out[i] == '/' && out[i + 1] == '/')
                {
                    // Stops on the newline and leaves it in place, because CompileLibrary cuts the
                    // #error reason at the next newline.
                    while (i < out.size() && out[i] != '\n')
                        out[i++] = ' ';
                }
                else if (out[i] == '/' && out[i + 1] == '*')
                {
                    size_t j = i;
                    // Runs to the closing mark, or to the end of the text when the comment is
                    // never closed; the rest of the source is then blank.
                    while (j < out.size() && !(out[j] == '*' && j + 1 < out.size() && out[j + 1] == '/'))
                    {
                        if (out[j] != '\n')
                            out[j] = ' ';
                        ++j;
                    }
                    // Blanks the two closing characters. The bound on k covers an unclosed
                    // comment, where j is already at the end.
                    for (size_t k = j; k < out.size() && k < j + 2; ++k)
                        out[k] = ' ';
                    i = j;
                }
            }
            return out;
        }

        // Positions of `word` as a whole identifier.
        std::vector<size_t> FindWord(const std::string& s, const char* word)
        {
            std::vector<size_t> hits;
            const size_t n = std::strlen(word);
            for (size_t pos = s.find(word); pos != std::string::npos; pos = s.find(word, pos + 1))
            {
                // Both neighbours must be outside an identifier: in my_vertex_data the underscore
                // in front rejects the hit, in vertex_id the one behind does.
                const bool startOk = pos == 0 || !IsIdentChar(s[pos - 1]);
                const bool endOk = pos + n >= s.size() || !IsIdentChar(s[pos + n]);
                if (startOk && endOk)
                    hits.push_back(pos);
            }
            return hits;
        }

        // The identifier before the first '(' after `from`, skipping [[...]] blocks.
        std::string FunctionNameAfter(const std::string& s, size_t from)
        {
            // Holds the latest identifier seen. For "float4 v(uint id" it is float4, then v, and
            // the parenthesis returns v.
            std::string last;
            for (size_t i = from; i < s.size(); ++i)
            {
                if (s[i] == '[' && i + 1 < s.size() && s[i + 1] == '[')
                {
                    const size_t end = s.find("]]", i);
                    if (end == std::string::npos)
                        return {};
                    // Lands on the second closing bracket; the loop's own increment then steps
                    // past the block.
                    i = end + 1;
                    continue;
                }
                if (s[i] == '(')
                    return last;
                // A declaration that ends or opens a body before any parenthesis is no function.
                // The empty name makes CompileLibrary skip that qualifier.
                if (s[i] == ';' || s[i] == '{' || s[i] == '}')
                    return {};
                if (IsIdentChar(s[i]))
                {
                    size_t j = i;
                    while (j < s.size() && IsIdentChar(s[j]))
                        ++j;
                    last = s.substr(i, j - i);
                    i = j - 1;
                }
            }
            return {};
        }

        // The spelling must match exactly. A type outside the table, such as a struct name, gives
        // DataTypeNone and does not refuse the source.
        DataType DataTypeFromName(const std::string& type)
        {
            static const struct
            {
                const char* name;
                DataType type;
            } table[] = {
                {"float", DataTypeFloat},     {"float2", DataTypeFloat2},     {"float3", DataTypeFloat3},
                {"float4", DataTypeFloat4},   {"float4x4", DataTypeFloat4x4}, {"half", DataTypeHalf},
                {"half2", DataTypeHalf2},     {"half3", DataTypeHalf3},       {"half4", DataTypeHalf4},
                {"int", DataTypeInt},         {"int2", DataTypeInt2},         {"int3", DataTypeInt3},
                {"int4", DataTypeInt4},       {"uint", DataTypeUInt},         {"uint2", DataTypeUInt2},
                {"uint3", DataTypeUInt3},     {"uint4", DataTypeUInt4},       {"short", DataTypeShort},
                {"ushort", DataTypeUShort},   {"ushort2", DataTypeUShort2},   {"ushort3", DataTypeUShort3},
                {"ushort4", DataTypeUShort4}, {"char", DataTypeChar},         {"uchar", DataTypeUChar},
                {"uchar2", DataTypeUChar2},   {"uchar3", DataTypeUChar3},     {"uchar4", DataTypeUChar4},
                {"bool", DataTypeBool},
            };
            for (const auto& entry : table)
                if (type == entry.name)
                    return entry.type;
            return DataTypeNone;
        }

        // The name of the struct whose body contains `pos`, or empty.
        std::string EnclosingStruct(const std::string& s, size_t pos)
        {
            std::string found;
            // Hits come in text order and a later match overwrites an earlier one, so the
            // innermost of nested structs wins.
            for (size_t hit : FindWord(s, "struct"))
            {
                if (hit > pos)
                    break;
                const size_t open = s.find('{', hit);
                if (open == std::string::npos || open > pos)
                    continue;
                int depth = 0;
                size_t close = open;
                // Counts braces up to the matching close. If they never balance, close ends at the
                // text's size and the struct counts as containing pos.
                for (; close < s.size(); ++close)
                {
                    if (s[close] == '{')
                        ++depth;
                    else if (s[close] == '}' && --depth == 0)
                        break;
                }
                if (close > pos)
                {
                    // Skips the six letters of "struct". An unnamed struct yields an empty name,
                    // since its brace follows directly.
                    size_t i = hit + 6;
                    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                        ++i;
                    size_t j = i;
                    while (j < s.size() && IsIdentChar(s[j]))
                        ++j;
                    found = s.substr(i, j - i);
                }
            }
            return found;
        }

        std::vector<ShaderAttribute> ScanAttributes(const std::string& s)
        {
            std::vector<ShaderAttribute> attributes;
            for (size_t pos = s.find("[[attribute("); pos != std::string::npos; pos = s.find("[[attribute(", pos + 1))
            {
                ShaderAttribute a;
                // Skips the 12 characters of the opening; strtoul then reads the digits and stops
                // at the parenthesis.
                a.attributeIndex = NSUInteger(std::strtoul(s.c_str() + pos + 12, nullptr, 10));
                // The two identifiers before the attribute block: type and member name.
                std::string words[2];
                size_t i = pos;
                // Walks backwards, so the member name comes first and the type second: "half2 uv
                // [[attribute(3)]]" puts uv in words[1], then half2 in words[0].
                for (int w = 1; w >= 0; --w)
                {
                    while (i > 0 && !IsIdentChar(s[i - 1]))
                        --i;
                    size_t j = i;
                    while (j > 0 && IsIdentChar(s[j - 1]))
                        --j;
                    words[w] = s.substr(j, i - j);
                    i = j;
                }
                a.attributeType = DataTypeFromName(words[0]);
                a.name = words[1];
                // A search that may only match at position 0 is a starts-with test on the struct's
                // name.
                a.isPatchData = EnclosingStruct(s, pos).rfind("Patch", 0) == 0;
                attributes.push_back(a);
            }
            return attributes;
        }

        // A `[[patch(kind, count)]]` block between the previous declaration's end and `pos`.
        bool PatchBefore(const std::string& s, size_t pos, PatchType& type, NSInteger& controlPoints)
        {
            // Begins at the last declaration end at or before pos, so a patch block that belongs
            // to an earlier function is not taken for this one.
            size_t start = s.find_last_of(";}", pos);
            start = start == std::string::npos ? 0 : start;
            const size_t hit = s.find("[[patch(", start);
            if (hit == std::string::npos || hit > pos)
                return false;
            const char* p = s.c_str() + hit + 8;
            while (*p == ' ')
                ++p;
            // Only the start of the kind is compared. With any other kind both output arguments
            // keep the values they came with.
            if (std::strncmp(p, "triangle", 8) == 0)
                type = PatchTypeTriangle;
            else if (std::strncmp(p, "quad", 4) == 0)
                type = PatchTypeQuad;
            else
                return false;
            const char* comma = std::strchr(p, ',');
            controlPoints = comma != nullptr ? NSInteger(std::strtol(comma + 1, nullptr, 10)) : 0;
            return true;
        }
    } // namespace

    // Each call copies the stored info into a fresh object, so a label set on one does not show on
    // another. With duplicate names the first entry wins.
    Ref<Function> Library::newFunctionWithName(const std::string& name) const
    {
        for (const Function::Info& info : m_Functions)
            if (info.name == name)
                return Make<Function>(info);
        return nullptr;
    }

    std::vector<std::string> Library::functionNames() const
    {
        std::vector<std::string> names;
        for (const Function::Info& info : m_Functions)
            names.push_back(info.name);
        return names;
    }

    // A refusal returns nil and fills *error if the caller passed one; success leaves *error as it
    // was.
    Ref<Library> CompileLibrary(const std::string& source, const CompileOptions* options, Ref<Error>* error)
    {
        const std::string text = StripComments(source);
        auto fail = [&](const std::string& reason)
        {
            if (error != nullptr)
                *error = Make<Error>("Compilation failed: ", reason);
            return Ref<Library>();
        };
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            return fail("empty source");
        for (size_t pos : FindWord(text, "error"))
        {
            // Steps back over blanks so that "#  error" counts too, while the bare word error
            // elsewhere does not.
            size_t i = pos;
            while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t'))
                --i;
            if (i > 0 && text[i - 1] == '#')
            {
                const size_t end = text.find('\n', pos);
                std::string reason = text.substr(pos + 5, end == std::string::npos ? std::string::npos : end - pos - 5);
                // " bad variant" becomes "bad variant". If only spaces follow the directive, the
                // search gives npos and the erase empties the reason.
                reason.erase(0, reason.find_first_not_of(' '));
                return fail(reason);
            }
        }

        // Scanned once for the whole text: a vertex function receives attributes from all structs,
        // whichever one it takes as input.
        const std::vector<ShaderAttribute> attributes = ScanAttributes(text);
        std::vector<Function::Info> functions;
        const struct
        {
            const char* word;
            FunctionType type;
        } qualifiers[] = {
            {"vertex", FunctionTypeVertex}, {"fragment", FunctionTypeFragment}, {"kernel", FunctionTypeKernel}};
        for (const auto& q : qualifiers)
        {
            for (size_t pos : FindWord(text, q.word))
            {
                Function::Info info;
                info.name = FunctionNameAfter(text, pos + std::strlen(q.word));
                if (info.name.empty())
                    continue;
                info.type = q.type;
                if (q.type == FunctionTypeVertex)
                {
                    // The result can be ignored: without a patch block the info keeps
                    // PatchTypeNone and a count of 0, and the branch below tests the type.
                    PatchBefore(text, pos, info.patchType, info.patchControlPointCount);
                    // Works on a copy, because the control-point flag is set per function while
                    // the scanned list is shared.
                    for (ShaderAttribute a : attributes)
                    {
                        if (info.patchType != PatchTypeNone)
                        {
                            a.isPatchControlPointData = !a.isPatchData;
                            info.stageInputAttributes.push_back(a);
                        }
                        else if (!a.isPatchData)
                            info.vertexAttributes.push_back(a);
                    }
                }
                functions.push_back(std::move(info));
            }
        }
        // Null options mean fast math is on. The library stores the source as given, comments
        // included, not the stripped text.
        return Make<Library>(source, options == nullptr || options->fastMathEnabled, std::move(functions));
    }
} // namespace mtl
