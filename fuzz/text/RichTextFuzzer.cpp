#include "Modules/TextRendering/RichText.h"

#include <cstdlib>
#include <string>

// Besides not crashing: every record and link stays inside the text and the records nest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    std::vector<TextFormatChange> changes;
    std::vector<TextLinkRange> links;
    ParseRichText(text, changes, links);
    int64_t last = -1;
    for (const TextFormatChange& c : changes)
    {
        if (c.skipCharacters < 0 || c.startPosition < 0 ||
            size_t(c.startPosition) + size_t(c.skipCharacters) > text.size())
            abort();
        // A quad's closing record covers nothing and repeats the quad's start.
        if (c.skipCharacters == 0)
            continue;
        if (c.startPosition < last)
            abort();
        last = c.startPosition + c.skipCharacters;
    }
    for (const TextLinkRange& l : links)
        if (l.start > l.end || l.start < 0 || size_t(l.end) >= text.size())
            abort();
    if (!ValidateFormatChanges(changes))
        abort();
    return 0;
}
