// N small objects (1,000, 10,000, 100,000) in one serialized file: opening it and reading
// every object through the persistent-manager path (file cacher, cached reader, plain
// transfer), into one reused object or into a new object per read, against reading the
// same bytes with read(). The ratio is the cost of deserialization.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "bench/support/BenchOnce.h"
#include "tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Times reading many small objects back from a serialized file and compares that with a raw
    // read of the same bytes. FilePath writes the file for a given count and remembers its path,
    // so all three benchmarks of one size share it. Each benchmark asks for the path before its
    // timed loop, which keeps registration and writing out of the result. Objects are stored under
    // identifiers 1 to count, and both reading loops rely on that numbering.
    class BenchItem : public NamedObject
    {
        DECLARE_OBJECT_CLASS(BenchItem, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        BenchItem(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t m_A = 0;
        float m_B = 0;
        int32_t m_Values[4] = {};
        bool m_Flag = false;
    };

    // The same template serves writing and reading, so the order of these calls is the layout of
    // the data: a field moved or added here changes both sides together. The item's own values
    // take 4 + 4 + 16 + 1 = 25 bytes before alignment.
    template <class TransferFunction> void BenchItem::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_A);
        TRANSFER(m_B);
        for (int32_t& v : m_Values)
            transfer.Transfer(v, "m_Value");
        TRANSFER(m_Flag);
        transfer.Align();
    }

    IMPLEMENT_REGISTER_CLASS(BenchItem, "BenchItem", 29020)
    IMPLEMENT_OBJECT_SERIALIZE(BenchItem)

    // One file per object count, written on first use into a folder removed at exit.
    const std::string& FilePath(int count)
    {
        static testsupport::TemporaryFolder s_Folder("serialize-bench");
        static std::map<int, std::string> s_Paths;
        // Indexing the map creates an empty path for a new count, and empty means not yet written.
        // The returned reference stays valid when other counts are added, because map nodes don't
        // move.
        std::string& path = s_Paths[count];
        if (!path.empty())
            return path;
        // The flag is shared by all counts: registration and the file system are set up for the
        // first file, and later sizes skip straight to writing.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            RegisterObjectModelClasses();
            RegisterClass_BenchItem();
            CreateFileSystem();
            AsyncReadManagerThreaded::Create();
            s_Registered = true;
        }
        path = s_Folder.PathOf("items-" + std::to_string(count) + ".assets");
        SerializedFileWriter writer;
        // One item is refilled for each write and freed before WriteToFile, so this relies on the
        // writer having taken the values during WriteObject. Object 4, for example, is written
        // with m_A = 3 and m_B = 1.5.
        BenchItem* item = Object::Produce<BenchItem>();
        for (int i = 0; i < count; ++i)
        {
            item->SetName("item");
            item->m_A = i;
            item->m_B = float(i) * 0.5f;
            writer.WriteObject(*item, i + 1);
        }
        Object::DestroyAndFree(item);
        writer.WriteToFile(path.c_str());
        return path;
    }

    // Every object read into one reused object: the transfer cost alone.
    void SerializedFileRead(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const std::string& path = FilePath(count);
        BenchItem* item = Object::Produce<BenchItem>();
        for (auto _ : state)
        {
            // A new SerializedFile per turn makes opening part of the measured time and carries
            // nothing over from the turn before.
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            file->OpenForReading(path.c_str(), nullptr, 7168, true, 0);
            for (int i = 0; i < count; ++i)
                file->ReadObject(i + 1, kLoadOnMainThread, true, *item, nullptr, nullptr);
            // The last object read leaves m_A at count - 1, for example 999 for 1,000 objects.
            benchmark::DoNotOptimize(item->m_A);
            file->Release();
        }
        Object::DestroyAndFree(item);
        state.SetItemsProcessed(state.iterations() * count);
    }
    BENCHMARK(SerializedFileRead)->Unit(benchmark::kMicrosecond)->Apply(kolvi::bench::SizeArgs<1000, 10000, 100000>);

    // Every object read into an object made for it, as loading does; freeing them is not
    // timed.
    void SerializedFileReadNewObjects(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const std::string& path = FilePath(count);
        // Sized once outside the timed loop, so growing the vector isn't measured; each turn
        // overwrites every slot.
        std::vector<BenchItem*> items(size_t(count), nullptr);
        for (auto _ : state)
        {
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            file->OpenForReading(path.c_str(), nullptr, 7168, true, 0);
            for (int i = 0; i < count; ++i)
            {
                items[size_t(i)] = Object::Produce<BenchItem>();
                file->ReadObject(i + 1, kLoadOnMainThread, true, *items[size_t(i)], nullptr, nullptr);
            }
            benchmark::DoNotOptimize(items.back()->m_A);
            file->Release();
            // The clock stops after the file is released, so closing is timed while freeing the
            // objects is not. They must be freed before the next turn overwrites the pointers.
            state.PauseTiming();
            for (BenchItem*& item : items)
                Object::DestroyAndFree(item);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * count);
    }
    BENCHMARK(SerializedFileReadNewObjects)
        ->Unit(benchmark::kMicrosecond)
        ->Apply(kolvi::bench::SizeArgs<1000, 10000, 100000>);

    // The reference: the same file's bytes read with read().
    void PlainRead(benchmark::State& state)
    {
        const int count = int(state.range(0));
        const std::string& path = FilePath(count);
        // One buffer of 1 MiB is reused for all reads, so larger files take several calls. The
        // loop ends when read returns 0 at the end of the file or -1 on an error.
        std::vector<uint8_t> buffer(1 << 20);
        for (auto _ : state)
        {
            int fd = open(path.c_str(), O_RDONLY);
            size_t total = 0;
            ssize_t n;
            while ((n = read(fd, buffer.data(), buffer.size())) > 0)
                total += size_t(n);
            close(fd);
            benchmark::DoNotOptimize(total);
        }
        // Counts objects rather than bytes, so the items per second compare directly with those of
        // the two deserializing benchmarks.
        state.SetItemsProcessed(state.iterations() * count);
    }
    BENCHMARK(PlainRead)->Unit(benchmark::kMicrosecond)->Apply(kolvi::bench::SizeArgs<1000, 10000, 100000>);
} // namespace
