#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientObjects.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuFrameObject.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <algorithm>
#include <sstream>
#include <thread>
#include <optional>

namespace
{
    // A pass over the given surfaces in order, each attachment with its default actions.
    RenderPassSetup PassOver(std::initializer_list<RenderSurfaceHandle> surfaces)
    {
        RenderPassSetup pass;
        for (RenderSurfaceHandle surface : surfaces)
        {
            RenderPassSetup::Attachment attachment;
            attachment.surface = surface.object;
            pass.attachments.push_back(attachment);
        }
        return pass;
    }
} // namespace

// A recording device behind a threaded client whose render thread runs; the device globals
// and the threading mode are put back afterwards.
class GfxThreadedClientTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_Mode = GetGfxThreadingMode();
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetGraphicsCaps();
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        SetGfxThreadingMode(m_Mode);
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        ResetGraphicsCaps();
    }

    // Starts the threaded client; the render thread has taken the device on return.
    GfxDeviceClient& StartThreaded(size_t ringSize = 64 * 1024)
    {
        return StartClient(kGfxThreadingModeThreadedClient, nullptr, ringSize);
    }
    // A client of the mode in front of `real` (a new recorder when null; the client's
    // globals own it), its render thread started in the threaded modes.
    GfxDeviceClient& StartClient(GfxThreadingMode mode, GfxDeviceRecorder* real = nullptr, size_t ringSize = 64 * 1024)
    {
        SetGfxThreadingMode(mode);
        m_Real = real != nullptr ? real : KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        m_Client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0, ringSize);
        m_Client->AdoptRealDevice(m_Real);
        SetGfxDevice(m_Client);
        SetRealGfxDevice(m_Real);
        if (m_Client->IsThreaded())
            m_Client->GetWorker()->StartThread();
        m_Client->FlushRendering();
        m_Real->ClearLog();
        return *m_Client;
    }

    // What the render thread has replayed so far (after a blocking call).
    std::vector<std::string> Replayed()
    {
        m_Client->FlushRendering();
        std::vector<std::string> operations = m_Real->GetOperations();
        if (!operations.empty() && operations.back() == "FlushRendering()")
            operations.pop_back();
        return operations;
    }

    GfxThreadingMode m_Mode = kGfxThreadingModeDirectDevice;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
    GfxDeviceRecorder* m_Real = nullptr;
    GfxDeviceClient* m_Client = nullptr;
    GfxLogCapture log;
};

// ---------------------------------------------------------------------------------------
// The operation table.

// The interface declares its operations from the table alone: no hand-written virtual
// operation is left in GfxDevice.h (only the destructor), and the table lists each once.
TEST(GfxOperationTable, TheInterfaceDeclaresEveryVirtualOperationFromTheTable)
{
    const std::string here = __FILE__;
    std::ifstream header(here.substr(0, here.rfind('/')) + "/../GfxDevice.h");
    ASSERT_TRUE(header.good()) << "the interface header is read from the source tree";
    std::stringstream text;
    text << header.rdbuf();
    std::string source = std::regex_replace(text.str(), std::regex("//[^\n]*"), "");
    // Macro definitions (with their continuation lines) are not declarations.
    source = std::regex_replace(source, std::regex("#define(?:[^\n]*\\\\\n)*[^\n]*"), "");
    const size_t start = source.find("class GfxDevice\n{");
    const size_t end = source.find("GfxDevice& GetGfxDevice();");
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos && start < end);
    source = source.substr(start, end - start);
    std::vector<std::string> handWritten;
    const std::regex virtualOperation("virtual\\s+[^;{(]*?\\b(\\w+)\\s*\\(");
    for (std::sregex_iterator it(source.begin(), source.end(), virtualOperation), last; it != last; ++it)
        if ((*it)[1] != "GfxDevice")
            handWritten.push_back((*it)[1]);
    EXPECT_TRUE(handWritten.empty()) << handWritten.front() << " is declared by hand, not from the table";
    EXPECT_NE(source.find("KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_INTERFACE_DECL)"), std::string::npos);
    EXPECT_NE(source.find("KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_INTERFACE_THREADABLE_DECL)"), std::string::npos);

    std::set<std::string> listed;
    int count = 0;
    const GfxOpRecord* records = GetGfxOpRecords(count);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(listed.insert(records[i].name).second) << records[i].name << " is listed twice";
    const char* const* threadable = GetGfxThreadableOpNames(count);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(listed.insert(threadable[i]).second) << threadable[i] << " is listed twice";
    EXPECT_GT(listed.size(), 250u);
}

namespace
{
    // The hand-written back ends declare the table's operations from it too, each row as its
    // back end's list (Operations.h beside the device) chooses.
    struct BackEndDeclarations
    {
        const char* header;
        const char* list;
        const char* prefix;
        std::set<std::string> choices;
        std::vector<std::string> generators;
    };
    const BackEndDeclarations kBackEnds[] = {
        {"opengles/GfxDeviceGLES.h",
         "opengles/GfxDeviceGLESOperations.h",
         "KOLVI_GLES_OP_",
         {"Own", "Keep"},
         {"KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_GLES_DECL)", "KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_GLES_DECL)"}},
        {"metal/GfxDeviceMetal.h",
         "metal/GfxDeviceMetalOperations.h",
         "KOLVI_METAL_OP_",
         {"Base", "Device", "Both", "Keep"},
         {"KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_METAL_BASE_DECL)",
          "KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_METAL_BASE_DECL)",
          "KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_METAL_DEVICE_DECL)",
          "KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_METAL_DEVICE_DECL)"}},
    };

    // A file of the device layer's source tree (Runtime/GfxDevice), empty when unreadable.
    std::string ReadGfxDeviceSource(const std::string& relative)
    {
        const std::string here = __FILE__;
        std::ifstream file(here.substr(0, here.rfind('/')) + "/../" + relative);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Both tables' operation names in their order.
    std::vector<std::string> TableOperationNames()
    {
        std::vector<std::string> names;
        int count = 0;
        const GfxOpRecord* records = GetGfxOpRecords(count);
        for (int i = 0; i < count; ++i)
            names.push_back(records[i].name);
        const char* const* threadable = GetGfxThreadableOpNames(count);
        for (int i = 0; i < count; ++i)
            names.push_back(threadable[i]);
        return names;
    }

    // The names of the functions a header declares with `override`: the identifier before
    // the parameter list that closes before each `override` (lists may nest parentheses).
    std::vector<std::string> OverriddenNames(std::string source)
    {
        source = std::regex_replace(source, std::regex("//[^\n]*"), "");
        source = std::regex_replace(source, std::regex("#define(?:[^\n]*\\\\\n)*[^\n]*"), "");
        std::vector<std::string> names;
        const std::regex overrideWord("\\boverride\\b");
        for (std::sregex_iterator it(source.begin(), source.end(), overrideWord), last; it != last; ++it)
        {
            size_t at = size_t(it->position());
            while (at > 0 && source[at - 1] != ')')
                --at;
            int depth = 0;
            while (at > 0)
            {
                const char c = source[--at];
                depth += c == ')' ? 1 : c == '(' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            size_t end = at;
            while (end > 0 && std::isspace(static_cast<unsigned char>(source[end - 1])))
                --end;
            size_t begin = end;
            while (begin > 0 &&
                   (std::isalnum(static_cast<unsigned char>(source[begin - 1])) || source[begin - 1] == '_'))
                --begin;
            names.push_back(source.substr(begin, end - begin));
        }
        return names;
    }

    TEST(GfxOperationTable, TheBackEndsDeclareNoOperationOfTheTablesByHand)
    {
        const std::vector<std::string> table = TableOperationNames();
        const std::set<std::string> tableNames(table.begin(), table.end());
        for (const BackEndDeclarations& backEnd : kBackEnds)
        {
            SCOPED_TRACE(backEnd.header);
            const std::string header = ReadGfxDeviceSource(backEnd.header);
            ASSERT_FALSE(header.empty()) << "the back end's header is read from the source tree";
            const std::vector<std::string> overridden = OverriddenNames(header);
            EXPECT_GT(overridden.size(), 5u) << "the other interfaces' overrides are still found";
            for (const std::string& name : overridden)
                EXPECT_EQ(tableNames.count(name), 0u) << name << " is declared by hand, not from the table";
            for (const std::string& generator : backEnd.generators)
                EXPECT_NE(header.find(generator), std::string::npos) << generator;
        }
    }

    TEST(GfxOperationTable, EachBackEndChoosesForEveryRowOfTheTablesInTheirOrder)
    {
        const std::vector<std::string> table = TableOperationNames();
        for (const BackEndDeclarations& backEnd : kBackEnds)
        {
            SCOPED_TRACE(backEnd.list);
            const std::string list = ReadGfxDeviceSource(backEnd.list);
            ASSERT_FALSE(list.empty()) << "the back end's list is read from the source tree";
            const std::regex line(std::string("#define ") + backEnd.prefix + "(\\w+) (\\w+)");
            std::vector<std::string> listed;
            for (std::sregex_iterator it(list.begin(), list.end(), line), last; it != last; ++it)
            {
                listed.push_back((*it)[1]);
                EXPECT_EQ(backEnd.choices.count((*it)[2]), 1u) << (*it)[1] << ": " << (*it)[2];
            }
            EXPECT_EQ(listed, table) << "a line per row, none for an operation the tables do not have";
        }
    }
} // namespace

namespace
{
    // The interface's virtual operations as the table's rows declare them (GfxDevice.h
    // expands those rows): name -> the parameter names in order, and whether the operation
    // is const.
    struct DeclaredOperation
    {
        std::vector<std::string> parameters;
        bool isConst = false;
    };
    struct RowSignature
    {
        const char* name;
        const char* parameters;
        const char* cv;
    };
#define KOLVI_GFX_TEST_SIGNATURE(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)          \
    {#name, #params, #cv},
#define KOLVI_GFX_TEST_THREADABLE_SIGNATURE(ret, name, params, args, cv, layout, null, body) {#name, #params, #cv},
    const RowSignature kRowSignatures[] = {KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_TEST_SIGNATURE)
                                               KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_TEST_THREADABLE_SIGNATURE)};
#undef KOLVI_GFX_TEST_SIGNATURE
#undef KOLVI_GFX_TEST_THREADABLE_SIGNATURE

    std::map<std::string, DeclaredOperation> ReadDeclaredOperations()
    {
        std::map<std::string, DeclaredOperation> declared;
        const std::regex parameterName("(\\w+)\\s*(\\[[^\\]]*\\])?\\s*(=[^,]*)?$");
        const std::regex functionPointerName("\\(\\s*\\*\\s*(\\w+)\\s*\\)");
        for (const RowSignature& row : kRowSignatures)
        {
            DeclaredOperation op;
            op.isConst = std::string(row.cv) == "const";
            // The parameters without their enclosing parentheses; they hold at most one
            // level of parentheses more (a function pointer's).
            std::string list = row.parameters;
            list = list.substr(1, list.size() - 2);
            int depth = 0;
            std::string current;
            auto take = [&]
            {
                std::smatch match;
                current = std::regex_replace(current, std::regex("^\\s+|\\s+$"), "");
                if (current.empty())
                    return;
                if (std::regex_search(current, match, functionPointerName) ||
                    std::regex_search(current, match, parameterName))
                    op.parameters.push_back(match[1]);
                current.clear();
            };
            for (char c : list)
            {
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                if (c == ',' && depth == 0)
                    take();
                else
                    current += c;
            }
            take();
            declared[row.name] = op;
        }
        return declared;
    }

    struct TableRow
    {
        const char* name;
        const char* logLayout;
        bool isConst;
        bool query;
    };
#define KOLVI_GFX_TEST_ROW(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)                \
    {#name, GfxOpLogLayout(GfxOp::name, layout), std::string(#cv) == "const", ((flags)&kGfxOpQuery) != 0},
#define KOLVI_GFX_TEST_THREADABLE_ROW(ret, name, params, args, cv, layout, null, body)                                 \
    {#name, layout, std::string(#cv) == "const", false},
    const TableRow kTableRows[] = {KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_TEST_ROW)
                                       KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_TEST_THREADABLE_ROW)};
#undef KOLVI_GFX_TEST_ROW
#undef KOLVI_GFX_TEST_THREADABLE_ROW

    // The recorder's log names each argument as its log layout does: the layout must name the
    // interface's parameters, in order; a query ('?' in the log) is exactly a const operation.
    TEST(GfxOperationTable, TheLogNamesTheInterfacesParametersAndMarksItsConstQueries)
    {
        const std::map<std::string, DeclaredOperation> declared = ReadDeclaredOperations();
        ASSERT_GT(declared.size(), 250u);
        for (const TableRow& row : kTableRows)
        {
            auto found = declared.find(row.name);
            ASSERT_TRUE(found != declared.end()) << row.name;
            const GfxArgLayout layout = gfxlayout::Parse(row.logLayout);
            ASSERT_TRUE(layout.valid) << row.name;
            std::vector<std::string> logged;
            for (int i = 0; i < layout.count; ++i)
                logged.emplace_back(row.logLayout + layout.nameStart[i], layout.nameLength[i]);
            EXPECT_EQ(logged, found->second.parameters) << row.name;
            EXPECT_EQ(row.isConst, found->second.isConst) << row.name << ": the table's const is the interface's";
            EXPECT_EQ(row.query, row.isConst) << row.name << " is a query exactly when it is const";
        }
    }

    // Each way the log shows an argument, on the generated recorder.
    TEST(GfxOperationTable, TheRecorderLogsEachArgumentAsItsLogLayoutSays)
    {
        GfxDeviceRecorder device;
        TextureBinding textures[2];
        textures[0].textureUnit = 1;
        textures[0].samplerUnit = 2;
        textures[0].texture = TextureID(7);
        textures[1].textureUnit = 3;
        textures[1].samplerUnit = 4;
        textures[1].texture = TextureID(8);
        GfxBuffer* const noBuffers[1] = {nullptr};
        const uint32_t strides[1] = {16};
        const DrawBuffersRange range = {};
        Matrix4x4f matrix;
        float bias = 0, slopeBias = 0;
        int stencil = 0;
        const struct
        {
            std::function<void()> call;
            const char* line;
        } cases[] = {
            {[&] { device.SetWireframe(true); }, "SetWireframe(wire=true)"},
            {[&] { device.SetViewport(RectInt(1, 2, 3, 4)); }, "SetViewport(rect=(1,2,3,4))"},
            {[&] { device.SetTextures(kShaderVertex, 2, textures); },
             "SetTextures(stage=1, count=2, textures=[{unit=1 sampler=2 tex7} {unit=3 sampler=4 tex8}])"},
            {[&] { device.GetGlobalDepthBias(bias, slopeBias); }, "?GetGlobalDepthBias(bias=out, slopeBias=out)"},
            {[&] { device.GetStereoMatrix(0, 1, matrix); }, "?GetStereoMatrix(eye=0, kind=1, out=out)"},
            {[&] { device.SetTextureName(TextureID(3), "grass"); }, "SetTextureName(texture=tex3, name=\"grass\")"},
            {[&] { device.DrawBuffers(nullptr, 2, noBuffers, strides, 1, &range, 0, nullptr); },
             "DrawBuffers(indexBuffer=null, indexStride=2, vertexBuffers=[null], vertexStrides=[16], streamCount=1, "
             "ranges=[], rangeCount=0, vertexDecl=null)"},
            {[&] { device.SetStencilReference(stencil); }, "SetStencilReference(stencilRef=0)"},
            {[&] { device.IsValid(); }, "?IsValid()"},
        };
        for (const auto& c : cases)
        {
            device.ClearLog();
            c.call();
            ASSERT_FALSE(device.GetLog().empty()) << c.line;
            EXPECT_EQ(device.GetLog().front(), c.line);
        }
    }

    TEST(GfxOperationTable, EveryCommandTheClientWritesHasAHandler)
    {
        int count = 0;
        const GfxOpRecord* records = GetGfxOpRecords(count);
        std::set<uint32_t> ids;
        for (int i = 0; i < count; ++i)
        {
            const GfxOpRecord& op = records[i];
            const std::string client = op.client;
            if (op.command == 0)
            {
                EXPECT_TRUE(client == "FWD" || client == "CUSTOM" || client == "BASE") << op.name;
                EXPECT_STREQ(op.replay, "NONE") << op.name;
                continue;
            }
            EXPECT_NE(client, "FWD") << op.name << " forwards at once but has a command";
            EXPECT_TRUE(ids.insert(op.command).second) << op.name << " shares command " << op.command;
            EXPECT_TRUE(IsHandledGfxCommand(op.command)) << op.name << " (" << op.command << ") has no handler";
        }
        for (uint32_t control : {kGfxCmd_QuitWorker, kGfxCmd_EndRecording, kGfxCmd_ExecuteCommandStream,
                                 kGfxCmd_EndCommandStream, kGfxCmd_CallDisplayList, kGfxCmd_DynamicVBOReleaseChunk,
                                 kGfxCmd_DynamicVBODrawChunk, kGfxCmd_DynamicVBOResetBuffers})
            EXPECT_TRUE(IsHandledGfxCommand(control)) << control;
        // The classic table's unused ids, and ids outside every table.
        for (uint32_t unused : {10000u, 10050u, 10130u, 10138u, 10144u, 10152u, 10159u, 10191u, 10235u, 0u})
            EXPECT_FALSE(IsHandledGfxCommand(unused)) << unused;
    }

    TEST(GfxOperationTable, LayoutsParseSizesFromOtherArguments)
    {
        constexpr GfxArgLayout layout =
            gfxlayout::Parse("texture, pixels{elementSize*count*6}, elementSize, count, name$");
        static_assert(layout.valid && layout.count == 5, "");
        static_assert(layout.args[1].kind == kGfxArgBytes && layout.args[1].factorCount == 3, "");
        static_assert(layout.args[1].factorArg[0] == 2 && layout.args[1].factorArg[1] == 3, "");
        static_assert(layout.args[1].factorArg[2] == -1 && layout.args[1].factorLiteral[2] == 6, "");
        static_assert(layout.args[4].kind == kGfxArgString, "");
        static_assert(!gfxlayout::Parse("a, b[missing]").valid, "a size must name an argument");
        static_assert(!gfxlayout::Parse("a, [").valid, "");
        static_assert(gfxlayout::Parse("").count == 0, "");
    }

    // ---------------------------------------------------------------------------------------
    // The stream: values, arrays and blocks written by the client come back as they went in.

    TEST(GfxCommandStream, BlocksUpToTheInlineLimitGoInPlaceLargerOnesStreamed)
    {
        struct Case
        {
            size_t size;
            bool streamed;
        } cases[] = {{0, false}, {3, false}, {4096, false}, {32 * 1024, false}, {32 * 1024 + 1, true}, {100000, true}};
        for (const Case& c : cases)
        {
            ThreadedStreamBuffer ring(kMemTempAlloc, ThreadedStreamBuffer::kModeThreaded, 64 * 1024);
            std::vector<uint8_t> bytes(c.size + 8, 0xEE);
            for (size_t i = 0; i < c.size; ++i)
                bytes[i] = uint8_t(i * 7 + 1);
            dynamic_array<uint8_t> scratch(kMemTempAlloc);
            std::thread reader(
                [&]
                {
                    uint64_t size = 0;
                    const uint8_t* data = static_cast<const uint8_t*>(gfxstream::ReadBlock(ring, scratch, &size));
                    EXPECT_EQ(size, c.size);
                    EXPECT_EQ(data == scratch.data() && c.size != 0, c.streamed) << c.size;
                    EXPECT_TRUE(std::equal(data, data + c.size, bytes.begin())) << c.size;
                    EXPECT_EQ(ring.ReadValueType<uint32_t>(), 0xC0DEu) << "the item after the block";
                });
            gfxstream::WriteBlock(ring, bytes.data(), c.size);
            ring.WriteValueType<uint32_t>(0xC0DE);
            ring.WriteSubmitData();
            ring.WakeReader();
            reader.join();
            EXPECT_EQ(bytes[c.size], 0xEE) << "nothing beyond the block is read";
        }
    }

    // A surface allocation travels as the client record (8-aligned), then the colour flag in
    // a 4-byte item; the render thread allocates the real record of that kind.
    TEST_F(GfxThreadedClientTest, ASurfaceAllocationCarriesTheRecordThenTheColourFlag)
    {
        GfxDeviceClient& client = StartThreaded();
        for (bool isColor : {true, false})
        {
            SCOPED_TRACE(isColor);
            ASSERT_TRUE(client.BeginRecording());
            RenderSurfaceBase* surface = client.AllocRenderSurface(isColor);
            ThreadedStreamBuffer& stream = client.GetCurrentStream();
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), kGfxCmd_AllocRenderSurface);
            EXPECT_EQ(stream.ReadValueType<RenderSurfaceBase*>(8), surface);
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), isColor ? 1u : 0u);
            stream.ResetReadPosition();
            client.DeallocRenderSurface(surface);
            // The recording plays once as it ends; a list that allocates is not kept.
            GfxDisplayList* list = nullptr;
            EXPECT_FALSE(client.EndRecording(&list, nullptr));
        }
        std::vector<std::string> allocations;
        for (const std::string& line : Replayed())
            if (line.rfind("AllocRenderSurface", 0) == 0)
                allocations.push_back(line);
        EXPECT_EQ(allocations,
                  (std::vector<std::string>{"AllocRenderSurface(isColor=true)", "AllocRenderSurface(isColor=false)"}));
    }

    // Ranges of 3 and 5 bytes travel as one block of 8 x 2 + 8 bytes: both ranges' offset
    // and size, then their bytes; no ranges, no block. The render thread gets them back whole.
    TEST_F(GfxThreadedClientTest, RangeUpdatesTravelAsOneBlockOfOffsetsSizesThenBytes)
    {
        GfxDeviceClient& client = StartThreaded();
        GfxBufferDesc desc;
        desc.size = 32;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* buffer = client.CreateBuffer(desc);
        const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
        GfxBufferUpdateRange ranges[2] = {{4, 3, bytes}, {12, 5, bytes + 3}};
        for (int count : {2, 0})
        {
            SCOPED_TRACE(count);
            ASSERT_TRUE(client.BeginRecording());
            client.UpdateBufferRanges(buffer, ranges, count, 4, 17);
            ThreadedStreamBuffer& stream = client.GetCurrentStream();
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), kGfxCmd_UpdateBufferRanges);
            EXPECT_EQ(stream.ReadValueType<GfxBuffer*>(8), buffer);
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), 4u);
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), 17u);
            EXPECT_EQ(stream.ReadValueType<uint32_t>(), uint32_t(count));
            if (count != 0)
            {
                EXPECT_EQ(stream.ReadValueType<uint32_t>(), 1u) << "a block follows";
                ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 24u);
                const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadDataPointer(24));
                uint32_t headers[4];
                std::memcpy(headers, block, sizeof(headers));
                EXPECT_EQ(std::vector<uint32_t>(headers, headers + 4), (std::vector<uint32_t>{4, 3, 12, 5}));
                EXPECT_EQ(std::vector<uint8_t>(block + 16, block + 24), std::vector<uint8_t>(bytes, bytes + 8));
            }
            stream.ResetReadPosition();
            GfxDisplayList* list = nullptr;
            client.EndRecording(&list, nullptr);
            if (list != nullptr)
                list->Release();
        }
        // Without ranges the render thread leaves the device alone.
        const std::vector<std::string> played = Replayed();
        EXPECT_EQ(std::count_if(played.begin(), played.end(),
                                [](const std::string& line) { return line.rfind("UpdateBufferRanges(", 0) == 0; }),
                  1);
        client.DeleteBuffer(buffer);
    }

    // A pass travels as one command: each list a 64-bit count and one block (none for an empty
    // list), each subpass's flags in a 4-byte item, the 40-byte attachments as one block, then the
    // depth index. The render thread gets the pass back whole.
    TEST_F(GfxThreadedClientTest, APassTravelsAsCountsAndBlocks)
    {
        GetGraphicsCaps().hasNativeRenderPass = true;
        GfxDeviceClient& client = StartThreaded();
        RenderSurfaceHandle colors[2];
        for (int i = 0; i < 2; ++i)
            colors[i] =
                client.CreateRenderColorSurface(TextureID(730 + i), 16, 16, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
        RenderPassSetup pass = PassOver({colors[0], colors[1]});
        RenderPassSetup::SubPass first, second;
        first.colors.push_back(0);
        second.inputs.push_back(0);
        second.colors.push_back(1);
        second.readOnlyDepth = true;
        pass.subPasses.push_back(first);
        pass.subPasses.push_back(second);

        ASSERT_TRUE(client.BeginRecording());
        ASSERT_TRUE(StartRenderPass(client, pass));
        ThreadedStreamBuffer& stream = client.GetCurrentStream();
        auto block = [&stream](uint64_t count)
        {
            std::vector<int32_t> values(static_cast<size_t>(count));
            if (count != 0)
                std::memcpy(values.data(), stream.GetReadDataPointer(size_t(count) * 4), size_t(count) * 4);
            return values;
        };
        EXPECT_EQ(stream.ReadValueType<uint32_t>(), kGfxCmd_BeginRenderPass);
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 2u);
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 0u) << "no inputs, no block";
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 1u);
        EXPECT_EQ(block(1), std::vector<int32_t>{0});
        EXPECT_EQ(stream.ReadValueType<uint32_t>(), 0u);
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 1u);
        EXPECT_EQ(block(1), std::vector<int32_t>{0});
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 1u);
        EXPECT_EQ(block(1), std::vector<int32_t>{1});
        EXPECT_EQ(stream.ReadValueType<uint32_t>(), 1u);
        ASSERT_EQ(stream.ReadValueType<uint64_t>(8), 2u);
        RenderPassSetup::Attachment sent[2];
        std::memcpy(sent, stream.GetReadDataPointer(sizeof(sent), 8), sizeof(sent));
        EXPECT_EQ(sent[1].surface, colors[1].object);
        EXPECT_EQ(stream.ReadValueType<int32_t>(), -1);
        stream.ResetReadPosition();
        GfxDisplayList* list = nullptr;
        client.EndRecording(&list, nullptr);
        if (list != nullptr)
            list->Release();
        FinishRenderPass(client);

        // Replayed live, the render thread's device holds the same pass.
        ASSERT_TRUE(StartRenderPass(client, pass));
        client.FlushRendering();
        const RenderPassSetup& replayed = m_Real->GetCurrentRenderPass();
        ASSERT_EQ(replayed.subPasses.size(), 2u);
        EXPECT_TRUE(replayed.subPasses[0].inputs.empty());
        ASSERT_EQ(replayed.subPasses[1].inputs.size(), 1u);
        EXPECT_EQ(replayed.subPasses[1].colors[0], 1);
        EXPECT_TRUE(replayed.subPasses[1].readOnlyDepth);
        ASSERT_EQ(replayed.attachments.size(), 2u);
        EXPECT_EQ(replayed.depthAttachment, -1);
        FinishRenderPass(client);
        for (RenderSurfaceHandle surface : colors)
            client.DestroyRenderSurface(surface);
    }

    TEST(GfxCommandStream, AnEightByteItemAfterACommandIdIsAlignedToEight)
    {
        ThreadedStreamBuffer buffer(kMemTempAlloc, ThreadedStreamBuffer::kModeGrowable, 0);
        GfxBuffer* const pointer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1122334455667788ull));
        gfxstream::WriteCommand<GfxOp::DeleteBuffer>(buffer, pointer);
        buffer.WriteSubmitData();
        const uint8_t* data = static_cast<const uint8_t*>(buffer.GetReadDataPointer(16, 8));
        uint32_t id = 0;
        uint64_t value = 0;
        std::memcpy(&id, data, 4);
        std::memcpy(&value, data + 8, 8);
        EXPECT_EQ(id, kGfxCmd_DeleteBuffer);
        EXPECT_EQ(value, 0x1122334455667788ull);
    }

    // ---------------------------------------------------------------------------------------
    // The worker.

    TEST_F(GfxThreadedClientTest, AnIdWithoutHandlerIsReportedAndEndsItsStream)
    {
        GfxDeviceClient& client = StartThreaded();
        struct Case
        {
            uint32_t id;
        } cases[] = {{10050}, {10300}, {0}};
        for (const Case& c : cases)
        {
            log.Clear();
            ThreadedStreamBuffer recorded(kMemTempAlloc, ThreadedStreamBuffer::kModeGrowable, 0);
            gfxstream::WriteCommand<GfxOp::Clear>(recorded, uint32_t(kGfxClearColor), ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
            recorded.WriteValueType<uint32_t>(c.id);
            // A payload that would read as commands if the loop went on.
            gfxstream::WriteCommand<GfxOp::DisableScissor>(recorded);
            recorded.WriteValueType<uint32_t>(kGfxCmd_EndRecording);
            recorded.WriteSubmitData();
            GfxDeviceWorker player(nullptr);
            GfxDeviceRecorder device;
            player.SetRealDevice(&device);
            recorded.ResetReadPosition();
            player.PlayRecorded(recorded.GetReadDataPointer(0), 64);
            EXPECT_EQ(log.Count("Gfx command not handled: " + std::to_string(int(c.id)) + " (Last command: 10003)"), 1)
                << c.id;
            EXPECT_EQ(device.GetOperations().size(), 1u) << "nothing after the unknown id ran";
            EXPECT_EQ(player.GetLastCommand(), c.id);
        }
        (void)client;
    }

    // ---------------------------------------------------------------------------------------
    // Replay: the same calls reach the real device through the client and its render thread.

    struct ReplayCase
    {
        const char* name;
        std::function<void(GfxDevice&)> run;
    };

    // Lines that differ by design between a device used directly and one behind the client:
    // operations the client forwards at once (they run on the calling thread, out of the
    // stream's order) and the base compositions the client runs itself.
    bool ComparedLine(const std::string& line)
    {
        static const std::set<std::string> skipped = []
        {
            std::set<std::string> names = {"CreateRenderColorSurface",  "CreateRenderDepthSurface",
                                           "DestroyRenderSurface",      "SetWorldMatrixAndType",
                                           "FinishPendingGeometryJobs", "InsertCPUFence"};
            int count = 0;
            const GfxOpRecord* records = GetGfxOpRecords(count);
            for (int i = 0; i < count; ++i)
                if (std::string(records[i].client) == "FWD")
                    names.insert(records[i].name);
            const char* const* threadable = GetGfxThreadableOpNames(count);
            for (int i = 0; i < count; ++i)
                names.insert(threadable[i]);
            return names;
        }();
        return skipped.count(line.substr(0, line.find('('))) == 0;
    }

    // Data the client copies reaches the device at another address: such blocks are not
    // named, and the objects' names are given again in the order the kept lines show them.
    std::vector<std::string> Compared(const std::vector<std::string>& lines)
    {
        std::vector<std::string> kept;
        std::map<std::string, std::string> names;
        const std::regex block("\\b(data|pixels)=p[0-9]+");
        const std::regex name("\\bp[0-9]+\\b");
        for (const std::string& line : lines)
        {
            if (!ComparedLine(line))
                continue;
            const std::string unblocked = std::regex_replace(line, block, "$1=block");
            std::string renamed;
            size_t at = 0;
            for (std::sregex_iterator it(unblocked.begin(), unblocked.end(), name), end; it != end; ++it)
            {
                renamed += unblocked.substr(at, size_t(it->position()) - at);
                auto inserted = names.emplace(it->str(), "p" + std::to_string(names.size() + 1));
                renamed += inserted.first->second;
                at = size_t(it->position() + it->length());
            }
            kept.push_back(renamed + unblocked.substr(at));
        }
        return kept;
    }

    void OnRenderThread(GfxDevice& device, bool immediately) {}

    void PluginEvent(int eventId, void* data)
    {
        *static_cast<int*>(data) += eventId;
    }

    // A read-back stays pending after it is queued, as on a real device: the null device's
    // answer ("not supported") would let the client skip the update whenever the render thread
    // had replayed the queue first, so the replay would depend on the threads' timing.
    class PendingReadbackRecorder : public GfxDeviceRecorder
    {
      public:
        void QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request) override
        {
            GfxDeviceRecorder::QueueAsyncReadback(data, request);
            if (data != nullptr)
                data->status = GfxAsyncReadbackData::kStatusPending;
        }
    };

    TEST_F(GfxThreadedClientTest, EveryCommandGroupReachesTheRealDeviceAsDirectCallsDo)
    {
        // Passes travel as passes (a device without them is WithoutNativeRenderPasses...).
        GetGraphicsCaps().hasNativeRenderPass = true;
        int pluginCalls = 0;
        const ReplayCase cases[] = {
            {"state",
             [](GfxDevice& d)
             {
                 d.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 0.5f, 0, 1), 1.0f, 7);
                 GfxBlendState blend;
                 blend.renderTarget[0].srcBlend = kBlendSrcAlpha;
                 DeviceBlendState* state = d.CreateBlendState(blend);
                 d.SetBlendState(state);
                 d.SetBlendState(state);
                 d.SetDepthState(d.CreateDepthState(GfxDepthState()));
                 d.SetStencilState(d.CreateStencilState(GfxStencilState()), 3);
                 d.SetRasterState(d.CreateRasterState(GfxRasterState()));
                 d.SetWireframe(true);
                 d.SetSRGBWrite(true);
                 d.SetUserBackfaceMode(true);
                 d.SetForceCullMode(kCullFront);
                 d.SetViewport(RectInt(0, 0, 320, 200));
                 d.SetScissorRect(RectInt(10, 10, 50, 50));
                 d.DisableScissor();
             }},
            {"matrices",
             [](GfxDevice& d)
             {
                 d.SetViewMatrix(GfxTestTranslation(0, 1, 2));
                 Matrix4x4f projection;
                 projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
                 d.SetProjectionMatrix(projection);
                 d.UpdateViewProjectionMatrix();
                 d.SetWorldMatrixAndType(GfxTestTranslation(4, 5, 6), 4);
                 d.SetInvertProjectionMatrix(true);
                 d.SetStereoMatrix(0, 1, GfxTestTranslation(1, 1, 1));
                 d.UpdateStereoViewProjectionMatrix(1);
             }},
            {"buffers and draws",
             [](GfxDevice& d)
             {
                 GfxBufferDesc desc;
                 desc.size = 48;
                 desc.target = kGfxBufferTargetVertex;
                 GfxBuffer* buffer = d.CreateBuffer(desc);
                 float data[12] = {1, 2, 3};
                 d.InitializeBuffer(buffer, data, 0);
                 d.UpdateBuffer(buffer, data, 0);
                 void* write = d.BeginBufferWrite(buffer, 0, 0);
                 std::memset(write, 1, 48);
                 d.EndBufferWrite(buffer, 48);
                 const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
                 GfxBufferUpdateRange ranges[2] = {{0, 3, bytes}, {16, 5, bytes + 3}};
                 d.UpdateBufferRanges(buffer, ranges, 2, 0, 21);
                 VertexChannelsInfo channels;
                 channels.channels[0] = ChannelInfo{0, 0, 0, 3};
                 VertexDeclaration* declaration = d.GetVertexDeclaration(channels);
                 DrawBuffersRange range;
                 range.vertexCount = 3;
                 uint32_t stride = 12;
                 d.DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, declaration);
                 d.AddSetPassCallStat();
                 d.DeleteBuffer(buffer);
             }},
            {"textures",
             [](GfxDevice& d)
             {
                 const TextureID id(900);
                 const uint8_t pixels[16] = {1, 2, 3, 4};
                 d.UploadTexture2D(id, kTexDim2D, pixels, 16, 2, 2, GraphicsFormat(8), 1, 1);
                 std::vector<uint8_t> big(100000, 0x5A);
                 d.UploadTextureSubData2D(id, big.data(), big.size(), 0, 0, 0, 125, 200, GraphicsFormat(8));
                 d.SetTextureParams(id, GfxSamplerDesc());
                 d.CopyTexture(id, TextureID(901));
                 d.SetTextureName(id, "canvas");
                 d.DeleteTexture(id);
             }},
            {"render targets and passes",
             [](GfxDevice& d)
             {
                 RenderSurfaceHandle color =
                     d.CreateRenderColorSurface(TextureID(700), 64, 64, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
                 RenderSurfaceHandle depth = d.CreateRenderDepthSurface(TextureID(701), 64, 64, 1, 1, kTexDim2D,
                                                                        kDepthFormatMin24bits_Stencil, 0);
                 RenderTargetSetup setup;
                 setup.colorCount = 1;
                 setup.color[0] = color;
                 setup.depth = depth;
                 ApplyRenderTargetSetup(d, setup);
                 d.DiscardColorSurfaceContents(color, true);
                 RenderPassSetup pass;
                 RenderPassSetup::Attachment attachment;
                 attachment.surface = color.object;
                 attachment.loadAction = kLoadActionClear;
                 pass.attachments.push_back(attachment);
                 RenderPassSetup::SubPass first;
                 first.colors.push_back(0);
                 pass.subPasses.push_back(first);
                 pass.subPasses.push_back(first);
                 StartRenderPass(d, pass);
                 AdvanceSubPass(d);
                 FinishRenderPass(d);
                 d.DestroyRenderSurface(color);
                 d.DestroyRenderSurface(depth);
             }},
            {"read-backs",
             [](GfxDevice& d)
             {
                 uint8_t pixels[16] = {};
                 d.ReadbackTexture(0, 0, 2, 2, pixels);
                 GfxAsyncReadbackData* data = d.CreateAsyncReadbackData();
                 AsyncReadbackRequest request;
                 request.width = 4;
                 d.QueueAsyncReadback(data, &request);
                 d.UpdateAsyncReadbackData(data, true);
                 d.DestroyAsyncReadbackData(data);
             }},
            {"compute",
             [](GfxDevice& d)
             {
                 const uint8_t code[4] = {1, 2, 3, 4};
                 GfxComputeProgram* program = d.CreateComputeProgram(code, 4, "Blur");
                 d.SetComputeProgram(program);
                 d.DispatchComputeProgram(program, 8, 4, 1);
                 const uint32_t sizes[2] = {64, 128};
                 uint32_t ids[2] = {};
                 d.CreateComputeConstantBuffers(2, sizes, ids);
                 d.DestroyComputeConstantBuffers(2, ids);
                 d.DestroyComputeProgram(program);
                 d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
             }},
            {"immediate mode, events, markers, fences",
             [&pluginCalls](GfxDevice& d)
             {
                 d.ImmediateBegin(kPrimitiveTriangles, 1);
                 d.ImmediateColor(1, 0, 0, 1);
                 d.ImmediateVertex(0, 0, 0);
                 d.ImmediateVertex(1, 0, 0);
                 d.ImmediateVertex(0, 1, 0);
                 d.ImmediateEnd();
                 d.IssuePluginEventAndData(&PluginEvent, 5, &pluginCalls);
                 d.BeginProfileEvent(nullptr);
                 d.EndProfileEvent();
                 d.InsertGPUFence(nullptr);
                 d.InvokeWithDevice(&OnRenderThread);
                 d.BeginFrame();
                 d.EndFrame();
                 d.PresentFrame();
             }},
        };
        // The scaler tells the device of its frame timing once, when it is first made.
        GetDynamicResolutionScaler();
        for (const ReplayCase& c : cases)
        {
            std::vector<std::string> direct;
            {
                PendingReadbackRecorder device;
                SetGfxDevice(&device);
                SetRealGfxDevice(&device);
                c.run(device);
                direct = Compared(device.GetOperations());
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
            }
            GfxDeviceClient& client =
                StartClient(kGfxThreadingModeThreadedClient, KOLVI_NEW(PendingReadbackRecorder, kMemGfxDevice)());
            c.run(client);
            std::vector<std::string> replayed = Compared(Replayed());
            EXPECT_FALSE(direct.empty()) << c.name;
            EXPECT_EQ(replayed, direct) << c.name;
            DestroyGfxDevice();
        }
        EXPECT_EQ(pluginCalls, 10) << "the plug-in callback ran once directly and once on the render thread";
    }

    // ---------------------------------------------------------------------------------------
    // Synchronisation with a render thread held by the test.

    // Blocks the render thread inside a replayed command until released.
    struct RenderThreadGate
    {
        static Semaphore& Entered()
        {
            static Semaphore s;
            return s;
        }
        static Semaphore& Release()
        {
            static Semaphore s;
            return s;
        }
        static void Hold(GfxDevice&, bool onRenderThread)
        {
            if (!onRenderThread)
                return;
            Entered().Signal();
            Release().WaitForSignal();
        }
    };

    // A read-back the device completes as soon as it is queued.
    class ImmediateReadbackRecorder : public GfxDeviceRecorder
    {
      public:
        void QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request) override
        {
            GfxDeviceRecorder::QueueAsyncReadback(data, request);
            if (data != nullptr)
                data->status = GfxAsyncReadbackData::kStatusDone;
        }
    };

    size_t CountLogged(const std::vector<std::string>& log, const char* operation)
    {
        size_t count = 0;
        for (const std::string& line : log)
            count += line.find(operation) != std::string::npos ? 1 : 0;
        return count;
    }

    // A poll reads the status the render thread published for the latest request only: an
    // earlier request's result must not report a later one as done.
    TEST_F(GfxThreadedClientTest, APollTakesOnlyTheStatusOfTheLatestRequest)
    {
        GfxDeviceClient& client =
            StartClient(kGfxThreadingModeThreadedClient, KOLVI_NEW(ImmediateReadbackRecorder, kMemGfxDevice)());
        GfxAsyncReadbackData* data = client.CreateAsyncReadbackData();
        client.FlushRendering();
        m_Real->ClearLog();
        {
            const ThreadedAsyncReadbackData& fresh = *static_cast<ThreadedAsyncReadbackData*>(data);
            EXPECT_EQ(fresh.status, GfxAsyncReadbackData::kStatusNone);
            EXPECT_EQ(fresh.requestNumber, 0u);
            EXPECT_EQ(fresh.completedRequest.load(), 0xFFFFFFFFu);
            EXPECT_EQ(fresh.publishedStatus.load(), int32_t(GfxAsyncReadbackData::kStatusNone));
        }

        // Never queued: nothing in flight, no command.
        client.UpdateAsyncReadbackData(data, false);
        client.FlushRendering();
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNone, data->status);
        EXPECT_EQ(0u, CountLogged(m_Real->GetLog(), "UpdateAsyncReadbackData"));

        AsyncReadbackRequest request;
        request.width = 4;
        client.QueueAsyncReadback(data, &request);
        client.FlushRendering();

        // The second request is queued while the render thread is held: the status published
        // for the first one is done, and must be ignored.
        client.InvokeWithDevice(&RenderThreadGate::Hold);
        RenderThreadGate::Entered().WaitForSignal();
        client.QueueAsyncReadback(data, &request);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusPending, data->status);
        client.UpdateAsyncReadbackData(data, false);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusPending, data->status);
        RenderThreadGate::Release().Signal();
        client.FlushRendering();
        EXPECT_EQ(1u, CountLogged(m_Real->GetLog(), "UpdateAsyncReadbackData"));

        // Once the second request's status is published, a poll takes it without a command.
        m_Real->ClearLog();
        client.UpdateAsyncReadbackData(data, false);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
        client.FlushRendering();
        EXPECT_EQ(0u, CountLogged(m_Real->GetLog(), "UpdateAsyncReadbackData"));
        client.DestroyAsyncReadbackData(data);
    }

    TEST_F(GfxThreadedClientTest, CpuFencesPassInOrderAndAFenceNotYetIssuedIsRefused)
    {
        GfxDeviceClient& client = StartThreaded();
        client.InvokeWithDevice(&RenderThreadGate::Hold);
        RenderThreadGate::Entered().WaitForSignal();
        const uint32_t first = client.InsertCPUFence();
        const uint32_t second = client.InsertCPUFence();
        EXPECT_EQ(second, first + 1);
        EXPECT_FALSE(client.IsCPUFencePassed(first)) << "the render thread is held before the fence";
        EXPECT_TRUE(client.IsCPUFencePassed(first - 1));
        log.Clear();
        client.WaitOnCPUFence(second + 1);
        EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1);
        RenderThreadGate::Release().Signal();
        client.WaitOnCPUFence(second);
        EXPECT_TRUE(client.IsCPUFencePassed(first));
        EXPECT_TRUE(client.IsCPUFencePassed(second));
    }

    TEST_F(GfxThreadedClientTest, BlockingCallsReturnOnlyAfterTheRenderThreadAnswered)
    {
        GfxDeviceClient& client = StartThreaded();
        client.InvokeWithDevice(&RenderThreadGate::Hold);
        RenderThreadGate::Entered().WaitForSignal();
        client.SetViewport(RectInt(1, 2, 3, 4));
        client.FinishRendering();
        // Held: nothing after the gate has run yet, and getters still answer at once.
        EXPECT_EQ(client.GetViewport(), RectInt(1, 2, 3, 4));
        EXPECT_TRUE(m_Real->GetOperations().empty() ||
                    m_Real->GetOperations().back().rfind("InvokeWithDevice", 0) == 0);
        std::atomic<bool> returned{false};
        std::thread release(
            [&]
            {
                // The read-back below must still be waiting when the gate opens.
                RenderThreadGate::Release().Signal();
            });
        uint8_t pixels[4] = {};
        client.ReadbackTexture(0, 0, 1, 1, pixels);
        returned = true;
        release.join();
        const std::vector<std::string> operations = Replayed();
        ASSERT_GE(operations.size(), 3u);
        EXPECT_EQ(operations[operations.size() - 3], "SetViewport(rect=(1,2,3,4))");
        EXPECT_EQ(operations[operations.size() - 2], "FinishRendering()");
        EXPECT_EQ(operations.back().rfind("ReadbackTexture(", 0), 0u);
    }

    // A recorder that notes on which thread each program is made and what the render thread
    // had replayed by then.
    class ProgramThreadRecorder : public GfxDeviceRecorder
    {
      public:
        using GfxDeviceRecorder::GfxDeviceRecorder;
        GpuProgram* CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                     GpuProgramCreationOutput& output) override
        {
            delete GfxDeviceRecorder::CreateGpuProgram(programType, data, size, output);
            threads.push_back(std::this_thread::get_id());
            replayedBefore.push_back(GetOperations());
            made.push_back(new GpuProgram());
            return made.back();
        }
        std::vector<std::thread::id> threads;
        std::vector<std::vector<std::string>> replayedBefore;
        std::vector<GpuProgram*> made;
    };

    GfxDeviceClient* s_ClientOnRenderThread = nullptr;
    GpuProgram* s_ProgramFromRenderThread = nullptr;

    void CreateProgramFromTheRenderThread(GfxDevice&, bool onRenderThread)
    {
        if (!onRenderThread)
            return;
        GpuProgramCreationOutput output;
        s_ProgramFromRenderThread =
            s_ClientOnRenderThread->CreateGpuProgram(kShaderGpuProgramMetalVS, nullptr, 0, output);
    }

    // The program is made by the render thread once every command written before it has
    // been replayed, even commands nothing had published; from the render thread itself the
    // client goes straight to the real device instead of queueing a job it would wait on.
    TEST_F(GfxThreadedClientTest, AProgramIsMadeOnTheRenderThreadAfterEveryCommandBeforeIt)
    {
        ProgramThreadRecorder* real = KOLVI_NEW(ProgramThreadRecorder, kMemGfxDevice)(kMemGfxDevice);
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        const int kViewports = 1000;
        for (int i = 0; i < kViewports; ++i)
            client.SetViewport(RectInt(i, 0, 1, 1));
        const uint8_t bytes[3] = {1, 2, 3};
        GpuProgramCreationOutput output;
        GpuProgram* program = client.CreateGpuProgram(kShaderGpuProgramMetalVS, bytes, sizeof(bytes), output);

        ASSERT_EQ(real->made.size(), 1u) << "made once the call returns, without a flush";
        EXPECT_EQ(program, real->made[0]);
        EXPECT_NE(real->threads[0], std::this_thread::get_id());
        const std::vector<std::string>& before = real->replayedBefore[0];
        EXPECT_EQ(std::count_if(before.begin(), before.end(),
                                [](const std::string& line) { return line.rfind("SetViewport(", 0) == 0; }),
                  kViewports);
        ASSERT_GE(before.size(), 2u);
        EXPECT_EQ(before[before.size() - 2], "SetViewport(rect=(999,0,1,1))");
        EXPECT_EQ(before.back().rfind("CreateGpuProgram(", 0), 0u) << before.back();

        s_ClientOnRenderThread = &client;
        client.InvokeWithDevice(&CreateProgramFromTheRenderThread);
        client.FlushRendering();
        ASSERT_EQ(real->made.size(), 2u);
        EXPECT_EQ(s_ProgramFromRenderThread, real->made[1]);
        EXPECT_EQ(real->threads[1], real->threads[0]);
        s_ClientOnRenderThread = nullptr;
        for (GpuProgram* made : real->made)
            delete made;
    }

    TEST_F(GfxThreadedClientTest, AtMostOnePresentIsOutstanding)
    {
        GfxDeviceClient& client = StartThreaded();
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
        client.PresentFrame();
        // Two presents without a frame start between them: the next frame start waits once.
        client.BeginFrame();
        client.EndFrame();
        const std::vector<std::string> operations = Replayed();
        int presents = 0;
        for (const std::string& line : operations)
            presents += line == "PresentFrame()" ? 1 : 0;
        EXPECT_EQ(presents, 2);
        // The present-wait cycle left nothing pending: one more frame does not block.
        client.PresentFrame();
        client.BeginFrame();
        client.EndFrame();
    }

    // A recorder that counts its presents where the main thread may read them.
    class PresentCountingRecorder : public GfxDeviceRecorder
    {
      public:
        void PresentFrame() override
        {
            GfxDeviceRecorder::PresentFrame();
            presents.fetch_add(1);
        }
        std::atomic<int> presents{0};
    };

    TEST_F(GfxThreadedClientTest, TheNextFrameStartsOnlyOnceThePreviousPresentIsDone)
    {
        PresentCountingRecorder* real = KOLVI_NEW(PresentCountingRecorder, kMemGfxDevice)();
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        client.BeginFrame();
        client.EndFrame();
        // The render thread is held before the present: the main thread runs ahead until the
        // next frame starts.
        client.InvokeWithDevice(&RenderThreadGate::Hold);
        RenderThreadGate::Entered().WaitForSignal();
        client.PresentFrame();
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(real->presents.load(), 0);
        std::thread release([] { RenderThreadGate::Release().Signal(); });
        client.BeginFrame();
        EXPECT_EQ(real->presents.load(), 1) << "the frame started before its predecessor was presented";
        release.join();
        client.EndFrame();
        // No present pending: the frame after starts at once.
        client.BeginFrame();
        client.EndFrame();
    }

    // A recorder whose state the test declares lost, and which can or cannot win it back.
    class InvalidStateRecorder : public GfxDeviceRecorder
    {
      public:
        bool IsValidState() override { return valid; }
        bool HandleInvalidState() override
        {
            ++handled;
            return recovers;
        }
        bool valid = true;
        bool recovers = true;
        int handled = 0;
    };

    // The end-of-frame task calls (the render thread's come after a blocking call).
    std::vector<std::string> s_EndOfFrameCalls;
    void RecordEndOfFrameTask(GfxDevice& device, bool onRenderThread)
    {
        s_EndOfFrameCalls.push_back(std::string(device.IsDeviceClient() ? "client" : "real") +
                                    (onRenderThread ? " true" : " false"));
    }

    // A device that lost its state ends the frame it drops (its end-of-frame tasks run, on the
    // main thread and then on the render thread), lets the real device recover, and reopens the
    // frame only when it did.
    TEST_F(GfxThreadedClientTest, AnInvalidStateEndsTheFrameAndReopensItOnlyWhenRecovered)
    {
        const struct Case
        {
            const char* name;
            bool valid, recovers;
            bool answer;
            int handled;
            std::vector<std::string> tasks;
            bool insideFrameAfter;
        } cases[] = {
            {"valid: nothing happens", true, true, true, 0, {}, true},
            {"lost and recovered", false, true, true, 1, {"client false", "real true"}, true},
            {"lost for good: the frame stays closed", false, false, false, 1, {"client false", "real true"}, false},
        };
        for (const Case& c : cases)
        {
            InvalidStateRecorder* real = KOLVI_NEW(InvalidStateRecorder, kMemGfxDevice)();
            real->valid = c.valid;
            real->recovers = c.recovers;
            GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
            client.RegisterEndOfFrameTask(&RecordEndOfFrameTask);
            client.BeginFrame();
            client.FlushRendering();
            s_EndOfFrameCalls.clear();
            EXPECT_EQ(client.HandleInvalidState(), c.answer) << c.name;
            client.FlushRendering();
            EXPECT_EQ(real->handled, c.handled) << c.name;
            EXPECT_EQ(s_EndOfFrameCalls, c.tasks) << c.name;
            EXPECT_EQ(client.IsInsideFrame(), c.insideFrameAfter) << c.name;
            client.EndFrame();
            DestroyGfxDevice();
            GeometryJobTable::Cleanup(); // the frame fence belonged to this client
        }
    }

    std::vector<int> s_WaitForPresentEvents;
    void RecordWaitForPresent(const ProfilerMarker*, uint16_t eventType, uint16_t, const ProfilerMarkerData*, void*)
    {
        s_WaitForPresentEvents.push_back(eventType);
    }

    // The main thread's wait for a present still running on the render thread shows in the
    // profiler; a frame start with nothing to wait for does not.
    TEST_F(GfxThreadedClientTest, TheWaitForAPendingPresentRunsInsideItsMarker)
    {
        ProfilerManager* profiler = GetProfilerManager();
        ASSERT_NE(profiler, nullptr);
        ProfilerMarker* marker = const_cast<ProfilerMarker*>(profiler->GetMarker("Gfx.WaitForPresentOnGfxThread"));
        ASSERT_NE(marker, nullptr);
        // A VR device that waits for the present itself: the client leaves it alone.
        struct PresentWaitingXR : NullXRService
        {
            bool DeviceWaitsForPresent() override { return true; }
        };
        PresentWaitingXR presentWaitingXR;
        NullXRService noXR;
        const struct Case
        {
            const char* name;
            bool present;
            XRService* xr;
            std::vector<int> events;
        } cases[] = {
            {"a present pending", true, &noXR, {kProfilerMarkerEventBegin, kProfilerMarkerEventEnd}},
            {"nothing presented", false, &noXR, {}},
            {"the VR device waits itself", true, &presentWaitingXR, {}},
        };
        for (const Case& c : cases)
        {
            ScopedService<XRService> xr(c.xr);
            GfxDeviceClient& client = StartThreaded();
            client.BeginFrame();
            client.EndFrame();
            if (c.present)
                client.PresentFrame();
            ProfilerMarkerCallbackRecord record;
            record.callback = &RecordWaitForPresent;
            s_WaitForPresentEvents.clear();
            profiler->AddMarkerEventCallback(marker, &record);
            client.BeginFrame();
            profiler->RemoveMarkerEventCallback(marker, &record);
            EXPECT_EQ(s_WaitForPresentEvents, c.events) << c.name;
            client.EndFrame();
            DestroyGfxDevice();
        }
    }

    // The frame value reaches the device that renders as a copy (the caller's variable may
    // change at once) and the client answers it itself, on both paths.
    TEST_F(GfxThreadedClientTest, TheFrameValueReachesTheRealDeviceAsACopy)
    {
        const struct Case
        {
            const char* name;
            GfxThreadingMode mode;
        } cases[] = {
            {"direct", kGfxThreadingModeDirectDevice},
            {"threaded", kGfxThreadingModeThreadedClient},
        };
        for (const Case& c : cases)
        {
            GfxDeviceClient& client = StartClient(c.mode);
            // The render thread is held until the caller's variable has changed.
            if (client.IsThreaded())
            {
                client.InvokeWithDevice(&RenderThreadGate::Hold);
                RenderThreadGate::Entered().WaitForSignal();
            }
            uint64_t value = 0x1234567890ull;
            client.StoreFrameValue(&value);
            value = 7;
            client.StoreFrameValue(nullptr); // nothing to store
            EXPECT_EQ(client.GetFrameValue(), 0x1234567890ull) << c.name;
            if (client.IsThreaded())
                RenderThreadGate::Release().Signal();
            client.FlushRendering();
            EXPECT_EQ(m_Real->GetFrameValue(), 0x1234567890ull) << c.name;
            DestroyGfxDevice();
        }
    }

    // A recorder that keeps the bytes of the plug-in records as the device receives them.
    class PluginRecordRecorder : public GfxDeviceRecorder
    {
      public:
        void IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData) override
        {
            GfxDeviceRecorder::IssuePluginCustomBlit(callback, blitData);
            blitReceived = blitData != nullptr;
            if (blitReceived)
                std::memcpy(blit, blitData, sizeof(blit));
        }
        void IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord) override
        {
            GfxDeviceRecorder::IssuePluginCustomTextureUpdate(callback, updateRecord);
            updateReceived = updateRecord != nullptr;
            if (updateReceived)
                std::memcpy(update, updateRecord, sizeof(update));
        }
        uint8_t blit[32] = {};
        uint8_t update[48] = {};
        bool blitReceived = false;
        bool updateReceived = false;
    };

    void IgnoredPluginRecord(int, void*) {}

    // The custom-blit and texture-update records are copied whole into the stream, so the
    // caller may reuse its record as soon as the call returns; a null record stays null.
    TEST_F(GfxThreadedClientTest, PluginRecordsReachTheRealDeviceAsCopies)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            PluginRecordRecorder* real = KOLVI_NEW(PluginRecordRecorder, kMemGfxDevice)();
            GfxDeviceClient& client = StartClient(mode, real);
            if (client.IsThreaded())
            {
                client.InvokeWithDevice(&RenderThreadGate::Hold);
                RenderThreadGate::Entered().WaitForSignal();
            }
            uint8_t blit[32];
            uint8_t update[48];
            for (size_t i = 0; i < sizeof(update); ++i)
                update[i] = uint8_t(100 + i);
            for (size_t i = 0; i < sizeof(blit); ++i)
                blit[i] = uint8_t(1 + i);
            client.IssuePluginCustomBlit(&IgnoredPluginRecord, blit);
            client.IssuePluginCustomTextureUpdate(&IgnoredPluginRecord, update);
            std::memset(blit, 0xEE, sizeof(blit));
            std::memset(update, 0xEE, sizeof(update));
            if (client.IsThreaded())
                RenderThreadGate::Release().Signal();
            client.FlushRendering();
            ASSERT_TRUE(real->blitReceived && real->updateReceived);
            for (size_t i = 0; i < sizeof(blit); ++i)
                EXPECT_EQ(real->blit[i], uint8_t(1 + i)) << "blit byte " << i;
            for (size_t i = 0; i < sizeof(update); ++i)
                EXPECT_EQ(real->update[i], uint8_t(100 + i)) << "update byte " << i;
            client.IssuePluginCustomBlit(&IgnoredPluginRecord, nullptr);
            client.IssuePluginCustomTextureUpdate(&IgnoredPluginRecord, nullptr);
            client.FlushRendering();
            EXPECT_FALSE(real->blitReceived);
            EXPECT_FALSE(real->updateReceived);
            DestroyGfxDevice();
        }
    }

    // A recorder whose frame key the test sets.
    class FrameKeyRecorder : public GfxDeviceRecorder
    {
      public:
        int GetFrameKeyValue() const override { return key.load(); }
        std::atomic<int> key{5};
    };

    // The client answers the frame key from its copy of the real device's answer, taken when it
    // adopts the device and at every frame start, on both paths.
    TEST_F(GfxThreadedClientTest, TheFrameKeyIsTheRealDevicesAsOfTheFrameStart)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            FrameKeyRecorder* real = KOLVI_NEW(FrameKeyRecorder, kMemGfxDevice)();
            GfxDeviceClient& client = StartClient(mode, real);
            EXPECT_EQ(client.GetFrameKeyValue(), 5) << "mode " << int(mode);
            real->key = 9;
            EXPECT_EQ(client.GetFrameKeyValue(), 5) << "mode " << int(mode);
            client.BeginFrame();
            EXPECT_EQ(client.GetFrameKeyValue(), 9) << "mode " << int(mode);
            client.EndFrame();
            DestroyGfxDevice();
        }
    }

    // GPU frame objects through the client: the real device sees each use with its values on
    // both paths; behind the render thread the client's reference keeps the object alive while
    // the command waits, so a caller that lets go at once does not lose it, and the render
    // thread's drop of that reference hands the resource back to the real device.
    TEST_F(GfxThreadedClientTest, GpuObjectUsesReachTheRealDeviceAndKeepTheObjectAliveUntilReplayed)
    {
        struct Case
        {
            const char* name;
            GfxThreadingMode mode;
            bool releasedByTheRenderThread;
        } cases[] = {
            {"direct", kGfxThreadingModeDirectDevice, false},
            {"threaded", kGfxThreadingModeThreadedClient, true},
        };
        int resource = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GfxDeviceClient& client = StartClient(c.mode);
            GpuFrameObject* object = AcquireGpuFrameObject(&resource);
            const size_t pooledBefore = GetPooledGpuFrameObjectCount();
            if (client.IsThreaded())
            {
                client.InvokeWithDevice(&RenderThreadGate::Hold);
                RenderThreadGate::Entered().WaitForSignal();
            }
            client.BeginGpuObjectUse(object, 3, 4);
            client.EndGpuObjectUse(object, 5);
            EXPECT_EQ(object->refCount.load(), client.IsThreaded() ? 3 : 1);
            // The caller lets go while (threaded) both commands still wait.
            ReleaseGpuFrameObject(object, client);
            if (client.IsThreaded())
                RenderThreadGate::Release().Signal();
            const std::vector<std::string> replayed = Replayed();
            std::vector<std::string> expected = {"BeginGpuObjectUse(object=p1, a=3, b=4)",
                                                 "EndGpuObjectUse(object=p1, a=5)"};
            if (c.releasedByTheRenderThread)
                expected.push_back("ReleaseGpuObjectResource(object=p1)");
            std::vector<std::string> uses;
            for (const std::string& line : replayed)
                if (line.find("GpuObject") != std::string::npos)
                    uses.push_back(line);
            EXPECT_EQ(uses, expected);
            EXPECT_EQ(GetPooledGpuFrameObjectCount(), pooledBefore + 1) << "the last reference pooled the object";
            DestroyGfxDevice();
        }
    }

    // The queries and the texture-creation records of a device that gives them no body, through
    // the client on both paths: the boolean is the real device's, the value 0, the texture query
    // and the record operations answer nothing and leave or clear their results.
    TEST_F(GfxThreadedClientTest, DeviceQueriesAndTextureRecordsAnswerTheDefaultsOnBothPaths)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            EXPECT_FALSE(client.QueryDeviceBoolean());
            EXPECT_EQ(m_Real->GetLog(), std::vector<std::string>{"?QueryDeviceBoolean()"})
                << "asked of the real device at once";
            EXPECT_EQ(client.QueryDeviceValue(), 0);
            uint8_t result[2] = {7, 9};
            EXPECT_FALSE(client.QueryTextureResource(TextureID(12), kTextureResourceQueryRegistered, nullptr, result));
            EXPECT_EQ(result[0], 7);
            EXPECT_EQ(result[1], 9);
            GfxTextureCreationRecord* record =
                client.NewTextureCreationRecord(TextureID(12), kTexDim2D, 4, 4, 1, kFormatRGBA8_UNorm, 1, 0);
            EXPECT_EQ(record, nullptr);
            int sentinel = 0;
            void* created = &sentinel;
            EXPECT_FALSE(client.CreateTextureFromRecord(record, &created));
            EXPECT_EQ(created, nullptr) << "the output is cleared although nothing was made";
            client.CompleteTextureCreation(record);
            client.FreeCreatedTexture(&created);
            client.DeleteTextureCreationRecord(record);
            EXPECT_TRUE(Replayed().empty()) << "nothing else reached the device";
            DestroyGfxDevice();
        }
    }

    // A client answers any fence as passed, on both paths, without asking the real device (a
    // back end would answer from its own counters, which the recorder stands in for).
    TEST_F(GfxThreadedClientTest, EveryFenceHasPassedForTheClientOnBothPaths)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            for (uint64_t fence : {uint64_t(0), uint64_t(1), UINT64_MAX})
                EXPECT_TRUE(client.IsFencePassed(fence)) << fence;
            EXPECT_TRUE(m_Real->GetLog().empty()) << m_Real->GetLog().front();
            DestroyGfxDevice();
        }
    }

    // Inside a render pass the client answers the active targets from the current subpass (a
    // colour index past the subpass's attachments has none); outside, from what SetRenderTargets
    // set.
    TEST_F(GfxThreadedClientTest, ActiveTargetsInsideARenderPassAreTheSubpasssAttachments)
    {
        GetGraphicsCaps().hasNativeRenderPass = true;
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            RenderSurfaceHandle colors[2], depth;
            for (int i = 0; i < 2; ++i)
                colors[i] = client.CreateRenderColorSurface(TextureID(710 + i), 32, 32, 1, 1, -1, kTexDim2D, 0,
                                                            GraphicsFormat(8));
            depth = client.CreateRenderDepthSurface(TextureID(712), 32, 32, 1, 1, kTexDim2D,
                                                    kDepthFormatMin24bits_Stencil, 0);
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = colors[0];
            setup.depth = depth;
            ApplyRenderTargetSetup(client, setup);

            RenderPassSetup pass = PassOver({colors[0], colors[1], depth});
            pass.depthAttachment = 2;
            RenderPassSetup::SubPass both, second;
            both.colors.push_back(0);
            both.colors.push_back(1);
            second.colors.push_back(1);
            pass.subPasses.push_back(both);
            pass.subPasses.push_back(second);
            ASSERT_TRUE(StartRenderPass(client, pass));
            EXPECT_EQ(2, client.GetActiveRenderTargetCount());
            EXPECT_TRUE(client.GetActiveRenderColorSurface(1) == colors[1]);
            EXPECT_TRUE(client.GetActiveRenderDepthSurface() == depth);
            AdvanceSubPass(client);
            EXPECT_EQ(1, client.GetActiveRenderTargetCount());
            EXPECT_TRUE(client.GetActiveRenderColorSurface(0) == colors[1]);
            EXPECT_FALSE(client.GetActiveRenderColorSurface(1).IsValid());
            FinishRenderPass(client);
            EXPECT_EQ(1, client.GetActiveRenderTargetCount());
            EXPECT_TRUE(client.GetActiveRenderColorSurface(0) == colors[0]);
            for (RenderSurfaceHandle surface : {colors[0], colors[1], depth})
                client.DestroyRenderSurface(surface);
            DestroyGfxDevice();
        }
    }

    // A device without render passes of its own never hears of the pass: the client emulates
    // it with target switches, so its active targets after the pass are the last subpass's.
    TEST_F(GfxThreadedClientTest, WithoutNativeRenderPassesTheClientEmulatesThePass)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            RenderSurfaceHandle colors[2];
            for (int i = 0; i < 2; ++i)
                colors[i] = client.CreateRenderColorSurface(TextureID(720 + i), 32, 32, 1, 1, -1, kTexDim2D, 0,
                                                            GraphicsFormat(8));
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = colors[0];
            ApplyRenderTargetSetup(client, setup);
            Replayed();
            m_Real->ClearLog();

            RenderPassSetup pass = PassOver({colors[0], colors[1]});
            RenderPassSetup::SubPass first, second;
            first.colors.push_back(0);
            second.colors.push_back(1);
            pass.subPasses.push_back(first);
            pass.subPasses.push_back(second);
            ASSERT_TRUE(StartRenderPass(client, pass));
            EXPECT_TRUE(client.GetActiveRenderColorSurface(0) == colors[0]);
            AdvanceSubPass(client);
            FinishRenderPass(client);
            EXPECT_EQ(1, client.GetActiveRenderTargetCount());
            EXPECT_TRUE(client.GetActiveRenderColorSurface(0) == colors[1]);

            int targetSwitches = 0, passCalls = 0;
            for (const std::string& operation : Replayed())
            {
                targetSwitches += operation.rfind("SetRenderTargets(", 0) == 0 ? 1 : 0;
                passCalls += operation.rfind("BeginRenderPass(", 0) == 0 || operation.rfind("NextSubPass(", 0) == 0 ||
                                     operation.rfind("EndRenderPass(", 0) == 0
                                 ? 1
                                 : 0;
            }
            EXPECT_EQ(2, targetSwitches);
            EXPECT_EQ(0, passCalls);
            for (RenderSurfaceHandle surface : colors)
                client.DestroyRenderSurface(surface);
            DestroyGfxDevice();
        }
    }

    // The client's transforms go back to identity with an invalidation on both paths, while
    // the command still reaches the real device.
    TEST_F(GfxThreadedClientTest, InvalidatingTheStateForgetsTheClientsMatrices)
    {
        Matrix4x4f moved;
        moved.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            client.SetWorldMatrix(moved);
            client.SetViewMatrix(moved);
            client.SetProjectionMatrix(scaled);
            client.UpdateViewProjectionMatrix();
            client.InvalidateState();
            const Matrix4x4f* answers[] = {
                &client.GetWorldMatrix(),      &client.GetViewMatrix(),
                &client.GetProjectionMatrix(), &client.GetDeviceProjectionMatrix(),
                &client.GetWorldViewMatrix(),  &client.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj),
            };
            for (size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i)
                for (int e = 0; e < 16; ++e)
                    EXPECT_EQ(answers[i]->m_Data[e], Matrix4x4f::identity.m_Data[e])
                        << "matrix " << i << " element " << e;
            const std::vector<std::string> replayed = Replayed();
            EXPECT_NE(std::find(replayed.begin(), replayed.end(), "InvalidateState()"), replayed.end());
            DestroyGfxDevice();
        }
    }

    // A back end that gives each surface without a texture identity one, noting the thread.
    class ResolveTargetRecorder : public GfxDeviceRecorder
    {
      public:
        ResolveTargetRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}
        void CreateSurfaceResolveTarget(RenderSurfaceBase* surface) override
        {
            GfxDeviceRecorder::CreateSurfaceResolveTarget(surface);
            if (surface == nullptr || surface->textureID.IsValid())
                return;
            surface->textureID = TextureID(++given + 700);
            givenOn = std::this_thread::get_id();
        }
        int given = 0;
        std::thread::id givenOn;
    };

    // The caller's surface record has its resolve identity when the create call returns, on
    // both paths, given on the calling thread once.
    TEST_F(GfxThreadedClientTest, ASurfaceHasItsResolveIdentityWhenItsCreationReturns)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            ResolveTargetRecorder* real = KOLVI_NEW(ResolveTargetRecorder, kMemGfxDevice)();
            GfxDeviceClient& client = StartClient(mode, real);
            RenderSurfaceBase* color = client.AllocRenderSurface(true);
            RenderSurfaceBase* depth = client.AllocRenderSurface(false);
            EXPECT_TRUE(client.CreateColorRenderSurfacePlatform(color, 1, GraphicsFormat(8)));
            EXPECT_TRUE(client.CreateDepthRenderSurfacePlatform(depth, kDepthFormatMin24bits_Stencil));
            EXPECT_EQ(color->textureID.m_ID, 701u);
            EXPECT_EQ(depth->textureID.m_ID, 702u);
            client.DeallocRenderSurface(color);
            client.DeallocRenderSurface(depth);
            client.FlushRendering();
            EXPECT_EQ(real->given, 2);
            EXPECT_EQ(real->givenOn, std::this_thread::get_id());
            DestroyGfxDevice();
        }
    }

    // A back end whose platform surfaces cannot be made.
    class FailingSurfaceRecorder : public GfxDeviceRecorder
    {
      public:
        FailingSurfaceRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}
        bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format) override
        {
            GfxDeviceRecorder::CreateColorRenderSurfacePlatform(surface, mipCount, format);
            return !fail;
        }
        bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat) override
        {
            GfxDeviceRecorder::CreateDepthRenderSurfacePlatform(surface, depthFormat);
            return !fail;
        }
        bool fail = false;
    };

    // The render thread's failed creation marks the caller's record and the real device's
    // alike: the main thread reads the one, the real device binds the other.
    TEST_F(GfxThreadedClientTest, AFailedSurfaceCreationMarksBothRecordsAndASuccessNeither)
    {
        for (bool fail : {true, false})
            for (bool color : {true, false})
            {
                SCOPED_TRACE(std::string(fail ? "failing " : "made ") + (color ? "colour" : "depth"));
                FailingSurfaceRecorder* real = KOLVI_NEW(FailingSurfaceRecorder, kMemGfxDevice)();
                real->fail = fail;
                GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
                RenderSurfaceBase* surface = client.AllocRenderSurface(color);
                surface->flags = kSurfaceCreateSRGB;
                if (color)
                    client.CreateColorRenderSurfacePlatform(surface, 1, GraphicsFormat(8));
                else
                    client.CreateDepthRenderSurfacePlatform(surface, kDepthFormatMin24bits_Stencil);
                client.FlushRendering();
                const uint32_t expected = kSurfaceCreateSRGB | (fail ? kSurfaceCreateNeverUsed : 0u);
                RenderSurfaceBase* realSurface = GfxTranslate(surface);
                ASSERT_NE(realSurface, nullptr);
                ASSERT_NE(realSurface, surface);
                EXPECT_EQ(surface->flags, expected);
                EXPECT_EQ(realSurface->flags, expected);
                client.DeallocRenderSurface(surface);
                DestroyGfxDevice();
            }
    }

    // A back end whose displays each have back-buffer surfaces of their own.
    class DisplayRecorder : public GfxDeviceRecorder
    {
      public:
        DisplayRecorder() : GfxDeviceRecorder(kMemGfxDevice)
        {
            for (int i = 0; i < 2; ++i)
            {
                RenderSurfaceBaseInit(colors[i], true);
                RenderSurfaceBaseInit(depths[i], false);
                colors[i].width = depths[i].width = uint16_t(100 + i);
            }
        }
        void SetRenderingDisplay(int displayIndex) override
        {
            GfxDeviceRecorder::SetRenderingDisplay(displayIndex);
            display = displayIndex;
        }
        RenderSurfaceHandle GetBackBufferColorSurface() const override { return RenderSurfaceHandle(&colors[display]); }
        RenderSurfaceHandle GetBackBufferDepthSurface() const override { return RenderSurfaceHandle(&depths[display]); }
        int display = 0;
        mutable RenderSurfaceBase colors[2], depths[2];
    };

    // Once the display is switched, the client's back buffer stands for the new display's
    // surfaces on both paths, so a target set to the back buffer binds them.
    TEST_F(GfxThreadedClientTest, SwitchingTheDisplayLinksTheBackBufferToTheDisplaysSurfaces)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            DisplayRecorder* real = KOLVI_NEW(DisplayRecorder, kMemGfxDevice)();
            GfxDeviceClient& client = StartClient(mode, real);
            EXPECT_EQ(GfxTranslate(client.GetBackBufferColorSurface().object), &real->colors[0]);
            for (int display : {1, 0})
            {
                client.SetRenderingDisplay(display);
                client.FlushRendering();
                EXPECT_EQ(real->display, display);
                EXPECT_EQ(GfxTranslate(client.GetBackBufferColorSurface().object), &real->colors[display]);
                EXPECT_EQ(GfxTranslate(client.GetBackBufferDepthSurface().object), &real->depths[display]);
            }
            DestroyGfxDevice();
        }
    }

    // The active target's size is its record's; a record without one (the back buffer's before
    // the engine sizes it) answers with its real surface's, on both paths.
    TEST_F(GfxThreadedClientTest, TheActiveSizeFallsBackToTheRealSurfacesWhenTheRecordHasNone)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            DisplayRecorder* real = KOLVI_NEW(DisplayRecorder, kMemGfxDevice)();
            real->colors[0].height = 70;
            GfxDeviceClient& client = StartClient(mode, real);
            RenderSurfaceHandle target =
                client.CreateRenderColorSurface(TextureID(720), 48, 40, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = target;
            ApplyRenderTargetSetup(client, setup);
            EXPECT_EQ(client.GetActiveRenderSurfaceWidth(), 48);
            EXPECT_EQ(client.GetActiveRenderSurfaceHeight(), 40);

            RenderSurfaceBase* back = client.GetBackBufferColorSurface().object;
            back->width = 0;
            back->height = 0;
            setup.color[0] = client.GetBackBufferColorSurface();
            ApplyRenderTargetSetup(client, setup);
            EXPECT_EQ(client.GetActiveRenderSurfaceWidth(), 100);
            EXPECT_EQ(client.GetActiveRenderSurfaceHeight(), 70);
            client.DestroyRenderSurface(target);
            DestroyGfxDevice();
        }
    }

    // While statistics run a draw marks the active targets drawn into; the two skips forget
    // that on the client alone: no device has anything to do for them, so nothing travels.
    TEST_F(GfxThreadedClientTest, SkippingTheNextRestoreForgetsTheContentOnTheClientAlone)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            RenderSurfaceHandle color =
                client.CreateRenderColorSurface(TextureID(721), 32, 32, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
            RenderSurfaceHandle depth = client.CreateRenderDepthSurface(TextureID(722), 32, 32, 1, 1, kTexDim2D,
                                                                        kDepthFormatMin24bits_Stencil, 0);
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = color;
            setup.depth = depth;
            ApplyRenderTargetSetup(client, setup);
            auto state = [](RenderSurfaceHandle surface)
            { return static_cast<ClientRenderSurface*>(surface.object)->contentState; };
            client.BeginFrameStats();
            client.BeforeDrawCall();
            EXPECT_EQ(state(color), 2u);
            EXPECT_EQ(state(depth), 2u);
            client.SkipNextRestoreOnActiveTargets();
            EXPECT_EQ(state(color), 0u);
            EXPECT_EQ(state(depth), 0u);
            client.BeforeDrawCall();
            client.SkipNextRestoreOnSurface(depth);
            EXPECT_EQ(state(color), 2u);
            EXPECT_EQ(state(depth), 0u);
            client.EndFrameStats();
            for (const std::string& line : Replayed())
                EXPECT_EQ(line.find("SkipNextRestore"), std::string::npos) << line;
            client.DestroyRenderSurface(color);
            client.DestroyRenderSurface(depth);
            DestroyGfxDevice();
        }
    }

    // Targets of different sizes are said once a setting (the back buffer's depth excepted),
    // and set all the same.
    TEST_F(GfxThreadedClientTest, ColourAndDepthTargetsOfDifferentSizesAreReported)
    {
        const struct Case
        {
            int colorWidth, colorHeight, depthWidth, depthHeight;
            bool backBufferColor;
            int errors;
        } cases[] = {
            {16, 16, 16, 16, false, 0}, {16, 16, 32, 16, false, 1}, {16, 16, 16, 8, false, 1},
            {16, 16, 32, 32, true, 0},  {16, 16, 0, 0, false, 0},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            GfxDeviceClient& client = StartClient(mode);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(::testing::Message() << int(mode) << " " << c.colorWidth << "x" << c.colorHeight << " "
                                                  << c.depthWidth << "x" << c.depthHeight << " " << c.backBufferColor);
                log.Clear();
                RenderSurfaceHandle color =
                    c.backBufferColor ? client.GetBackBufferColorSurface()
                                      : client.CreateRenderColorSurface(TextureID(810), c.colorWidth, c.colorHeight, 1,
                                                                        1, -1, kTexDim2D, 0, GraphicsFormat(8));
                RenderSurfaceHandle depth;
                if (c.depthWidth != 0)
                    depth = client.CreateRenderDepthSurface(TextureID(811), c.depthWidth, c.depthHeight, 1, 1,
                                                            kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
                RenderTargetSetup setup;
                setup.colorCount = 1;
                setup.color[0] = color;
                setup.depth = depth;
                client.SetRenderTargets(setup);
                EXPECT_EQ(log.Count("Dimensions of color surface does not match dimensions of depth surface"),
                          c.errors);
                EXPECT_EQ(client.GetActiveRenderDepthSurface(), depth);
                RenderTargetSetup back;
                back.colorCount = 1;
                back.color[0] = client.GetBackBufferColorSurface();
                client.SetRenderTargets(back);
                if (!c.backBufferColor)
                    client.DestroyRenderSurface(color);
                if (depth.IsValid())
                    client.DestroyRenderSurface(depth);
            }
            DestroyGfxDevice();
        }
    }

    // Plain setters stay unseen by the render thread until a publishing command; after the
    // switch to direct operation nothing more goes into the ring, and the destructor sends
    // nothing to the stopped worker (it would wait for it for ever).
    TEST_F(GfxThreadedClientTest, SettersWaitForAPublishingCommandAndADirectClientWritesNoMore)
    {
        SetGfxThreadingMode(kGfxThreadingModeThreadedClient);
        m_Real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        m_Client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0, 64 * 1024);
        m_Client->AdoptRealDevice(m_Real);
        SetGfxDevice(m_Client);
        SetRealGfxDevice(m_Real);
        GfxDeviceClient& client = *m_Client;
        ThreadedStreamBuffer* ring = client.GetMainStream();
        ASSERT_NE(ring, nullptr);
        // The render thread is not started yet: the test looks at the ring as its reader would.
        ASSERT_FALSE(ring->HasDataToRead());
        const size_t start = ring->GetWritePosition();
        client.SetViewport(RectInt(1, 2, 3, 4));
        client.SetWireframe(true);
        EXPECT_GT(ring->GetWritePosition(), start);
        EXPECT_FALSE(ring->HasDataToRead()) << "plain setters publish nothing";
        EXPECT_EQ(client.GetViewport(), RectInt(1, 2, 3, 4)) << "the getter answers from the mirror";
        EXPECT_TRUE(client.GetWireframe());
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_TRUE(ring->HasDataToRead()) << "a draw publishes the setters before it";
        client.GetWorker()->StartThread();
        // The render thread takes the device first; then the three calls in their order.
        const std::vector<std::string> replayed = Replayed();
        const auto viewport = std::find(replayed.begin(), replayed.end(), "SetViewport(rect=(1,2,3,4))");
        ASSERT_GE(std::distance(viewport, replayed.end()), 3);
        EXPECT_EQ(viewport[1], "SetWireframe(wire=true)");
        EXPECT_EQ(viewport[2].rfind("DrawNullGeometry(", 0), 0u) << viewport[2];

        client.SwitchToDirect();
        EXPECT_FALSE(client.IsThreaded());
        EXPECT_FALSE(client.IsSerializing());
        m_Real->ClearLog();
        const size_t end = ring->GetWritePosition();
        client.AcquireThreadOwnership();
        client.SetViewport(RectInt(0, 0, 8, 8));
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        client.ReleaseThreadOwnership();
        EXPECT_EQ(ring->GetWritePosition(), end) << "a direct client writes no command";
        EXPECT_FALSE(client.IsThreaded());
        EXPECT_FALSE(client.IsSerializing());
        const std::vector<std::string> direct = m_Real->GetOperations();
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(direct.front(), "SetViewport(rect=(0,0,8,8))") << "ownership calls do nothing once direct";
        ASSERT_GE(direct.size(), 2u);
        EXPECT_EQ(direct[1].rfind("DrawNullGeometry(", 0), 0u) << direct[1];
        for (const std::string& line : direct)
            EXPECT_EQ(line.find("ThreadOwnership"), std::string::npos) << line;
    }

    // The base's render-state flag: set at construction, by the switches that change how
    // primitives are rasterised (those of the base only when their value changes), at the
    // frame's edges and by an invalidation; other state leaves it alone.
    TEST_F(GfxThreadedClientTest, RasterSwitchesAndFrameEdgesMarkTheRenderStateChanged)
    {
        GfxDeviceClient& client = StartThreaded();
        EXPECT_TRUE(client.IsRenderStateDirty()) << "a new client";
        struct Case
        {
            const char* name;
            std::function<void()> call;
            bool dirty;
        } cases[] = {
            {"backface mode", [&] { client.SetUserBackfaceMode(true); }, true},
            {"forced cull", [&] { client.SetForceCullMode(0); }, true},
            {"depth bias", [&] { client.SetGlobalDepthBias(1.0f, 2.0f); }, true},
            {"same stereo mode", [&] { client.SetSinglePassStereo(client.GetSinglePassStereo()); }, false},
            {"stereo mode", [&] { client.SetSinglePassStereo(2); }, true},
            {"same projection flip", [&] { client.SetInvertProjectionMatrix(client.GetInvertProjectionMatrix()); },
             false},
            {"projection flip", [&] { client.SetInvertProjectionMatrix(!client.GetInvertProjectionMatrix()); }, true},
            {"back-buffer size", [&] { client.SetBackBufferSize(64, 32); }, true},
            {"viewport", [&] { client.SetViewport(RectInt(0, 0, 8, 8)); }, false},
            {"end outside a frame", [&] { client.EndFrame(); }, false},
            {"frame start", [&] { client.BeginFrame(); }, true},
            {"frame end", [&] { client.EndFrame(); }, true},
            {"invalidation", [&] { client.InvalidateState(); }, true},
        };
        for (const Case& c : cases)
        {
            client.SetRenderStateDirty(false);
            c.call();
            EXPECT_EQ(client.IsRenderStateDirty(), c.dirty) << c.name;
        }
        client.SetSinglePassStereo(0);
        client.FlushRendering();
    }

    // Records, at each AcquireThreadOwnership the main thread makes, whether the device
    // already counted that thread as its owner (the stopped worker hands it over).
    class OwnerCheckingRecorder : public GfxDeviceRecorder
    {
      public:
        explicit OwnerCheckingRecorder(ThreadId main) : GfxDeviceRecorder(kMemGfxDevice), m_Main(main) {}
        void AcquireThreadOwnership() override
        {
            GfxDeviceRecorder::AcquireThreadOwnership();
            if (Thread::GetCurrentThreadID() == m_Main)
                ownerAtMainAcquire.push_back(IsRealGfxDeviceThread());
        }
        std::vector<bool> ownerAtMainAcquire;

      private:
        ThreadId m_Main;
    };

    TEST_F(GfxThreadedClientTest, SwitchingToDirectRecordsTheCallerBeforeTheDeviceTakesOwnership)
    {
        OwnerCheckingRecorder* real = KOLVI_NEW(OwnerCheckingRecorder, kMemGfxDevice)(Thread::GetCurrentThreadID());
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        ASSERT_FALSE(IsRealGfxDeviceThread()) << "the render thread owns the device";
        client.SwitchToDirect();
        EXPECT_EQ(real->ownerAtMainAcquire, std::vector<bool>{true});
        EXPECT_TRUE(IsRealGfxDeviceThread());
    }

    TEST_F(GfxThreadedClientTest, OwnershipMovesToTheCallingThreadAndBackOnce)
    {
        GfxDeviceClient& client = StartThreaded();
        EXPECT_FALSE(IsRealGfxDeviceThread());
        client.AcquireThreadOwnership();
        client.AcquireThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThread());
        EXPECT_FALSE(client.IsSerializing());
        // State goes straight to the real device while the main thread holds it; draws wait.
        client.SetViewport(RectInt(0, 0, 8, 8));
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        client.ReleaseThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThread()) << "only the last release gives the device back";
        client.ReleaseThreadOwnership();
        EXPECT_FALSE(IsRealGfxDeviceThread());
        EXPECT_TRUE(client.IsSerializing());
        const std::vector<std::string> operations = Replayed();
        int acquires = 0, releases = 0;
        for (const std::string& line : operations)
        {
            acquires += line == "AcquireThreadOwnership()" ? 1 : 0;
            releases += line == "ReleaseThreadOwnership()" ? 1 : 0;
        }
        EXPECT_EQ(acquires, 2) << "the main thread's, then the render thread's taking it back";
        EXPECT_EQ(releases, 2);
    }

    // A range update whose block is shorter than its headers say is refused with its error
    // and the device is not called, rather than read past the block.
    TEST_F(GfxThreadedClientTest, ARangeBlockShorterThanItsRangesIsRefused)
    {
        GfxDeviceClient& client = StartThreaded();
        GfxBuffer* buffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000));
        struct Case
        {
            const char* name;
            std::vector<uint32_t> block; // the headers (offset, size) and the bytes after them
            const char* error;
        } cases[] = {
            {"headers cut", {0, 4}, "UpdateBufferRanges: the ranges' block is shorter than its range count"},
            {"bytes cut",
             {0, 4, 8, 64, 0xAAAAAAAAu},
             "UpdateBufferRanges: the ranges' block is shorter than its ranges"},
        };
        for (const Case& c : cases)
        {
            log.Clear();
            ThreadedStreamBuffer recorded(kMemTempAlloc, ThreadedStreamBuffer::kModeGrowable, 0);
            recorded.WriteValueType<uint32_t>(kGfxCmd_UpdateBufferRanges);
            gfxstream::WriteValue(recorded, buffer);
            recorded.WriteValueType<uint32_t>(0);   // first
            recorded.WriteValueType<uint32_t>(100); // end
            recorded.WriteValueType<uint32_t>(2);   // two ranges
            gfxstream::WriteBlock(recorded, c.block.data(), c.block.size() * 4);
            recorded.WriteValueType<uint32_t>(kGfxCmd_EndRecording);
            recorded.WriteSubmitData();
            GfxDeviceWorker player(nullptr);
            GfxDeviceRecorder device;
            player.SetRealDevice(&device);
            recorded.ResetReadPosition();
            const size_t written = recorded.GetWritePosition();
            player.PlayRecorded(recorded.GetReadDataPointer(0), written);
            EXPECT_EQ(log.Count(c.error), 1) << c.name;
            EXPECT_TRUE(device.GetOperations().empty()) << c.name;
        }
        (void)client;
    }

    // ---------------------------------------------------------------------------------------
    // Faults.

    class ConstantBlockRecorder : public GfxDeviceRecorder
    {
      public:
        ConstantBlockRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}
        void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, uint64_t dataSize,
                                          const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                          const int32_t* bindPoints) override
        {
            GfxDeviceRecorder::UpdateComputeConstantBuffers(count, ids, dirtyMask, dataSize, data, sizes, offsets,
                                                            bindPoints);
            received.assign(data, data + dataSize);
            lastOffset = count > 1 ? offsets[1] : 0;
        }
        std::vector<uint8_t> received;
        uint32_t lastOffset = 0;
    };

    // A constant-buffer block crosses to the render thread as its owner sized it, also when an
    // entry is another buffer's range far past the block (a buffer supplied from outside).
    TEST_F(GfxThreadedClientTest, AConstantBlockCrossesAsItsOwnerSizedIt)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            ConstantBlockRecorder* real = KOLVI_NEW(ConstantBlockRecorder, kMemGfxDevice)();
            GfxDeviceClient& client = StartClient(mode, real);
            std::vector<uint8_t> block(32);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = uint8_t(i + 1);
            const uint32_t ids[2] = {5, 6}, sizes[2] = {32, 256}, offsets[2] = {0, 1 << 20};
            const int32_t binds[2] = {0, int32_t(0x80000001u)};
            client.UpdateComputeConstantBuffers(2, ids, 3, block.size(), block.data(), sizes, offsets, binds);
            client.FlushRendering();
            EXPECT_EQ(real->received, block);
            EXPECT_EQ(real->lastOffset, uint32_t(1 << 20));
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxThreadedClientTest, MoreThanSixteenComputeConstantBuffersAreRefused)
    {
        GfxDeviceClient& client = StartThreaded();
        uint32_t sizes[17] = {};
        uint32_t ids[17] = {};
        const uint8_t data[16] = {};
        uint32_t offsets[17] = {};
        int32_t binds[17] = {};
        log.Clear();
        client.CreateComputeConstantBuffers(17, sizes, ids);
        client.UpdateComputeConstantBuffers(17, ids, 1, sizeof(data), data, sizes, offsets, binds);
        client.DestroyComputeConstantBuffers(17, ids);
        EXPECT_EQ(log.Count("at most 16 constant buffers in one call"), 3);
        for (const std::string& line : Replayed())
            EXPECT_EQ(line.find("ComputeConstantBuffers"), std::string::npos) << line;
        client.CreateComputeConstantBuffers(16, sizes, ids);
        EXPECT_EQ(log.Count("at most 16 constant buffers in one call"), 3);
    }

    TEST_F(GfxThreadedClientTest, ARandomWriteTargetIsActiveOnlyWhileSetAndOnADeviceThatHasThem)
    {
        struct Case
        {
            GfxThreadingMode mode;
            int32_t maxTargets;
        } cases[] = {{kGfxThreadingModeUnthreadedClient, 8},
                     {kGfxThreadingModeThreadedClient, 8},
                     {kGfxThreadingModeUnthreadedClient, 0},
                     {kGfxThreadingModeThreadedClient, 0}};
        for (const Case& c : cases)
        {
            GfxDeviceClient& client = StartClient(c.mode);
            GetGraphicsCaps().maxRandomWriteTargets = c.maxTargets;
            const bool capable = c.maxTargets > 0;
            EXPECT_FALSE(client.HasActiveRandomWriteTarget()) << c.mode << " " << c.maxTargets;
            client.SetRandomWriteTargetTexture(1, TextureID(12));
            EXPECT_EQ(client.HasActiveRandomWriteTarget(), capable) << c.mode << " " << c.maxTargets;
            client.ClearRandomWriteTargets();
            EXPECT_FALSE(client.HasActiveRandomWriteTarget()) << c.mode << " " << c.maxTargets;
            client.SetRandomWriteTargetBuffer(0, nullptr);
            EXPECT_EQ(client.HasActiveRandomWriteTarget(), capable) << c.mode << " " << c.maxTargets;
            DestroyGfxDevice();
            ResetGraphicsCaps();
        }
    }

    // The client keeps its own statistics record as a device does (the main thread's side of
    // the frame), whichever path the commands take.
    TEST_F(GfxThreadedClientTest, TheClientsStatisticsFrameRunsSavesAndRestoresOnItsOwnRecord)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            GfxDeviceClient& client = StartClient(mode);
            DeviceFrameStats& stats = client.GetFrameStats();
            client.BeginFrameStats();
            EXPECT_TRUE(stats.running) << mode;
            stats.frameStartTime -= 0.25;
            client.EndFrameStats();
            EXPECT_FALSE(stats.running) << mode;
            EXPECT_GE(stats.accumulatedFrameTime, 0.2f) << mode << ": the elapsed time is added";
            stats.counters.renderTextureBytes = 100;
            client.SaveStats();
            stats.counters.renderTextureBytes = 7;
            client.RestoreStats();
            EXPECT_EQ(stats.counters.renderTextureBytes, 100u) << mode;
            client.ResetFrameStats();
            EXPECT_EQ(stats.counters.renderTextureBytes, 0u) << mode;
            EXPECT_EQ(stats.accumulatedFrameTime, 0.0f) << mode << ": the frame time is cleared with the counters";
            DestroyGfxDevice();
        }
    }

    // The render thread takes its waits for commands out of the real device's frame time,
    // and never below zero: a frame the real device timed short stays at 0.
    TEST_F(GfxThreadedClientTest, TheRenderThreadsFrameTimeNeverGoesBelowZero)
    {
        GfxDeviceClient& client = StartThreaded();
        client.BeginFrameStats();
        client.FlushRendering();
        // The real device's frame started in the future: its own elapsed time is negative.
        m_Real->GetFrameStats().frameStartTime += 10.0;
        client.EndFrameStats();
        client.FlushRendering();
        EXPECT_EQ(m_Real->GetFrameStats().accumulatedFrameTime, 0.0f);
    }

    // A wait on no job writes nothing; a wait on a job travels and leaves the caller's fence
    // at no job. A staged write that wrote no bytes sends nothing (its staging is still freed:
    // the sanitizer build sees a leak otherwise).
    TEST_F(GfxThreadedClientTest, WaitsOnNoJobAndEmptyWritesSendNothing)
    {
        GfxDeviceClient& client = StartThreaded();
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* buffer = client.CreateBuffer(desc);
        Replayed();
        m_Real->ClearLog();

        GeometryJobFenceNumber none = kInvalidGeometryJobFence;
        client.WaitOnGeometryJob(none);
        EXPECT_EQ(none, kInvalidGeometryJobFence);
        ASSERT_NE(client.BeginBufferWrite(buffer, 0, 0), nullptr);
        client.EndBufferWrite(buffer, 0);
        // The recorder also lists the client asking it for a mapping of its own.
        const auto sent = [this]()
        {
            std::vector<std::string> lines;
            for (const std::string& line : Replayed())
                if (line.rfind("BeginBufferWriteThreadable(", 0) != 0)
                    lines.push_back(line.substr(0, line.find('(')));
            m_Real->ClearLog();
            return lines;
        };
        EXPECT_EQ(sent(), std::vector<std::string>());

        GeometryJobFenceNumber job = 7;
        client.WaitOnGeometryJob(job);
        EXPECT_EQ(job, kInvalidGeometryJobFence) << "the client clears the fence itself";
        EXPECT_EQ(sent(), std::vector<std::string>{"WaitOnGeometryJob"});
        client.DeleteBuffer(buffer);
    }

    TEST_F(GfxThreadedClientTest, ABufferDeletedWhileWrittenWritesNothingAndSaysSoOnce)
    {
        GfxDeviceClient& client = StartThreaded();
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* buffer = client.CreateBuffer(desc);
        void* staging = client.BeginBufferWrite(buffer, 0, 0);
        ASSERT_NE(staging, nullptr);
        std::memset(staging, 3, 64);
        client.DeleteBuffer(buffer);
        log.Clear();
        client.EndBufferWrite(buffer, 64);
        client.EndBufferWrite(buffer, 64);
        EXPECT_EQ(log.Count("the buffer was deleted while it was being written"), 1);
        for (const std::string& line : Replayed())
            EXPECT_EQ(line.rfind("BeginBufferWrite(", 0), std::string::npos) << line;
    }

    // A write's bytes reach the buffer only when both the range the caller mapped and the
    // bytes it wrote lie inside the buffer; otherwise the render thread says so and writes
    // nothing (a direct device refuses such a mapping from the start).
    TEST_F(GfxThreadedClientTest, AStagedWriteOutsideItsBufferIsRefusedWithTheError)
    {
        const struct Case
        {
            const char* name;
            size_t offset, size, written;
            bool stored;
        } cases[] = {
            {"the whole buffer", 0, 0, 64, true},
            {"the second half", 32, 32, 32, true},
            {"part of a mapping that ends at the end", 32, 32, 16, true},
            {"a mapping past the end, the bytes inside", 32, 64, 16, false},
            {"a mapping and bytes past the end", 32, 64, 64, false},
            {"a mapping one byte past the end", 8, 57, 8, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GfxDeviceClient& client = StartThreaded();
            GfxBufferDesc desc;
            desc.size = 64;
            desc.target = kGfxBufferTargetVertex;
            GfxBuffer* buffer = client.CreateBuffer(desc);
            client.FlushRendering();
            std::memset(m_Real->BeginBufferWrite(buffer, 0, 0), 0, 64);
            uint8_t* staging = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, c.offset, c.size));
            ASSERT_NE(staging, nullptr);
            std::memset(staging, 7, c.written);
            log.Clear();
            client.EndBufferWrite(buffer, c.written);
            client.FlushRendering();
            EXPECT_EQ(log.Count("Illegal offset/size in BeginBufferWrite()"), c.stored ? 0 : 1);
            const uint8_t* stored = static_cast<const uint8_t*>(m_Real->BeginBufferWrite(buffer, 0, 0));
            EXPECT_EQ(stored[c.offset], c.stored ? 7 : 0);
            // The last byte written that lies inside the buffer: a refused write may reach past it.
            EXPECT_EQ(stored[std::min(c.offset + c.written, size_t(64)) - 1], c.stored ? 7 : 0);
            if (c.offset > 0)
            {
                EXPECT_EQ(stored[c.offset - 1], 0);
            }
            client.DeleteBuffer(buffer);
            DestroyGfxDevice();
        }
    }

    // Fills every item's vertices with 0x5A.
    void FillItemVertices(void* data, unsigned index)
    {
        DynamicVBOGeometryJobItem& item = static_cast<DynamicVBOGeometryJobData*>(data)->items[index];
        if (item.vertexWrite != nullptr)
            std::memset(item.vertexWrite, 0x5A, item.vertexCount * item.vertexStride);
    }

    // Fence numbers restart every frame while the render thread runs a frame behind, so the
    // main thread and the render thread hold jobs of the same numbers at once. Each side must
    // finish only its own jobs: a job staged on the main thread sends its bytes through the
    // stream before its draw, and a job the render thread scheduled is finished by the render
    // thread, whichever side waits first on that number. A buffer the render thread's device
    // keeps mapped (the particle geometry pool's) is written by jobs the main thread schedules:
    // only the end of its write travels, before the draw.
    TEST_F(GfxThreadedClientTest, EachThreadFinishesOnlyTheGeometryJobsItScheduled)
    {
        enum class Opened
        {
            ThroughTheClient,
            ByTheRenderThread, // the job writes through the pointer the real device gave
            NotYet,            // the render thread's job maps the range itself
        };
        const struct Case
        {
            const char* name;
            Opened opened;
            bool otherSideWaits; // the side that did not schedule waits on the number first
        } cases[] = {
            {"staged, drawn", Opened::ThroughTheClient, false},
            {"staged, the render thread waits on its number before the draw", Opened::ThroughTheClient, true},
            {"mapped by the render thread, drawn", Opened::ByTheRenderThread, false},
            {"mapped by the render thread, the render thread waits on its number first", Opened::ByTheRenderThread,
             true},
            {"render thread's, drawn", Opened::NotYet, false},
            {"render thread's, the main thread waits on every number of the frame first", Opened::NotYet, true},
        };
        for (const Case& c : cases)
        {
            GfxDeviceClient& client = StartThreaded();
            GfxBufferDesc desc;
            desc.size = 48;
            desc.target = kGfxBufferTargetVertex;
            GfxBuffer* buffer = client.CreateBuffer(desc);
            std::memset(m_Real->BeginBufferWrite(buffer, 0, 0), 0, 48);
            DynamicVBOGeometryJobItem item = {};
            item.vertexCount = 4;
            item.vertexStride = 12;
            DynamicVBOGeometryJobData data{&item};
            const bool staged = c.opened != Opened::NotYet;
            void* mapped = nullptr;
            if (c.opened == Opened::ThroughTheClient)
                mapped = client.BeginBufferWrite(buffer, 0, 48);
            else if (c.opened == Opened::ByTheRenderThread)
            {
                client.FlushRendering();
                mapped = m_Real->BeginBufferWrite(buffer, 0, 0);
            }
            GeometryBufferRef vertexRef{buffer, 1, 0, mapped};
            const GeometryJobFenceNumber fence = 3;
            client.ScheduleDynamicVBOGeometryJobs(fence, &FillItemVertices, nullptr, &data, 1, &vertexRef, nullptr);
            client.FlushRendering(); // the render thread has scheduled its job
            m_Real->ClearLog();
            if (c.otherSideWaits && staged)
            {
                GeometryJobFenceNumber renderThreadWait = fence;
                client.WaitOnGeometryJob(renderThreadWait);
                client.FlushRendering();
            }
            if (c.otherSideWaits && !staged)
                client.WaitOnAllGeometryJobs(fence + 1);
            VertexChannelsInfo channels;
            channels.channels[0] = ChannelInfo{0, 0, 0, 3};
            DrawBuffersRange range;
            range.vertexCount = 4;
            client.DrawGeometryJobBuffers(vertexRef, 12, GeometryBufferRef(), 0, fence, &range, 1,
                                          client.GetVertexDeclaration(channels));
            client.WaitOnAllGeometryJobs(fence + 1);
            std::vector<std::string> finished;
            for (const std::string& line : Replayed())
                if (line.rfind("EndBufferWrite", 0) == 0 || line.rfind("DrawBuffers(", 0) == 0)
                    finished.push_back(line.substr(0, line.find('(')) +
                                       (line.find("bytesWritten=48") != std::string::npos ? " 48" : ""));
            EXPECT_EQ(finished, (std::vector<std::string>{"EndBufferWrite 48", "DrawBuffers"})) << c.name;
            const uint8_t* stored = static_cast<const uint8_t*>(m_Real->BeginBufferWrite(buffer, 0, 0));
            EXPECT_EQ(stored[0], 0x5A) << c.name;
            EXPECT_EQ(stored[47], 0x5A) << c.name;
            client.DeleteBuffer(buffer);
            DestroyGfxDevice();
        }
    }

    TEST_F(GfxThreadedClientTest, ARenderTextureReleasedRightAfterDrawingIsFreedAfterItsLastUse)
    {
        GfxDeviceClient& client = StartThreaded();
        for (int round = 0; round < 50; ++round)
        {
            RenderSurfaceHandle color =
                client.CreateRenderColorSurface(TextureID(800), 16, 16, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
            RenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = color;
            ApplyRenderTargetSetup(client, setup);
            client.Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
            client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            RenderTargetSetup back;
            back.colorCount = 1;
            back.color[0] = client.GetBackBufferColorSurface();
            ApplyRenderTargetSetup(client, back);
            client.DestroyRenderSurface(color);
        }
        const std::vector<std::string> operations = Replayed();
        // Every surface is deallocated after the draw into it.
        int deallocs = 0;
        for (const std::string& line : operations)
            deallocs += line.rfind("DeallocRenderSurface(", 0) == 0 ? 1 : 0;
        EXPECT_EQ(deallocs, 50);
    }

    // ---------------------------------------------------------------------------------------
    // The dynamic geometry buffer: chunks written on the main thread reach the real device's
    // buffer on the render thread with the counts written.

    TEST_F(GfxThreadedClientTest, DynamicChunksCrossTheStreamWithTheCountsWritten)
    {
        const ScopedGfxDeviceServices savedServices;
        InstallDynamicVBOService();
        struct Case
        {
            const char* name;
            uint32_t vertices, indices; // asked for
            uint32_t vertexWritten, indexWritten;
            // What the render thread's buffer receives: the bytes written, and the draw.
            std::vector<std::string> writes;
            const char* draw; // null: nothing drawn
        } cases[] = {
            {"vertices and indices",
             8,
             12,
             8,
             12,
             {"bytesWritten=96", "bytesWritten=24"},
             "indices=12 base=0 firstVertex=0 vertices=8"},
            {"fewer written than asked",
             8,
             12,
             4,
             6,
             {"bytesWritten=48", "bytesWritten=12"},
             "indices=6 base=0 firstVertex=0 vertices=4"},
            {"indices asked, none written: dropped", 8, 12, 8, 0, {}, nullptr},
            {"no indices asked", 8, 0, 8, 0, {"bytesWritten=96"}, "indices=0 base=0 firstVertex=0 vertices=8"},
            {"nothing written", 8, 0, 0, 0, {}, nullptr},
        };
        for (const Case& c : cases)
        {
            GfxDeviceClient& client = StartThreaded();
            DynamicVBO* vbo = client.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(vbo->GetChunkIndex16(12, c.vertices, c.indices, kPrimitiveTriangles, &vertices, &indices));
            ASSERT_NE(vertices, nullptr);
            EXPECT_EQ(indices != nullptr, c.indices != 0);
            std::memset(vertices, 1, size_t(c.vertices) * 12);
            if (indices != nullptr)
                std::memset(indices, 0, size_t(c.indices) * 2);
            vbo->ReleaseChunk(c.vertexWritten, c.indexWritten);
            vbo->DrawChunk(nullptr);
            std::vector<std::string> writes;
            int draws = 0;
            for (const std::string& line : Replayed())
            {
                if (line.rfind("EndBufferWrite(", 0) == 0)
                    writes.push_back(
                        line.substr(line.find("bytesWritten="), line.size() - line.find("bytesWritten=") - 1));
                if (line.rfind("DrawBuffers(", 0) == 0)
                {
                    ++draws;
                    EXPECT_NE(c.draw, nullptr) << c.name << ": " << line;
                    if (c.draw != nullptr)
                    {
                        EXPECT_NE(line.find(c.draw), std::string::npos) << c.name << ": " << line;
                    }
                }
            }
            EXPECT_EQ(writes, c.writes) << c.name;
            EXPECT_EQ(draws, c.draw != nullptr ? 1 : 0) << c.name;
            DestroyGfxDevice();
        }
    }

    // A chunk taken while the client serializes is released and drawn through the stream even
    // when the main thread takes the device between taking and drawing it: its bytes are in
    // the client's scratch, which the real buffer never saw.
    TEST_F(GfxThreadedClientTest, AChunkFollowsThePathItWasTakenOn)
    {
        const ScopedGfxDeviceServices savedServices;
        InstallDynamicVBOService();
        GfxDeviceClient& client = StartThreaded();
        DynamicVBO* vbo = client.GetDynamicVBO();
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo->GetChunkIndex16(12, 8, 12, kPrimitiveTriangles, &vertices, &indices));
        std::memset(vertices, 1, 8 * 12);
        std::memset(indices, 0, 12 * 2);
        client.AcquireThreadOwnership();
        ASSERT_FALSE(client.IsSerializing());
        vbo->ReleaseChunk(8, 12);
        vbo->DrawChunk(nullptr);
        client.ReleaseThreadOwnership();
        std::vector<std::string> writes;
        int draws = 0;
        for (const std::string& line : Replayed())
        {
            if (line.rfind("EndBufferWrite(", 0) == 0)
                writes.push_back(line.substr(line.find("bytesWritten=")));
            draws += line.rfind("DrawBuffers(", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(writes, (std::vector<std::string>{"bytesWritten=96)", "bytesWritten=24)"}));
        EXPECT_EQ(draws, 1);
    }

    // The chunks the threaded buffer refuses or drops send nothing and leave the stream in
    // step; a direct client's chunks go to the real buffer unchanged.
    TEST_F(GfxThreadedClientTest, DynamicChunksThatAreEmptyOrRefusedSendNothingAndADirectClientGoesStraightThrough)
    {
        const ScopedGfxDeviceServices savedServices;
        InstallDynamicVBOService();
        auto count = [](const std::vector<std::string>& lines, const char* prefix)
        {
            int n = 0;
            for (const std::string& line : lines)
                n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return n;
        };
        {
            GfxDeviceClient& client = StartThreaded();
            DynamicVBO* vbo = client.GetDynamicVBO();
            void* vertices = &client;
            void* indices = &client;
            EXPECT_TRUE(vbo->GetChunkIndex16(12, 0, 0, kPrimitiveTriangles, &vertices, &indices));
            EXPECT_EQ(vertices, nullptr);
            EXPECT_EQ(indices, nullptr);
            vbo->ReleaseChunk(0, 0);
            vbo->DrawChunk(nullptr);

            // A chunk whose size does not fit 32 bits is refused, and its release sends nothing.
            vertices = indices = &client;
            EXPECT_FALSE(vbo->GetChunk(0x10000, 0x10001, 2, 0, kPrimitiveTriangles, &vertices, &indices));
            EXPECT_EQ(vertices, nullptr);
            EXPECT_EQ(indices, nullptr);
            vbo->ReleaseChunk(10, 0);
            vbo->DrawChunk(nullptr);
            // The stream is still in step: a chunk after them arrives whole.
            ASSERT_TRUE(vbo->GetChunkIndex16(12, 4, 0, kPrimitiveTriangles, &vertices, &indices));
            std::memset(vertices, 3, 48);
            vbo->ReleaseChunk(4, 0);
            vbo->DrawChunk(nullptr);
            const std::vector<std::string> replayed = Replayed();
            EXPECT_EQ(count(replayed, "EndBufferWrite("), 1);
            EXPECT_EQ(count(replayed, "DrawBuffers("), 1);
            DestroyGfxDevice();
        }
        {
            GfxDeviceClient& client = StartClient(kGfxThreadingModeDirectDevice);
            ASSERT_FALSE(client.IsSerializing());
            DynamicVBO* vbo = client.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(vbo->GetChunkIndex16(12, 8, 6, kPrimitiveTriangles, &vertices, &indices));
            EXPECT_NE(vertices, nullptr);
            EXPECT_NE(indices, nullptr);
            std::memset(vertices, 1, 96);
            std::memset(indices, 0, 12);
            vbo->ReleaseChunk(8, 6);
            vbo->DrawChunk(nullptr);
            const std::vector<std::string> replayed = Replayed();
            EXPECT_EQ(count(replayed, "EndBufferWrite("), 2) << "the vertex and the index buffer";
            ASSERT_EQ(count(replayed, "DrawBuffers("), 1);
            for (const std::string& line : replayed)
            {
                if (line.rfind("DrawBuffers(", 0) == 0)
                {
                    EXPECT_NE(line.find("indices=6 base=0 firstVertex=0 vertices=8"), std::string::npos) << line;
                }
            }
            DestroyGfxDevice();
        }
    }

    // Resetting the buffers crosses the stream and frees the real buffer's pool on the render
    // thread; a real device without a valid state takes neither the chunk nor its draw.
    TEST_F(GfxThreadedClientTest, DynamicBufferResetsCrossTheStreamAndAnInvalidDeviceDropsTheChunk)
    {
        const ScopedGfxDeviceServices savedServices;
        InstallDynamicVBOService();
        auto sendChunk = [](DynamicVBO& vbo)
        {
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(vbo.GetChunkIndex16(12, 4, 0, kPrimitiveTriangles, &vertices, &indices));
            std::memset(vertices, 3, 48);
            vbo.ReleaseChunk(4, 0);
            vbo.DrawChunk(nullptr);
        };
        auto has = [](const std::vector<std::string>& lines, const char* prefix)
        {
            for (const std::string& line : lines)
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        };
        {
            GfxDeviceClient& client = StartThreaded();
            sendChunk(*client.GetDynamicVBO());
            std::vector<std::string> replayed = Replayed();
            ASSERT_TRUE(has(replayed, "DrawBuffers("));
            EXPECT_FALSE(has(replayed, "DeleteBuffer("));
            client.GetDynamicVBO()->ReleaseTransientBuffers();
            replayed = Replayed();
            EXPECT_TRUE(has(replayed, "DeleteBuffer(")) << "the real buffer's pool is freed";
            DestroyGfxDevice();
        }
        {
            InvalidStateRecorder* real = KOLVI_NEW(InvalidStateRecorder, kMemGfxDevice)();
            real->valid = false;
            GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
            sendChunk(*client.GetDynamicVBO());
            const std::vector<std::string> replayed = Replayed();
            EXPECT_FALSE(has(replayed, "BeginBufferWrite("));
            EXPECT_FALSE(has(replayed, "DrawBuffers("));
            DestroyGfxDevice();
        }
    }

    // ---------------------------------------------------------------------------------------
    // The render thread's autorelease pools.

    // A recorder that counts the draws it receives inside and outside an autorelease pool
    // (render thread only; read after a blocking call).
    class PoolCountingRecorder : public GfxDeviceRecorder
    {
      public:
        bool RunInAutoreleasePool(bool (*run)(void* context), void* context) override
        {
            ++m_Depth;
            const bool ended = GfxDeviceRecorder::RunInAutoreleasePool(run, context);
            --m_Depth;
            return ended;
        }
        void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
        {
            ++(m_Depth == 1 ? drawsInOwnPool : drawsOutside);
            GfxDeviceRecorder::DrawNullGeometry(topology, vertexCount, instanceCount);
        }
        int drawsInOwnPool = 0;
        int drawsOutside = 0;

      private:
        int m_Depth = 0;
    };

    TEST_F(GfxThreadedClientTest, OnMetalEveryReplayedCommandRunsInAPoolOfItsOwn)
    {
        const struct Case
        {
            const char* name;
            GfxDeviceRenderer renderer;
            bool pools;
        } cases[] = {
            {"Metal", kGfxRendererMetal, true},
            {"OpenGL ES", kGfxRendererOpenGLES3x, false},
        };
        for (const Case& c : cases)
        {
            PoolCountingRecorder* real = KOLVI_NEW(PoolCountingRecorder, kMemGfxDevice)();
            real->SetRendererForTests(c.renderer);
            GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
            for (int i = 0; i < 3; ++i)
                client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            client.FlushRendering();
            EXPECT_EQ(real->drawsInOwnPool, c.pools ? 3 : 0) << c.name;
            EXPECT_EQ(real->drawsOutside, c.pools ? 0 : 3) << c.name;
            DestroyGfxDevice();
        }
    }

    // The render thread refreshes the statistics the client reads from the real device's own,
    // without asking the device; the client reads what the previous refresh found.
    TEST_F(GfxThreadedClientTest, SyncingStatisticsReadsTheRealDevicesWithoutCallingIt)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartClient(mode);
            client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            client.SyncStats();
            const std::vector<std::string> replayed = Replayed();
            EXPECT_EQ(std::count(replayed.begin(), replayed.end(), std::string("SyncStats()")), 0);
            // Threaded, the second read gives what the render thread's refresh found.
            client.SyncStats();
            EXPECT_EQ(client.GetFrameStats().counters.drawCalls, m_Real->GetFrameStats().counters.drawCalls);
            EXPECT_EQ(client.GetFrameStats().counters.drawCalls, 1u);
            DestroyGfxDevice();
        }
    }

    // A recorder that keeps the first byte of the first vertex of every draw.
    class FirstByteRecorder : public GfxDeviceRecorder
    {
      public:
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            GfxDeviceRecorder::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges,
                                           rangeCount, vertexDecl);
            const size_t offset = size_t(ranges[0].baseVertex + ranges[0].firstVertex) * vertexStrides[0];
            const uint8_t* bytes = static_cast<const uint8_t*>(BeginBufferWrite(vertexBuffers[0], offset, 1));
            firstBytes.push_back(bytes != nullptr ? bytes[0] : 0);
        }
        std::vector<int> firstBytes;
    };

    // Unthreaded, a display list still carries the dynamic geometry it recorded: called after the
    // frame's chunk memory was handed out again, it draws its own vertices, not the new ones.
    TEST_F(GfxThreadedClientTest, AnUnthreadedDisplayListCarriesItsDynamicGeometry)
    {
        const ScopedGfxDeviceServices savedServices;
        InstallDynamicVBOService();
        auto sendChunk = [](DynamicVBO& vbo, uint8_t value)
        {
            void* vertices = nullptr;
            void* indices = nullptr;
            ASSERT_TRUE(vbo.GetChunkIndex16(12, 4, 0, kPrimitiveTriangles, &vertices, &indices));
            std::memset(vertices, value, 48);
            vbo.ReleaseChunk(4, 0);
            vbo.DrawChunk(nullptr);
        };
        FirstByteRecorder* real = KOLVI_NEW(FirstByteRecorder, kMemGfxDevice)();
        GfxDeviceClient& client = StartClient(kGfxThreadingModeUnthreadedClient, real);
        ASSERT_TRUE(client.BeginRecording());
        sendChunk(*client.GetDynamicVBO(), 3);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        ASSERT_NE(list, nullptr);
        // The frame ends: the chunk memory is handed out again and filled with other vertices.
        client.GetDynamicVBO()->ReleaseTransientBuffers();
        real->GetDynamicVBO()->ReleaseTransientBuffers();
        sendChunk(*client.GetDynamicVBO(), 7);
        list->Call(nullptr);
        list->Release();
        EXPECT_EQ(real->firstBytes, (std::vector<int>{3, 7, 3}));
        DestroyGfxDevice();
    }

    // A device grows a default vertex stream by deleting the one in its slot. A client that
    // took the real device's streams into its slots (as the built-in buffer flag asks) would
    // delete them under the real device, which still draws with them and deletes them again
    // at shutdown: the client makes streams of its own instead.
    TEST_F(GfxThreadedClientTest, AClientGrowsDefaultStreamsOfItsOwnAndLeavesTheRealDevicesAlone)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool savedDefaults = caps.hasDefaultVertexAttributes;
        const uint32_t savedFlags = caps.builtinBufferFlags;
        caps.hasDefaultVertexAttributes = false;
        caps.builtinBufferFlags = 5;
        auto deletes = [](GfxDeviceRecorder& device, GfxBuffer* buffer)
        {
            const std::string line = "DeleteBuffer(buffer=" + device.NameOf(buffer) + ")";
            const std::vector<std::string> operations = device.GetOperations();
            return std::count(operations.begin(), operations.end(), line);
        };
        {
            GfxDeviceRecorder holder;
            GfxBuffer* held = holder.GetDefaultVertexBuffer(0, 0);
            ASSERT_NE(held, nullptr);
            // (The new stream may take the freed one's address.)
            EXPECT_GE(holder.GetDefaultVertexBuffer(0, 100)->GetBufferSize(), 100u * 20u);
            EXPECT_EQ(deletes(holder, held), 1) << "growing deletes the stream in the slot";
        }
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceRecorder* real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)();
            GfxBuffer* realStreams[2] = {real->GetDefaultVertexBuffer(0, 0), real->GetDefaultVertexBuffer(1, 0)};
            GfxDeviceClient& client = StartClient(mode, real);
            for (int kind = 0; kind < 2; ++kind)
            {
                GfxBuffer* grown = client.GetDefaultVertexBuffer(kind, 100);
                ASSERT_NE(grown, nullptr);
                EXPECT_NE(grown, realStreams[kind]);
                EXPECT_NE(client.GetDefaultVertexBuffer(kind, 200), realStreams[kind]);
            }
            client.FlushRendering();
            for (int kind = 0; kind < 2; ++kind)
            {
                EXPECT_EQ(deletes(*real, realStreams[kind]), 0) << kind;
                EXPECT_EQ(real->GetDefaultVertexBuffer(kind, 0), realStreams[kind]) << kind;
            }
            DestroyGfxDevice();
        }
        caps.hasDefaultVertexAttributes = savedDefaults;
        caps.builtinBufferFlags = savedFlags;
    }

    // ---------------------------------------------------------------------------------------
    // Display lists.

    // A recorder that makes plain programs and keeps the vertex stage's prepared values of
    // every program binding it receives (`valueSize` bytes of them).
    class ValueKeepingRecorder : public GfxDeviceRecorder
    {
      public:
        GpuProgram* CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                     GpuProgramCreationOutput& output) override
        {
            delete GfxDeviceRecorder::CreateGpuProgram(programType, data, size, output);
            return new GpuProgram();
        }
        void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                  const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                  const uint8_t* const values[kShaderTypeCount]) override
        {
            GfxDeviceRecorder::SetShadersThreadable(programs, parameters, values);
            if (values[kShaderVertex] != nullptr)
                blocks.emplace_back(values[kShaderVertex], values[kShaderVertex] + valueSize);
        }
        size_t valueSize = 0;
        std::vector<std::vector<uint8_t>> blocks;
    };

    // Display lists over real property sheets and the sheets' lookup.
    class GfxDisplayListTest : public GfxThreadedClientTest
    {
      protected:
        void SetUp() override
        {
            GfxThreadedClientTest::SetUp();
            m_Lookup.emplace(&ShaderPropertyLookup::Get());
            m_Names.emplace(&ShaderPropertyNameService::Get());
            InitializeFastPropertyNames();
            InstallShaderPropertyLookup();
        }
        void TearDown() override
        {
            Finish();
            GfxThreadedClientTest::TearDown();
            m_Lookup.reset();
            m_Names.reset();
        }

        // A client of the mode whose program reads a value of every patched kind from the
        // second sheet, one of its own from the material, a missing matrix and a built-in.
        GfxDeviceClient& StartWithProgram(GfxThreadingMode mode)
        {
            ValueKeepingRecorder* real = KOLVI_NEW(ValueKeepingRecorder, kMemGfxDevice)();
            m_Recorder = real;
            GfxDeviceClient& client = StartClient(mode, real);
            m_Program =
                std::make_unique<ShaderSubProgram>("listed", 0, std::vector<uint8_t>(), nullptr, ShaderKeywordSet());
            GpuProgramParamRecord& parameters = m_Program->GetParameters();
            parameters.AddVectorParam("_Scale", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
            parameters.AddVectorParam("_Offsets", 1, 4, kShaderParamFloat, 4, -1, -1, nullptr);
            parameters.AddVectorParam("_Own", 2, 0, kShaderParamFloat, 4, -1, -1, nullptr);
            parameters.AddMatrixParam("_Xform", 3, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            parameters.AddMatrixParam("_Absent", 4, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            parameters.AddMatrixParam("kolvi_MatrixV", 5, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
            parameters.AddTextureParam("_MainTex", 0, 0, false, kTexDim2D, nullptr);
            parameters.AddBufferParam("_Data", 0, nullptr);
            parameters.Finalize();
            m_Program->CreateGpuProgram();
            m_Material.SetVector(FastPropertyName("_Own"), Vector4f(9, 9, 9, 9));
            dynamic_array<uint8_t> values(kMemTempAlloc);
            real->valueSize = parameters.PrepareValues(client, &m_Material, nullptr, values);
            client.FlushRendering();
            real->ClearLog();
            return client;
        }
        // The second sheet: complete (floats, two of the four vectors, a matrix, a texture, a
        // buffer) from `base`, or only the float.
        static void Fill(ShaderPropertySheet& sheet, float base, bool complete)
        {
            sheet.SetFloat(FastPropertyName("_Scale"), base);
            if (!complete)
                return;
            const Vector4f offsets[2] = {Vector4f(base, 1, 2, 3), Vector4f(base, 4, 5, 6)};
            sheet.SetArray(FastPropertyName("_Offsets"), kShaderPropVector, offsets, 2);
            sheet.SetMatrix(FastPropertyName("_Xform"), GfxTestTranslation(base, 2 * base, 3 * base));
            ShaderTextureSource texture;
            texture.textureID = int32_t(500 + base);
            sheet.SetTexture(TexturePropertyNames(FastPropertyName("_MainTex")), &texture);
            sheet.SetBuffer(FastPropertyName("_Data"), int32_t(70 + base));
        }
        // The program goes with the device it was made by.
        void Finish()
        {
            m_Program.reset();
            DestroyGfxDevice();
        }
        void Draw(GfxDevice& device, const ShaderPropertySheet& context)
        {
            ShaderSubProgram* programs[kShaderTypeCount] = {};
            programs[kShaderVertex] = m_Program.get();
            device.SetShadersMainThread(programs, &m_Material, &context);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }

        ValueKeepingRecorder* m_Recorder = nullptr;
        std::unique_ptr<ShaderSubProgram> m_Program;
        ShaderPropertySheet m_Material;

      private:
        std::optional<ScopedService<ShaderPropertyLookup>> m_Lookup;
        std::optional<ScopedService<ShaderPropertyNameService>> m_Names;
    };

    TEST_F(GfxDisplayListTest, AListCalledWithOtherValuesGivesTheCallsOfDrawingDirectly)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            ShaderPropertySheet first, second, partial;
            Fill(first, 1, true);
            Fill(second, 2, true);
            Fill(partial, 3, false);
            const ShaderPropertySheet* sheets[3] = {&first, &second, &partial};
            const Matrix4x4f views[3] = {GfxTestTranslation(0, 0, -1), GfxTestTranslation(0, 0, -2),
                                         GfxTestTranslation(0, 0, -3)};

            GfxDeviceClient& direct = StartWithProgram(mode);
            for (int i = 0; i < 3; ++i)
            {
                direct.SetViewMatrix(views[i]);
                Draw(direct, *sheets[i]);
            }
            const std::vector<std::string> directOperations = Compared(Replayed());
            const std::vector<std::vector<uint8_t>> directValues = m_Recorder->blocks;
            Finish();

            GfxDeviceClient& client = StartWithProgram(mode);
            client.SetViewMatrix(views[0]);
            ASSERT_TRUE(client.BeginRecording());
            EXPECT_TRUE(client.IsRecording());
            Draw(client, first);
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, &first)) << mode;
            ASSERT_NE(list, nullptr);
            EXPECT_FALSE(client.IsRecording());
            EXPECT_EQ(client.IsSerializing(), mode == kGfxThreadingModeThreadedClient);
            const ParamPatchList& patches = static_cast<ThreadedDisplayList*>(list)->GetPatches();
            // The float, the vectors, the three matrices, the texture and the buffer; the
            // material's own vector is recorded as it is.
            EXPECT_EQ(patches.floats.size(), 1u);
            EXPECT_EQ(patches.vectors.size(), 1u);
            EXPECT_EQ(patches.vectorElements, 4u);
            EXPECT_EQ(patches.matrices.size(), 3u);
            EXPECT_EQ(patches.textures.size(), 1u);
            EXPECT_EQ(patches.buffers.size(), 1u);
            for (int i = 1; i < 3; ++i)
            {
                client.SetViewMatrix(views[i]);
                list->Call(sheets[i]);
            }
            list->Release();
            EXPECT_EQ(Compared(Replayed()), directOperations) << mode;
            ASSERT_EQ(m_Recorder->blocks.size(), 3u) << mode;
            EXPECT_EQ(m_Recorder->blocks, directValues) << mode;
            EXPECT_NE(m_Recorder->blocks[0], m_Recorder->blocks[1]) << "the second call patched other values in";
            Finish();
        }
    }

    // A linked GLSL program stands for the vertex and the fragment stage together, wherever it
    // is bound; the client answers for both stages as the device would.
    // The client evaluates the built-in values into the stage blocks it sends, so after a
    // program binding on the render thread no built-in value waits there for upload.
    // Unthreaded, the client binds the program on the real device itself, to the same effect.
    TEST_F(GfxDisplayListTest, AProgramBoundOnTheRenderThreadLeavesNoBuiltinWaitingForUpload)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeThreadedClient, kGfxThreadingModeUnthreadedClient})
        {
            GfxDeviceClient& client = StartWithProgram(mode);
            client.SetViewMatrix(GfxTestTranslation(1, 2, 3));
            client.FlushRendering();
            ASSERT_TRUE(m_Recorder->GetBuiltinParamValues().IsDirty()) << mode;
            ShaderPropertySheet context;
            Fill(context, 1, true);
            Draw(client, context);
            client.FlushRendering();
            EXPECT_FALSE(m_Recorder->GetBuiltinParamValues().IsDirty()) << mode;
            client.SetViewMatrix(GfxTestTranslation(4, 5, 6));
            client.FlushRendering();
            EXPECT_TRUE(m_Recorder->GetBuiltinParamValues().IsDirty()) << mode << ": a later write marks them again";
            Finish();
        }
    }

    TEST_F(GfxDisplayListTest, AGlslProgramMakesTheVertexAndFragmentStagesActive)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
        {
            SCOPED_TRACE(int(mode));
            GfxDeviceClient& client = StartWithProgram(mode);
            m_Program->GetGpuProgram()->m_Kind = kGpuProgramKindGLSL;
            ShaderSubProgram* programs[kShaderTypeCount] = {};
            programs[kShaderFragment] = m_Program.get();
            client.SetShadersMainThread(programs, &m_Material, nullptr);
            EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
            EXPECT_TRUE(client.IsShaderActive(kShaderFragment));
            EXPECT_FALSE(client.IsShaderActive(kShaderGeometry));
            // A program of another kind makes only its own stage active.
            m_Program->GetGpuProgram()->m_Kind = kGpuProgramKindBase;
            client.SetShadersMainThread(programs, &m_Material, nullptr);
            EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
            EXPECT_TRUE(client.IsShaderActive(kShaderFragment));
            Finish();
        }
    }

    // The Null renderer makes no GPU programs: a pass's stage is bound there all the same, so
    // immediate-mode draws after a SetPass are not reported as lacking one.
    TEST_F(GfxDisplayListTest, WithoutAGpuProgramOnlyTheNullRendererBindsTheStage)
    {
        const struct Case
        {
            GfxDeviceRenderer renderer;
            bool bound;
        } cases[] = {{kGfxRendererNull, true}, {kGfxRendererOpenGLES3x, false}};
        for (const Case& c : cases)
            for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
            {
                SCOPED_TRACE(testing::Message() << "renderer " << int(c.renderer) << ", mode " << int(mode));
                GfxDeviceRecorder* real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)();
                real->SetRendererForTests(c.renderer);
                GfxDeviceClient& client = StartClient(mode, real);
                ShaderSubProgram programless("programless", 0, std::vector<uint8_t>(), nullptr, ShaderKeywordSet());
                ShaderSubProgram* programs[kShaderTypeCount] = {};
                programs[kShaderVertex] = &programless;
                client.SetShadersMainThread(programs, &m_Material, nullptr);
                EXPECT_EQ(client.IsShaderActive(kShaderVertex), c.bound);
                EXPECT_FALSE(client.IsShaderActive(kShaderHull));
                client.FlushRendering();
                DestroyGfxDevice();
            }
    }

    TEST_F(GfxDisplayListTest, ACallLeavesTheMirrorsAsItsCommandsLeaveTheDevice)
    {
        GfxDeviceClient& client = StartWithProgram(kGfxThreadingModeThreadedClient);
        ShaderPropertySheet sheet;
        Fill(sheet, 1, true);
        ShaderSubProgram* none[kShaderTypeCount] = {};
        client.SetShadersMainThread(none, nullptr, nullptr);
        ASSERT_TRUE(client.BeginRecording());
        // The recording starts from the main context's stages.
        EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
        Draw(client, sheet);
        client.SetStencilReference(5);
        EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, &sheet));
        client.SetShadersMainThread(none, nullptr, nullptr);
        client.SetStencilReference(1);
        EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
        list->Call(&sheet);
        EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
        EXPECT_EQ(client.GetStencilReference(), 5);
        list->Release();
    }

    // Unthreaded, geometry jobs run on the real device: they finish there before a texture they
    // may read is deleted.
    TEST_F(GfxThreadedClientTest, DeletingATextureUnthreadedFinishesTheRealDevicesGeometryJobsFirst)
    {
        GfxDeviceClient& client = StartClient(kGfxThreadingModeUnthreadedClient);
        client.DeleteTexture(TextureID(903));
        const std::vector<std::string> played = Replayed();
        auto starting = [&](const char* name)
        {
            return std::find_if(played.begin(), played.end(),
                                [&](const std::string& line) { return line.rfind(name, 0) == 0; });
        };
        ASSERT_NE(starting("DeleteTexture("), played.end());
        ASSERT_NE(starting("FinishPendingGeometryJobs("), played.end());
        EXPECT_LT(starting("FinishPendingGeometryJobs("), starting("DeleteTexture("));
    }

    TEST_F(GfxThreadedClientTest, RecordingsOfCallsReplayingCannotRepeatAreNotKept)
    {
        const struct Case
        {
            const char* name;
            std::function<void(GfxDevice&)> record;
            bool kept;
            std::vector<std::string> played; // what the device receives, in order
        } cases[] = {
            {"nothing", [](GfxDevice&) {}, true, {}},
            {"state and a draw",
             [](GfxDevice& d)
             {
                 d.SetWireframe(true);
                 d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
             },
             true,
             {"SetWireframe(", "DrawNullGeometry(", "BeforeDrawCall("}},
            {"an upload",
             [](GfxDevice& d)
             {
                 const uint8_t pixels[16] = {1, 2, 3, 4};
                 d.UploadTexture2D(TextureID(900), kTexDim2D, pixels, 16, 2, 2, GraphicsFormat(8), 1, 0);
                 d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
             },
             false,
             {"UploadTexture2D(", "DrawNullGeometry(", "BeforeDrawCall("}},
            {"a deleted texture", [](GfxDevice& d) { d.DeleteTexture(TextureID(901)); }, false, {"DeleteTexture("}},
            // Copying one buffer into another again gives the same contents: the list is kept.
            {"a buffer copy", [](GfxDevice& d) { d.CopyBuffer(nullptr, nullptr); }, true, {"CopyBuffer("}},
            {"a name", [](GfxDevice& d) { d.SetTextureName(TextureID(902), "canvas"); }, false, {"SetTextureName("}},
            // Waits and presents run where they would outside the recording: before what was
            // recorded (played at its end).
            {"a read-back",
             [](GfxDevice& d)
             {
                 d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
                 uint8_t pixels[4] = {};
                 d.ReadbackTexture(0, 0, 1, 1, pixels);
             },
             false,
             {"ReadbackTexture(", "DrawNullGeometry(", "BeforeDrawCall("}},
            {"a flush and a present",
             [](GfxDevice& d)
             {
                 d.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
                 d.FlushRendering();
                 d.PresentFrame();
             },
             false,
             {"FlushRendering()", "PresentFrame()", "DrawNullGeometry(", "BeforeDrawCall("}},
        };
        for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
            for (const Case& c : cases)
            {
                GfxDeviceClient& client = StartClient(mode);
                ASSERT_TRUE(client.BeginRecording());
                EXPECT_FALSE(client.BeginRecording()) << "one level only";
                c.record(client);
                GfxDisplayList* list = nullptr;
                EXPECT_EQ(client.EndRecording(&list, nullptr), c.kept) << c.name << " " << mode;
                EXPECT_EQ(list != nullptr, c.kept) << c.name;
                // Played once either way.
                const std::vector<std::string> played = Compared(Replayed());
                ASSERT_EQ(played.size(), c.played.size()) << c.name << " " << mode;
                for (size_t i = 0; i < played.size(); ++i)
                    EXPECT_EQ(played[i].rfind(c.played[i], 0), 0u) << c.name << ": " << played[i];
                if (list != nullptr)
                {
                    // A kept list played again gives the same calls.
                    m_Real->ClearLog();
                    list->Call(nullptr);
                    EXPECT_EQ(Compared(Replayed()), played) << c.name << " " << mode;
                    list->Release();
                }
                EXPECT_EQ(client.IsSerializing(), mode == kGfxThreadingModeThreadedClient) << c.name;
                DestroyGfxDevice();
            }
    }

    // A list without patches is called with its command and pointer alone, and still plays.
    // A recording begun while one is open is refused with its error; the open one goes on
    // and ends as a list of its own calls (a second recording would have taken over the
    // recording context under the first).
    TEST_F(GfxThreadedClientTest, ASecondRecordingIsRefusedAndTheOpenOneGoesOn)
    {
        GfxDeviceClient& client = StartThreaded();
        ASSERT_TRUE(client.BeginRecording());
        client.SetWireframe(true);
        log.Clear();
        EXPECT_FALSE(client.BeginRecording());
        EXPECT_EQ(log.Count("BeginRecording: a display list is being recorded already"), 1);
        EXPECT_TRUE(client.IsRecording());
        client.SetWireframe(false);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        EXPECT_FALSE(client.IsRecording());
        list->Call(nullptr);
        const std::vector<std::string> played = Replayed();
        EXPECT_EQ(std::count_if(played.begin(), played.end(),
                                [](const std::string& line) { return line.rfind("SetWireframe(", 0) == 0; }),
                  4)
            << "both calls at the end of the recording, both again when the list is called";
        list->Release();
    }

    TEST_F(GfxThreadedClientTest, CallingAListWithoutPatchesWritesOnlyTheCommandAndTheList)
    {
        GfxDeviceClient& client = StartThreaded();
        ASSERT_TRUE(client.BeginRecording());
        client.SetWireframe(true);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        ASSERT_TRUE(client.BeginRecording());
        ThreadedStreamBuffer& stream = client.GetCurrentStream();
        const size_t before = stream.GetWritePosition();
        list->Call(nullptr);
        EXPECT_EQ(stream.GetWritePosition() - before, 16u) << "the id, then the pointer at the next eight bytes";
        EXPECT_EQ(stream.ReadValueType<uint32_t>(), kGfxCmd_CallDisplayList);
        EXPECT_EQ(stream.ReadValueType<const void*>(8), static_cast<const void*>(list));
        stream.ResetReadPosition();
        GfxDisplayList* outer = nullptr;
        if (client.EndRecording(&outer, nullptr))
            outer->Release();
        list->Call(nullptr);
        const std::vector<std::string> played = Replayed();
        EXPECT_EQ(std::count_if(played.begin(), played.end(),
                                [](const std::string& line) { return line.rfind("SetWireframe(", 0) == 0; }),
                  3)
            << "at the end of its recording, inside the second one, and called";
        list->Release();
    }

    TEST_F(GfxThreadedClientTest, AListOutlivesItsCallersReferenceUntilItsCallsArePlayed)
    {
        GfxDeviceClient& client = StartThreaded();
        ASSERT_TRUE(client.BeginRecording());
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        client.InvokeWithDevice(&RenderThreadGate::Hold);
        RenderThreadGate::Entered().WaitForSignal();
        list->Call(nullptr);
        list->Call(nullptr);
        // Two calls wait behind the held render thread, each with a reference of its own.
        EXPECT_EQ(list->GetRefCount(), 3);
        list->Release();
        RenderThreadGate::Release().Signal();
        int draws = 0;
        for (const std::string& line : Replayed())
            draws += line.rfind("DrawNullGeometry(", 0) == 0 ? 1 : 0;
        EXPECT_EQ(draws, 3) << "played at the end of the recording, then twice";
    }

    // Keeps the pixels of the array uploads the render thread hands it.
    class ArrayPixelsRecorder : public GfxDeviceRecorder
    {
      public:
        void UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width, int height,
                                  int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
        {
            GfxDeviceRecorder::UploadTexture2DArray(texture, pixels, elementSize, width, height, depth, format,
                                                    mipCount, uploadFlags);
            slices.assign(pixels, pixels + elementSize * size_t(depth));
        }
        void UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge, int count,
                                    GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
        {
            GfxDeviceRecorder::UploadTextureCubeArray(texture, pixels, elementSize, edge, count, format, mipCount,
                                                      uploadFlags);
            faces.assign(pixels, pixels + elementSize * size_t(count) * 6);
        }
        void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size, int width,
                             int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
        {
            GfxDeviceRecorder::UploadTexture2D(texture, dim, pixels, size, width, height, format, mipCount,
                                               uploadFlags);
            plain.assign(pixels, pixels + size);
        }
        std::vector<uint8_t> slices, faces, plain;
    };

    // An array upload carries every slice (slice size x slice count) and a cube array every
    // face of every cube (face size x cube count x 6), and the caller may reuse its pixels as
    // soon as the call returns.
    TEST_F(GfxThreadedClientTest, ArrayUploadsCarryEverySliceAndFace)
    {
        ArrayPixelsRecorder* real = KOLVI_NEW(ArrayPixelsRecorder, kMemGfxDevice)();
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        std::vector<uint8_t> pixels(6144);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + i / 256);
        const std::vector<uint8_t> sent = pixels;
        client.UploadTexture2DArray(TextureID(910), pixels.data(), 1024, 16, 16, 6, GraphicsFormat(8), 1, 0);
        std::fill(pixels.begin(), pixels.end(), 0);
        client.UploadTextureCubeArray(TextureID(911), sent.data(), 256, 8, 2, GraphicsFormat(8), 1, 0);
        Replayed();
        EXPECT_EQ(6144u, real->slices.size());
        EXPECT_TRUE(real->slices == sent) << "the slices as they were when the call was made";
        ASSERT_EQ(3072u, real->faces.size());
        EXPECT_TRUE(std::equal(real->faces.begin(), real->faces.end(), sent.begin()));
    }

    // A whole-buffer update travels as a copy of the buffer's bytes whatever its flags, so the
    // caller may free or reuse its data as soon as the call returns.
    class BufferBytesRecorder : public GfxDeviceRecorder
    {
      public:
        BufferBytesRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}
        void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            GfxDeviceRecorder::UpdateBuffer(buffer, data, flags);
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            received.assign(bytes, bytes + buffer->GetBufferSize());
        }
        std::vector<uint8_t> received;
    };

    TEST_F(GfxThreadedClientTest, ABufferUpdateTravelsAsACopy)
    {
        BufferBytesRecorder* real = KOLVI_NEW(BufferBytesRecorder, kMemGfxDevice)();
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* buffer = client.CreateBuffer(desc);
        std::vector<uint8_t> data(64);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 3 + 1);
        const std::vector<uint8_t> sent = data;
        for (uint32_t flags : {0u, 1u})
        {
            client.UpdateBuffer(buffer, data.data(), flags);
            std::fill(data.begin(), data.end(), 0);
            Replayed();
            EXPECT_TRUE(real->received == sent) << flags;
            data = sent;
        }
        client.DeleteBuffer(buffer);
    }

    // An upload whose flags say the caller keeps its pixels (bit 0, every texture's default)
    // still travels as a copy: a texture that is not readable frees its pixels as soon as the
    // call returns, so a pointer would be read after it was freed.
    TEST_F(GfxThreadedClientTest, AnUploadTheCallerKeepsStillTravelsAsACopy)
    {
        ArrayPixelsRecorder* real = KOLVI_NEW(ArrayPixelsRecorder, kMemGfxDevice)();
        GfxDeviceClient& client = StartClient(kGfxThreadingModeThreadedClient, real);
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 5 + 3);
        const std::vector<uint8_t> sent = pixels;
        client.UploadTexture2D(TextureID(912), kTexDim2D, pixels.data(), pixels.size(), 16, 16, GraphicsFormat(8), 1,
                               1);
        std::fill(pixels.begin(), pixels.end(), 0);
        pixels.clear();
        pixels.shrink_to_fit();
        Replayed();
        EXPECT_TRUE(real->plain == sent) << "the pixels as they were when the call was made";
    }

    // A compute program's name reaches the render thread as given (none stays none), a
    // destroyed program's reference is cleared so a second destroy does nothing, and an update
    // of no constant buffers or a null program's selection or dispatch writes nothing.
    TEST_F(GfxThreadedClientTest, ComputeProgramNamesTravelAsGivenAndRepeatsDoNothing)
    {
        for (GfxThreadingMode mode : {kGfxThreadingModeThreadedClient, kGfxThreadingModeUnthreadedClient})
        {
            GfxDeviceClient& client = StartClient(mode);
            const uint8_t code[4] = {1, 2, 3, 4};
            GfxComputeProgram* unnamed = client.CreateComputeProgram(code, 4, nullptr);
            GfxComputeProgram* named = client.CreateComputeProgram(code, 4, "ab");
            ASSERT_NE(nullptr, unnamed);
            client.DestroyComputeProgram(unnamed);
            EXPECT_EQ(nullptr, unnamed);
            client.DestroyComputeProgram(unnamed);
            client.DestroyComputeProgram(named);
            client.UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
            // A null program (one that did not compile) is neither selected nor dispatched.
            client.SetComputeProgram(nullptr);
            client.DispatchComputeProgram(nullptr, 8, 4, 1);
            client.DispatchComputeProgramIndirect(nullptr, nullptr, 0);
            const std::vector<std::string> played = Replayed();
            std::vector<std::string> kinds;
            for (const std::string& line : played)
                kinds.push_back(line.substr(0, line.find('(')));
            EXPECT_EQ((std::vector<std::string>{"CreateComputeProgram", "CreateComputeProgram", "DestroyComputeProgram",
                                                "DestroyComputeProgram"}),
                      kinds)
                << mode;
            ASSERT_EQ(4u, played.size());
            EXPECT_NE(std::string::npos, played[0].find("name=null")) << played[0];
            EXPECT_NE(std::string::npos, played[1].find("name=\"ab\"")) << played[1];
            DestroyGfxDevice();
        }
    }

} // namespace
