/*
 * Gives the archive tests repeatable input, a place on disk and readers to check. SampleNodes
 * builds its contents from SampleBytes, and a fixture derived from ArchiveFixture writes bytes
 * into its temporary folder, opens them with OpenReader and fetches ranges with ReadRange.
 * ErrorCapture routes logged errors into one shared list while it lives, so a test can assert on
 * them.
 */
#pragma once
// Shared by the archive tests: a temporary folder with the virtual file system up, sample
// node contents, and capture of logged errors.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tools/archive/ArchiveWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ArchiveTest
{
    // Mostly repetitive bytes with some noise, so every codec has work to do.
    inline std::vector<uint8_t> SampleBytes(size_t n, uint32_t seed)
    {
        // In each 64 bytes the first 40 repeat one letter and the other 24 are noise. With seed 1,
        // bytes 0 to 39 are 'b', 40 to 63 noise, and 64 to 103 are 'c'. The same n and seed give
        // the same bytes again, so expected data can be rebuilt instead of stored.
        std::vector<uint8_t> v(n);
        uint32_t x = seed * 2654435761u + 1;
        for (size_t i = 0; i < n; ++i)
        {
            x = x * 1103515245u + 12345u;
            // The noise takes the top byte of x because the low bits of such a generator repeat
            // after very short periods.
            v[i] = (i % 64 < 40) ? uint8_t('a' + (i / 64 + seed) % 23) : uint8_t(x >> 24);
        }
        return v;
    }

    inline std::vector<ArchiveWriterNode> SampleNodes()
    {
        std::vector<ArchiveWriterNode> nodes;
        nodes.push_back({"globalgamemanagers", SampleBytes(70000, 1), 4});
        nodes.push_back({"level0", SampleBytes(5, 2), 4});
        nodes.push_back({"Resources/unity_extra.resource", SampleBytes(90001, 3), 0});
        nodes.push_back({"empty", {}, 0});
        nodes.push_back({"sharedassets0.assets", SampleBytes(33000, 4), 4});
        return nodes;
    }

    inline std::vector<std::string>& CapturedErrors()
    {
        // A static local of an inline function is one object for the whole program, so all test
        // sources that include this header share the list.
        static std::vector<std::string> errors;
        return errors;
    }
    inline void CaptureError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            CapturedErrors().push_back(entry.message);
    }
    // Collects logged errors (and keeps them off the console) while alive.
    struct ErrorCapture
    {
        ErrorCapture()
        {
            // Emptied before the callback is registered, so a test does not see errors left by an
            // earlier capture.
            CapturedErrors().clear();
            RegisterLogCallback(&CaptureError);
            SetLogConsoleOutputEnabled(false);
        }
        ~ErrorCapture()
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureError);
        }
        const std::vector<std::string>& Errors() const { return CapturedErrors(); }
    };

    class ArchiveFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            CreateFileSystem();
            ASSERT_TRUE(folder.IsValid());
        }
        std::string Path(const std::string& name) const { return dir + "/" + name; }
        std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
        {
            std::string path = Path(name);
            EXPECT_TRUE(WriteWholeFile(path, bytes));
            return path;
        }
        // A reader over the file; result of Open in outResult. Null when Open failed.
        ArchiveStorageReader* OpenReader(const std::string& path, int* outResult = nullptr,
                                         bool closeWhenUnused = false)
        {
            ArchiveStorageReader* reader = KOLVI_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
            FileSystemEntry entry(path.c_str());
            int result = reader->Open(entry, 0, closeWhenUnused, true);
            if (outResult)
                *outResult = result;
            if (result != 0)
            {
                // A failed reader is released here; on success the caller holds the reader and has
                // to release it.
                reader->Release();
                return nullptr;
            }
            return reader;
        }
        std::vector<uint8_t> ReadRange(ArchiveStorageReader& reader, uint64_t offset, uint64_t size,
                                       bool* outOk = nullptr)
        {
            std::vector<uint8_t> bytes(size);
            uint64_t got = 0;
            bool ok = reader.Read(offset, size, bytes.data(), &got);
            if (outOk)
                *outOk = ok;
            // Cut to the bytes really read, so a short read shows as a smaller vector. A failed
            // read gives an empty one, which only outOk tells apart from a successful read of
            // nothing.
            bytes.resize(ok ? got : 0);
            return bytes;
        }
        // Must stay declared before dir, whose initializer calls folder.Path(); members are built
        // in declaration order.
        testsupport::TemporaryFolder folder{"archive"};
        std::string dir = folder.Path();
    };
} // namespace ArchiveTest
