// Binary read of the serialized fields of 10,000 behaviours (class BenchFields of the test
// scripts: numbers, a flag, vector, quaternion, colour, enum, an int array and a nested
// struct) from one buffer, against a memcpy of the same bytes. Both report bytes per second;
// the ratio of their times is the cost of reading fields over copying their bytes.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr int kObjects = 10000;

    // Built once by Setup and shared by both benchmarks, which only read its members; the read
    // benchmark does overwrite the managed objects behind the handle.
    struct Fixture
    {
        ScriptingClassPtr klass = nullptr;
        std::vector<uint8_t> bytes;
        // Holds kObjects + 1 offsets into bytes: record i spans starts[i] up to starts[i + 1], so
        // its length needs no field of its own.
        std::vector<size_t> starts;
        // Destinations of the reads, kept alive by a managed array held by a GC handle.
        ScriptingGCHandle objects;
    };

    // The initializer of the function-local static runs once, on the first call. The benchmark
    // library may enter a benchmark function several times while it settles on an iteration count,
    // and the runtime must not be registered and started again each time. Both callers call this
    // ahead of their timed loop, so the cost stays out of the results.
    Fixture& Setup()
    {
        static Fixture* s_Fixture = []
        {
            RegisterObjectModelClasses();
            RegisterScriptingClasses();
            LinkTestScripts();
            RegisterExportBindings();
            InitializeScriptingRuntime("", "", 0, nullptr);
            MonoManager* manager = Object::Produce<MonoManager>();
            manager->SetAssemblies({core::string("KolviEngine.dll"), core::string("KolviEngine.CoreModule.dll"),
                                    core::string("KolviTestScripts.dll")},
                                   {0, 0, 2});
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            Fixture* f = new Fixture();
            f->klass = LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "BenchFields");
            ScriptingArrayPtr objects = ScriptingArrayNew(GetCommonScriptingClasses()->systemObject, 8, kObjects);
            // Taken before the loop allocates, so the array, and through it each object stored so
            // far, stays reachable if a collection runs midway.
            f->objects.AcquireStrong(objects);
            ScriptingFieldPtr health = ScriptingClassGetField(f->klass, "health");
            ScriptingFieldPtr slots = ScriptingClassGetField(f->klass, "slots");
            MemoryCacheWriter sink(f->bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            for (int i = 0; i < kObjects; ++i)
            {
                ScriptingExceptionPtr exception = nullptr;
                ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(f->klass, &exception);
                *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(object) + ScriptingFieldGetOffset(health)) = i;
                // Gives slots a real array of four elements, so the record carries array contents
                // as well as the plain fields.
                ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses()->int32, 4, 4);
                ScriptingStoreRef(
                    reinterpret_cast<void**>(static_cast<uint8_t*>(object) + ScriptingFieldGetOffset(slots)), array);
                ScriptingArraySetRef(objects, i, object);
                // Must be taken before the transfer: the writer's position here is the first byte
                // of record i.
                f->starts.push_back(writer.GetCachedWriter().GetPosition());
                TransferManagedFields(writer, object, f->klass, nullptr);
            }
            // One closing offset after the last record. Without it the read of object 9999 would
            // index starts[10000] past the end.
            f->starts.push_back(writer.GetCachedWriter().GetPosition());
            writer.GetCachedWriter().CompleteWriting();
            return f;
        }();
        return *s_Fixture;
    }

    void BM_ReadFieldsOf10000Behaviours(benchmark::State& state)
    {
        Fixture& f = Setup();
        // Resolved once outside the timed loop; the strong handle in the fixture keeps the array
        // alive throughout.
        ScriptingArrayPtr objects = f.objects.Resolve();
        MemoryCacheReader source(f.bytes);
        for (auto _ : state)
        {
            for (int i = 0; i < kObjects; ++i)
            {
                // A fresh reader is set up for each object, so its Init, InitRead and End are part
                // of the measured time, 10,000 times per iteration.
                BinaryStreamRead reader;
                CachedReader& cache = reader.Init(0);
                // Limits the reader to one record: with starts of 0, 40 and 80, object 1 would get
                // offset 40 and length 40.
                cache.InitRead(source, f.starts[size_t(i)], f.starts[size_t(i) + 1] - f.starts[size_t(i)]);
                // Each record goes back into the object it was written from, so every iteration
                // reads the same values into the same destinations.
                TransferManagedFields(reader, *ScriptingArrayElementPtrRef(objects, i), f.klass, nullptr);
                cache.End();
            }
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
    }
    BENCHMARK(BM_ReadFieldsOf10000Behaviours)->Unit(benchmark::kMicrosecond);

    void BM_MemcpyOfTheSameBytes(benchmark::State& state)
    {
        Fixture& f = Setup();
        // Allocated and zero-filled before timing, so the loop pays for neither.
        std::vector<uint8_t> copy(f.bytes.size());
        for (auto _ : state)
        {
            std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
            // Lets the buffer's address escape; together with the clobber below, this stops the
            // compiler from dropping a copy whose result nobody reads.
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
    }
    BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond);
} // namespace
