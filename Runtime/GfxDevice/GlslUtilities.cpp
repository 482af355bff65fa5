/*
 * Handles GLSL as plain text, with substring searches instead of a preprocessor: one routine cuts
 * keyword blocks out of a source, the others take apart uniform names. They share no state and
 * don't call each other. A struct name that can't be read is described in an error string for the
 * caller rather than logged here.
 */
#include "Runtime/GfxDevice/GlslUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    bool IsGlslWhiteSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    const size_t kGlslNotFound = static_cast<size_t>(-1);
} // namespace

core::string ExtractShaderSection(const char* keyword, const core::string& source, core::string* rest)
{
    core::string opening("#ifdef ");
    opening.append(keyword);
    const char* const closing = "#endif";
    core::string result(source.get_memory_label());
    // `rest` is cleared before the source is read, so it must not be the same string as `source`.
    if (rest != nullptr)
        rest->clear();
    const char* text = source.data();
    const size_t length = source.size();
    size_t search = 0;
    size_t restFrom = 0;
    bool extracted = false;
    for (;;)
    {
        size_t open = source.find(opening.c_str(), search);
        if (open == kGlslNotFound)
            break;
        size_t bodyStart = open + opening.size();
        // The keyword must end here, so "#ifdef VERTEXCOLOR" opens no VERTEX block; nor does a tag
        // that ends the source.
        if (bodyStart >= length || !IsGlslWhiteSpace(text[bodyStart]))
        {
            search = open + 1;
            continue;
        }
        // Find the matching "#endif", counting nested "#if..." directives.
        int depth = 1;
        size_t scan = bodyStart;
        size_t end = kGlslNotFound;
        while (depth > 0)
        {
            size_t nextEnd = source.find(closing, scan);
            if (nextEnd == kGlslNotFound)
                break;
            // "#if" also matches the start of "#ifdef" and "#ifndef", so those add a level too,
            // while "#else" and "#elif" stay plain body text.
            size_t nextIf = source.find("#if", scan);
            if (nextIf != kGlslNotFound && nextIf < nextEnd)
            {
                ++depth;
                scan = nextIf + 1;
            }
            else
            {
                --depth;
                scan = nextEnd + 1;
                if (depth == 0)
                    end = nextEnd;
            }
        }
        if (end == kGlslNotFound)
            break;
        result.append(text + bodyStart, end - bodyStart);
        if (rest != nullptr && open > restFrom)
            rest->append(text + restFrom, open - restFrom);
        // The tag and the one character after it are dropped from the rest.
        restFrom = end + 7 <= length ? end + 7 : length;
        search = end + 1;
        extracted = true;
    }
    if (rest != nullptr)
    {
        // With no block taken, the rest is the whole source, an unterminated block included.
        if (!extracted)
            rest->assign(text, length);
        else if (restFrom < length)
            rest->append(text + restFrom, length - restFrom);
    }
    return result;
}

bool IsArrayParameterName(const char* name, size_t nameLength, int reportedArraySize, bool* endsWithZeroIndex)
{
    // The suffix needs at least one character before it, so "a[0]" passes and a bare "[0]"
    // doesn't.
    const bool endsWithZero = nameLength >= 4 && std::strncmp(name + nameLength - 3, "[0]", 3) == 0;
    if (endsWithZeroIndex != nullptr)
        *endsWithZeroIndex = endsWithZero;
    return endsWithZero || reportedArraySize > 1;
}

bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName, int& elementIndex,
                              core::string& error)
{
    const char* dot = std::strstr(name, "].");
    if (dot == nullptr)
    {
        const char* array = std::strstr(name, "Array.");
        if (array == nullptr)
            return false;
        // For "PropsArray.color" the 5 keeps "Array" in the struct name and the 6 also steps over
        // the dot, giving "PropsArray" and "color".
        structName.assign(name, static_cast<size_t>(array - name) + 5);
        memberName.assign(array + 6);
        elementIndex = 0;
        return true;
    }
    // Only a second "]." counts as nesting: "A[1].b[2].c" is an error, while "A[1].b[2]" gives the
    // member "b[2]".
    if (std::strstr(dot + 2, "].") != nullptr)
    {
        char message[512];
        snprintf(message, sizeof(message), "struct parameter '%s' has nested arrays", name);
        error.assign(message);
        return true;
    }
    const char* open = std::strchr(name, '[');
    // Without this check a '[' behind the "]." would make the length below wrap around to a huge
    // value.
    if (open == nullptr || open > dot)
    {
        char message[512];
        snprintf(message, sizeof(message), "array index of struct parameter '%s' cannot be recognized", name);
        error.assign(message);
        return true;
    }
    core::string index(open + 1, static_cast<size_t>(dot - open - 1));
    const int value = std::atoi(index.c_str());
    // atoi also returns 0 for text that is no number, so a 0 is believed only when the text is
    // exactly "0".
    if (value != 0 || std::strcmp(index.c_str(), "0") == 0)
    {
        structName.assign(name, static_cast<size_t>(open - name));
        memberName.assign(dot + 2);
        elementIndex = value;
    }
    else
    {
        char message[512];
        snprintf(message, sizeof(message), "array index of struct parameter '%s' cannot be recognized", name);
        error.assign(message);
    }
    return true;
}
