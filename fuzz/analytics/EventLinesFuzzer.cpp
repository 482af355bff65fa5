#include "Modules/KolviAnalytics/ArchivedEvents.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the piece size the file is read in, as the scratch buffer would.
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    KolviEngine::Analytics::EventLines lines;
    KolviEngine::Analytics::EventLinesReader reader(lines);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    for (size_t at = 0; at < size - 1; at += piece)
        reader.Feed(bytes + at, std::min(piece, size - 1 - at));
    reader.Finish();
    if (lines.texts.size() != lines.flags.size() || lines.texts.size() > KolviEngine::Analytics::kMaxEventsPerContainer)
        std::abort();
    // What was read writes back as lines that read again to no more events (a damaged file's
    // texts may look like header lines once their flags are gone).
    KolviEngine::Analytics::EventLines again;
    KolviEngine::Analytics::EventLinesReader second(again);
    const std::string text = KolviEngine::Analytics::FormatEventLines(lines);
    second.Feed(text.data(), text.size());
    if (!second.Finish() || again.texts.size() > lines.texts.size())
        std::abort();
    return 0;
}
