// Input scripts and host options: any bytes parse or fail with an error, never crash.
#include "PlatformDependent/LinuxPlayer/HostOptions.h"
#include "PlatformDependent/LinuxPlayer/HostScript.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    HostScript script;
    std::string error;
    bool parsed = script.parse(text, error);

    // The same bytes as arguments, split at NUL and newline.
    std::vector<std::string> words{"kolvi-player"};
    std::string word;
    for (char c : text)
    {
        if (c == 0 || c == '\n')
        {
            words.push_back(word);
            word.clear();
        }
        else
            word += c;
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    HostOptions options;
    std::vector<std::string> engine;
    if (ParseHostOptions(int(argv.size()), argv.data(), options, engine, error))
        CheckScreenshotFrames(options, parsed ? std::optional<uint64_t>(script.endFrame()) : std::nullopt, error);
    return 0;
}
