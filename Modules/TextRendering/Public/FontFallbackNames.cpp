/*
 * Builds the list of fallback family names at the first request after CreateFontNameLists and
 * hands out that same vector until DestroyFontNameLists.
 */
#include "Modules/TextRendering/Public/FontFallbackNames.h"

#include "Runtime/Core/Services/ShellServices.h"

namespace
{
    std::vector<core::string>* s_FallbackNames = nullptr;

    const char* const kFixedFallbackNames[] = {
        "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic",
        "Gulim", "MS Gothic",        "Nirmala UI",
    };
} // namespace

void CreateFontNameLists()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = KOLVI_NEW(std::vector<core::string>, kMemFont)();
}

void DestroyFontNameLists()
{
    KOLVI_DELETE(s_FallbackNames, kMemFont);
    // Lets a later create start over with an empty list.
    s_FallbackNames = nullptr;
}

const std::vector<core::string>& GetFallbackFontNames()
{
    static const std::vector<core::string> s_None;
    if (s_FallbackNames == nullptr)
        return s_None;
    std::vector<core::string>& names = *s_FallbackNames;
    // A filled list is never empty, as "LastResort" is always added, so this test alone prevents a
    // second fill.
    if (!names.empty())
        return names;
    for (const char* name : kFixedFallbackNames)
        names.emplace_back(name, kMemFont);
    const char** platform = ShellServices::Get().PlatformFontFallbackList();
    // The platform's array ends with a null pointer; a null array adds nothing.
    for (; platform != nullptr && *platform != nullptr; ++platform)
        names.emplace_back(*platform, kMemFont);
    names.emplace_back("LastResort", kMemFont);
    return names;
}
