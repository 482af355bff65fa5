// 10,000 small objects in one serialized file: opening it and reading every object
// through the persistent-manager path (file cacher, cached reader, plain transfer), against
// reading the same bytes with read(). The ratio of the two is the cost of deserialization.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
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

    constexpr int kObjectCount = 10000;

    const std::string& FilePath()
    {
        static std::string path;
        if (!path.empty())
            return path;
        RegisterObjectModelClasses();
        RegisterClass_BenchItem();
        CreateFileSystem();
        AsyncReadManagerThreaded::Create();
        path = "/tmp/kolvi-serialize-bench-" + std::to_string(getpid()) + ".assets";
        SerializedFileWriter writer;
        BenchItem* item = Object::Produce<BenchItem>();
        for (int i = 0; i < kObjectCount; ++i)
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

    void SerializedFileRead(benchmark::State& state)
    {
        const std::string& path = FilePath();
        BenchItem* item = Object::Produce<BenchItem>();
        for (auto _ : state)
        {
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            file->OpenForReading(path.c_str(), nullptr, 7168, true, 0);
            for (int i = 0; i < kObjectCount; ++i)
                file->ReadObject(i + 1, kLoadOnMainThread, true, *item, nullptr, nullptr);
            benchmark::DoNotOptimize(item->m_A);
            file->Release();
        }
        Object::DestroyAndFree(item);
        state.SetItemsProcessed(state.iterations() * kObjectCount);
    }
    BENCHMARK(SerializedFileRead)->Unit(benchmark::kMicrosecond);

    void PlainRead(benchmark::State& state)
    {
        const std::string& path = FilePath();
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
        state.SetItemsProcessed(state.iterations() * kObjectCount);
    }
    BENCHMARK(PlainRead)->Unit(benchmark::kMicrosecond);
} // namespace
