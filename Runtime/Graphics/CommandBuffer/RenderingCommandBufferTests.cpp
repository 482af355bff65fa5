/*
 * Exercises command buffers from recording to replay by comparing byte streams, the text log of a
 * recording graphics device and the captured messages. Most tests follow one path: record into a
 * BufferRef, clear the logs, call Run, then look at the operations and messages that came out. The
 * fixture supplies the device, a material, a quad and a pass context that lives as long as the
 * test. Tables of cases carry the variations, and expected device calls are often produced by
 * making the same calls directly. Global capabilities and shared shader or material data that a
 * test changes are put back at its end, so later tests start from the same ground.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Copies the bytes out instead of casting the pointer, so the offset needs no particular
    // alignment. Four bytes must exist at the offset: the callers assert the stream's size before
    // they read from it.
    int32_t ReadInt(const std::vector<uint8_t>& stream, size_t at)
    {
        int32_t value = 0;
        std::memcpy(&value, stream.data() + at, sizeof(value));
        return value;
    }

    // Messages are logged once per process and text: a buffer named this way gives texts of
    // its own on every run of a test (the whole-binary run repeats them).
    std::string UniqueName(const char* name)
    {
        // One counter serves all names, so two names made in one process differ even when their
        // base text is the same: "clear" may become "clear #7" and later "clear #31".
        static int s_Runs = 0;
        return std::string(name) + " #" + std::to_string(++s_Runs);
    }

    // A buffer as a holder keeps it: released when the holder goes.
    struct BufferRef
    {
        // The new buffer starts with one reference, and this holder stands for it. The context
        // test relies on that when it expects a count of 1 for a buffer that has merely been
        // handed over.
        explicit BufferRef(const std::string& name)
            : buffer(KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer))
        {
            buffer->SetName(name);
        }
        // Releases instead of deleting, so a buffer that something else still references outlives
        // its holder. One holder stands for one reference: a copied holder would release it a
        // second time.
        ~BufferRef() { buffer->Release(); }
        RenderingCommandBuffer* operator->() { return buffer; }
        RenderingCommandBuffer& operator*() { return *buffer; }
        RenderingCommandBuffer* buffer;
    };

    // Common ground for the replay tests. It adds render textures, their pool, a material and a
    // quad to the render loop fixture, and offers helpers that run a buffer and search the device
    // log. Since GoogleTest builds a new fixture object for each test, the pass context and the
    // captured log do not carry over.
    class CommandBufferTest : public renderlooptest::RenderLoopTest
    {
      protected:
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            // Textures take their IDs from the real device.
            SetRealGfxDevice(&m_Device);
            RegisterMeshClass();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            // The pool can only hand out render textures that the capabilities allow, so the size
            // limit and the render usage of RGBA8 are set before any test asks for a temporary.
            // The temporaries test requests that very format at 32 by 32.
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().formatUsage[kFormatRGBA8_UNorm] |= 1u << kUsageRender;
            // The texture map comes up before the pool, and TearDown takes them down in the
            // opposite order.
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Material = NewMaterial(m_Unlit);
            m_Quad = Own(Object::Produce<Mesh>());
            const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            // Two triangles share the diagonal from corner 0 to corner 2, which gives the six
            // indices the draws of this quad use.
            const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            m_Quad->SetVertices(positions, 4);
            m_Quad->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);
        }
        void TearDown() override
        {
            // The pool goes while the texture map and the device are still there, then the real
            // device pointer is cleared before the base class takes its own things down.
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            SetRealGfxDevice(nullptr);
            RenderLoopTest::TearDown();
        }

        // With the default flags the device state is restored afterwards; most tests pass the
        // no-restore flag so that the log holds the commands' calls without the restoring ones.
        // The shared temporaries stay unset, so temporaries a buffer makes end with the run.
        void Run(RenderingCommandBuffer& buffer, uint32_t flags = 0, int queueType = kCommandBufferGraphicsQueue)
        {
            CommandBufferExecuteParams params;
            params.passContext = &m_PassContext;
            params.flags = flags;
            params.queueType = queueType;
            buffer.Execute(params);
        }
        std::vector<std::string> Operations() const { return m_Device.GetOperations(); }
        bool AnyOperationStartsWith(const char* prefix) const
        {
            for (const std::string& line : m_Device.GetOperations())
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        }

        // Kept across the runs of one test, so properties and flags that one replay leaves in it
        // are seen by the next.
        ShaderPassContext m_PassContext;
        Material* m_Material = nullptr;
        Mesh* m_Quad = nullptr;
        GfxLogCapture m_Log;
    };

    // Every record starts at a multiple of 4 and its payload where the executor reads it.
    TEST_F(CommandBufferTest, RecordsAreLaidOutAsTheExecutorReadsThem)
    {
        // One recording call with the type word and the payload size in bytes it must produce. The
        // size leaves out the type word itself.
        struct Case
        {
            const char* name;
            std::function<void(RenderingCommandBuffer&)> record;
            int type;
            size_t payload;
        };
        const float color[4] = {1, 0, 0, 1};
        const int32_t descriptor[12] = {64, 64, 1, 1, 1, 8, 0, 2, 2, 0, 0, 0};
        // These buffers are recorded and measured but not executed, so IDs such as 5 and 7 need
        // not name existing objects. The sizes can be added up by hand: a matrix takes 64 bytes,
        // so a global matrix record has 64 + 4 = 68 and the view and projection record has 2 * 64
        // + 4 = 132.
        const Case cases[] = {
            {"draw renderer", [](RenderingCommandBuffer& b) { b.AddDrawRenderer(5, 7, 0, -1); },
             kRenderCommandDrawRenderer, 12},
            {"draw mesh", [](RenderingCommandBuffer& b) { b.AddDrawMesh(5, Matrix4x4f::identity, 7, 0, 0, nullptr); },
             kRenderCommandDrawMesh, 80},
            {"procedural",
             [](RenderingCommandBuffer& b) { b.AddDrawProcedural(Matrix4x4f::identity, 7, 0, 0, 3, 1, nullptr); },
             kRenderCommandDrawProcedural, 88},
            {"compute values",
             [](RenderingCommandBuffer& b)
             {
                 // A record of variable size: the three floats give 12 bytes, which together with
                 // 12 bytes of fixed fields make the 24 expected below.
                 const float v[3] = {1, 2, 3};
                 b.AddSetComputeValueParam(1, 2, v, 12);
             },
             kRenderCommandSetComputeValueParam, 24},
            {"compute texture",
             [](RenderingCommandBuffer& b) {
                 b.AddSetComputeTextureParam(1, 0, 2, {0, -1, 9}, 0);
             },
             kRenderCommandSetComputeTextureParam, 28},
            {"dispatch", [](RenderingCommandBuffer& b) { b.AddDispatchCompute(1, 0, 8, 8, 1); },
             kRenderCommandDispatchCompute, 28},
            {"set target",
             [](RenderingCommandBuffer& b) {
                 b.AddSetRenderTarget({2, -1, 0}, 0, -1, 0);
             },
             kRenderCommandSetRenderTarget, 28},
            {"viewport", [](RenderingCommandBuffer& b) { b.AddSetViewport(1, 2, 3, 4); }, kRenderCommandSetViewport,
             16},
            {"no scissor", [](RenderingCommandBuffer& b) { b.AddDisableScissor(); }, kRenderCommandDisableScissor, 0},
            {"blit",
             [](RenderingCommandBuffer& b) {
                 b.AddBlit({0, -1, 3}, {2, -1, 0}, 0, -1, 1, 1, 0, 0);
             },
             kRenderCommandBlit, 56},
            {"clear", [&](RenderingCommandBuffer& b) { b.AddClearRenderTarget(true, true, color, 1, 0); },
             kRenderCommandClearRenderTarget, 28},
            {"temporary", [&](RenderingCommandBuffer& b) { b.AddGetTemporaryRT(11, descriptor, 1); },
             kRenderCommandGetTemporaryRT, 60},
            {"release", [](RenderingCommandBuffer& b) { b.AddReleaseTemporaryRT(11); },
             kRenderCommandReleaseTemporaryRT, 4},
            {"global matrix", [](RenderingCommandBuffer& b) { b.AddSetGlobalMatrix(3, Matrix4x4f::identity); },
             kRenderCommandSetGlobalMatrix, 68},
            {"view projection",
             [](RenderingCommandBuffer& b)
             { b.AddSetViewProjectionMatrices(Matrix4x4f::identity, Matrix4x4f::identity); },
             kRenderCommandSetViewProjectionMatrices, 132},
            {"invert culling", [](RenderingCommandBuffer& b) { b.AddSetInvertCulling(true); },
             kRenderCommandSetInvertCulling, 1},
        };
        for (const Case& c : cases)
        {
            // Behind a 1-byte record, so the type word must move up to the next multiple of 4.
            BufferRef buffer(c.name);
            // This leaves a type word in bytes 0 to 3 and one payload byte at 4. The next type
            // word therefore moves from 5 to 8, and the payload of the record under test begins at
            // 12.
            buffer->AddSetInvertCulling(false);
            c.record(*buffer);
            const std::vector<uint8_t>& stream = buffer->GetStream();
            // Asserted rather than expected because the read below needs the bytes to be there.
            // For the mesh draw the total is 12 + 80 = 92, and for the one-byte culling record it
            // is 13, since nothing is padded after the last payload.
            ASSERT_EQ(stream.size(), 12 + c.payload) << c.name;
            EXPECT_EQ(ReadInt(stream, 8), c.type) << c.name;
            // The executor's table reads the same size (variable records: their count decides).
            if (GetRenderCommandPayloadSize(c.type) >= 0)
            {
                EXPECT_EQ(size_t(GetRenderCommandPayloadSize(c.type)), c.payload) << c.name;
            }
        }

        // An 8-aligned payload after a type word at a multiple of 8 has 4 bytes of padding; the
        // next type word follows right after the payload.
        BufferRef buffer("aligned");
        const uint8_t sampler[8] = {};
        buffer->AppendRawRecord(kRenderCommandBeginSample, sampler, 8);
        buffer->AddDisableScissor();
        const std::vector<uint8_t>& stream = buffer->GetStream();
        // Type word in bytes 0 to 3, padding in 4 to 7, payload in 8 to 15, and the second type
        // word in 16 to 19. The scissor record has no payload, so the stream ends at 20.
        ASSERT_EQ(stream.size(), 20u);
        EXPECT_EQ(ReadInt(stream, 0), kRenderCommandBeginSample);
        EXPECT_EQ(ReadInt(stream, 16), kRenderCommandDisableScissor);
    }

    // ---------------------------------------------------------------------------------------
    // A recorded buffer replayed against the same calls made directly: the device (direct, and
    // the real device behind an unthreaded client) receives the same operations.

    struct RecordedCase
    {
        // The two functions must cause the same device calls in the same order, because the logs
        // are compared as whole lists. The name is also the base of the buffer's name.
        const char* name;
        std::function<void(RenderingCommandBuffer&)> record;
        std::function<void(GfxDevice&)> direct;
    };

    // Installs a fresh recorder as the current device for the length of one call and returns what
    // it logged. The log is cleared after the installation so that only calls made by the function
    // count. The previous device is put back before the recorder leaves its scope.
    std::vector<std::string> RunOnRecorder(const std::function<void(GfxDevice&)>& run)
    {
        GfxDevice* previous = GetGfxDeviceUnchecked();
        GfxDeviceRecorder device;
        SetGfxDevice(&device);
        device.ClearLog();
        run(device);
        std::vector<std::string> operations = device.GetOperations();
        SetGfxDevice(previous);
        return operations;
    }

    // Same idea as RunOnRecorder, but the calls go to a client that passes them on, and the log is
    // read from the real device behind it. What is compared is thus what arrives after the client
    // has done its part.
    std::vector<std::string> RunThroughDeviceClient(const std::function<void(GfxDevice&)>& run)
    {
        GfxDevice* previous = GetGfxDeviceUnchecked();
        // Both devices are made on the heap because DestroyGfxDevice ends them; a recorder on the
        // stack would not suit that.
        GfxDeviceRecorder* real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        GfxDeviceClient* client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0);
        client->AdoptRealDevice(real);
        SetGfxDevice(client);
        SetRealGfxDevice(real);
        real->ClearLog();
        run(*client);
        // The log must be copied out before the next line destroys the devices. Afterwards the
        // previous device goes back into both places, the current device and the real one.
        std::vector<std::string> operations = real->GetOperations();
        DestroyGfxDevice();
        SetGfxDevice(previous);
        SetRealGfxDevice(previous);
        return operations;
    }

    // What a native plug-in's render callbacks saw.
    std::vector<std::string>& PluginCalls()
    {
        // The callbacks are plain function pointers without a context of their own, so what they
        // saw is collected in one static list. It keeps growing across runs, and a test that wants
        // to check it clears it first.
        static std::vector<std::string> calls;
        return calls;
    }
    void PluginEvent(int eventId)
    {
        PluginCalls().push_back("event " + std::to_string(eventId));
    }
    void PluginEventAndData(int eventId, void* data)
    {
        // The data pointer must lead to an int when it is set; a null pointer is written as -1.
        PluginCalls().push_back("event " + std::to_string(eventId) + " data " +
                                std::to_string(data != nullptr ? *static_cast<int*>(data) : -1));
    }
    // The records of the two plug-in event commands as a recorder writes them.
    void AppendPluginEvent(RenderingCommandBuffer& b, GfxPluginEventFunc callback, int32_t eventId)
    {
        // Callback address in bytes 0 to 7, event ID in 8 to 11, and the rest left at zero. The
        // total of 16 is a multiple of the 8 bytes that the address is aligned to.
        uint8_t payload[16] = {};
        const uint64_t address = uint64_t(uintptr_t(callback));
        std::memcpy(payload, &address, 8);
        std::memcpy(payload + 8, &eventId, 4);
        b.AppendRawRecord(kRenderCommandIssuePluginEvent, payload, sizeof(payload));
    }
    void AppendPluginEventAndData(RenderingCommandBuffer& b, GfxPluginEventAndDataFunc callback, int32_t eventId,
                                  void* data)
    {
        // Same start as the plain event. Bytes 12 to 15 stay empty so that the second address lies
        // at 16, again a multiple of 8, which brings the payload to 24 bytes.
        uint8_t payload[24] = {};
        const uint64_t address = uint64_t(uintptr_t(callback)), dataAddress = uint64_t(uintptr_t(data));
        std::memcpy(payload, &address, 8);
        std::memcpy(payload + 8, &eventId, 4);
        std::memcpy(payload + 16, &dataAddress, 8);
        b.AppendRawRecord(kRenderCommandIssuePluginEventAndData, payload, sizeof(payload));
    }

    // Each case is recorded once and then run as a replay and as direct calls, on a plain recorder
    // and through a client. The logs of the two must be equal on either path. The callbacks of the
    // plug-in events are checked separately at the end, since the device log says nothing here
    // about what they received.
    TEST_F(CommandBufferTest, ReplayGivesTheSameDeviceCallsAsDirectCalls)
    {
        // Static storage lets the lambdas that capture nothing name this variable, and its address
        // stays valid for as long as a record holds it.
        static int pluginData = 77;
        const float red[4] = {1, 0, 0, 1};
        Matrix4x4f view;
        view.SetTranslate(Vector3f(0, 0, -5));
        Matrix4x4f projection;
        projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10);
        Matrix4x4f placed;
        placed.SetTranslate(Vector3f(1, 2, 0));
        // One negative axis makes the determinant negative, so triangles wound one way come out
        // wound the other way.
        Matrix4x4f mirrored;
        mirrored.SetScale(Vector3f(-1, 1, 1));
        Material* material = m_Material;
        Mesh* quad = m_Quad;
        ShaderPassContext& context = m_PassContext;
        // Every pass of the material's shader, applied as a draw applies it.
        auto eachPass = [material, &context](const std::function<void(int)>& draw)
        {
            Shader* shader = material->GetShader();
            SharedMaterialData* shared = material->AcquireSharedMaterialData();
            const SubShader& sub = shader->GetShaderImpl()->GetActiveSubShader();
            for (int p = 0; p < sub.GetPassCount(); ++p)
            {
                const int applied = shared->ApplyPassWithKeywords(context, shader, *sub.GetPass(p), nullptr);
                // -1 means the pass was not applied, so there is nothing to draw with. Any other
                // value is the set of vertex channels the draw has to supply.
                if (applied != -1)
                    draw(applied);
            }
            shared->Release();
        };
        const RecordedCase cases[] = {
            {"viewport, scissor, depth bias, culling",
             [](RenderingCommandBuffer& b)
             {
                 b.AddSetViewport(0, 0, 320, 200);
                 b.AddEnableScissor(10, 10, 50, 50);
                 b.AddDisableScissor();
                 b.AddSetGlobalDepthBias(1, 2);
                 b.AddSetInvertCulling(true);
                 b.AddClearRandomWriteTargets();
             },
             [](GfxDevice& d)
             {
                 // The order of these calls mirrors the order of the records, since the comparison
                 // covers the sequence as well as the arguments.
                 d.SetViewport(RectInt(0, 0, 320, 200));
                 d.SetScissorRect(RectInt(10, 10, 50, 50));
                 d.DisableScissor();
                 d.SetGlobalDepthBias(1, 2);
                 d.SetUserBackfaceMode(true);
                 d.ClearRandomWriteTargets();
             }},
            {"plug-in events",
             [](RenderingCommandBuffer& b)
             {
                 AppendPluginEvent(b, &PluginEvent, 5);
                 AppendPluginEventAndData(b, &PluginEventAndData, 6, &pluginData);
             },
             [](GfxDevice& d)
             {
                 d.IssuePluginEvent(&PluginEvent, 5);
                 d.IssuePluginEventAndData(&PluginEventAndData, 6, &pluginData);
             }},
            {"clear", [&](RenderingCommandBuffer& b) { b.AddClearRenderTarget(true, true, red, 1, 0); },
             [&](GfxDevice&)
             { GraphicsHelper::Clear(kGfxClearColor | kGfxClearDepthStencil, ColorRGBAf(1, 0, 0, 1), 1, 0); }},
            {"view and projection",
             [&](RenderingCommandBuffer& b) { b.AddSetViewProjectionMatrices(view, projection); },
             [&](GfxDevice& d)
             {
                 // Projection first, then view: a replay sets them in this order, and swapping the
                 // two lines would make the logs differ even though the final state is the same.
                 d.SetProjectionMatrix(projection);
                 d.SetViewMatrix(view);
             }},
            {"mesh",
             [&](RenderingCommandBuffer& b)
             { b.AddDrawMesh(quad->GetInstanceID(), placed, material->GetInstanceID(), 0, -1, nullptr); },
             [&](GfxDevice&)
             {
                 // The record names pass -1, meaning all of them, so the direct side draws once
                 // for each pass that applies.
                 eachPass([&](int channels)
                          { DrawUtil::DrawMesh(uint32_t(channels), *quad, 0, placed, int(ComputeScaleType(placed))); });
             }},
            // A mirroring matrix flips the faces the draw culls.
            {"mirrored mesh",
             [&](RenderingCommandBuffer& b)
             { b.AddDrawMesh(quad->GetInstanceID(), mirrored, material->GetInstanceID(), 0, -1, nullptr); },
             [&](GfxDevice&)
             {
                 // The scale type is written out here instead of being computed from the matrix,
                 // so the expectation does not depend on the function that classifies matrices.
                 eachPass([&](int channels)
                          { DrawUtil::DrawMesh(uint32_t(channels), *quad, 0, mirrored, kOddNegativeScaleTransform); });
             }},
            {"procedural",
             [&](RenderingCommandBuffer& b)
             { b.AddDrawProcedural(placed, material->GetInstanceID(), 0, kPrimitiveTriangles, 6, 2, nullptr); },
             [&](GfxDevice&)
             {
                 // The world matrix is set before the pass is applied, as the replay does it. The
                 // record names pass 0, so one application without a loop is enough.
                 SetDeviceWorldMatrixAndType(placed, 1);
                 Shader* shader = material->GetShader();
                 SharedMaterialData* shared = material->AcquireSharedMaterialData();
                 shared->ApplyPassWithKeywords(context, shader,
                                               *shader->GetShaderImpl()->GetActiveSubShader().GetPass(0), nullptr);
                 shared->Release();
                 DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 2);
             }},
        };
        // The shader keeps the device states it made on the fixture's device; a client makes and
        // reads states of its own type, so the kept ones are set aside while a client runs.
        auto throughClient = [material](const std::function<void(GfxDevice&)>& run)
        {
            const SubShader& sub = material->GetShader()->GetShaderImpl()->GetActiveSubShader();
            std::vector<std::vector<DeviceStateSet>> kept(size_t(sub.GetPassCount()));
            // Swapping with empty vectors takes the states out without copying them. After the run
            // the second swap puts the fixture's states back, and those made for the client are
            // dropped together with this local list.
            for (int p = 0; p < sub.GetPassCount(); ++p)
                kept[size_t(p)].swap(sub.GetPass(p)->state.deviceStates);
            std::vector<std::string> operations = RunThroughDeviceClient(run);
            for (int p = 0; p < sub.GetPassCount(); ++p)
                kept[size_t(p)].swap(sub.GetPass(p)->state.deviceStates);
            return operations;
        };
        for (const RecordedCase& c : cases)
        {
            BufferRef buffer(UniqueName(c.name));
            c.record(*buffer);
            RenderingCommandBuffer* raw = buffer.buffer;
            // Each run uploads the quad on its own device and frees its buffers before that
            // device goes (a buffer of one device is nothing to the next).
            auto replay = [&](GfxDevice&)
            {
                // Without the restore flag turned off, the replay's log would end with calls that
                // put the old state back, and the direct side makes no such calls.
                Run(*raw, kCommandBufferExecuteNoRestore);
                quad->UnloadFromGfxDevice();
            };
            auto direct = [&](GfxDevice& d)
            {
                // The replay starts with this hook and the queue type before its first command, so
                // the direct side has to make both calls in the same places.
                d.ExecuteCommandBufferHook(raw);
                // The replay tells the device which queue it runs on.
                d.SetCommandQueueType(kCommandBufferGraphicsQueue);
                c.direct(d);
                quad->UnloadFromGfxDevice();
            };
            // A first run makes whatever the device keeps (programs, mesh buffers) on both sides.
            RunOnRecorder(replay);
            // The order matters: the first replay's log is thrown away, and both logs compared
            // from here on come from runs in which the shader already has its device objects.
            const std::vector<std::string> expected = RunOnRecorder(direct);
            // Two empty logs would also be equal, so this makes sure that the case did something
            // at all.
            EXPECT_FALSE(expected.empty()) << c.name;
            EXPECT_EQ(RunOnRecorder(replay), expected) << c.name;
            // Both sides go through a client here and are compared with each other, not with the
            // list taken from the plain recorder.
            EXPECT_EQ(throughClient(replay), throughClient(direct)) << c.name;
        }
        // The plug-in's callbacks ran with their event ids and data, from the buffer as directly.
        PluginCalls().clear();
        BufferRef events(UniqueName("plug-in callbacks"));
        AppendPluginEvent(*events, &PluginEvent, 5);
        AppendPluginEventAndData(*events, &PluginEventAndData, 6, &pluginData);
        // Event 9 has no callback. It must leave no trace in the list, while the two events before
        // it appear in their recorded order.
        AppendPluginEvent(*events, nullptr, 9);
        RunOnRecorder([&](GfxDevice&) { Run(*events.buffer, kCommandBufferExecuteNoRestore); });
        EXPECT_EQ(PluginCalls(), (std::vector<std::string>{"event 5", "event 6 data 77"}))
            << "a record without a callback calls nothing";
    }

    // A statically batched renderer drawn from a buffer draws its own slice of the combined mesh:
    // the record's sub-mesh counts from the slice's first, and one past the slice stays on its
    // last (the slice's first was added twice, drawing another object's part).
    TEST_F(CommandBufferTest, DrawRendererOfAStaticBatchDrawsItsOwnSlice)
    {
        // The classes must be registered and their types initialized before a game object can be
        // built from the component names below.
        RegisterMeshFilterClass();
        RegisterMeshRendererClass();
        TypeManager::InitializeAllTypes();
        Mesh* combined = Own(Object::Produce<Mesh>());
        std::vector<Vector3f> positions;
        // Four unit quads side by side with gaps between them, starting at x = 0, 2, 4 and 6. They
        // share one vertex buffer, as the parts of a combined mesh do.
        for (int i = 0; i < 4; ++i)
        {
            const float x = 2.0f * float(i);
            positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
        }
        combined->SetVertices(positions.data(), positions.size());
        // The sub-meshes must exist before indices can be set on them.
        combined->SetSubMeshCount(4, false);
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Four vertices belong to each quad, so quad 2 starts at vertex 8 and uses the indices
            // 8, 9, 10, 8, 10, 11.
            const uint32_t b = 4 * i;
            const uint32_t indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            combined->SetIndices(indices, 6, i, kPrimitiveTriangles, 0);
        }
        // The component names are a variable argument list, which the null pointer ends.
        GameObject* object =
            GameObjectUtility::CreateGameObject("batched", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        ASSERT_NE(object, nullptr);
        object->QueryComponent<MeshFilter>()->SetSharedMesh(combined->GetInstanceID());
        MeshRenderer* renderer = object->QueryComponent<MeshRenderer>();
        // The renderer's slice starts at sub-mesh 1 and is two long, so it owns sub-meshes 1 and 2
        // of the four. Sub-meshes 0 and 3 belong to other objects.
        renderer->SetStaticBatchInfo(1, 2);
        // The index range of each sub-mesh (first index byte and count), as a direct draw of it
        // records it.
        auto rangeOf = [this](const std::vector<std::string>& operations)
        {
            for (const std::string& line : operations)
                if (line.rfind("DrawBuffers", 0) == 0)
                {
                    const size_t at = line.find(" first=");
                    return at == std::string::npos ? line : line.substr(at, line.find(" base=", at) - at);
                }
            return std::string("no draw");
        };
        std::string ranges[4];
        for (int i = 0; i < 4; ++i)
        {
            m_Device.ClearLog();
            // Draws each sub-mesh directly to learn what its range looks like in the log, which
            // spares the test from computing byte offsets.
            DrawUtil::DrawMesh(1u << kShaderChannelVertex, *combined, i, Matrix4x4f::identity, 0);
            ranges[i] = rangeOf(Operations());
        }
        // If neighbouring sub-meshes gave the same text, the checks below could not tell a right
        // slice from a wrong one.
        ASSERT_NE(ranges[1], ranges[2]);
        // The slice begins at 1, so record 0 draws 1 + 0 = 1 and record 1 draws 1 + 1 = 2. Record
        // 5 would reach 6, beyond the slice's last sub-mesh, and stays at 2.
        const struct
        {
            int subMesh;
            int drawn;
        } cases[] = {{0, 1}, {1, 2}, {5, 2}};
        for (const auto& c : cases)
        {
            BufferRef buffer(UniqueName("batched renderer"));
            buffer->AddDrawRenderer(renderer->GetInstanceID(), m_Material->GetInstanceID(), c.subMesh, -1);
            m_Device.ClearLog();
            Run(*buffer, kCommandBufferExecuteNoRestore);
            EXPECT_EQ(rangeOf(Operations()), ranges[c.drawn]) << "record sub-mesh " << c.subMesh;
        }
        // The object was not handed to Own, so the test destroys it itself. The combined mesh was,
        // and needs nothing here.
        GameObjectUtility::DestroyObjectIfAllowed(object);
    }

    // A mesh never drawn before uploads in its first draw and is drawn by it, directly and from a
    // buffer (its vertex format exists only once it is uploaded).
    TEST_F(CommandBufferTest, AFreshMeshIsDrawnByItsFirstDraw)
    {
        auto countDraws = [this]()
        {
            int draws = 0;
            for (const std::string& line : m_Device.GetOperations())
                draws += line.rfind("DrawBuffers", 0) == 0 ? 1 : 0;
            return draws;
        };
        Matrix4x4f placed;
        placed.SetTranslate(Vector3f(1, 2, 0));
        // The test says something only if the quad has not been uploaded yet, so its data must
        // still be marked as changed at this point.
        ASSERT_NE(0, m_Quad->GetDirtyFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));
        m_Device.ClearLog();
        DrawUtil::DrawMesh(1u << kShaderChannelVertex, *m_Quad, 0, placed, int(ComputeScaleType(placed)));
        EXPECT_EQ(1, countDraws()) << "direct";

        // The direct draw has uploaded the quad, so the replay needs a second mesh that no draw
        // has touched.
        Mesh* fresh = Own(Object::Produce<Mesh>());
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        const uint32_t indices[3] = {0, 1, 2};
        fresh->SetVertices(positions, 3);
        fresh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0);
        BufferRef buffer(UniqueName("fresh mesh"));
        buffer->AddDrawMesh(fresh->GetInstanceID(), placed, m_Material->GetInstanceID(), 0, 0, nullptr);
        m_Device.ClearLog();
        // One draw is expected even though the upload happens inside the same replay. A draw
        // skipped for want of a vertex format would give 0.
        Run(*buffer, kCommandBufferExecuteNoRestore);
        EXPECT_EQ(1, countDraws()) << "from a buffer";
    }

    // The device state the commands changed comes back after the replay, also when an unknown
    // command ends it early; with the no-restore flag it stays as the commands left it.
    TEST_F(CommandBufferTest, ReplayRestoresTheDeviceStateUnlessAskedNotTo)
    {
        // The view, projection and world matrices all differ from the identity, so a restore that
        // merely reset the device would not pass for a real one.
        Matrix4x4f view, projection, world;
        view.SetTranslate(Vector3f(0, 0, -3));
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
        world.SetTranslate(Vector3f(4, 5, 6));
        Matrix4x4f otherView;
        otherView.SetTranslate(Vector3f(9, 9, 9));
        // Four combinations: with and without the unknown command, each restored and not restored.
        for (bool unknownInTheMiddle : {false, true})
        {
            for (bool noRestore : {false, true})
            {
                // Set anew in each round, because a round without restoring leaves the device as
                // its commands changed it.
                m_Device.SetViewMatrix(view);
                m_Device.SetProjectionMatrix(projection);
                m_Device.SetWorldMatrix(world);
                m_Device.SetGlobalDepthBias(0, 0);
                m_Device.DisableScissor();
                const std::string bufferName = UniqueName(unknownInTheMiddle ? "restore after unknown" : "restore");
                BufferRef buffer(bufferName);
                buffer->AddSetGlobalDepthBias(3, 4);
                // The unknown record goes behind this one. The depth bias and scissor before it
                // take effect, the view and projection after it must not.
                buffer->AddEnableScissor(1, 1, 8, 8);
                if (unknownInTheMiddle)
                    buffer->AppendRawRecord(77, nullptr, 0);
                buffer->AddSetViewProjectionMatrices(otherView, otherView);
                Run(*buffer, noRestore ? kCommandBufferExecuteNoRestore : 0);
                float bias = 0, slope = 0;
                m_Device.GetGlobalDepthBias(bias, slope);
                const std::string name =
                    std::string(unknownInTheMiddle ? "unknown " : "") + (noRestore ? "kept" : "restored");
                // 3 is what the record sets and 0 what the device had before the run.
                EXPECT_EQ(bias, noRestore ? 3.0f : 0.0f) << name;
                EXPECT_EQ(m_Device.IsScissorEnabled(), noRestore) << name;
                // The view stays changed only if its record was reached and nothing was restored.
                // With the unknown command in the way the old view is expected under both flags.
                const bool viewChanged = noRestore && !unknownInTheMiddle;
                EXPECT_EQ(m_Device.GetViewMatrix().GetPosition(),
                          viewChanged ? otherView.GetPosition() : view.GetPosition())
                    << name;
                // The pass context's mark follows the same rule as the device state: a run without
                // restoring leaves it set. The test clears it by hand so that the next round
                // starts as the first one did.
                EXPECT_EQ(m_PassContext.executingCommandBuffer, noRestore) << name;
                m_PassContext.executingCommandBuffer = false;
                if (unknownInTheMiddle)
                {
                    // The message also names the last command that was understood. The buffer's
                    // name is new in each round, so each round has a text of its own and a count
                    // of 1.
                    EXPECT_EQ(
                        m_Log.Count("Unknown RenderingCommandBuffer command: 77 (previous command: EnableScissor) in " +
                                    bufferName),
                        1)
                        << name;
                }
            }
        }
    }

    // Records naming objects that are gone, or slots outside their tables, are skipped after
    // one message per text; nothing is drawn or bound for them and the replay goes on.
    TEST_F(CommandBufferTest, RecordsWithMissingObjectsOrSlotsOutsideTheTablesAreSkipped)
    {
        // One way in which a record can name something that is not there. Where a message is
        // expected, its text may be just a part of the logged line.
        struct Case
        {
            const char* name;
            std::function<void(RenderingCommandBuffer&)> record;
            const char* message; // null: skipped without a message
            int draws = 0;       // draws of the records around the skipped one
        };
        // Makes a recording function for a record given as 32-bit words, for records that the
        // recording methods would not produce in this state. It serves types of fixed size, as the
        // size is looked up by type.
        auto raw = [](int type, std::initializer_list<int32_t> words)
        {
            // The list's array ends with this call: the record keeps a copy.
            return [type, kept = std::vector<int32_t>(words)](RenderingCommandBuffer& b)
            {
                std::vector<int32_t> payload(kept);
                // Words not listed are filled with zeros. The division rounds up, so a payload of
                // 80 bytes takes 20 words and one of a single byte still gets a whole word, from
                // which the exact number of bytes is copied below.
                payload.resize(size_t((GetRenderCommandPayloadSize(type) + 3) / 4), 0);
                std::vector<uint8_t> bytes(size_t(GetRenderCommandPayloadSize(type)));
                std::memcpy(bytes.data(), payload.data(), bytes.size());
                b.AppendRawRecord(type, bytes.data(), bytes.size());
            };
        };
        // 987654 is used as the ID of no object and 424242 as a name that got no temporary. In the
        // raw records the slots point into tables that this buffer has left empty, which is why
        // even slot 0 lies outside.
        const Case cases[] = {
            {"renderer gone", [](RenderingCommandBuffer& b) { b.AddDrawRenderer(987654, 0, 0, -1); }, nullptr},
            {"mesh gone",
             [this](RenderingCommandBuffer& b)
             { b.AddDrawMesh(987654, Matrix4x4f::identity, m_Material->GetInstanceID(), 0, -1, nullptr); },
             nullptr},
            {"procedural without material",
             [](RenderingCommandBuffer& b) { b.AddDrawProcedural(Matrix4x4f::identity, 987654, 0, 0, 3, 1, nullptr); },
             nullptr},
            {"draw entry outside", raw(kRenderCommandDrawRenderer, {0, 0, 5}), "draw entry 5 of command DrawRenderer"},
            {"material outside", raw(kRenderCommandDrawProcedural, {}), "material slot 0 of command DrawProcedural"},
            {"sheet outside",
             [this](RenderingCommandBuffer& b)
             {
                 // A valid draw comes first. It fills slot 0 of the material table and entry 0 of
                 // the draw entries, so the sheet is the one thing wrong with the second record,
                 // and exactly one draw is expected.
                 b.AddDrawMesh(m_Quad->GetInstanceID(), Matrix4x4f::identity, m_Material->GetInstanceID(), 0, -1,
                               nullptr);
                 // The same draw naming sheet 3 of a table that has none.
                 uint8_t payload[80] = {};
                 // Matrix in bytes 0 to 63, the 16-bit pass at 70 and the sheet at 72. What stays
                 // zero refers to slot 0 and entry 0, which the first draw has made.
                 std::memcpy(payload, Matrix4x4f::identity.GetPtr(), 64);
                 const int16_t pass = -1;
                 const int32_t sheet = 3;
                 std::memcpy(payload + 70, &pass, 2);
                 std::memcpy(payload + 72, &sheet, 4);
                 b.AppendRawRecord(kRenderCommandDrawMesh, payload, sizeof(payload));
             },
             "property sheet 3 of command DrawMesh", 1},
            {"target slot outside", raw(kRenderCommandSetRenderTarget, {4, 0, -1}),
             "texture slot 4 of command SetRenderTarget"},
            {"blit source outside", raw(kRenderCommandBlit, {6, 0, -1, -1, 1, -1}), "texture slot 6 of command Blit"},
            {"temporary never made",
             [](RenderingCommandBuffer& b) {
                 // The name is looked up when the record runs. No earlier record made a temporary
                 // under it, so the target is not bound and the replay goes on.
                 b.AddSetRenderTarget({kBuiltinRenderTexturePropertyName, 424242, 0}, 0, -1, 0);
             },
             "while executing temporary never made (SetRenderTarget)"},
            {"depth texture without a camera",
             [](RenderingCommandBuffer& b) {
                 // No camera renders in this test, so the table of built-in textures has nothing
                 // for the depth type.
                 b.AddSetGlobalTexture(3, {kBuiltinRenderTextureDepth, -1, 0});
             },
             "built-in render texture type 3 not found while executing depth texture without a camera "
             "(SetGlobalTexture)"},
            {"compute shader gone", [](RenderingCommandBuffer& b) { b.AddDispatchCompute(987654, 0, 1, 1, 1); },
             "DispatchCompute of 'compute shader gone' names compute shader 987654, which does not exist"},
            {"payload past the end",
             [](RenderingCommandBuffer& b)
             {
                 // The viewport's payload takes 16 bytes, of which the stream holds 6. The
                 // executor has to notice this before it reads.
                 const uint8_t half[6] = {};
                 b.AppendRawRecord(kRenderCommandSetViewport, half, sizeof(half));
             },
             "SetViewport of 'payload past the end' ends past the stream"},
            {"array count past the end",
             [](RenderingCommandBuffer& b)
             {
                 // The record announces 1000 vectors, which would need 16000 bytes, while the
                 // whole payload has 12. For a record of variable size the check has to include
                 // the count it carries.
                 const int32_t words[3] = {5, 1000, 0};
                 b.AppendRawRecord(kRenderCommandSetGlobalVectorArray, words, sizeof(words));
             },
             "SetGlobalVectorArray of 'array count past the end' ends past the stream"},
            // Every further command that names an object, naming one that is missing.
            {"compute values, shader gone",
             [](RenderingCommandBuffer& b)
             {
                 const float value = 1.0f;
                 b.AddSetComputeValueParam(987654, 3, &value, 4);
             },
             "SetCompute(Int/Float/Vector/Matrix)Param(s) of 'compute values, shader gone' names compute shader "
             "987654"},
            {"compute texture, shader gone",
             [](RenderingCommandBuffer& b) {
                 // Both the shader and the texture are missing; the message expected is the one
                 // about the shader.
                 b.AddSetComputeTextureParam(987654, 0, 3, {0, -1, 987653}, 0);
             },
             "SetComputeTextureParam of 'compute texture, shader gone' names compute shader 987654"},
            {"compute buffer, shader gone",
             [](RenderingCommandBuffer& b) { b.AddSetComputeBufferParam(987654, 0, 3, 5); },
             "SetComputeBufferParam of 'compute buffer, shader gone' names compute shader 987654"},
            {"instanced indirect, mesh gone",
             [this](RenderingCommandBuffer& b)
             { b.AddDrawMeshInstancedIndirect(987654, 0, m_Material->GetInstanceID(), 0, 1, 0, nullptr); },
             nullptr},
            {"colour buffers, temporary never made",
             raw(kRenderCommandSetRTBuffers,
                 {1, -1, 0, 0, 0, 0, 0,  0, 0, kBuiltinRenderTexturePropertyName, 0, 0, 0, 0, 0, 0, 0, 424242, 0,
                  0, 0,  0, 0, 0, 0, -1, 0, -1}),
             "while executing colour buffers, temporary never made (SetRenderTarget color buffer)"},
            {"random-write texture, temporary never made",
             raw(kRenderCommandSetRandomWriteTexture, {1, -1, kBuiltinRenderTexturePropertyName, 424242}),
             "while executing random-write texture, temporary never made (SetRWTexture target)"},
            {"copy, source never made",
             raw(kRenderCommandCopyTexture, {-1, kBuiltinRenderTexturePropertyName, 424242, 0, 0, 0, 0, 4, 4, -1,
                                             kBuiltinRenderTexturePropertyName, 424243, 0, 0, 0, 0, 1}),
             "while executing copy, source never made (Copy source)"},
            {"convert, slot outside", raw(kRenderCommandConvertTexture, {0, 0, 1, 0}),
             "texture slot 0 of command ConvertTexture"},
            {"shadow sampling, target never made",
             raw(kRenderCommandSetShadowSamplingMode, {-1, kBuiltinRenderTexturePropertyName, 424242, 1}),
             "while executing shadow sampling, target never made (Shadowmap)"},
            {"mips of a texture gone", [](RenderingCommandBuffer& b) { b.AddGenerateMips(987654); }, nullptr},
            {"resolve of a texture gone", raw(kRenderCommandResolveAntiAliasedSurface, {987654, 987653}), nullptr},
            {"update count, texture never made",
             raw(kRenderCommandIncrementUpdateCount, {-1, kBuiltinRenderTexturePropertyName, 424242}),
             "while executing update count, texture never made (IncrementUpdateCount)"},
            {"global texture gone",
             [](RenderingCommandBuffer& b) {
                 // A texture named by a non-zero ID whose object is gone is passed over silently,
                 // unlike a name without a temporary.
                 b.AddSetGlobalTexture(3, {0, -1, 987654});
             },
             nullptr},
        };
        for (const Case& c : cases)
        {
            const std::string bufferName = UniqueName(c.name);
            BufferRef buffer(bufferName);
            c.record(*buffer);
            // A later record still runs; a record cut short must be the stream's last.
            const bool cutShort = c.message != nullptr && std::strstr(c.message, "ends past the stream") != nullptr;
            // This record serves as a probe: a bias of 7 after the run proves that the replay went
            // past the skipped record.
            if (!cutShort)
                buffer->AddSetGlobalDepthBias(7, 7);
            m_Log.Clear();
            // The second run must skip the record again, but the message count checked after the
            // loop has to stay at 1.
            for (int run = 0; run < 2; ++run)
            {
                m_Device.ClearLog();
                Run(*buffer, kCommandBufferExecuteNoRestore);
                int draws = 0;
                for (const std::string& line : m_Device.GetOperations())
                    draws += line.rfind("DrawBuffers", 0) == 0 ? 1 : 0;
                EXPECT_EQ(draws, c.draws) << c.name;
                // Covers the records that name a render target: a failed lookup must not lead to
                // any target being bound.
                EXPECT_FALSE(AnyOperationStartsWith("SetRenderTargets")) << c.name;
                float bias = 0, slope = 0;
                m_Device.GetGlobalDepthBias(bias, slope);
                EXPECT_EQ(bias, cutShort ? 0.0f : 7.0f) << c.name;
                // Put back to 0 so that the second run cannot pass on the value the first one
                // left.
                m_Device.SetGlobalDepthBias(0, 0);
            }
            if (c.message != nullptr)
            {
                // The table spells messages with the plain case name, while the buffer has a
                // unique one. Where the name occurs it is replaced; messages without it are looked
                // for as they stand.
                std::string message = c.message;
                const size_t at = message.find(c.name);
                if (at != std::string::npos)
                    message.replace(at, std::strlen(c.name), bufferName);
                EXPECT_EQ(m_Log.Count(message), 1) << c.name;
            }
            else
                EXPECT_TRUE(m_Log.Messages().empty())
                    << c.name << ": " << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
        }
    }

    // A copy shares the sheets, has its own stream and tables, runs on the graphics queue and
    // does not ask the camera stack for a target.
    TEST_F(CommandBufferTest, CopiesShareSheetsAndOwnTheirStream)
    {
        BufferRef source("source");
        // The sheet handed to the recorder belongs to the test. The one counted below is taken
        // from the buffer's own table.
        ShaderPropertySheet block(kMemShader);
        block.SetFloat(FastPropertyName("_Size"), 2);
        source->AddDrawMesh(m_Quad->GetInstanceID(), Matrix4x4f::identity, m_Material->GetInstanceID(), 0, -1, &block);
        // These values differ from what the copy is expected to have. If they were left at their
        // defaults, the checks could not tell a reset field from a copied one.
        source->queueType = 5;
        source->cameraStackFlags = 1;
        source->executionFlags = kCommandBufferExecutionAsyncCompute;
        ShaderPropertySheet* sheet = source->GetPropertySheets().at(0);
        // Taken as the baseline so that the test depends on the change in references and not on
        // how many the recorder holds.
        const int before = sheet->GetRefCount();
        RenderingCommandBuffer* copy = source->CopyConstruct();
        // The copy points to the same sheet and holds one more reference on it instead of
        // duplicating its contents.
        EXPECT_EQ(sheet->GetRefCount(), before + 1);
        EXPECT_EQ(copy->GetStream(), source->GetStream());
        EXPECT_EQ(copy->GetMaterials(), source->GetMaterials());
        EXPECT_EQ(copy->queueType, kCommandBufferGraphicsQueue);
        EXPECT_EQ(copy->cameraStackFlags, 0);
        // The execution flags do carry over, unlike the queue and the camera flags: the permission
        // for async compute belongs to what was recorded.
        EXPECT_EQ(copy->executionFlags, kCommandBufferExecutionAsyncCompute);
        // Recording into the source after copying makes the two streams differ in length, which
        // shows that the bytes are not shared.
        source->AddDisableScissor();
        EXPECT_NE(copy->GetStream().size(), source->GetStream().size());
        copy->Release();
        // Releasing the copy gives back exactly the reference it took.
        EXPECT_EQ(sheet->GetRefCount(), before);
    }

    // Temporary render textures live from GetTemporaryRT to ReleaseTemporaryRT, or to the end
    // of the execution; a release of a name never made does nothing.
    TEST_F(CommandBufferTest, TemporaryTexturesGoBackToThePool)
    {
        const int32_t descriptor[12] = {32, 32, 1, 1, 1, kFormatRGBA8_UNorm, 0, kTexDim2D, 2, 0, 0, 0};
        const int32_t kept = FastPropertyName("_KeptTemporary").index;
        const int32_t released = FastPropertyName("_ReleasedTemporary").index;
        BufferRef buffer("temporaries");
        // Comes before any temporary exists. The empty message log checked after the run shows
        // that this release passes silently.
        buffer->AddReleaseTemporaryRT(FastPropertyName("_NeverMade").index);
        buffer->AddGetTemporaryRT(kept, descriptor, 1);
        buffer->AddGetTemporaryRT(released, descriptor, 0);
        // Binding the temporary by name shows that the replay finds the texture the earlier record
        // made. An unknown name would log a warning, and the log has to stay empty.
        buffer->AddSetRenderTarget({kBuiltinRenderTexturePropertyName, released, 0}, 0, -1, 0);
        buffer->AddReleaseTemporaryRT(released);
        RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
        m_Log.Clear();
        Run(*buffer);
        // Nothing remains in use: one texture went back through its release record, the other when
        // the execution ended. Both then wait in the pool, hence the 2 below.
        EXPECT_EQ(pool.GetTakenCount(), 0);
        EXPECT_EQ(pool.GetFreeCount(), 2);
        EXPECT_TRUE(m_Log.Messages().empty());
        // The pass context still has a texture under the name after the run, so making a temporary
        // also sets it as a property of that name.
        EXPECT_NE(m_PassContext.properties.FindTexture(FastPropertyName::FromIndex(kept)), nullptr);

        // A shared table keeps its textures after the execution: its owner releases them.
        std::vector<TempRTPair> shared;
        // The parameters are written out here because Run offers no way to pass a shared table.
        CommandBufferExecuteParams params;
        params.passContext = &m_PassContext;
        params.sharedTemporaries = &shared;
        buffer->Execute(params);
        // The release record removed its pair from the table during the run, so just the kept name
        // is left, and its texture still counts as taken.
        ASSERT_EQ(shared.size(), 1u);
        EXPECT_EQ(shared[0].nameID, kept);
        EXPECT_EQ(pool.GetTakenCount(), 1);
        // The caller's part of the bargain: without this call the texture would stay taken.
        ReleaseTempRTPairs(shared);
        EXPECT_EQ(pool.GetTakenCount(), 0);
    }

    // A plugin blit names its textures by instance ID first, else as a target reference.
    TEST_F(CommandBufferTest, PluginBlitReferencesResolveByInstanceThenByTargetReference)
    {
        RenderTexture* object = Own(Object::Produce<RenderTexture>());
        RenderTexture* temporary = Own(Object::Produce<RenderTexture>());
        const int32_t made = FastPropertyName("_BlitMade").index;
        const int32_t missing = FastPropertyName("_BlitMissing").index;
        const std::string name = UniqueName("blit references");
        BufferRef buffer(name);
        // The same name stands twice with different textures, which makes it visible that a lookup
        // returns the first pair.
        std::vector<TempRTPair> shared = {{made, temporary}, {made, object}};
        RenderNodeQueue queue(kMemTempAlloc);
        // Built directly, without executing anything. There is no camera target and no camera is
        // rendering, so both the camera target and the depth texture resolve to nothing.
        RenderingCommandBufferState state(*buffer, queue, &shared, nullptr);
        // A reference in its three parts with the texture it must give. A null texture occurs with
        // and without a warning, so the warning is listed separately.
        struct Case
        {
            const char* what;
            int type;
            int32_t nameID;
            int32_t instanceID;
            Texture* expect;
            const char* warning;
        } cases[] = {
            {"instance ID wins over the reference", kBuiltinRenderTexturePropertyName, missing, object->GetInstanceID(),
             object, nullptr},
            {"the earlier temporary of a name", kBuiltinRenderTexturePropertyName, made, 0, temporary, nullptr},
            {"no name: the empty slot", kBuiltinRenderTexturePropertyName, -1, 0, nullptr, nullptr},
            {"back buffer without a camera", kBuiltinRenderTextureCameraTarget, -1, 0, nullptr, nullptr},
            {"depth without a camera", kBuiltinRenderTextureDepth, -1, 0, nullptr,
             "built-in render texture type 3 not found while executing"},
            {"a temporary never made", kBuiltinRenderTexturePropertyName, missing, 0, nullptr,
             "temporary render texture _BlitMissing not found while executing"},
        };
        for (const Case& c : cases)
        {
            m_Log.Clear();
            EXPECT_EQ(state.ResolveTexture(c.type, c.nameID, c.instanceID, "Blit"), c.expect) << c.what;
            // An absent camera target and an absent name are valid answers and stay quiet. The two
            // failures name the buffer and the label passed in, here "Blit".
            if (c.warning == nullptr)
                EXPECT_TRUE(m_Log.Messages().empty()) << c.what;
            else
                EXPECT_EQ(m_Log.Count(std::string(c.warning) + " " + name + " (Blit)"), 1) << c.what;
        }
        // The pointer leads into the caller's own vector, not to a copy of the pair.
        EXPECT_EQ(state.FindTempRTPair(made), &shared[0]);
        EXPECT_EQ(state.FindTempRTPair(missing), nullptr);
        // These textures belong to the fixture and did not come from the pool, so the pairs are
        // simply dropped and not given to ReleaseTempRTPairs.
        shared.clear();
    }

    // On an asynchronous queue, commands that may not run there are named once; a buffer
    // without the async permission is named too. The graphics queue names nothing.
    TEST_F(CommandBufferTest, AsyncQueueMessages)
    {
        // The last two numbers say how often each message is expected. Queue 1 stands for an
        // asynchronous queue; on the graphics queue the same target record causes neither message.
        const struct
        {
            const char* name;
            int queue;
            int32_t flags;
            bool renderTarget;
            int notSuitable;
            int noFlag;
        } cases[] = {
            {"graphics queue", kCommandBufferGraphicsQueue, 0, true, 0, 0},
            {"async, only async commands", 1, kCommandBufferExecutionAsyncCompute, false, 0, 0},
            {"async with a target", 1, kCommandBufferExecutionAsyncCompute, true, 1, 0},
            {"async without permission", 1, 0, false, 0, 1},
        };
        for (const auto& c : cases)
        {
            BufferRef buffer(UniqueName(c.name));
            buffer->executionFlags = c.flags;
            // Setting a global value is allowed on either queue. It also gives the message about
            // the target a previous command to name.
            buffer->AddSetGlobalFloat(FastPropertyName("_AsyncValue").index, 1);
            if (c.renderTarget)
                buffer->AddSetRenderTarget({kBuiltinRenderTextureCameraTarget, -1, 0}, 0, -1, 0);
            m_Log.Clear();
            Run(*buffer, 0, c.queue);
            EXPECT_EQ(
                m_Log.Count("(command type: SetRenderTarget) that is not suitable to be executed in async compute: "
                            "(previous command: SetGlobalFloat)"),
                c.notSuitable)
                << c.name;
            // The permission is checked for the buffer as a whole: the row without it is named
            // although its single command would be allowed there.
            EXPECT_EQ(m_Log.Count("does not have the CommandBufferExecutionFlag AsyncCompute"), c.noFlag) << c.name;
        }
    }

    // The device moves to the buffer's queue only after the state is saved, and back to the
    // graphics queue before it is restored, whether or not it is restored; an empty buffer
    // touches nothing.
    TEST_F(CommandBufferTest, TheQueueIsChangedInsideTheSavedState)
    {
        // The device logs the queue as a number, and 3 is what it writes for the graphics queue.
        const std::string toAsync = "SetCommandQueueType(queueType=1)";
        const std::string toGraphics = "SetCommandQueueType(queueType=3)";
        // No record here sets a depth bias, so a line with this call can only come from the
        // restoring of the saved state.
        const std::string restore = "SetGlobalDepthBias";
        // The calls are listed in the order they must appear. On the async queue the device has to
        // be back on the graphics queue before the restore begins, and that switch back is made
        // even when nothing is restored.
        const struct
        {
            const char* name;
            int queue;
            uint32_t flags;
            bool empty;
            std::vector<std::string> calls;
        } cases[] = {
            {"graphics queue", kCommandBufferGraphicsQueue, 0, false, {toGraphics, restore}},
            {"async queue", 1, 0, false, {toAsync, toGraphics, restore}},
            {"async, not restored", 1, kCommandBufferExecuteNoRestore, false, {toAsync, toGraphics}},
            {"async, empty", 1, 0, true, {}},
        };
        for (const auto& c : cases)
        {
            BufferRef buffer(UniqueName(c.name));
            // Given to all rows so that the async ones have the permission they need.
            buffer->executionFlags = kCommandBufferExecutionAsyncCompute;
            if (!c.empty)
                buffer->AddSetGlobalFloat(FastPropertyName("_QueueValue").index, 1);
            m_Device.ClearLog();
            Run(*buffer, c.flags, c.queue);
            std::vector<std::string> calls;
            // Picks the two kinds of call out of the log while keeping their order. Restore lines
            // are cut to the bare name because their arguments do not matter.
            for (const std::string& line : Operations())
            {
                if (line.rfind("SetCommandQueueType", 0) == 0)
                    calls.push_back(line);
                else if (line.rfind(restore, 0) == 0)
                    calls.push_back(restore);
            }
            EXPECT_EQ(c.calls, calls) << c.name;
        }
    }

    // A render context runs the buffers a pipeline gave it as they were when given, in order,
    // holding its own copies; Submit drops them, and a context going away drops what was never
    // submitted. Without the blit shader every context says so.
    TEST_F(CommandBufferTest, RenderContextRunsItsBuffersAsGivenThenDropsThem)
    {
        // The viewports have sizes 10, 20 and 30, so each line in the log tells which recording it
        // came from.
        BufferRef first("first");
        BufferRef second("second");
        first->AddSetViewport(0, 0, 10, 10);
        second->AddSetViewport(0, 0, 20, 20);
        auto viewports = [this]
        {
            std::vector<std::string> found;
            for (const std::string& line : Operations())
                if (line.rfind("SetViewport", 0) == 0)
                    found.push_back(line);
            return found;
        };
        {
            // The inner scope ends the context before the test does, so that the effect of its
            // destruction can be checked afterwards.
            ScriptableRenderContext context;
            EXPECT_EQ(m_Log.Count("Unable to use Blit. Shader is not yet initialized!"), 1);
            context.ExecuteCommandBuffer(*first);
            context.ExecuteCommandBuffer(*second);
            // Recorded after the hand-over: not run.
            first->AddSetViewport(0, 0, 30, 30);
            EXPECT_EQ(context.GetCommandBufferCount(), 2u);
            // A count of 1 shows that the context took a copy: a reference to the buffer itself
            // would have raised it, and the viewport recorded above would then run as well.
            EXPECT_EQ(first->GetRefCount(), 1);
            m_Device.ClearLog();
            context.Submit(m_PassContext);
            EXPECT_EQ(context.GetCommandBufferCount(), 0u);
            const std::vector<std::string> ran = viewports();
            ASSERT_EQ(ran.size(), 2u);
            // Finding 10 first and 20 second proves the order, and two lines in total prove that
            // the viewport of size 30 did not run.
            EXPECT_NE(ran[0].find("10"), std::string::npos) << ran[0];
            EXPECT_NE(ran[1].find("20"), std::string::npos) << ran[1];
            // Submitted once: a second Submit runs nothing.
            m_Device.ClearLog();
            context.Submit(m_PassContext);
            EXPECT_TRUE(viewports().empty());
            // Handed over but not submitted, so the context still holds a copy when its scope
            // ends.
            context.ExecuteCommandBuffer(*second);
        }
        // The unsubmitted copy went with the context; the script's buffers are untouched.
        EXPECT_EQ(second->GetRefCount(), 1);
        EXPECT_EQ(first->GetRefCount(), 1);
    }

    // Needs neither the fixture nor a device: applying a block works on plain values. The rows try
    // no state, one state, two together and all four.
    TEST(RenderStateBlockTest, TheMaskChoosesTheStatesThatReplaceThePass)
    {
        // Every state here differs from what the pass starts with below, so a replaced state and a
        // kept one can be told apart.
        RenderStateBlock block;
        block.blend.renderTarget[0].srcBlend = kBlendOne;
        block.raster.cullMode = kCullFront;
        block.depth.depthFunc = kFuncGreater;
        block.stencil.readMask = 0x0F;
        block.stencilReference = 7;
        struct Row
        {
            int32_t mask;
            bool blend, raster, depth, stencil;
        };
        const Row rows[] = {
            {0, false, false, false, false},
            {kRenderStateBlend, true, false, false, false},
            {kRenderStateRaster | kRenderStateDepth, false, true, true, false},
            {kRenderStateStencil, false, false, false, true},
            {kRenderStateBlend | kRenderStateRaster | kRenderStateDepth | kRenderStateStencil, true, true, true, true},
        };
        for (const Row& row : rows)
        {
            block.mask = row.mask;
            // Made anew for each row, because applying the block writes into these states and into
            // the reference in place.
            PassRenderStates states;
            states.blend.renderTarget[0].srcBlend = kBlendZero;
            states.raster.cullMode = kCullBack;
            states.depth.depthFunc = kFuncLEqual;
            states.stencil.readMask = 0xFF;
            int32_t reference = 3;
            ApplyRenderStateBlock(block, states, reference);
            EXPECT_EQ(states.blend.renderTarget[0].srcBlend, row.blend ? kBlendOne : kBlendZero) << row.mask;
            EXPECT_EQ(states.raster.cullMode, row.raster ? kCullFront : kCullBack) << row.mask;
            EXPECT_EQ(states.depth.depthFunc, row.depth ? kFuncGreater : kFuncLEqual) << row.mask;
            EXPECT_EQ(states.stencil.readMask, row.stencil ? 0x0F : 0xFF) << row.mask;
            // The reference has no mask bit of its own and goes with the stencil state: 7 from the
            // block when that bit is set, otherwise the pass's 3.
            EXPECT_EQ(reference, row.stencil ? 7 : 3) << row.mask;
        }
    }

    // Indirect draws and dispatches read their arguments from the compute buffer the record names
    // by ID when it runs; a buffer that is gone, or arguments that do not fit inside it, skip the
    // record with a message.
    TEST_F(CommandBufferTest, IndirectRecordsTakeTheirArgumentsBufferWhenTheyRun)
    {
        // The capabilities are global, so the old values are kept and put back at the end. They
        // are raised before any compute buffer is made and lowered after the inner scope has ended
        // the buffer.
        const uint32_t savedShaderCaps = GetGraphicsCaps().shaderCaps;
        const bool savedIndirect = GetGraphicsCaps().hasIndirectDraw;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        GetGraphicsCaps().hasIndirectDraw = true;
        InstancingCapabilities instancing;
        instancing.flags = kInstancingSupported;
        const InstancingCapabilities savedInstancing = SetInstancingCapabilities(instancing);
        {
            // Room for exactly one set of five arguments.
            ComputeBuffer arguments(5, 4, kComputeBufferIndirectArguments, 0);
            // Five elements of 4 bytes make 20 bytes. The offsets in the cases below are chosen
            // around this size.
            ASSERT_NE(arguments.GetBuffer(), nullptr);
            // Records name the buffer by this ID and not by its address, so it is looked up again
            // at each run.
            const int32_t handle = int32_t(arguments.GetID());
            EXPECT_EQ(ComputeBuffer::FindByID(arguments.GetID()), &arguments);
            const int32_t material = m_Material->GetInstanceID();
            const int32_t quad = m_Quad->GetInstanceID();
            struct Case
            {
                const char* name;
                std::function<void(RenderingCommandBuffer&)> record;
                const char* operation; // the device call the record makes, null: none
                const char* message;   // null: no message
            };
            // A procedural draw reads four words, so offset 4 ends at 4 + 16 = 20 and just fits.
            // An indexed mesh draw reads five, so offset 0 ends at 20 while offset 4 would end at
            // 24. Offset 2 ends at 18, inside the buffer, and is refused because it is not a
            // multiple of 4.
            const Case cases[] = {
                {"procedural indirect",
                 [&](RenderingCommandBuffer& b) {
                     b.AddDrawProceduralIndirect(Matrix4x4f::identity, material, 0, kPrimitiveTriangles, handle, 4,
                                                 nullptr);
                 },
                 "DrawNullGeometryIndirect", nullptr},
                {"mesh instanced indirect",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawMeshInstancedIndirect(quad, 0, material, 0, handle, 0, nullptr); },
                 "DrawBuffersIndirect", nullptr},
                {"arguments gone",
                 [&](RenderingCommandBuffer& b) {
                     b.AddDrawProceduralIndirect(Matrix4x4f::identity, material, 0, kPrimitiveTriangles, 987654, 0,
                                                 nullptr);
                 },
                 nullptr,
                 "DrawProceduralIndirect of 'arguments gone' names arguments buffer 987654, which does not exist"},
                {"arguments past the end",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawMeshInstancedIndirect(quad, 0, material, 0, handle, 4, nullptr); },
                 nullptr,
                 "the arguments of DrawMeshInstancedIndirect in 'arguments past the end' at offset 4 lie outside their "
                 "buffer (20 bytes)"},
                {"arguments misaligned",
                 [&](RenderingCommandBuffer& b) {
                     b.AddDrawProceduralIndirect(Matrix4x4f::identity, material, 0, kPrimitiveTriangles, handle, 2,
                                                 nullptr);
                 },
                 nullptr, "at offset 2 lie outside their buffer"},
            };
            for (const Case& c : cases)
            {
                const std::string bufferName = UniqueName(c.name);
                BufferRef buffer(bufferName);
                c.record(*buffer);
                m_Log.Clear();
                m_Device.ClearLog();
                Run(*buffer, kCommandBufferExecuteNoRestore);
                if (c.operation != nullptr)
                {
                    EXPECT_TRUE(AnyOperationStartsWith(c.operation)) << c.name;
                }
                // A skipped record must not reach the device in either form, so both indirect
                // calls are ruled out whichever command the case recorded.
                EXPECT_FALSE(c.operation == nullptr && AnyOperationStartsWith("DrawNullGeometryIndirect")) << c.name;
                EXPECT_FALSE(c.operation == nullptr && AnyOperationStartsWith("DrawBuffersIndirect")) << c.name;
                if (c.message != nullptr)
                {
                    std::string message = c.message;
                    const size_t at = message.find(c.name);
                    if (at != std::string::npos)
                        message.replace(at, std::strlen(c.name), bufferName);
                    EXPECT_EQ(m_Log.Count(message), 1) << c.name;
                }
                else
                    EXPECT_TRUE(m_Log.Messages().empty())
                        << c.name << ": " << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
            }
        }
        // Checked with the buffer gone: ID 0 names no buffer, so a record whose ID was left at
        // zero finds nothing.
        EXPECT_EQ(ComputeBuffer::FindByID(0), nullptr);
        SetInstancingCapabilities(savedInstancing);
        GetGraphicsCaps().hasIndirectDraw = savedIndirect;
        GetGraphicsCaps().shaderCaps = savedShaderCaps;
    }

    // An instanced mesh record keeps its instances' matrices and their inverses in a sheet of its
    // own (beside the draw entry marked instanced); a material that does not enable instancing,
    // a record naming no sheet and a mesh that is gone skip the draw.
    TEST_F(CommandBufferTest, InstancedMeshRecordsCarryTheirInstancesInTheirSheet)
    {
        // Each instance has its own x position, 0, 1 and 2, which identifies a matrix when it is
        // read back from the sheet.
        Matrix4x4f matrices[3];
        for (int i = 0; i < 3; ++i)
            matrices[i].SetTranslate(Vector3f(float(i), 2, 0));
        BufferRef buffer(UniqueName("instanced layout"));
        buffer->AddDrawMeshInstanced(m_Quad->GetInstanceID(), 0, m_Material->GetInstanceID(), -1, matrices, 3, nullptr);
        ASSERT_EQ(buffer->GetDrawNodeEntries().size(), 1u);
        // Bit 0 of the entry's flags marks the draw as instanced. Preparing the execution uses it
        // to demand a material that enables instancing.
        EXPECT_EQ(buffer->GetDrawNodeEntries()[0].flags & 1, 1);
        ASSERT_EQ(buffer->GetPropertySheets().size(), 1u);
        const ShaderPropertySheet& sheet = *buffer->GetPropertySheets()[0];
        const int world = sheet.FindPropertyIndex(FastPropertyName("kolvi_ObjectToWorldArray"), kShaderPropMatrix);
        const int inverse = sheet.FindPropertyIndex(FastPropertyName("kolvi_WorldToObjectArray"), kShaderPropMatrix);
        ASSERT_GE(world, 0);
        ASSERT_GE(inverse, 0);
        EXPECT_EQ(sheet.GetArraySize(world), 3);
        Matrix4x4f third, thirdInverse;
        // The third matrix starts after two others, at byte 2 * 64 = 128. Checking the last
        // instance and not the first shows that the whole array was written with the right stride.
        std::memcpy(&third, static_cast<const uint8_t*>(sheet.GetValueData(world)) + 2 * sizeof(Matrix4x4f),
                    sizeof(third));
        std::memcpy(&thirdInverse, static_cast<const uint8_t*>(sheet.GetValueData(inverse)) + 2 * sizeof(Matrix4x4f),
                    sizeof(thirdInverse));
        EXPECT_EQ(third.GetPosition().x, 2.0f);
        // Undoing a move by 2 is a move by -2, so the second array really holds the inverses and
        // not another copy of the matrices.
        EXPECT_EQ(thirdInverse.GetPosition().x, -2.0f);
        // Material slot, sub-mesh, pass, sheet, entry.
        const std::vector<uint8_t>& stream = buffer->GetStream();
        // A type word and 16 bytes of payload. Sub-mesh and pass share one word as 16-bit values,
        // which puts the sheet at byte 12 and the entry at 16. The matrices add nothing to the
        // stream.
        ASSERT_EQ(stream.size(), 20u);
        EXPECT_EQ(ReadInt(stream, 0), kRenderCommandDrawMeshInstanced);
        EXPECT_EQ(ReadInt(stream, 12), 0);
        EXPECT_EQ(ReadInt(stream, 16), 0);

        InstancingCapabilities instancing;
        instancing.flags = kInstancingSupported;
        const InstancingCapabilities savedInstancing = SetInstancingCapabilities(instancing);
        // Two materials from the same shader that differ in the instancing setting alone, so a
        // skipped draw can be traced to that setting.
        Material* plain = NewMaterial(m_Unlit);
        Material* instanced = NewMaterial(m_Unlit);
        instanced->SetEnableInstancingVariants(true);
        struct Case
        {
            const char* name;
            std::function<void(RenderingCommandBuffer&)> record;
            const char* message;
        };
        // The missing mesh is passed over silently because the mesh is looked up before the
        // material's instancing setting is considered.
        const Case cases[] = {
            {"material without instancing",
             [&](RenderingCommandBuffer& b)
             { b.AddDrawMeshInstanced(m_Quad->GetInstanceID(), 0, plain->GetInstanceID(), 0, matrices, 3, nullptr); },
             "cannot be used with DrawMeshInstanced because it doesn't enable instancing."},
            {"instances without a sheet",
             [&](RenderingCommandBuffer& b)
             {
                 // An instanced entry as the recorder makes it, its record naming sheet -1.
                 b.AddDrawMeshInstanced(m_Quad->GetInstanceID(), 0, instanced->GetInstanceID(), 0, matrices, 1,
                                        nullptr);
                 // Slot 0, sub-mesh and pass 0, sheet -1, entry 0. The record before it is valid
                 // and has created that slot and entry, so the missing sheet is the only thing
                 // wrong.
                 const int32_t payload[4] = {0, 0, -1, 0};
                 b.AppendRawRecord(kRenderCommandDrawMeshInstanced, payload, sizeof(payload));
             },
             "DrawMeshInstanced of 'instances without a sheet' names no property sheet"},
            {"instanced mesh gone",
             [&](RenderingCommandBuffer& b)
             { b.AddDrawMeshInstanced(987654, 0, instanced->GetInstanceID(), 0, matrices, 3, nullptr); },
             nullptr},
        };
        for (const Case& c : cases)
        {
            const std::string bufferName = UniqueName(c.name);
            BufferRef recorded(bufferName);
            c.record(*recorded);
            m_Log.Clear();
            m_Device.ClearLog();
            Run(*recorded, kCommandBufferExecuteNoRestore);
            if (c.message != nullptr)
            {
                std::string message = c.message;
                const size_t at = message.find(c.name);
                if (at != std::string::npos)
                    message.replace(at, std::strlen(c.name), bufferName);
                EXPECT_EQ(m_Log.Count(message), 1) << c.name;
            }
            else
                EXPECT_TRUE(m_Log.Messages().empty())
                    << c.name << ": " << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
            // Either skipped, or the valid record beside it drawn instanced (never plain).
            for (const std::string& line : m_Device.GetOperations())
                EXPECT_TRUE(line.rfind("DrawBuffers(", 0) != 0 || line.find("instances=0") == std::string::npos)
                    << c.name << ": " << line;
        }
        SetInstancingCapabilities(savedInstancing);
    }

    // Records that carry a compute buffer by address (index buffers, counter copies, random-write
    // buffers) use it only while a live buffer is there: one released after recording skips the
    // record with a message, and an index buffer must hold 16- or 32-bit elements.
    TEST_F(CommandBufferTest, BufferCarryingRecordsUseOnlyLiveBuffers)
    {
        // The same global settings as for the indirect draws are raised here, and put back after
        // the inner scope has ended all the buffers.
        const uint32_t savedShaderCaps = GetGraphicsCaps().shaderCaps;
        const bool savedIndirect = GetGraphicsCaps().hasIndirectDraw;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        GetGraphicsCaps().hasIndirectDraw = true;
        InstancingCapabilities instancing;
        instancing.flags = kInstancingSupported;
        const InstancingCapabilities savedInstancing = SetInstancingCapabilities(instancing);
        {
            // Elements of 2 bytes can serve as 16-bit indices. The next buffer has 12-byte
            // elements and exists to be refused.
            ComputeBuffer indices(6, 2, kComputeBufferStructured, 0);
            ComputeBuffer wide(6, 12, kComputeBufferStructured, 0);
            ComputeBuffer counted(4, 4, kComputeBufferCounter, 0);
            // Four elements of 4 bytes make 16 bytes. A counter copied to offset 4 fits; offset 16
            // is the first one beyond the end.
            ComputeBuffer target(4, 4, kComputeBufferStructured, 0);
            ComputeBuffer arguments(5, 4, kComputeBufferIndirectArguments, 0);
            ASSERT_NE(indices.GetBuffer(), nullptr);
            // The address a released buffer leaves behind (nothing lives there any more).
            const ComputeBuffer* gone = nullptr;
            {
                ComputeBuffer released(4, 4, kComputeBufferCounter, 0);
                gone = &released;
            }
            ASSERT_EQ(ComputeBuffer::FindLive(reinterpret_cast<uintptr_t>(gone)), nullptr);
            const int32_t material = m_Material->GetInstanceID();
            // The arguments buffer is named by its ID, while index, counter and target buffers are
            // recorded by address. One record can therefore mix both kinds of reference.
            const int32_t args = int32_t(arguments.GetID());
            struct Case
            {
                const char* name;
                std::function<void(RenderingCommandBuffer&)> record;
                std::vector<const char*> operations; // the device calls the record makes, in order
                const char* message;                 // null: no message
            };
            const Matrix4x4f& id = Matrix4x4f::identity;
            // A null index buffer means a draw without indices and is not an error, in contrast to
            // the address of a released one. For a random-write buffer, false asks for its counter
            // to be reset, which adds a device call ahead of the binding, and true leaves the
            // counter alone.
            const Case cases[] = {
                {"indexed procedural",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawProceduralIndexed(&indices, id, material, 0, kPrimitiveTriangles, 6, 1, nullptr); },
                 {"DrawIndexedNullGeometry("},
                 nullptr},
                {"procedural without indices",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawProceduralIndexed(nullptr, id, material, 0, kPrimitiveTriangles, 6, 1, nullptr); },
                 {"DrawNullGeometry("},
                 nullptr},
                {"index buffer gone",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawProceduralIndexed(gone, id, material, 0, kPrimitiveTriangles, 6, 1, nullptr); },
                 {},
                 "the index buffer of DrawProceduralIndexed in 'index buffer gone' is a compute buffer that no longer "
                 "exists"},
                {"twelve-byte indices",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawProceduralIndexed(&wide, id, material, 0, kPrimitiveTriangles, 6, 1, nullptr); },
                 {},
                 "the index buffer of DrawProceduralIndexed in 'twelve-byte indices' has 12-byte elements"},
                {"indexed indirect",
                 [&](RenderingCommandBuffer& b) {
                     b.AddDrawProceduralIndexedIndirect(&indices, id, material, 0, kPrimitiveTriangles, args, 0,
                                                        nullptr);
                 },
                 {"DrawIndexedNullGeometryIndirect("},
                 nullptr},
                {"indexed indirect, indices gone",
                 [&](RenderingCommandBuffer& b)
                 { b.AddDrawProceduralIndexedIndirect(gone, id, material, 0, kPrimitiveTriangles, args, 0, nullptr); },
                 {},
                 "the index buffer of DrawProceduralIndexedIndirect in 'indexed indirect, indices gone' is a compute "
                 "buffer that no longer exists"},
                {"counter copy",
                 [&](RenderingCommandBuffer& b) { b.AddCopyCounterValue(&counted, &target, 4); },
                 {"CopyComputeBufferCount("},
                 nullptr},
                {"counter copy, destination gone",
                 [&](RenderingCommandBuffer& b) { b.AddCopyCounterValue(&counted, gone, 0); },
                 {},
                 "the destination of CopyCounterValue in 'counter copy, destination gone' is a compute buffer that no "
                 "longer exists"},
                {"counter copy past the end",
                 [&](RenderingCommandBuffer& b) { b.AddCopyCounterValue(&counted, &target, 16); },
                 {},
                 "CopyCounterValue of 'counter copy past the end' writes at offset 16, outside its destination (16 "
                 "bytes)"},
                {"random-write buffer, counter reset",
                 [&](RenderingCommandBuffer& b) { b.AddSetRandomWriteBuffer(1, &counted, false); },
                 {"SetComputeBufferCounterValue(", "SetRandomWriteTargetBuffer("},
                 nullptr},
                {"random-write buffer, counter kept",
                 [&](RenderingCommandBuffer& b) { b.AddSetRandomWriteBuffer(1, &counted, true); },
                 {"SetRandomWriteTargetBuffer("},
                 nullptr},
                {"random-write buffer gone",
                 [&](RenderingCommandBuffer& b) { b.AddSetRandomWriteBuffer(1, gone, true); },
                 {},
                 "the buffer of SetRandomWriteTarget (ComputeBuffer) in 'random-write buffer gone' is a compute buffer "
                 "that no longer exists"},
            };
            // These are prefixes, so each draw name also catches its indirect form. No name is the
            // start of another one, so a log line is taken at most once.
            const char* watched[] = {"DrawIndexedNullGeometry", "DrawNullGeometry", "CopyComputeBufferCount",
                                     "SetComputeBufferCounterValue", "SetRandomWriteTargetBuffer"};
            for (const Case& c : cases)
            {
                const std::string bufferName = UniqueName(c.name);
                BufferRef buffer(bufferName);
                c.record(*buffer);
                // A copy carries the same addresses.
                RenderingCommandBuffer* copy = buffer->CopyConstruct();
                m_Log.Clear();
                for (RenderingCommandBuffer* run : {buffer.buffer, copy})
                {
                    m_Device.ClearLog();
                    Run(*run, kCommandBufferExecuteNoRestore);
                    std::vector<std::string> seen;
                    for (const std::string& line : m_Device.GetOperations())
                        for (const char* name : watched)
                            if (line.rfind(name, 0) == 0)
                                seen.push_back(line.substr(0, line.find('(') + 1));
                    std::vector<std::string> expected(c.operations.begin(), c.operations.end());
                    EXPECT_EQ(seen, expected) << c.name;
                }
                copy->Release();
                // The log was cleared once before both runs, so the count of 1 covers the original
                // and the copy together.
                if (c.message != nullptr)
                {
                    std::string message = c.message;
                    const size_t at = message.find(c.name);
                    if (at != std::string::npos)
                        message.replace(at, std::strlen(c.name), bufferName);
                    EXPECT_EQ(m_Log.Count(message), 1) << c.name;
                }
                else
                    EXPECT_TRUE(m_Log.Messages().empty())
                        << c.name << ": " << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
            }
        }
        SetInstancingCapabilities(savedInstancing);
        GetGraphicsCaps().hasIndirectDraw = savedIndirect;
        GetGraphicsCaps().shaderCaps = savedShaderCaps;
    }

    // A pass applied with a state block sets the block's states where its mask says (and the
    // block's stencil reference with the stencil state), its own elsewhere.
    TEST_F(CommandBufferTest, APassAppliedWithAStateBlockTakesTheBlocksStates)
    {
        Shader* shader = m_Material->GetShader();
        ShaderPass& pass = *shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        // Without this the stencil state would be missing from the log, and the four states
        // counted below would not come together.
        m_PassContext.applyStencilState = true;
        // Applies the pass and returns just the calls that set a state object, that is lines
        // starting with "Set" whose name ends in "State". Their order is blend, depth, raster,
        // stencil, which the indices below depend on.
        auto applied = [&](const RenderStateBlock* block)
        {
            m_Device.ClearLog();
            pass.Apply(0, nullptr, m_PassContext, shader, nullptr, nullptr, block);
            std::vector<std::string> states;
            for (const std::string& line : Operations())
                if (line.rfind("Set", 0) == 0 && line.find("State(") != std::string::npos)
                    states.push_back(line);
            return states;
        };
        const std::vector<std::string> own = applied(nullptr);
        ASSERT_EQ(own.size(), 4u); // blend, depth, raster, stencil

        // The depth function is changed as well but left out of the mask. It is a decoy: if the
        // mask were ignored, the depth comparison below would fail.
        RenderStateBlock block;
        block.blend.renderTarget[0].srcBlend = kBlendOne;
        block.blend.renderTarget[0].dstBlend = kBlendOne;
        block.depth.depthFunc = kFuncGreater;
        block.stencil.readMask = 0x0F;
        block.stencilReference = 7;
        block.mask = kRenderStateBlend | kRenderStateStencil;
        const std::vector<std::string> overridden = applied(&block);
        ASSERT_EQ(overridden.size(), 4u);
        // The block's blend and stencil states (the device hands out one object per description).
        m_Device.ClearLog();
        // Builds the expected lines by setting the block's states on the device directly, with the
        // block's reference 7 for the stencil. The lines can be compared because equal
        // descriptions give the same object.
        m_Device.SetBlendState(m_Device.CreateBlendState(block.blend));
        m_Device.SetStencilState(m_Device.CreateStencilState(block.stencil), 7);
        std::vector<std::string> expected;
        // Creating a state may be logged too; the prefix leaves the two setting calls.
        for (const std::string& line : Operations())
            if (line.rfind("Set", 0) == 0)
                expected.push_back(line);
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(overridden[0], expected[0]);
        // Shows that the block's blending differs from the pass's own; otherwise the equality
        // before it would prove nothing.
        EXPECT_NE(overridden[0], own[0]);
        EXPECT_EQ(overridden[3], expected[1]);
        // Depth and raster stay the pass's: the block's depth is not in its mask.
        EXPECT_EQ(overridden[1], own[1]);
        EXPECT_EQ(overridden[2], own[2]);
        // Applying the pass once more without a block gives the first result again, so the block
        // changed neither the pass nor the states kept for it.
        EXPECT_EQ(applied(nullptr), own);
    }

    // A material's built data applies a pass with the override it is given, with or without
    // its keywords merged, as the pass itself takes it.
    TEST_F(CommandBufferTest, AMaterialPassTakesTheStateOverrideItIsGiven)
    {
        Shader* shader = m_Material->GetShader();
        ShaderPass& pass = *shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        m_PassContext.applyStencilState = true;
        // Holds a reference until the end of the test, which keeps the key and the properties used
        // below valid.
        SharedMaterialData* shared = m_Material->AcquireSharedMaterialData();
        ASSERT_NE(shared, nullptr);
        RenderStateBlock block;
        block.blend.renderTarget[0].srcBlend = kBlendOne;
        block.blend.renderTarget[0].dstBlend = kBlendOne;
        block.mask = kRenderStateBlend;
        // Runs one way of applying the pass and returns the state calls it made, so that different
        // entry points can be compared by their logs.
        auto states = [&](const std::function<void()>& apply)
        {
            m_Device.ClearLog();
            apply();
            std::vector<std::string> out;
            for (const std::string& line : Operations())
                if (line.rfind("Set", 0) == 0 && line.find("State(") != std::string::npos)
                    out.push_back(line);
            return out;
        };
        const std::vector<std::string> own =
            states([&] { shared->ApplyPass(m_PassContext, shader, pass, nullptr, nullptr, nullptr); });
        // The yardstick is the pass applied directly with the material's state key and properties.
        // The material's two methods must cause the same state calls.
        const std::vector<std::string> expected = states(
            [&] {
                pass.Apply(int(shared->stateKey), &shared->properties, m_PassContext, shader, nullptr, nullptr, &block);
            });
        ASSERT_EQ(expected.size(), 4u);
        // If the override changed nothing here, a method that dropped the block on the way would
        // go unnoticed.
        ASSERT_NE(expected[0], own[0]);
        // Both entry points take the block as their last argument. The second also merges
        // keywords, which must not get in the way of the override.
        const struct
        {
            const char* name;
            std::function<int()> apply;
        } entries[] = {
            {"ApplyPass", [&] { return shared->ApplyPass(m_PassContext, shader, pass, nullptr, nullptr, &block); }},
            {"ApplyPassWithKeywords",
             [&] { return shared->ApplyPassWithKeywords(m_PassContext, shader, pass, nullptr, nullptr, &block); }},
        };
        for (const auto& entry : entries)
        {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(states([&] { entry.apply(); }), expected);
        }
        shared->Release();
    }

    // Merging a material's keywords into the context lasts only for the call: the context's set
    // is the one it had before, bits of the context the material lacks included, and the
    // result and sub-programs are those of the plain apply, written only where asked.
    TEST_F(CommandBufferTest, AMaterialsKeywordsAreMergedIntoThePassContextOnlyForTheCall)
    {
        Shader* shader = m_Material->GetShader();
        ShaderPass& pass = *shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        SharedMaterialData* shared = m_Material->AcquireSharedMaterialData();
        ASSERT_NE(shared, nullptr);
        // The test writes into data that the material shares, so the original keywords are kept
        // and put back before the reference is released.
        const ShaderKeywordSet materialSaved = shared->keywords;
        // Bits 3 and 200 are set by the test for the material, 7 and 319 for the context. The
        // distance between them means that a merge or restore covering only part of the set would
        // show.
        shared->keywords.Enable(3);
        shared->keywords.Enable(200);
        m_PassContext.keywords.Enable(7);
        m_PassContext.keywords.Enable(319);
        const ShaderKeywordSet before = m_PassContext.keywords;
        ShaderSubProgram* plain[6] = {};
        // The reference run merges nothing. Its result and its six sub-programs are what the
        // merging call is compared with.
        const int plainResult = shared->ApplyPass(m_PassContext, shader, pass, plain, nullptr, nullptr);
        // A marker that is neither null nor a real sub-program and is only compared, not followed.
        // It shows whether a slot was written.
        ShaderSubProgram* sentinel = reinterpret_cast<ShaderSubProgram*>(uintptr_t(0x10));
        for (bool withPrograms : {true, false})
        {
            SCOPED_TRACE(withPrograms);
            ShaderSubProgram* programs[6] = {sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
            const int result = shared->ApplyPassWithKeywords(m_PassContext, shader, pass,
                                                             withPrograms ? programs : nullptr, nullptr, nullptr);
            // The whole set is compared first. The two checks after it look at one bit from either
            // side: the material's must be gone and the context's must still be there.
            EXPECT_TRUE(m_PassContext.keywords == before);
            EXPECT_FALSE(m_PassContext.keywords.IsEnabled(3));
            EXPECT_TRUE(m_PassContext.keywords.IsEnabled(319));
            // With the array passed, all six slots must match the plain call, including any that
            // it left null. Without it the markers have to remain.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(programs[i], withPrograms ? plain[i] : sentinel) << i;
            // The shader's keywords select nothing else, so the merged call applies the same pass.
            EXPECT_EQ(result, plainResult);
        }
        // Has to happen before the release, while the test still holds the data.
        shared->keywords = materialSaved;
        shared->Release();
    }

    // Which nodes the batched per-draw path may draw: a table over the renderer kind, the draw
    // callbacks, a slot's own property sheet, script-provided light probes and the sub-shader.
    TEST_F(CommandBufferTest, NodeBatcherCompatibilityFollowsKindSheetProbesAndSubShader)
    {
        Shader* shader = m_Material->GetShader();
        SubShader& sub = shader->GetShaderImpl()->GetSubShader(0);
        // The status is changed in the shared shader itself, so it is saved here and put back
        // after the loop.
        const int32_t savedStatus = sub.perDrawLayoutStatus;
        // For the two kinds that do their own batching the answer follows the shader, so the last
        // rows expect whatever it reports and not a fixed value.
        const bool batchable = shader->IsBatchingCompatible();
        ShaderPropertySheet ownSheet(kMemShader);
        struct Case
        {
            const char* name;
            uint32_t kind;
            bool meshBatchDraw;
            bool ownProperties;
            uint32_t probeUsage;
            int32_t layoutStatus;
            bool compatible;
        };
        // The first row meets every condition. The rejected rows each break one of them, by the
        // kind, the draw callback, an own sheet, the probes or the layout status, so a failure
        // points to the rule concerned.
        const Case cases[] = {
            {"mesh drawn by the mesh batch draw", kRendererMesh, true, false, kLightProbeUsageBlendProbes, 0, true},
            {"intermediate drawn by the mesh batch draw", kRendererIntermediate, true, false, 0, 0, true},
            {"mesh with its own draw", kRendererMesh, false, false, 0, 0, false},
            {"sprite by the mesh batch draw", kRendererSprite, true, false, 0, 0, false},
            {"slot with its own sheet", kRendererMesh, true, true, 0, 0, false},
            {"script-provided probes", kRendererMesh, true, false, kLightProbeUsageCustomProvided, 0, false},
            {"sub-shader without a per-draw layout", kRendererMesh, true, false, 0, 1, false},
            {"instanced batched kind", kRendererIntermediateInstancedBatched, false, false, 0, 0, batchable},
            {"batch renderer group", kRendererBatchRendererGroup, false, false, 0, 0, batchable},
        };
        for (const Case& c : cases)
        {
            const uint32_t index = AddNode(Vector3f(0, 0, -5), {m_Material});
            RenderNode& node = Node(index);
            // Clears the bits of the kind and of the probe usage, then puts in the case's values.
            // The other flags that AddNode has set remain.
            node.rendererData.flags = (node.rendererData.flags & ~(kRendererTypeMask | kLightProbeUsageMask)) | c.kind |
                                      (c.probeUsage << kLightProbeUsageShift);
            // This particular function is what counts as the mesh batch draw. A null callback
            // stands for a renderer that draws itself.
            node.drawBatchCallback = c.meshBatchDraw ? &RenderMultipleMeshes : nullptr;
            if (c.ownProperties)
            {
                node.customProperties = &ownSheet;
            }
            sub.perDrawLayoutStatus = c.layoutStatus;
            EXPECT_EQ(IsNodeBatcherCompatible(node, *shader, 0, 0), c.compatible) << c.name;
            // The node stays in the queue after the test's own sheet has gone, so the pointer to
            // it is taken out again.
            node.customProperties = nullptr;
        }
        sub.perDrawLayoutStatus = savedStatus;
        // The node is as AddNode makes it and the layout status is restored, so the sub-shader
        // number is the one unusual input. A number out of range has to give false.
        const uint32_t index = AddNode(Vector3f(0, 0, -5), {m_Material});
        EXPECT_FALSE(IsNodeBatcherCompatible(Node(index), *shader, 5, 0)) << "no such sub-shader";
    }

} // namespace
