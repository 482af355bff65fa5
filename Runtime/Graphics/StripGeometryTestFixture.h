#pragma once
// What the line and trail renderer tests share: a recording device with the frame's dynamic
// geometry buffer and two job workers, so that strips are really scheduled, built and drawn
// (everything is put back afterwards), mixed into a renderer test fixture:
//   class LineGeometryTest : public WithStripDevice<LineRendererTest> {};
// and the reading of older stored forms through their own type tree.
//
// Test-only header.

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <cstring>
#include <string>
#include <vector>
#include <optional>

// A pass looking down -Z from z = 10 (the world-to-camera matrix of such a camera).
inline CullingCallbackCameraInfo StripPassInfo(bool orthographic, bool shadowCasters, float cameraX = 0.0f)
{
    CullingCallbackCameraInfo info;
    Matrix4x4f worldToCamera;
    worldToCamera.SetTranslate(Vector3f(-cameraX, 0.0f, -10.0f));
    info.worldToCamera = worldToCamera;
    info.nearClip = 0.3f;
    info.farClip = 100.0f;
    info.orthographic = orthographic;
    info.shadowCasterPass = shadowCasters;
    return info;
}

// Writes `stored` (a struct with GetTypeString and Transfer, its version set by its Transfer)
// with its type tree and reads it back through the checked reader: `read` (SafeBinaryRead&)
// transfers the current form inside the "Base" node of type `typeName`.
template <class Stored, class Read> void ReadThroughTypeTree(Stored& stored, const char* typeName, Read read)
{
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", Stored::GetTypeString(), nullptr, kNoTransferFlags);
        stored.Transfer(builder);
        builder.EndTransfer();
    }
    std::vector<uint8_t> bytes = StoredBytesOf(stored);
    MemoryCacheReader source(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
    reader.BeginTransfer(CommonString(Base), typeName, nullptr, false);
    read(reader);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}

template <class Base> class WithStripDevice : public Base
{
  protected:
    void SetUp() override
    {
        Base::SetUp();
        m_Services.emplace();
        InstallDynamicVBOService();
        m_PreviousMode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        device = MakeDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        RenderBufferManager::Initialize();
        ShutdownJobSystem();
        CreateJobSystem(2);
        GeometryJobTable::Cleanup();
    }
    void TearDown() override
    {
        device->FinishPendingGeometryJobs();
        GeometryJobTable::WaitOnAllJobs(*device, 64);
        ShutdownJobSystem();
        GeometryJobTable::Cleanup();
        RecycleFrameGeometryBuffers();
        RenderBufferManager::Cleanup();
        ReleaseAllThreadTransientBuffers(*device);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KolviDeleteImpl(device, kMemGfxDevice);
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        SetGfxThreadingMode(m_PreviousMode);
        m_Services.reset();
        Base::TearDown();
    }

    // The recording device the tests draw with; a fixture may record more.
    virtual GfxDeviceRecorder* MakeDevice() { return KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice); }

    // Runs a will-render callback over the renderers as one pass does and waits for their
    // strips.
    template <class R>
    void Prepare(void (*schedule)(const void*, int32_t, const void*), const std::vector<R*>& renderers,
                 const CullingCallbackCameraInfo& info)
    {
        std::vector<const BaseRenderer*> list(renderers.begin(), renderers.end());
        schedule(list.data(), int32_t(list.size()), &info);
        for (R* renderer : renderers)
        {
            GeometryJobFenceNumber fence = renderer->GetPreparedGeometry().fence;
            device->WaitOnGeometryJob(fence);
        }
    }

    // The positions of a prepared strip's vertices (either layout).
    std::vector<Vector3f> StripPositions(const LinePreparedGeometry& prepared)
    {
        std::vector<Vector3f> out;
        if (prepared.vertexCount == 0 || prepared.buffer.buffer == nullptr)
            return out;
        const uint32_t stride = prepared.lightingData ? 52 : 24;
        const uint8_t* base = static_cast<const uint8_t*>(device->BeginBufferWrite(prepared.buffer.buffer, 0, 0));
        for (uint64_t i = 0; i < prepared.vertexCount; ++i)
        {
            Vector3f p;
            std::memcpy(&p, base + prepared.vertexByteOffset + i * stride, sizeof(p));
            out.push_back(p);
        }
        return out;
    }

    // The recorded operations that start with `prefix`.
    std::vector<std::string> Recorded(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device->GetOperations())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    GfxDeviceRecorder* device = nullptr;
    GfxLogCapture log;

  private:
    std::optional<ScopedGfxDeviceServices> m_Services;
    GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
};
