#include "Runtime/Graphics/StreamRequestFuzzHarness.h"

#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    int s_StreamRequestErrors = 0;
    void CountStreamRequestErrors(const LogEntry&, LogType type, bool)
    {
        if (type == kLogTypeError)
            ++s_StreamRequestErrors;
    }
} // namespace

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed by
// the fuzz.replay tests. The good requests upload without a word, the damaged one is refused
// with one error.
TEST(StreamRequestFuzzCorpus, SeedsRunAsTheirNamesSay)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "textures") + "/StreamRequest";
    const bool write = getenv("KOLVI_WRITE_FUZZ_SEEDS") != nullptr && getenv("KOLVI_WRITE_FUZZ_SEEDS")[0] == '1';
    ScopedLogCallback capture(&CountStreamRequestErrors);
    for (const auto& [name, bytes] : StreamRequestFuzz::Seeds())
    {
        if (write)
        {
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(root + "/" + name, bytes.data(), bytes.size())) << name;
        }
        s_StreamRequestErrors = 0;
        StreamRequestFuzz::Run(bytes.data(), bytes.size());
        EXPECT_EQ(s_StreamRequestErrors, name == "past-the-end" ? 1 : 0) << name;
    }
    std::remove(StreamRequestFuzz::ResourcePath().c_str());
    rmdir(StreamRequestFuzz::DataFolder().c_str());
}
