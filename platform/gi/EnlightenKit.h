#pragma once
// Our layer in place of the realtime-GI kit the engine's GI runtime drives. It knows nothing
// of the engine.
//
// Roles implemented:
//   - Geo streams (IGeoInputStream / IGeoStream) and the installable aligned allocator
//     (IGeoAllocator, AnsiAllocator);
//   - data objects and their readers and writers, in formats of the project's own (the bake
//     writes them, the readers check every count, length and offset against the data):
//     InputWorkspace, RadSystemCore, ClusterAlbedoWorkspaceMaterialData, RadProbeSetCore,
//     GeoRGBXTexture, visibility data;
//   - albedo and emissive buffers and the material functions that fill them from textures;
//   - the multithreaded update manager: a command queue executed by one worker thread, which
//     spreads each update pass over the caller's thread group (IThreadGroup); systems with
//     solution spaces and output textures written through IGpuTextureUpdater, probe sets,
//     lights and one environment.
// Not implemented: a radiosity solve. The worker computes a deterministic stand-in (see
// SolveStandIn in KitUpdateManager.cpp): the values are the stand-in's, not a radiosity
// solution; the precomputed visibility data is carried but not used.
//
// Threading: data readers on any thread; the update manager's commands are queued from one
// thread and run on its worker.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Geo
{
    struct GeoGuid
    {
        uint64_t a = 0, b = 0;
        bool operator==(const GeoGuid& o) const { return a == o.a && b == o.b; }
        bool operator!=(const GeoGuid& o) const { return !(*this == o); }
        bool operator<(const GeoGuid& o) const { return a != o.a ? a < o.a : b < o.b; }
    };

    class IGeoInputStream
    {
      public:
        virtual ~IGeoInputStream() = default;
        // Reads count items of size bytes; the number of whole items read.
        virtual size_t Read(void* destination, size_t size, size_t count) = 0;
        // Everything from the position to the end, in 1024-byte pieces until IsEof.
        virtual size_t ReadAll(std::vector<uint8_t>& out);
        virtual int64_t GetPosition() = 0;
        virtual bool SetPosition(int64_t offset) = 0;
        virtual bool IsEof() = 0;
        virtual bool IsOk() = 0;
        // Bytes from the position to the end, -1 when the stream cannot tell.
        virtual int64_t GetRemaining() { return -1; }
    };

    class IGeoStream : public IGeoInputStream
    {
      public:
        virtual size_t Write(const void* source, size_t size, size_t count) = 0;
    };

    // A stream over bytes in memory (tests, the bake's writers, fuzzing).
    class MemoryStream : public IGeoStream
    {
      public:
        MemoryStream() = default;
        explicit MemoryStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
        size_t Read(void* destination, size_t size, size_t count) override;
        int64_t GetPosition() override { return int64_t(m_Position); }
        bool SetPosition(int64_t offset) override;
        bool IsEof() override { return m_Position >= m_Bytes.size() || !m_Ok; }
        bool IsOk() override { return m_Ok; }
        int64_t GetRemaining() override
        {
            return int64_t(m_Bytes.size()) - int64_t(std::min(m_Position, m_Bytes.size()));
        }
        size_t Write(const void* source, size_t size, size_t count) override;
        const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

      private:
        std::vector<uint8_t> m_Bytes;
        size_t m_Position = 0;
        bool m_Ok = true;
    };

    class IGeoAllocator
    {
      public:
        virtual ~IGeoAllocator() = default;
        virtual void* Allocate(size_t size, size_t alignment, const char* description, const char* file, int line) = 0;
        virtual void Free(void* pointer, const char* description, const char* file, int line) = 0;
    };

    class AnsiAllocator : public IGeoAllocator
    {
      public:
        void* Allocate(size_t size, size_t alignment, const char* description, const char* file, int line) override;
        void Free(void* pointer, const char* description, const char* file, int line) override;
    };

    // Where the kit's messages go (errors: severity 1); stderr until set.
    typedef void (*LogHandler)(int severity, const char* message);
    void SetLogHandler(LogHandler handler);
    void LogError(const char* message);

    // The allocator every kit allocation goes through (an AnsiAllocator until one is set).
    void SetMemoryAllocator(IGeoAllocator* allocator);
    IGeoAllocator& GetMemoryAllocator();

    struct GeoRGBXTexture
    {
        int32_t width = 0, height = 0;
        uint8_t* texels = nullptr; // width x height x 4
        bool Load(IGeoInputStream& stream, int option);
        void Release();
    };
} // namespace Geo

#define GEO_ALLOC(size, alignment, description)                                                                        \
    Geo::GetMemoryAllocator().Allocate((size), (alignment), (description), __FILE__, __LINE__)
#define GEO_FREE(pointer, description) Geo::GetMemoryAllocator().Free((pointer), (description), __FILE__, __LINE__)

namespace Enlighten
{
    const uint32_t kDataMagic = 0xAD105174u;
    const uint32_t kInputWorkspaceVersion = 17, kRadSystemCoreVersion = 37, kRadProbeSetCoreVersion = 40,
                   kMaterialDataVersion = 12;

    // One data block: two 16-bit header values, a length and the data (16-byte aligned).
    struct DataBlock
    {
        uint16_t header[2] = {0, 0};
        int32_t length = 0;
        uint8_t* data = nullptr;
    };

    // Per output texel: a sample position and normal (6 floats); a zero normal means no surface.
    struct InputWorkspace
    {
        int32_t width = 0, height = 0;
        DataBlock blocks[4]; // header, samples (mask bit 2), bits 8 and 16 (reserved)
        const float* Samples() const { return reinterpret_cast<const float*>(blocks[1].data); }
    };

    struct RadSystemCore
    {
        int32_t width = 0, height = 0;
        DataBlock blocks[4]; // header, bit 8 (skipped), bit 4 (texel validity), bit 1 (skipped)
    };

    // A material of a system: the 32-byte key the engine names it by (the renderer's
    // instance hash, then the system ID).
    struct MaterialKey
    {
        uint8_t bytes[32];
    };
    // blocks[1]: the system's materials, empty or a count n, n keys and one 16-bit material
    // index per texel (0xFFFF: no material), checked against each other by the reader.
    struct ClusterAlbedoWorkspaceMaterialData
    {
        int32_t width = 0, height = 0;
        DataBlock blocks[2];
        int32_t materialCount = 0;
        const MaterialKey* Keys() const { return reinterpret_cast<const MaterialKey*>(blocks[1].data + 4); }
        const uint16_t* TexelMaterials() const
        {
            return reinterpret_cast<const uint16_t*>(blocks[1].data + 4 + size_t(materialCount) * 32);
        }
    };

    struct RadProbeSetCore
    {
        int32_t probeCount = 0;
        DataBlock blocks[6]; // header, bits 1, 8, 2, 4, 16
    };

    // Readers: null on bad data (with the kit's message for a bad magic or corrupt data);
    // nothing partly built is left behind.
    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t blockMask);
    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t blockMask);
    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream);
    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t blockMask);
    // A 32-bit length and that many bytes, in one 16-byte aligned block (the length first).
    void* ReadVisibilityData(Geo::IGeoInputStream& stream);
    void ReleaseInputWorkspace(InputWorkspace* workspace);
    void ReleaseRadSystemCore(RadSystemCore* core);
    void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
    void ReleaseRadProbeSetCore(RadProbeSetCore* core);
    // The output size (which: 1 irradiance).
    bool GetTextureSize(const RadSystemCore* core, int which, int32_t& width, int32_t& height);

    // The input sample points of a workspace are its texels with a surface (in texel order).
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
    struct InputWorkspaceDebugPoint
    {
        float position[3], normal[3];
        float litColour[3];
    };
    // False (and "GetInputWorkspaceDebugPoint - requested index out of range" logged) for an
    // index outside the points.
    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int32_t index);
    // The point and its lit colour from an input-lighting buffer (3 floats per point).
    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint& point, int32_t index,
                                        const float* inputLighting);

    // Writers of the same formats (the bake, tests). samples: width x height x 6 floats.
    std::vector<uint8_t> EncodeInputWorkspace(int32_t width, int32_t height, const float* samples);
    std::vector<uint8_t> EncodeRadSystemCore(int32_t width, int32_t height);
    // keys and texelMaterials (width x height) may both be empty: a system without materials.
    std::vector<uint8_t> EncodeClusterAlbedoWorkspaceMaterialData(int32_t width, int32_t height,
                                                                  const std::vector<MaterialKey>& keys = {},
                                                                  const std::vector<uint16_t>& texelMaterials = {});
    std::vector<uint8_t> EncodeRadProbeSetCore(int32_t probeCount);
    std::vector<uint8_t> EncodeRGBXTexture(int32_t width, int32_t height);
    std::vector<uint8_t> EncodeVisibilityData(const std::vector<uint8_t>& bytes);

    // Linear RGB per texel, 3 floats.
    struct AlbedoBuffer
    {
        int32_t width = 0, height = 0;
        float* texels = nullptr;
    };
    typedef AlbedoBuffer EmissiveBuffer;
    // One dynamic emission colour per material (in the workspace's own memory, after it).
    struct DynamicMaterialWorkspace
    {
        int32_t width = 0, height = 0;
        int32_t materialCount = 0;
        struct Material
        {
            float colour[4];
            int32_t dynamic;
        };
        Material* materials = nullptr;
    };
    struct TextureDescription
    {
        const void* texels;
        int32_t width, height, rowStride;
    };

    size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
    DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data,
                                                             void* memory);
    size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
    AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
    size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
    EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
    // 8-bit RGBA albedo into the buffer, as it stands (the albedo render stores it gamma-encoded
    // in either colour space).
    bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                           const ClusterAlbedoWorkspaceMaterialData* data,
                                           const TextureDescription& texture, int flags, AlbedoBuffer* buffer);
    // Four 16-bit floats per texel, linear; texels of a dynamic material take its colour.
    bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                             const ClusterAlbedoWorkspaceMaterialData* data,
                                             const TextureDescription& texture, int flags, EmissiveBuffer* buffer);
    // Dynamic emission: a material whose emission is one colour set at run time instead of
    // the rendered texels. The lookup workspace is scratch memory of the size asked for.
    size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
    // False when no material of the data has the key.
    bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                             const ClusterAlbedoWorkspaceMaterialData* data, const MaterialKey& key,
                                             const Geo::GeoGuid& albedoId, const Geo::GeoGuid& transparencyId,
                                             void* lookupMemory);
    bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                   const MaterialKey& key, const Geo::GeoGuid& albedoId,
                                   const Geo::GeoGuid& transparencyId, void* lookupMemory, const float colour[4]);
    bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                            AlbedoBuffer* buffer);
    bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                              EmissiveBuffer* buffer);

    // Output textures: the kit writes solved texels through the updater. The texels GetTexels
    // gives are the worker's alone from the call until MarkWritten, which hands them over
    // (an updater that others read must copy or swap them there, under its own lock).
    enum IrradianceOutputFormat : int32_t
    {
        kIrradianceRGB9E5 = 5,
        kIrradianceRGBM = 6,
    };
    class IGpuTextureUpdater
    {
      public:
        virtual ~IGpuTextureUpdater() = default;
        virtual void Release() = 0;
        virtual uint8_t* GetTexels() = 0;
        virtual int32_t GetRowPitch() = 0;
        virtual bool IsCompatible(int32_t format) = 0;
        // Called by the worker after the texels of an update are written.
        virtual void MarkWritten() = 0;
    };
    class IGpuTexture
    {
      public:
        virtual void Release() = 0;
        virtual IGpuTextureUpdater* GetTextureUpdater() = 0;

      protected:
        virtual ~IGpuTexture() = default;
    };

    // The image of one output atlas (4 bytes per texel), shared by the updaters of the systems
    // in it and read by the thread that uploads it. Each updater solves into texels of its
    // own and publishes its rectangle here under the image's lock; the reader copies the
    // whole image under the same lock, so it never sees a pass half written.
    class SharedOutputImage
    {
      public:
        SharedOutputImage(int32_t width, int32_t height);
        int32_t GetWidth() const { return m_Width; }
        int32_t GetHeight() const { return m_Height; }
        // Worker: rows of w x h texels (pitch bytes apart) into the image at (x, y); the
        // rectangle is clipped to the image.
        void Publish(const uint8_t* rows, int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h);
        // Any thread: when something was published since the last take, copies the image
        // (up to size bytes) and answers true.
        bool TakeChanged(uint8_t* destination, size_t size);
        bool NeedsCopy() const;
        // Something was published since the image was made.
        bool IsWritten() const;

      private:
        mutable std::mutex m_Lock;
        int32_t m_Width, m_Height;
        std::vector<uint8_t> m_Texels;
        bool m_Changed = false, m_Written = false;
    };

    // An output updater over one rectangle of a shared image: the kit writes a pass into the
    // updater's own texels and MarkWritten publishes them.
    class SharedImageUpdater : public IGpuTextureUpdater
    {
      public:
        SharedImageUpdater(std::shared_ptr<SharedOutputImage> image, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t format);
        void Release() override { delete this; }
        uint8_t* GetTexels() override { return m_Texels.data(); }
        int32_t GetRowPitch() override { return m_Width * 4; }
        bool IsCompatible(int32_t format) override { return format == m_Format; }
        void MarkWritten() override;

      private:
        std::shared_ptr<SharedOutputImage> m_Image;
        int32_t m_X, m_Y, m_Width, m_Height, m_Format;
        std::vector<uint8_t> m_Texels;
    };

    struct CpuSystemSolutionSpace
    {
        const RadSystemCore* core = nullptr;
        IGpuTexture* outputs[3] = {nullptr, nullptr, nullptr};
        int32_t format = kIrradianceRGBM;
        std::atomic<bool> outputWaiting{false};
        std::atomic<bool> ready{false};
    };
    CpuSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[3],
                                                        int32_t format);
    void ReleaseSystemSolutionSpace(CpuSystemSolutionSpace* space);

    // The caller's albedo and emissive buffers; SetSystemAlbedoData copies them when it
    // queues the command, so the caller may change them at once.
    struct SystemAlbedoData
    {
        const AlbedoBuffer* albedo = nullptr;
        const EmissiveBuffer* emissive = nullptr;
        bool changed = true;
    };

    class BaseSystem
    {
      public:
        BaseSystem(const Geo::GeoGuid& id, const InputWorkspace* workspace, const RadSystemCore* core);
        virtual ~BaseSystem() = default;
        const Geo::GeoGuid& GetId() const { return m_Id; }
        CpuSystemSolutionSpace* GetSolutionSpace() const { return m_Space; }
        void SetSolutionSpace(CpuSystemSolutionSpace* space) { m_Space = space; }
        std::atomic<int32_t>& UpdateCounter() { return m_UpdateCounter; }
        // Worker thread: the albedo and emission the next passes use (copied).
        virtual void SetAlbedoData(const SystemAlbedoData& data);
        // Worker thread: the same from texels copied already (3 floats per texel).
        void AdoptAlbedo(std::vector<float> albedo, std::vector<float> emissive);
        // Worker thread, after a pass: writes the output texels through the textures' updaters.
        virtual void WriteOutput();

        // The stand-in's working state (worker thread only).
        const InputWorkspace* m_Workspace;
        const RadSystemCore* m_Core;
        std::vector<float> m_Albedo, m_Emissive, m_Output; // 3 floats per texel
        std::vector<float> m_Incident;                     // the light each texel received
        float m_MeanEmission[3] = {0, 0, 0};

      private:
        Geo::GeoGuid m_Id;
        CpuSystemSolutionSpace* m_Space = nullptr;
        std::atomic<int32_t> m_UpdateCounter{1};
    };

    // The worker writes a pass's coefficients into output under outputLock and then raises
    // outputVersion; a reader on another thread copies them with CopyProbeSetOutput.
    struct BaseProbeSet
    {
        Geo::GeoGuid id;
        int32_t probeCount = 0;
        float* output = nullptr; // 27 floats per probe (three channels of 9 coefficients)
        std::atomic<int32_t> outputVersion{0};
        std::mutex outputLock;
    };
    // Any thread: the probe set's last coefficients (probeCount x 27 floats) into destination.
    void CopyProbeSetOutput(BaseProbeSet& probeSet, float* destination);

    enum LightType : int32_t
    {
        kLightSpot = 0,
        kLightDirectional = 1,
        kLightPoint = 2,
    };
    struct LightInput
    {
        Geo::GeoGuid id;
        LightType type = kLightDirectional;
        float direction[3] = {0, 0, 1}; // where the light shines (directional, spot)
        float position[3] = {0, 0, 0};
        float colour[3] = {0, 0, 0}; // linear colour x intensity
        // Carried for the kit's lights; the stand-in solve uses only n.l (see RunPass).
        float range = 0.0f;
        float spotAngle = 0.0f, innerSpotAngle = 0.0f; // full cone angles, radians
        int32_t extra = 0;
        float falloff[16] = {};
    };

    struct UpdateManagerWorkerProperties
    {
        int32_t passesInFlightLimit = 1;
        float indirectOutputScale = 1.0f, bounceScale = 0.9f, realtimeScale = 1.0f, word4 = 0.0625f;
        float scale5 = 1.0f;
        int32_t reserved = 0;
        uint8_t flags = 60;
    };

    struct TaskRecord
    {
        std::function<bool(int32_t threadIndex)> function;
        const std::atomic<bool>* limiter = nullptr; // stop when true
        int32_t threadIndex = 0;
    };
    class IThreadGroup
    {
      public:
        virtual void Release() = 0;
        virtual void StartThreads() = 0;
        virtual void StopThreads() = 0;
        virtual int32_t GetThreadCount() = 0;
        // One record per thread; returns when every thread finished its task.
        virtual void ExecuteTasks(TaskRecord* tasks) = 0;

      protected:
        virtual ~IThreadGroup() = default;
    };

    struct UpdateManagerProperties
    {
        int32_t irradianceOutputFormat = kIrradianceRGBM;
        int32_t solveType = 0;
        // RGBM output: value = range x alpha^exponent x rgb.
        float rgbmRange = 5.0f, rgbmExponent = 2.2f;
        IThreadGroup* threadGroup = nullptr;
    };

    class MultithreadCpuUpdateManager
    {
      public:
        explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
        virtual ~MultithreadCpuUpdateManager();
        MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
        MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

        virtual BaseSystem* CreateSystem(const Geo::GeoGuid& id, const InputWorkspace* workspace,
                                         const RadSystemCore* core);

        // Queued commands (run by the worker in order).
        void Flush();
        void ShutDown();
        virtual void Update();
        bool IsWorkerBusy() const;
        void AddSystem(BaseSystem* system);
        void RemoveSystem(const Geo::GeoGuid& id);
        void AddProbeSet(BaseProbeSet* probeSet);
        void RemoveProbeSet(const Geo::GeoGuid& id);
        void UpdateLight(const LightInput& light);
        void RemoveLight(const Geo::GeoGuid& id);
        // resolution x resolution x 6 faces of RGBA floats (copied).
        void UpdateEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* radiance);
        void RemoveEnvironment(const Geo::GeoGuid& id);
        void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
        void MarkAllInputsChanged();
        void SetUpdateCounters(int32_t value);
        void SetSystemAlbedoData(const Geo::GeoGuid& id, const SystemAlbedoData& data);
        void ReleaseSystemSolutionSpaces(std::vector<CpuSystemSolutionSpace*> spaces);
        // Queued: a copy of the light the system's input points received in the last pass
        // (3 floats per point, allocated through the kit's allocator as "inputBuffer"; null
        // for a system the worker does not have). Read it after a Flush.
        void CopyInputLightingBuffer(const Geo::GeoGuid& id, float** out);

        // Main thread, between flushes: the objects the worker holds.
        BaseSystem* GetSystem(const Geo::GeoGuid& id);
        BaseProbeSet* GetProbeSet(const Geo::GeoGuid& id);
        // Passes queued and passes finished so far (they finish in the order queued).
        uint64_t GetQueuedPasses() const { return m_QueuedPasses.load(); }
        uint64_t GetCompletedPasses() const { return m_CompletedPasses.load(); }

      private:
        void Enqueue(std::function<void()> command);
        void WorkerLoop();
        void RunPass();

        struct State;
        std::unique_ptr<State> m_State;
        std::atomic<uint64_t> m_QueuedPasses{0};
        std::atomic<uint64_t> m_CompletedPasses{0};
        std::atomic<int32_t> m_PassesInFlight{0};
        // The worker properties' limit as the caller last set it (the worker keeps its copy).
        std::atomic<int32_t> m_PassesInFlightLimit{1};
    };

    // One probe set per its core and positions (16-byte items, xyz used).
    BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, const void* positions, int32_t positionCount,
                                   float* output, size_t outputBytes, const Geo::GeoGuid& id);
    void ReleaseProbeSet(BaseProbeSet* probeSet);

    // Packing of one linear colour into the output formats.
    uint32_t PackRGB9E5(const float rgb[3]);
    void UnpackRGB9E5(uint32_t packed, float rgb[3]);
    void PackRGBM(const float rgb[3], float range, float exponent, uint8_t out[4]);
} // namespace Enlighten
