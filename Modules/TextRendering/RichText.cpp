#include "Modules/TextRendering/RichText.h"

#include "Runtime/Utilities/Word.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
    enum MarkupTag : int
    {
        kMarkupTagNone = -1,
        kMarkupTagBold,
        kMarkupTagItalic,
        kMarkupTagColor,
        kMarkupTagSize,
        kMarkupTagMaterial,
        kMarkupTagQuad,
        kMarkupTagX,
        kMarkupTagY,
        kMarkupTagWidth,
        kMarkupTagHeight,
        kMarkupTagLink,
    };

    // In the order names are tried.
    const std::string_view kMarkupTagNames[] = {"b", "i", "color", "size",   "material", "quad",
                                                "x", "y", "width", "height", "a"};
    const int32_t kMarkupTagFlags[] = {
        kFormatBold, kFormatItalic, kFormatColor, kFormatSize, kFormatMaterial, kFormatImage, 0, 0, 0, 0, kFormatColor};

    // Markup is ASCII: a character outside it never matches a letter of a name and reads
    // as '?' in a value (narrowing to the low byte made U+0142 a 'b').
    char NarrowMarkupChar(char16_t c)
    {
        return c < 0x80 ? char(c) : '?';
    }

    char FoldMarkupChar(char16_t c)
    {
        char n = NarrowMarkupChar(c);
        return (n >= 'A' && n <= 'Z') ? char(n - 'A' + 'a') : n;
    }

    bool MarkupNameAt(std::u16string_view text, size_t at, std::string_view name)
    {
        if (text.size() - at < name.size())
            return false;
        for (size_t k = 0; k < name.size(); ++k)
            if (FoldMarkupChar(text[at + k]) != name[k])
                return false;
        return true;
    }

    // A tag name at p ("<" or "</" then a name and its terminator); the position is left
    // on the terminator.
    MarkupTag ParseTagName(std::u16string_view text, size_t& position, bool& closing)
    {
        size_t p = position;
        if (text[p] != u'<' || p + 1 >= text.size())
            return kMarkupTagNone;
        ++p;
        closing = text[p] == u'/';
        if (closing)
            ++p;
        for (int index = 0; index <= kMarkupTagLink; ++index)
        {
            const std::string_view name = kMarkupTagNames[index];
            if (!MarkupNameAt(text, p, name))
                continue;
            const size_t after = p + name.size();
            if (after >= text.size())
                continue;
            const char16_t c = text[after];
            const bool accepted = (c == u'=' && !closing) ||
                                  (c == u' ' && (index == kMarkupTagQuad || index == kMarkupTagLink)) || c == u'>';
            if (!accepted)
                continue;
            position = after;
            return MarkupTag(index);
        }
        return kMarkupTagNone;
    }

    // An attribute name at the position directly followed by "="; the position is left
    // on the "=".
    MarkupTag ParseAttributeName(std::u16string_view text, size_t& position)
    {
        for (int index = 0; index <= kMarkupTagLink; ++index)
        {
            const std::string_view name = kMarkupTagNames[index];
            if (MarkupNameAt(text, position, name) && position + name.size() < text.size() &&
                text[position + name.size()] == u'=')
            {
                position += name.size();
                return MarkupTag(index);
            }
        }
        return kMarkupTagNone;
    }

    // The value after "=" at the position; the position is left on the ">" that ends it,
    // on the space that ends it (stopAtSpace), or on the last character of the text.
    std::string ParseAttributeValue(std::u16string_view text, size_t& position, bool stopAtSpace)
    {
        std::string value;
        if (position >= text.size() || text[position] != u'=')
            return value;
        ++position;
        if (position >= text.size())
        {
            position = text.size() - 1;
            return value;
        }
        if (text[position] == u'>')
            return value;
        while (true)
        {
            if (stopAtSpace && text[position] == u' ')
                break;
            value.push_back(NarrowMarkupChar(text[position]));
            if (position + 1 >= text.size())
                break;
            ++position;
            if (text[position] == u'>')
                break;
        }
        if (value.size() >= 3 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }

    int32_t ParseMarkupInt(const std::string& value)
    {
        return StringToInt(value.c_str(), value.size());
    }

    // A decimal number as the C "%f" conversion reads it, but in every locale and only
    // when finite; otherwise the value stays as it was.
    void ParseMarkupFloat(const std::string& value, float& inOut)
    {
        const char* p = value.c_str();
        const char* end = p + value.size();
        while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
        if (p < end && *p == '+')
            ++p;
        float parsed = 0.f;
        std::from_chars_result r = std::from_chars(p, end, parsed, std::chars_format::general);
        if (r.ec == std::errc() && std::isfinite(parsed))
            inOut = parsed;
    }

    ColorRGBA32 ParseMarkupColor(const std::string& value)
    {
        ColorRGBA32 color(255, 255, 255, 255);
        if (!TryParseHtmlColor(value.c_str(), color))
            color = ColorRGBA32(255, 255, 255, 255);
        return color;
    }

    void ParseQuadAttributes(std::u16string_view text, size_t& position, TextFormatChange& change)
    {
        while (position < text.size() && text[position] != u'>')
        {
            const MarkupTag name = ParseAttributeName(text, position);
            switch (name)
            {
            case kMarkupTagNone:
                ++position;
                continue;
            case kMarkupTagColor:
                change.flags |= kFormatColor;
                change.color = ParseMarkupColor(ParseAttributeValue(text, position, true));
                break;
            case kMarkupTagSize:
                change.flags |= kFormatSize;
                change.size = ParseMarkupInt(ParseAttributeValue(text, position, true));
                break;
            case kMarkupTagMaterial:
                change.flags |= kFormatMaterial;
                change.material = ParseMarkupInt(ParseAttributeValue(text, position, true));
                break;
            case kMarkupTagX:
                ParseMarkupFloat(ParseAttributeValue(text, position, true), change.imageRect.x);
                break;
            case kMarkupTagY:
                ParseMarkupFloat(ParseAttributeValue(text, position, true), change.imageRect.y);
                break;
            case kMarkupTagWidth:
                ParseMarkupFloat(ParseAttributeValue(text, position, true), change.imageRect.width);
                break;
            case kMarkupTagHeight:
                ParseMarkupFloat(ParseAttributeValue(text, position, true), change.imageRect.height);
                break;
            default:
                // Accepted names that mean nothing here; the "=" is stepped over next.
                break;
            }
            // A value that ended the text leaves the position on its last character.
            if (position + 1 >= text.size() && text[position] != u'>')
                break;
        }
        if (position >= text.size())
            position = text.size() - 1;
        // A rectangle without area would make a quad of no size or an endless width.
        if (!(change.imageRect.width > 0.f && change.imageRect.height > 0.f))
            change.imageRect = Rectf(RectT<float>(0.f, 0.f, 1.f, 1.f));
    }
} // namespace

bool ValidateFormatChanges(const std::vector<TextFormatChange>& changes)
{
    std::vector<int32_t> open;
    for (const TextFormatChange& change : changes)
    {
        if (!(change.flags & kFormatPop))
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || open.back() != (change.flags & ~kFormatPop))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void ParseRichText(std::u16string_view text, std::vector<TextFormatChange>& changes, std::vector<TextLinkRange>& links)
{
    changes.clear();
    links.clear();
    // Positions are stored as int32.
    if (text.size() > size_t(INT32_MAX))
        return;
    size_t p = 0;
    while (p < text.size())
    {
        size_t position = p;
        bool closing = false;
        const MarkupTag name = ParseTagName(text, position, closing);
        if (name == kMarkupTagNone)
        {
            ++p;
            continue;
        }
        TextFormatChange change;
        change.startPosition = int32_t(p);
        change.flags = kMarkupTagFlags[name];
        if (closing)
        {
            change.flags |= kFormatPop;
            if (name == kMarkupTagLink && !links.empty())
                links.back().end = int32_t(position);
        }
        else
        {
            switch (name)
            {
            case kMarkupTagColor:
                change.color = ParseMarkupColor(ParseAttributeValue(text, position, false));
                break;
            case kMarkupTagSize:
                change.size = ParseMarkupInt(ParseAttributeValue(text, position, false));
                break;
            case kMarkupTagMaterial:
                change.material = ParseMarkupInt(ParseAttributeValue(text, position, false));
                break;
            case kMarkupTagQuad:
                ParseQuadAttributes(text, position, change);
                break;
            case kMarkupTagLink:
                links.push_back(TextLinkRange{int32_t(p), int32_t(p)});
                while (position + 1 < text.size() && text[position] != u'>')
                    ++position;
                change.color = ColorRGBA32(0, 0, 255, 255);
                break;
            case kMarkupTagX:
            case kMarkupTagY:
            case kMarkupTagWidth:
            case kMarkupTagHeight:
                change.flags = kFormatPop;
                break;
            default:
                break;
            }
        }
        change.skipCharacters = int32_t(position - p + 1);
        changes.push_back(change);
        if (name == kMarkupTagQuad && !closing)
        {
            TextFormatChange end = change;
            end.flags |= kFormatPop;
            end.skipCharacters = 0;
            changes.push_back(end);
        }
        p = position + 1;
    }
    if (!ValidateFormatChanges(changes))
    {
        changes.clear();
        links.clear();
    }
}
