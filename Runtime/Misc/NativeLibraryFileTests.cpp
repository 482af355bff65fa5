/*
 * Tests the library check on three levels: generated ELF images in memory, real files on disk, and
 * the plug-in loader that has to refuse damaged files. ElfImage builds an image whose declared
 * ranges can disagree with its size, so each kind of damage can be made alone. The file tests copy
 * a system library whole or cut short into a temporary folder and put FIFOs or a folder beside it.
 * The loader test collects logged errors in a shared list, which it clears before it starts.
 */
#include "Runtime/Misc/NativeLibraryFile.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Plugins.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using NativeLibraryFile::Damage;

namespace
{
    // A small ELF image: a header and a program header table of `segments`, in either class
    // and byte order, with the file's size set apart from what the entries say.
    struct ElfSegment
    {
        uint32_t type;
        uint64_t offset;
        // Written as both the size in the file and the size in memory; the check reads the first.
        uint64_t fileBytes;
    };
    constexpr uint32_t kElfLoad = 1, kElfDynamic = 2, kElfNull = 0;

    // Describes an image by its departures from a sound 64-bit little-endian file of 4096 bytes.
    // Zero in the override fields means the regular value, so a case names just what it changes.
    struct ElfImage
    {
        bool wide = true;
        bool big = false;
        uint8_t elfClass = 0;     // 0: as `wide` says
        uint16_t entrySize = 0;   // 0: the class's own size
        uint64_t tableOffset = 0; // 0: right after the header
        std::vector<ElfSegment> segments;
        size_t fileSize = 4096;

        // Lays out the identification, the header, the table and then zeros. The segments'
        // contents are not written, because the check looks at ranges and not at what they hold.
        std::vector<uint8_t> Bytes() const
        {
            std::vector<uint8_t> out;
            // Appends the low width bytes of value in the image's byte order: put(3, 2) gives 03
            // 00, or 00 03 when big is set.
            auto put = [&](uint64_t value, size_t width)
            {
                for (size_t i = 0; i < width; ++i)
                    out.push_back(uint8_t(value >> (8 * (big ? width - 1 - i : i))));
            };
            const size_t word = wide ? 8 : 4;
            const size_t headerSize = wide ? 64 : 52;
            const uint16_t entry = entrySize != 0 ? entrySize : uint16_t(wide ? 56 : 32);
            const uint64_t table = tableOffset != 0 ? tableOffset : headerSize;
            // An elfClass override changes this byte alone; the fields that follow keep the layout
            // chosen by wide.
            out = {0x7f, 'E', 'L', 'F', uint8_t(elfClass != 0 ? elfClass : (wide ? 2 : 1)), uint8_t(big ? 2 : 1), 1};
            out.resize(16, 0);
            put(3, 2);  // a shared object
            // The same machine number goes into 32-bit images too, which does no harm here as the
            // check skips the field.
            put(62, 2); // the machine
            put(1, 4);
            put(0, word);     // entry point
            put(table, word); // program header table
            put(0, word);     // section header table
            put(0, 4);
            put(headerSize, 2);
            put(entry, 2);
            put(segments.size(), 2);
            // These three fields fill the header to its full 64 or 52 bytes, so a table placed
            // right after it starts where the offset says.
            put(0, 2);
            put(0, 2);
            put(0, 2);
            // Fills the gap up to a table that was moved further back. An offset smaller than the
            // header would cut the header off.
            out.resize(size_t(table), 0);
            for (const ElfSegment& s : segments)
            {
                const size_t start = out.size();
                put(s.type, 4);
                if (wide)
                {
                    // The flags come second in a 64-bit entry; the 32-bit branch writes them after
                    // the sizes.
                    put(5, 4);
                    put(s.offset, 8);
                    put(0, 8);
                    put(0, 8);
                    put(s.fileBytes, 8);
                    put(s.fileBytes, 8);
                    put(4096, 8);
                }
                else
                {
                    put(s.offset, 4);
                    put(0, 4);
                    put(0, 4);
                    put(s.fileBytes, 4);
                    put(s.fileBytes, 4);
                    put(5, 4);
                    put(4096, 4);
                }
                // Gives the entry its declared length: longer ones are padded, and with entrySize
                // 16 the 56 bytes just written are cut to 16.
                out.resize(start + entry, 0);
            }
            // Done last, so a small fileSize cuts whatever was laid out, even the header, while
            // the entries keep their claims.
            out.resize(fileSize, 0);
            return out;
        }
    };

    std::vector<uint8_t> ReadLibraryFile(const std::string& path)
    {
        // A file that does not open yields an empty vector, so a caller has to test the size if it
        // matters.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteLibraryCopy(const std::string& path, const std::vector<uint8_t>& bytes, size_t size)
    {
        // Writes the first size bytes, which must not exceed the vector's length. The temporary
        // stream closes at the end of the statement, so the file is complete on return.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    }

    // The file of a shared library of the system's (the program links its own libraries in).
    std::string SystemLibraryPath()
    {
        // Finds the path by asking the loader which file holds the symbol "cos". An empty string
        // tells the caller that the lookup failed.
        void* handle = dlopen("libm.so.6", RTLD_NOW);
        Dl_info info{};
        const bool found = handle != nullptr && dladdr(dlsym(handle, "cos"), &info) != 0 && info.dli_fname != nullptr;
        // Copied into a string before dlclose, because the name belongs to the loader and may go
        // away with the library.
        const std::string path = found ? info.dli_fname : "";
        if (handle != nullptr)
            dlclose(handle);
        return path;
    }

    // Kept in a static because the log callback is a plain function with no context argument to
    // carry a list.
    std::vector<std::string>& NativeLibraryErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    void CaptureNativeLibraryError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            NativeLibraryErrors().push_back(entry.message);
    }
} // namespace

TEST(NativeLibraryFile, RefusesHeadersAndSegmentsPastTheEndOfTheFile)
{
    // The ranges end at 2048, 3072 and 4000, all inside the default 4096 bytes. Cutting the file
    // to 3000 makes segment 1 the first to fall outside, and cutting it to 3500 spares segment 1
    // and catches segment 2.
    const std::vector<ElfSegment> sound = {{kElfLoad, 0, 2048}, {kElfLoad, 2048, 1024}, {kElfDynamic, 3000, 1000}};
    struct Case
    {
        const char* name;
        // With the table at 4090, three entries of 56 bytes end at 4258, past that case's
        // 4100-byte file.
        ElfImage image;
        Damage damage;
        // Compared just for kSegmentOutside; the other rows carry 0 as a filler.
        uint32_t segment;
    } const cases[] = {
        {"sound", {.segments = sound}, Damage::kNone, 0},
        {"sound, 32-bit big-endian", {.wide = false, .big = true, .segments = sound}, Damage::kNone, 0},
        {"no segments", {.segments = {}}, Damage::kNone, 0},
        {"a segment that ends at the end", {.segments = {{kElfLoad, 0, 4096}}}, Damage::kNone, 0},
        {"a load segment cut", {.segments = sound, .fileSize = 3000}, Damage::kSegmentOutside, 1},
        {"the dynamic segment cut", {.segments = sound, .fileSize = 3500}, Damage::kSegmentOutside, 2},
        {"32-bit segment cut", {.wide = false, .segments = sound, .fileSize = 2100}, Damage::kSegmentOutside, 1},
        {"segment end overflows", {.segments = {{kElfLoad, 16, ~uint64_t(0) - 8}}}, Damage::kSegmentOutside, 0},
        {"segment starts past the end", {.segments = {{kElfLoad, 8192, 1}}}, Damage::kSegmentOutside, 0},
        // Entries that map nothing from the file may name anything.
        {"an unused entry", {.segments = {{kElfNull, 9999, 9999}}}, Damage::kNone, 0},
        {"a segment of memory only", {.segments = {{kElfLoad, 9999, 0}}}, Damage::kNone, 0},
        {"table past the end",
         {.tableOffset = 4090, .segments = sound, .fileSize = 4100},
         Damage::kHeaderTableOutside,
         0},
        {"entries shorter than one", {.entrySize = 16, .segments = sound}, Damage::kBadHeaderTable, 0},
        {"header cut", {.segments = sound, .fileSize = 40}, Damage::kHeaderCut, 0},
        {"32-bit header cut", {.wide = false, .segments = sound, .fileSize = 50}, Damage::kHeaderCut, 0},
        {"identification cut", {.segments = sound, .fileSize = 10}, Damage::kHeaderCut, 0},
        {"unknown class", {.elfClass = 9, .segments = sound}, Damage::kUnknownLayout, 0},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = c.image.Bytes();
        const NativeLibraryFile::Finding finding = NativeLibraryFile::CheckBytes(bytes.data(), bytes.size());
        EXPECT_EQ(finding.damage, c.damage) << c.name << ": " << NativeLibraryFile::Describe(finding);
        if (c.damage == Damage::kSegmentOutside)
        {
            EXPECT_EQ(finding.segment, c.segment) << c.name;
        }
    }

    // A table whose end overflows, with entries to read.
    ElfImage overflowing{.tableOffset = 64, .segments = sound};
    std::vector<uint8_t> bytes = overflowing.Bytes();
    // Bytes 32 to 39 hold the table offset of a 64-bit header. All ones plus the table's 168 bytes
    // would wrap to 167, so a check that simply added them would accept the table.
    for (int i = 0; i < 8; ++i)
        bytes[32 + i] = 0xff; // the table's offset, little-endian
    EXPECT_EQ(NativeLibraryFile::CheckBytes(bytes.data(), bytes.size()).damage, Damage::kHeaderTableOutside);

    // Files that are no ELF file are the loader's to refuse.
    for (const std::string& text : {std::string(),
                                    std::string("\x7f"
                                                "EL"),
                                    std::string("#!/bin/sh\necho\n")})
        EXPECT_EQ(NativeLibraryFile::CheckBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()).damage,
                  Damage::kNone)
            << text;
}

// The texts are compared literally since they end up in the loader's error message, which another
// test here matches too.
TEST(NativeLibraryFile, DescribesEachDamageAsTheLibraryBeingDamaged)
{
    EXPECT_EQ(NativeLibraryFile::Describe({Damage::kNone}), "");
    EXPECT_EQ(NativeLibraryFile::Describe({Damage::kNotRegular}), "the library is not a regular file");
    EXPECT_EQ(NativeLibraryFile::Describe({Damage::kSegmentOutside, 3}),
              "the library is damaged (its segment 3 ends past the end of the file)");
    // rfind with position 0 can match at the very start alone, so a result of 0 means the text
    // begins with the prefix.
    for (Damage damage :
         {Damage::kHeaderCut, Damage::kUnknownLayout, Damage::kBadHeaderTable, Damage::kHeaderTableOutside})
        EXPECT_EQ(NativeLibraryFile::Describe({damage}).rfind("the library is damaged (", 0), 0u) << int(damage);
}

// A real library of the system, whole and cut to half, and what cannot be a library.
TEST(NativeLibraryFile, ChecksFilesWithoutBlocking)
{
    const std::string path = SystemLibraryPath();
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> library = ReadLibraryFile(path);
    // Makes sure that the half copy and the 200-byte copy are real cuts with a complete ELF
    // header.
    ASSERT_GT(library.size(), 4096u);
    testsupport::TemporaryFolder folder("native-library");
    WriteLibraryCopy(folder.PathOf("whole.so"), library, library.size());
    WriteLibraryCopy(folder.PathOf("half.so"), library, library.size() / 2);
    // 200 bytes hold the 64-byte header but not a table of three or more 56-byte entries behind
    // it, which would end at 232 or later.
    WriteLibraryCopy(folder.PathOf("head.so"), library, 200);
    // Nothing opens the FIFO for writing, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(mkfifo(folder.PathOf("fifo.so").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.PathOf("folder.so").c_str(), 0700), 0);

    struct Case
    {
        const char* file;
        Damage damage;
    } const cases[] = {
        {"whole.so", Damage::kNone},
        {"half.so", Damage::kSegmentOutside},
        {"head.so", Damage::kHeaderTableOutside},
        {"fifo.so", Damage::kNotRegular},
        {"folder.so", Damage::kNotRegular},
        {"missing.so", Damage::kNone},
    };
    // A missing file is expected to give kNone because CheckFile leaves failed opens to the
    // loader. The half copy still has its table near the front, so the damage shows up at a
    // segment.
    for (const Case& c : cases)
        EXPECT_EQ(NativeLibraryFile::CheckFile(folder.PathOf(c.file).c_str()).damage, c.damage) << c.file;
}

// The loader mapped a cut library and died by SIGBUS touching its pages past the end; now it
// never sees one, and a sound copy still opens.
TEST(NativeLibraryFile, ADamagedLibraryIsRefusedBeforeTheLoaderMapsIt)
{
    const std::string path = SystemLibraryPath();
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> library = ReadLibraryFile(path);
    testsupport::TemporaryFolder folder("native-library");
    const std::string half = folder.PathOf("libhalf.so");
    const std::string fifo = folder.PathOf("libfifo.so");
    WriteLibraryCopy(half, library, library.size() / 2);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    NativeLibraryErrors().clear();
    // Stays installed until the test ends, so the final count also covers the sound copy's load,
    // lookup and unload.
    ScopedLogCallback capture(&CaptureNativeLibraryError);
    // Both values of report must refuse the files and log the error.
    for (bool report : {true, false})
    {
        EXPECT_EQ(Plugins::LoadDynamicLibrary(half.c_str(), report), nullptr);
        EXPECT_EQ(Plugins::LoadDynamicLibrary(fifo.c_str(), report), nullptr);
    }
    // Two passes over two files give four errors in the order half, fifo, half, fifo. The
    // assertion stops the test before the indexing below could run past a shorter list.
    ASSERT_EQ(NativeLibraryErrors().size(), 4u);
    for (int i : {0, 2})
    {
        // Matches just the beginning, because the number of the first segment outside depends on
        // the system's library.
        EXPECT_EQ(NativeLibraryErrors()[i].rfind(
                      "Plugins: Couldn't open " + half + ", error: the library is damaged (its segment ", 0),
                  0u)
            << NativeLibraryErrors()[i];
        EXPECT_EQ(NativeLibraryErrors()[i + 1],
                  "Plugins: Couldn't open " + fifo + ", error: the library is not a regular file");
    }

    const std::string whole = folder.PathOf("libwhole.so");
    WriteLibraryCopy(whole, library, library.size());
    void* handle = Plugins::LoadDynamicLibrary(whole.c_str(), true);
    ASSERT_NE(handle, nullptr);
    // Looking up a symbol shows that the handle belongs to a library that was really loaded.
    EXPECT_NE(Plugins::FindSymbol(handle, "cos"), nullptr);
    Plugins::UnloadDynamicLibrary(handle);
    // Still the four earlier errors, so the sound copy was handled without logging another.
    EXPECT_EQ(NativeLibraryErrors().size(), 4u);
}
