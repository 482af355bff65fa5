// Per-frame cost of feeding a draw's shader values to the device: 100,000 times a frame
// the built-in values a renderer sets (time, view, world-to-camera) and one prepared
// value stream of a typical pass (two material vectors, a built-in vector, two built-in
// matrices, a texture), against a plain struct copy of the same bytes.
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
    // Compares preparing a shader value stream with copying a finished one. A fixture supplies the
    // parameter record, a flat material, a null device and the lookup through which material
    // values are found by name id. The first benchmark sets built-in values on the device and then
    // prepares the stream from device and material; the second prepares once and copies those
    // bytes in its loop. One iteration is a whole frame of writes, so 1 ms per iteration means 10
    // ns per write.
    const int kWritesPerFrame = 100000;

    // A material sheet as a flat list: the production sheet lives with the shader code.
    struct FlatSheet
    {
        struct Entry
        {
            int id;
            float values[4];
        };
        Entry entries[2];
        int textureID;
        TextureID texture;
    };

    // Receives the sheet under the ShaderPropertySheet type and casts it back to FlatSheet, so it
    // must be installed only while the sheets passed in really are FlatSheet objects. A failed
    // search returns false and leaves the output arguments untouched.
    class FlatLookup : public ShaderPropertyLookup
    {
      public:
        bool FindValue(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind, const float*& values,
                       int& available, int& offset) const override
        {
            const FlatSheet& flat = reinterpret_cast<const FlatSheet&>(sheet);
            for (int i = 0; i < 2; ++i)
                if (flat.entries[i].id == nameID)
                {
                    // Hands out a pointer into the sheet itself, so the sheet has to stay alive
                    // and in place while the values are read.
                    values = flat.entries[i].values;
                    available = 1;
                    offset = i;
                    return true;
                }
            return false;
        }
        bool FindTexture(const ShaderPropertySheet& sheet, int nameID, TextureID& texture, int& dimension,
                         int& offset) const override
        {
            const FlatSheet& flat = reinterpret_cast<const FlatSheet&>(sheet);
            if (flat.textureID != nameID)
                return false;
            texture = flat.texture;
            dimension = kTexDim2D;
            offset = 0;
            return true;
        }
        // The flat sheet holds no buffers, so both buffer queries report nothing found.
        bool FindConstantBuffer(const ShaderPropertySheet&, int, uint32_t&, uint64_t&) const override { return false; }
        bool FindBuffer(const ShaderPropertySheet&, int, uint32_t&, int&) const override { return false; }
    };

    // Installs its lookup globally for its lifetime, so two fixtures must not overlap: the first
    // one destroyed would clear the lookup for the other.
    struct Fixture
    {
        Fixture()
        {
            ShaderPropertyLookup::Set(&lookup);
            record.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
            record.AddVectorParam("_MainTex_ST", 1, 0, kShaderParamFloat, 4, -1, -1, nullptr);
            record.AddVectorParam("_Time", 2, 0, kShaderParamFloat, 4, -1, -1, nullptr);
            record.AddMatrixParam("kolvi_MatrixV", 3, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            record.AddMatrixParam("kolvi_MatrixVP", 4, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            record.AddTextureParam("_MainTex", 0, 0, false, kTexDim2D, nullptr);
            // Comes after the last parameter is added and before the benchmarks ask for the
            // prepared size or values.
            record.Finalize();
            // Ids are resolved from the same names the record was given, which is how a parameter
            // finds its entry in the sheet. The time vector and both matrices have no entry here.
            sheet.entries[0] = {ResolveShaderPropertyName("_Color"), {1, 0.5f, 0.25f, 1}};
            sheet.entries[1] = {ResolveShaderPropertyName("_MainTex_ST"), {1, 1, 0, 0}};
            sheet.textureID = ResolveShaderPropertyName("_MainTex");
            sheet.texture = TextureID(42);
            view.SetTranslate(Vector3f(0, 1, -10));
        }
        // The destructor body runs before the members are destroyed, so the global pointer is
        // cleared while lookup still exists.
        ~Fixture() { ShaderPropertyLookup::Set(nullptr); }

        FlatLookup lookup;
        GpuProgramParamRecord record;
        FlatSheet sheet;
        GfxDeviceNull device;
        Matrix4x4f view;
    };

    void BuiltinSetsAndPreparedValues(benchmark::State& state)
    {
        Fixture f;
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        // Reserving the prepared size up front keeps buffer growth out of the timed loop.
        stream.reserve(static_cast<size_t>(f.record.GetPreparedSize()));
        // Refers to the values inside the device that PrepareValues receives below, so the setters
        // and the preparation work on the same state.
        BuiltinShaderParamValues& values = f.device.GetBuiltinParamValues();
        const ShaderPropertySheet* material = reinterpret_cast<const ShaderPropertySheet*>(&f.sheet);
        for (auto _ : state)
        {
            for (int i = 0; i < kWritesPerFrame; ++i)
            {
                // The time changes with every write, so consecutive writes do not carry identical
                // values.
                values.SetVectorParam(kShaderVecTime, Vector4f(float(i), 0, 0, 0));
                values.SetMatrixParam(kShaderMatView, f.view);
                values.SetMatrixParam(kShaderMatWorldToCamera, f.view);
                // Emptied before each preparation, so the size reported after the loop is that of
                // a single stream.
                stream.resize_uninitialized(0);
                f.record.PrepareValues(f.device, material, nullptr, stream);
                benchmark::DoNotOptimize(stream.data());
            }
        }
        state.counters["streamBytes"] = static_cast<double>(stream.size());
    }
    BENCHMARK(BuiltinSetsAndPreparedValues)->Unit(benchmark::kMillisecond);

    // The reference: the same bytes copied as plain structs.
    struct PlainValues
    {
        Vector4f time;
        Matrix4x4f view;
        Matrix4x4f worldToCamera;
    };

    void PlainStructCopyOfTheSameBytes(benchmark::State& state)
    {
        Fixture f;
        dynamic_array<uint8_t> prepared(kMemTempAlloc);
        // Runs once, outside the loop, to obtain the bytes and their count. No built-in values are
        // set first, as only the amount of data matters for the copy.
        f.record.PrepareValues(f.device, reinterpret_cast<const ShaderPropertySheet*>(&f.sheet), nullptr, prepared);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        stream.reserve(prepared.size());
        PlainValues values;
        for (auto _ : state)
        {
            for (int i = 0; i < kWritesPerFrame; ++i)
            {
                values.time = Vector4f(float(i), 0, 0, 0);
                values.view = f.view;
                values.worldToCamera = f.view;
                // Passing the address makes the struct observable, so the compiler cannot drop the
                // three assignments as unused.
                benchmark::DoNotOptimize(&values);
                stream.resize_uninitialized(prepared.size());
                std::memcpy(stream.data(), prepared.data(), prepared.size());
                benchmark::DoNotOptimize(stream.data());
            }
        }
        state.counters["streamBytes"] = static_cast<double>(prepared.size());
    }
    BENCHMARK(PlainStructCopyOfTheSameBytes)->Unit(benchmark::kMillisecond);
} // namespace
