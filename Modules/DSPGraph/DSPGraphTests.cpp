// The DSP graph's command protocol against its tables: blocks applied whole and in order,
// the connect checks and their messages, stale handles refused with the command's message,
// the leak sweep, events dropped while clearing, parameter keys on the sample clock, sample
// provider slots, the mix itself; and the output-hook table.
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioTestSupport.h"
#include "Modules/DSPGraph/AudioOutputHookManager.h"
#include "Modules/DSPGraph/DSPGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace dsp_graph_tests
{
    using AudioTest::LogCapture;

    // A kernel that writes its parameter 0 into every output sample, plus its input 0.
    void ConstantKernelExecute(DSPKernelContext& context, void* jobData)
    {
        // The job data is optional. When a test passes an int, each run adds one to it, and an
        // update job may change the same int.
        if (jobData != nullptr)
            ++*static_cast<int*>(jobData);
        for (size_t port = 0; port < context.outputCount; ++port)
            for (uint32_t f = 0; f < context.frames; ++f)
                for (uint32_t c = 0; c < context.outputChannels[port]; ++c)
                {
                    // Parameter values come one per frame, so a value that is moving towards a key
                    // shows up sample by sample in the output. A node without parameters
                    // contributes 0.
                    float v = context.parameterCount == 0 ? 0.0f : context.parameters[0][f];
                    // Both buffers are interleaved and are read and written with the same channel
                    // index c, so the input is added only when its channel count equals the
                    // output's. With other counts the index would pick samples of the wrong frame.
                    if (context.inputCount > 0 && context.inputChannels[0] == context.outputChannels[port])
                        v += context.inputs[0][f * context.inputChannels[0] + c];
                    context.outputs[port][f * context.outputChannels[port] + c] = v;
                }
        // One event with id 7 goes out for each run that has frames, carrying the frame count as
        // its payload. The event tests rely on this: one call of Mix on a connected node means one
        // event to drain.
        if (context.frames > 0 && context.postEvent != nullptr)
        {
            const uint32_t frames = context.frames;
            context.postEvent(&context, 7, &frames, sizeof(frames));
        }
    }
    // Global because the dispose function gets nothing but the job data pointer. SetUp sets it
    // back to 0, so each fixture test counts from its own start.
    int g_DisposedKernels = 0;
    void ConstantKernelDispose(void*)
    {
        ++g_DisposedKernels;
    }
    // The two types share the execute function and differ in name and dispose. The second one is
    // never given to a node here; tests pass it to a command for a node of the first type to
    // provoke the type mismatch errors.
    const DSPKernelType kConstantKernel = {"Constant", &ConstantKernelExecute, &ConstantKernelDispose};
    const DSPKernelType kOtherKernel = {"Other", &ConstantKernelExecute, nullptr};

    // Every command that names a node or a connection, recorded with a handle that no longer
    // (or never) names one of the graph's objects, and the message it fails with.
    struct StaleHandleCase
    {
        // Looked up in the captured log and expected exactly once for each recorded command, so a
        // command that logs its message twice fails the test as well as one that stays silent.
        const char* message;
        // Appends a single command to the open block and leaves submitting to the caller. Each
        // entry uses the node handle or the connection handle and ignores the other, and value
        // points to four floats that only the attenuation commands read.
        void (*record)(DSPGraph&, DSPHandle block, DSPHandle node, DSPHandle connection, const float* value);
    };
    // Shared by two tests, one with handles whose node was destroyed and one with handles of
    // another graph. A new command that takes a node or connection handle gets both checks by
    // being added here. Captureless lambdas are needed, since the table stores plain function
    // pointers.
    const StaleHandleCase kStaleHandleCases[] = {
        {"Invalid DSP node handle when updating DSPNode parameter keys",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*)
         { g.SetParameter(b, n, &kConstantKernel, 0, 2.0f, 0); }},
        {"Invalid DSP node handle when updating DSPNode parameter keys",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*)
         { g.AddParameterKey(b, n, &kConstantKernel, 0, 100, 2.0f, false); }},
        {"Invalid DSP node handle when trying to destroy it",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*) { g.DestroyNode(b, n); }},
        {"Invalid DSP node handle trying to add ports",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*) {
             // The last argument chooses the direction: true adds an input port, false an output
             // port.
             g.AddPort(b, n, DSPPortFormat{2, 0}, true);
         }},
        {"Invalid DSP node handle when adding sample provider",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*)
         { g.SetSampleProvider(b, n, nullptr, 0, 0, false, false); }},
        {"Invalid DSP sample provider handle when trying to destroy it",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*) { g.RemoveSampleProvider(b, n, 0, 0); }},
        {"Invalid DSP connection handle when updating attenuation",
         [](DSPGraph& g, DSPHandle b, DSPHandle, DSPHandle c, const float* v) { g.SetAttenuation(b, c, v, 0); }},
        {"Invalid DSP connection handle when updating attenuation keys",
         [](DSPGraph& g, DSPHandle b, DSPHandle, DSPHandle c, const float* v)
         { g.AddAttenuationKey(b, c, 10, v, false); }},
        {"DisconnectNodes failed to do disconnection",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*) { g.DisconnectNodes(b, n, 0, n, 0); }},
        {"Invalid DSP node handle when updating DSPNode job",
         [](DSPGraph& g, DSPHandle b, DSPHandle n, DSPHandle, const float*)
         { g.UpdateJob(b, n, DSPHandle{}, nullptr, nullptr, &kConstantKernel); }},
    };

    class DSPGraphFixture : public ::testing::Test
    {
      protected:
        // The graph is made afresh for each test with 2 output channels, which is what the buffer
        // size in Mix counts on. If the lookup fails, the fatal assertion keeps the test body from
        // running, while TearDown still runs.
        void SetUp() override
        {
            g_DisposedKernels = 0;
            handle = DSPGraphFactory::Get().Create(2, 48000);
            graph = DSPGraphFactory::Get().Find(handle);
            ASSERT_NE(graph, nullptr);
        }
        // Runs after the test body has returned, when the body's local variables are already gone.
        // Job data and captured variables that live on the body's stack must therefore not be
        // needed by what is still pending in the graph at this point.
        void TearDown() override { DSPGraphFactory::Get().Destroy(handle); }

        // A node of the constant kernel with one stereo output (and input), value `value`.
        DSPHandle MakeNode(float value, DSPHandle block = {}, uint32_t channels = 2)
        {
            // A handle without a record stands for "no block given": the helper then opens a
            // block, submits it and runs it. With a block passed in, the commands are only
            // appended, and the node does not exist until the caller runs that block.
            const bool own = block.record == nullptr;
            if (own)
                block = graph->CreateBlock();
            DSPHandle node = graph->AllocateHandle();
            // The third number of the parameter description is its starting value, so the node
            // puts out `value` until a command changes it. The last argument describes one
            // provider slot that is an array of two entries, which the provider test fills and
            // extends.
            EXPECT_TRUE(graph->CreateNode(block, node, &kConstantKernel, nullptr, {{-10, 10, value}}, {{true, 2}}));
            // One input and one output are added, and each is port 0 on its own side. That is why
            // the connections in these tests name port 0 at both ends.
            graph->AddPort(block, node, DSPPortFormat{channels, 0}, true);
            graph->AddPort(block, node, DSPPortFormat{channels, 0}, false);
            if (own)
                Run(block);
            return node;
        }
        DSPHandle ConnectTo(DSPHandle output, DSPHandle input, DSPHandle block = {})
        {
            // Works as in MakeNode: without a block the connection is made at once, with one it
            // waits for the caller. The handle comes back in either case, so a caller that expects
            // a refusal has to look at the handle or at the connection count.
            const bool own = block.record == nullptr;
            if (own)
                block = graph->CreateBlock();
            DSPHandle connection = graph->AllocateHandle();
            graph->Connect(block, connection, output, 0, input, 0);
            if (own)
                Run(block);
            return connection;
        }
        void Run(DSPHandle block)
        {
            // Plays both sides on one thread: the recording side submits and the executing side
            // applies. Events are not drained here, so disposed kernels and finished update
            // requests stay pending until a test calls DrainEvents.
            ASSERT_TRUE(graph->Submit(block));
            graph->ExecuteCommands();
        }
        std::vector<float> Mix(uint32_t frames)
        {
            // Two interleaved channels per frame: Mix(4) returns 8 floats, and the left sample of
            // frame f is at f * 2.
            std::vector<float> out(size_t(frames) * 2);
            graph->Mix(out.data(), frames);
            return out;
        }

        DSPHandle handle;
        // Borrowed from the factory, which owns the graph. It is good only until the handle is
        // destroyed.
        DSPGraph* graph = nullptr;
    };

    TEST_F(DSPGraphFixture, BlockAppliesAllItsCommandsInOrderAndAnEmptyOneNothing)
    {
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kConstantKernel, nullptr, {{-10, 10, 0}}, {});
        graph->AddPort(block, node, DSPPortFormat{2, 0}, false);
        // Ten settings of the same parameter: the last one stays.
        for (int i = 1; i <= 10; ++i)
            graph->SetParameter(block, node, &kConstantKernel, 0, float(i), 0);
        // The one live node is the root, which every graph has from its creation.
        EXPECT_EQ(graph->GetLiveNodeCount(), 1u) << "nothing applies before the block is submitted";
        Run(block);
        ASSERT_NE(graph->GetParameter(node, 0), nullptr);
        EXPECT_EQ(graph->GetParameter(node, 0)->value[0], 10.0f);
        // Submitting gives the block away. The handle cannot be submitted a second time, nor can
        // another command be appended through it.
        EXPECT_FALSE(graph->Submit(block)) << "a submitted block's handle is spent";
        EXPECT_FALSE(graph->NoOperation(block));
        const size_t nodes = graph->GetLiveNodeCount();
        // An empty block is still a block that can be submitted and run; the node count shows that
        // it changes nothing.
        Run(graph->CreateBlock());
        EXPECT_EQ(graph->GetLiveNodeCount(), nodes);
    }

    // Commands, their blocks' headers and events travel in pooled buffers: once a round of
    // blocks has run, further rounds make no new ones. Block slots come sixteen at a time.
    TEST_F(DSPGraphFixture, PooledBuffersAreReusedAndBlockSlotsGrowBySixteen)
    {
        DSPHandle node = MakeNode(0.5f);
        ConnectTo(node, graph->GetRootNode());
        // One round passes through every pooled path: twelve commands overflow the block's own
        // entries, the mix posts an event, and draining takes that event off the queue. Leaving
        // out the drain would let events pile up, and the buffer count would then grow for that
        // reason alone.
        const auto round = [&]
        {
            DSPHandle block = graph->CreateBlock();
            for (int i = 0; i < 12; ++i) // past the block's own eight entries
                graph->SetParameter(block, node, &kConstantKernel, 0, float(i), 0);
            Run(block);
            Mix(64); // posts a node event
            graph->DrainEvents();
        };
        // The first round fills the pool, and its count becomes the baseline. The fifty rounds
        // after it have the same shape, so any growth means that a buffer was not given back.
        round();
        const size_t buffers = graph->GetPayloadBufferCount();
        EXPECT_GT(buffers, 0u);
        for (int i = 0; i < 50; ++i)
            round();
        EXPECT_EQ(graph->GetPayloadBufferCount(), buffers);
        // The loop in a round counts from 0 to 11, so the last setting applied is 11.
        EXPECT_EQ(graph->GetParameter(node, 0)->value[0], 11.0f);

        EXPECT_EQ(graph->GetBlockSlotCount(), 16u);
        // The handles are kept open so that no slot can be used again. The blocks before them have
        // all run and left their slots free, so sixteen of these fit in the first group and the
        // seventeenth forces a second one: 32.
        std::vector<DSPHandle> open;
        for (int i = 0; i < 17; ++i)
            open.push_back(graph->CreateBlock());
        EXPECT_EQ(graph->GetBlockSlotCount(), 32u);
        for (DSPHandle block : open)
            EXPECT_TRUE(graph->Submit(block));
        // Running all seventeen returns their slots for use but leaves the table at its size.
        graph->ExecuteCommands();
        EXPECT_EQ(graph->GetBlockSlotCount(), 32u) << "slots are reused, never dropped";
    }

    // A kernel that posts one event whose payload is larger than a pooled buffer holds.
    void LargeEventKernelExecute(DSPKernelContext& context, void*)
    {
        // The bytes live on the kernel's stack and are gone by the time the events are drained, so
        // the test passes only if posting copies them. The pattern wraps at 256 (entry 37 is 259 -
        // 256 = 3), which lets a shifted or cut copy show up.
        uint8_t bytes[300];
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = uint8_t(i * 7);
        context.postEvent(&context, 9, bytes, sizeof(bytes));
        // A short event from the same array follows the long one, so both ways of carrying a
        // payload are used in one run and their order can be checked.
        context.postEvent(&context, 9, bytes, 5);
    }
    const DSPKernelType kLargeEventKernel = {"Large events", &LargeEventKernelExecute, nullptr};

    TEST_F(DSPGraphFixture, NodeEventPayloadsArriveWholeInlineOrNot)
    {
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kLargeEventKernel, nullptr, {}, {});
        graph->AddPort(block, node, DSPPortFormat{2, 0}, false);
        // The connection to the root is what makes the mix run this node. Its handle is not kept,
        // since nothing refers to the connection later.
        graph->Connect(block, graph->AllocateHandle(), node, 0, graph->GetRootNode(), 0);
        Run(block);
        // The handler copies each payload into this vector, so the checks below do not depend on
        // how long the payload pointer stays good after the call.
        std::vector<std::vector<uint8_t>> seen;
        graph->AddEventHandler(9,
                               [&](DSPHandle from, const void* payload, size_t size)
                               {
                                   EXPECT_TRUE(from == node);
                                   const uint8_t* b = static_cast<const uint8_t*>(payload);
                                   seen.emplace_back(b, b + size);
                               });
        // One mix means one run of the kernel and so two events. They wait in the queue until the
        // drain calls the handler on this thread.
        Mix(16);
        graph->DrainEvents();
        ASSERT_EQ(seen.size(), 2u);
        ASSERT_EQ(seen[0].size(), 300u);
        // The fatal assertion stops at the first differing byte and prints its index instead of
        // reporting up to 300 failures.
        for (size_t i = 0; i < 300; ++i)
            ASSERT_EQ(seen[0][i], uint8_t(i * 7)) << i;
        EXPECT_EQ(seen[1], (std::vector<uint8_t>{0, 7, 14, 21, 28}));
    }

    // A block that is never submitted still gives back the provider its command holds when
    // its graph goes.
    TEST(DSPGraphBlocks, UnsubmittedBlocksGiveBackWhatTheyHoldWithTheirGraph)
    {
        // Uses the factory directly instead of the fixture, because the graph has to be destroyed
        // in the middle of the test, with checks before and after it.
        DSPGraphFactory& factory = DSPGraphFactory::Get();
        DSPHandle handle = factory.Create(2, 48000);
        DSPGraph* graph = factory.Find(handle);
        ASSERT_NE(graph, nullptr);
        const uint32_t id = AudioSampleProvider::Create(1, 48000);
        ASSERT_NE(id, 0u);
        AudioSampleProvider* provider = nullptr;
        ASSERT_TRUE(AudioSampleProvider::Acquire(id, &provider));
        // Set by the provider's callback when the provider goes. It is declared outside the
        // graph's life, as the callback writes through this pointer while the graph is being
        // destroyed.
        bool destroyed = false;
        provider->SetCallbacks(
            nullptr, nullptr, [](void* flag, AudioSampleProvider*) { *static_cast<bool*>(flag) = true; }, &destroyed);
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kConstantKernel, nullptr, {{0, 1, 0}}, {{true, 1}});
        graph->SetSampleProvider(block, node, provider, 0, 0, false, false);
        // The test's own reference and the registration under the id are both given up here. What
        // keeps the provider alive afterwards is the command in the block, and the block is
        // deliberately left open.
        provider->Release();
        AudioSampleProvider::Destroy(id);
        EXPECT_FALSE(destroyed) << "the command still holds it";
        EXPECT_TRUE(factory.Destroy(handle));
        EXPECT_TRUE(destroyed);
    }

    TEST_F(DSPGraphFixture, ConnectRefusesCyclesDuplicatesBadPortsAndMismatchedFormats)
    {
        DSPHandle a = MakeNode(1.0f);
        DSPHandle b = MakeNode(1.0f);
        // Its ports have 1 channel where the others have 2, for the case with different formats.
        DSPHandle mono = MakeNode(1.0f, {}, 1);
        ConnectTo(a, b);
        // Every case is tried against the one existing connection a to b. "cycle" asks for b to a,
        // which would close the loop a, b, a. "output port" asks for port 3 of a node that has
        // only port 0. "formats" leads a 1-channel output into a 2-channel input.
        const struct
        {
            const char* what;
            DSPHandle output;
            uint32_t outputPort;
            DSPHandle input;
            const char* message;
        } cases[] = {
            {"self", a, 0, a, "Trying to connect two nodes that would result in a DSP cycle, aborting!"},
            {"cycle", b, 0, a, "Trying to connect two nodes that would result in a DSP cycle, aborting!"},
            {"duplicate", a, 0, b, "Trying to make DSPNode connection that already exists, aborting!"},
            {"output port", a, 3, b, "Invalid output port 3 on node"},
            {"formats", mono, 0, a, "Input: 2 channels, format=0.\nOutput: 1 channel, format=0."},
        };
        for (const auto& c : cases)
        {
            // A new capture for each case, so that the count of 1 covers this command alone and
            // not messages of earlier cases.
            LogCapture log;
            const size_t connections = graph->GetLiveConnectionCount();
            DSPHandle block = graph->CreateBlock();
            // Allocated but not yet naming anything: a new handle's index is -1 until a command
            // gives it an object. After a refusal the index must still be -1.
            DSPHandle connection = graph->AllocateHandle();
            graph->Connect(block, connection, c.output, c.outputPort, c.input, 0);
            Run(block);
            EXPECT_EQ(log.Count(c.message), 1) << c.what;
            EXPECT_EQ(graph->GetLiveConnectionCount(), connections) << c.what;
            EXPECT_EQ(connection.Index(), -1) << c.what << ": the refused connection names nothing";
        }
    }

    TEST_F(DSPGraphFixture, StaleHandlesFailTheirTestWithTheCommandsMessage)
    {
        DSPHandle node = MakeNode(1.0f);
        DSPHandle other = MakeNode(1.0f);
        // Made so that destroying the node also ends a connection. The table then gets a stale
        // handle of each kind from one command.
        DSPHandle connection = ConnectTo(node, other);
        DSPHandle block = graph->CreateBlock();
        graph->DestroyNode(block, node);
        Run(block);
        EXPECT_FALSE(node.Valid());
        EXPECT_FALSE(connection.Valid()) << "the node's connections went with it";
        // Running the block takes the node out of the graph but leaves its kernel alone. The
        // dispose function is called by DrainEvents, so the count goes from 0 to 1 only across
        // that call.
        EXPECT_EQ(g_DisposedKernels, 0) << "disposing waits for the main thread";
        graph->DrainEvents();
        EXPECT_EQ(g_DisposedKernels, 1);
        const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        for (const StaleHandleCase& c : kStaleHandleCases)
        {
            LogCapture log;
            // Taken before the command and compared after it. A refused command must leave both
            // tables at the same size, besides logging its message.
            const size_t nodes = graph->GetLiveNodeCount(), connections = graph->GetLiveConnectionCount();
            DSPHandle b = graph->CreateBlock();
            c.record(*graph, b, node, connection, quarter);
            Run(b);
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
            EXPECT_EQ(graph->GetLiveNodeCount(), nodes) << c.message;
            EXPECT_EQ(graph->GetLiveConnectionCount(), connections) << c.message;
        }
        // A live node of another kernel type refuses the parameter command.
        LogCapture log;
        // The node `other` is alive and has kConstantKernel, so the handle test passes and only
        // the kernel type is wrong. The value must stay at its starting 1.0 and not become 3.0.
        DSPHandle b = graph->CreateBlock();
        graph->SetParameter(b, other, &kOtherKernel, 0, 3.0f, 0);
        Run(b);
        EXPECT_EQ(log.Count("Using incorrect DSPNode for given IAudioJob implementation."), 1);
        EXPECT_EQ(graph->GetParameter(other, 0)->value[0], 1.0f);
    }

    // Handles of another graph name records this graph never made (and, once that graph is
    // destroyed, freed memory): every command refuses them as stale, with its message, and
    // neither graph's tables or records change.
    TEST_F(DSPGraphFixture, HandlesOfAnotherGraphAreRefusedAsStale)
    {
        DSPHandle own = MakeNode(1.0f);
        // A second graph in the same factory, built up with a node, a connection, a spare handle
        // and an open block. Each of them looks valid to its own graph, so this graph can refuse
        // them only by noticing that they are not its own.
        const DSPHandle otherGraph = DSPGraphFactory::Get().Create(2, 48000);
        DSPGraph* other = DSPGraphFactory::Get().Find(otherGraph);
        ASSERT_NE(other, nullptr);
        DSPHandle foreignBlock = other->CreateBlock();
        DSPHandle foreignNode = other->AllocateHandle();
        other->CreateNode(foreignBlock, foreignNode, &kConstantKernel, nullptr, {{-10, 10, 1}}, {{true, 2}});
        other->AddPort(foreignBlock, foreignNode, DSPPortFormat{2, 0}, true);
        other->AddPort(foreignBlock, foreignNode, DSPPortFormat{2, 0}, false);
        DSPHandle foreignConnection = other->AllocateHandle();
        other->Connect(foreignBlock, foreignConnection, foreignNode, 0, other->GetRootNode(), 0);
        // The commands are run by hand because the fixture's Run works on the fixture's graph.
        ASSERT_TRUE(other->Submit(foreignBlock));
        other->ExecuteCommands();
        ASSERT_TRUE(foreignNode.Valid());
        ASSERT_TRUE(foreignConnection.Valid());
        // Left without an object, so its index is -1 just like that of a fresh handle of this
        // graph. It tests whether creating a node or connection checks where the record comes
        // from.
        const DSPHandle spareForeign = other->AllocateHandle();
        const DSPHandle openForeignBlock = other->CreateBlock();

        const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        // Runs twice, the second time when the records behind the foreign handles no longer exist.
        // For that reason the lambda only passes the handles on to the graph's commands and never
        // calls Valid or Index on them or follows their record pointer.
        const auto refuseAll = [&](const char* when)
        {
            for (const StaleHandleCase& c : kStaleHandleCases)
            {
                LogCapture log;
                const size_t nodes = graph->GetLiveNodeCount(), connections = graph->GetLiveConnectionCount();
                DSPHandle b = graph->CreateBlock();
                c.record(*graph, b, foreignNode, foreignConnection, quarter);
                Run(b);
                EXPECT_EQ(log.Count(c.message), 1) << c.message << " " << when;
                EXPECT_EQ(graph->GetLiveNodeCount(), nodes) << c.message << " " << when;
                EXPECT_EQ(graph->GetLiveConnectionCount(), connections) << c.message << " " << when;
            }
            // Objects made from another graph's fresh records, and its blocks.
            const size_t nodes = graph->GetLiveNodeCount(), connections = graph->GetLiveConnectionCount();
            DSPHandle b = graph->CreateBlock();
            // The results are not looked at. What counts is that neither the node nor the
            // connection appears in the tables; `own` and the root are good ends, so the foreign
            // record is the only reason to refuse the connection.
            graph->CreateNode(b, spareForeign, &kConstantKernel, nullptr, {{-10, 10, 1}}, {});
            graph->Connect(b, spareForeign, own, 0, graph->GetRootNode(), 0);
            Run(b);
            EXPECT_EQ(graph->GetLiveNodeCount(), nodes) << when;
            EXPECT_EQ(graph->GetLiveConnectionCount(), connections) << when;
            EXPECT_FALSE(graph->NoOperation(openForeignBlock)) << when;
            EXPECT_FALSE(graph->Submit(openForeignBlock)) << when;
        };

        refuseAll("while the other graph lives");
        // These checks read through the foreign records and therefore have to come before the
        // other graph is destroyed.
        EXPECT_TRUE(foreignNode.Valid()) << "the other graph's node is untouched";
        EXPECT_TRUE(foreignConnection.Valid());
        EXPECT_EQ(spareForeign.record->index.load(), -1) << "the other graph's fresh record is untouched";
        // Two nodes are its root and the one made above, so the refused commands neither added to
        // nor removed from the other graph.
        EXPECT_EQ(other->GetLiveNodeCount(), 2u);
        EXPECT_EQ(other->GetLiveConnectionCount(), 1u);

        // From here on the foreign handles point at records that went with their graph. They may
        // still be passed to commands, but not read by the test.
        ASSERT_TRUE(DSPGraphFactory::Get().Destroy(otherGraph));
        refuseAll("after the other graph was destroyed");
        // The graph's own objects still answer.
        DSPHandle b = graph->CreateBlock();
        graph->SetParameter(b, own, &kConstantKernel, 0, 3.0f, 0);
        Run(b);
        ASSERT_NE(graph->GetParameter(own, 0), nullptr);
        EXPECT_EQ(graph->GetParameter(own, 0)->value[0], 3.0f);
    }

    // A kernel (or update job) runs while the factory's lock is free: what it may ask of the
    // factory answers, and what would call out or wait for its own mix is refused with an
    // error instead of deadlocking the mixing thread.
    struct FactoryCallingKernelRecord
    {
        DSPHandle graph;
        int calls = 0;
        bool found = false;
        size_t graphs = 0;
        DSPHandle made;
        // These start with the opposite of the expected answer. If the kernel never ran or left
        // one unset, the test would see true and fail instead of passing by default.
        bool destroyedOwn = true, destroyedMade = true, nestedMix = true;
        // An empty handle is the expected result here, and it is also the starting state. The
        // count of three logged errors is what proves that the calls were made.
        DSPHandle block, request;
        bool appended = true;
    };
    void FactoryCallingKernelExecute(DSPKernelContext& context, void* jobData)
    {
        // Silence is written on each run and before the early return below, so the output is
        // defined for later mixes too.
        for (size_t port = 0; port < context.outputCount; ++port)
            std::memset(context.outputs[port], 0, sizeof(float) * context.frames * context.outputChannels[port]);
        FactoryCallingKernelRecord& r = *static_cast<FactoryCallingKernelRecord*>(jobData);
        // Only the first run makes the calls. The test mixes the graph a second time at its end,
        // and repeating them there would make further graphs and overwrite the recorded answers.
        if (r.calls++ > 0)
            return;
        DSPGraphFactory& factory = DSPGraphFactory::Get();
        r.found = factory.Find(r.graph) != nullptr;
        r.graphs = factory.GetGraphCount();
        // Creating a graph is allowed from a kernel. The two Destroy calls after it are both
        // refused, the kernel's own graph and the one just made alike, which gives two errors with
        // the destroy message.
        r.made = factory.Create(1, 48000);
        r.destroyedOwn = factory.Destroy(r.graph);
        r.destroyedMade = factory.Destroy(r.made);
        factory.ClearAll();
        factory.DrainAll();
        // The graph is being mixed by the call that led here, so entering it again must return
        // false at once. Waiting for that mix to end would block the thread that has to end it.
        r.nestedMix = factory.WithGraph(r.graph, [](DSPGraph&) {});
        // The command side stays the main thread's.
        DSPGraph* own = factory.Find(r.graph);
        // Three command calls, each refused with the same message: the first two return empty
        // handles and the append returns false.
        r.block = own->CreateBlock();
        r.request = own->CreateUpdateRequest(nullptr);
        r.appended = own->NoOperation(r.block);
    }
    const DSPKernelType kFactoryCallingKernel = {"FactoryCalling", &FactoryCallingKernelExecute, nullptr};

    TEST_F(DSPGraphFixture, KernelsMayAskTheFactoryButNotTearGraphsDownFromTheMix)
    {
        // Lives on the stack of the test and is the kernel's job data. The kernel type has no
        // dispose function, so the teardown has none to call with this address after the body has
        // returned.
        FactoryCallingKernelRecord record;
        record.graph = handle;
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kFactoryCallingKernel, &record, {}, {});
        graph->AddPort(block, node, DSPPortFormat{2, 0}, false);
        graph->Connect(block, graph->AllocateHandle(), node, 0, graph->GetRootNode(), 0);
        ASSERT_TRUE(graph->Submit(block));

        LogCapture log;
        std::vector<float> out(128);
        // The mix goes through the factory instead of the fixture's helper, since the refusals
        // being tested concern a graph that was entered through WithGraph. The buffer holds 64
        // frames of 2 channels.
        EXPECT_TRUE(DSPGraphFactory::Get().WithGraph(handle,
                                                     [&](DSPGraph& g)
                                                     {
                                                         g.ExecuteCommands();
                                                         g.Mix(out.data(), 64);
                                                     }));
        ASSERT_EQ(record.calls, 1);
        EXPECT_TRUE(record.found);
        // At least one, and not an exact number, because the factory is shared and other graphs
        // may exist in it.
        EXPECT_GE(record.graphs, 1u);
        EXPECT_NE(DSPGraphFactory::Get().Find(record.made), nullptr) << "a kernel may make a graph";
        EXPECT_FALSE(record.destroyedOwn);
        EXPECT_FALSE(record.destroyedMade);
        EXPECT_FALSE(record.nestedMix);
        EXPECT_EQ(record.block.record, nullptr);
        EXPECT_EQ(record.request.record, nullptr);
        EXPECT_FALSE(record.appended);
        EXPECT_EQ(log.Count("DSPGraph commands cannot be recorded from a DSP kernel or update job; record them on the "
                            "main thread"),
                  3);
        EXPECT_EQ(
            log.Count("DSPGraph destroy is not allowed from a DSP kernel or update job; do it on the main thread"), 2);
        EXPECT_EQ(log.Count("DSPGraph clear is not allowed from a DSP kernel"), 1);
        EXPECT_EQ(log.Count("DSPGraph event draining is not allowed from a DSP kernel"), 1);
        EXPECT_EQ(log.Count("A DSPGraph cannot be mixed or cleared from its own DSP kernels or update jobs"), 1);
        EXPECT_FALSE(DSPGraphFactory::InKernel()) << "the mix's mark goes with it";

        // On the main thread the same calls work, and the graph still mixes.
        EXPECT_TRUE(DSPGraphFactory::Get().Destroy(record.made));
        EXPECT_NE(DSPGraphFactory::Get().Find(handle), nullptr);
        EXPECT_TRUE(DSPGraphFactory::Get().WithGraph(handle, [&](DSPGraph& g) { g.Mix(out.data(), 64); }));
    }

    // Graphs destroyed and cleared on the main thread while another thread keeps mixing them:
    // a teardown waits for the mix that began, and no mix begins on a graph that went.
    TEST(DSPGraphFactoryUse, GraphsGoWhileAnotherThreadMixesThem)
    {
        DSPGraphFactory& factory = DSPGraphFactory::Get();
        std::vector<DSPHandle> graphs;
        // The blocks are submitted here but not run, so each graph's node and connection come into
        // being on the mixer thread, in its first pass over that graph.
        for (int i = 0; i < 24; ++i)
        {
            const DSPHandle h = factory.Create(2, 48000);
            DSPGraph* g = factory.Find(h);
            DSPHandle block = g->CreateBlock();
            DSPHandle node = g->AllocateHandle();
            g->CreateNode(block, node, &kConstantKernel, nullptr, {{-10, 10, 0.5f}}, {});
            g->AddPort(block, node, DSPPortFormat{2, 0}, false);
            g->Connect(block, g->AllocateHandle(), node, 0, g->GetRootNode(), 0);
            g->Submit(block);
            graphs.push_back(h);
        }
        std::atomic<bool> stop{false};
        std::atomic<int> mixes{0};
        // The thread only reads the handle vector, which is complete before the thread starts and
        // does not change while it runs. Handles of destroyed graphs stay in it on purpose:
        // WithGraph must return false for them, and such passes are not counted.
        std::thread mixer(
            [&]
            {
                std::vector<float> out(128);
                while (!stop.load())
                    for (const DSPHandle& h : graphs)
                        if (factory.WithGraph(h,
                                              [&](DSPGraph& g)
                                              {
                                                  g.ExecuteCommands();
                                                  g.Mix(out.data(), 64);
                                              }))
                            mixes.fetch_add(1);
            });
        // Waits until one mix has been completed, so that the teardown below really overlaps with
        // a working mixer and does not finish before the thread has started.
        while (mixes.load() == 0)
            std::this_thread::yield();
        for (size_t i = 0; i < graphs.size(); ++i)
        {
            // Clearing happens at every third step (0, 3, 6 and so on), before the graph of that
            // step is destroyed. Graphs later in the vector are thereby cleared while they are
            // still being mixed.
            if (i % 3 == 0)
                factory.ClearAll();
            EXPECT_TRUE(factory.Destroy(graphs[i]));
        }
        // The mixer keeps running until all graphs are gone, so it also makes passes in which
        // every handle is refused. The join has to come before the locals it captured go out of
        // scope.
        stop = true;
        mixer.join();
        for (const DSPHandle& h : graphs)
            EXPECT_EQ(factory.Find(h), nullptr);
    }

    TEST_F(DSPGraphFixture, LeakSweepSparesTheRootAndReportsOnlyWhatItDestroyed)
    {
        {
            // The inner scope ends this capture before the next one starts, so the message
            // expected further down cannot be counted here.
            LogCapture log;
            graph->Clear();
            EXPECT_EQ(log.Count("DSPNodes that were not cleaned up"), 0) << "nothing to sweep";
        }
        MakeNode(1.0f);
        MakeNode(2.0f);
        LogCapture log;
        // Two nodes are swept and the root is not counted, so the message says 2 while one live
        // node remains. No DrainEvents call follows: the kernels are disposed within Clear itself.
        graph->Clear();
        EXPECT_EQ(log.Count("Destroyed 2 DSPNodes that were not cleaned up. Memory leak may result."), 1);
        EXPECT_EQ(graph->GetLiveNodeCount(), 1u);
        EXPECT_TRUE(graph->GetRootNode().Valid());
        EXPECT_EQ(g_DisposedKernels, 2) << "their kernels are disposed while clearing too";
    }

    // A command to destroy the root leaves it standing: the graph's output is the root's, and
    // the mix goes on with what is connected to it.
    TEST_F(DSPGraphFixture, TheRootOutlivesACommandToDestroyIt)
    {
        // The connection is the witness: if the root were replaced or emptied by the command, the
        // connection count or the mixed samples would change.
        ConnectTo(MakeNode(0.5f), graph->GetRootNode());
        DSPHandle block = graph->CreateBlock();
        graph->DestroyNode(block, graph->GetRootNode());
        Run(block);
        EXPECT_TRUE(graph->GetRootNode().Valid());
        EXPECT_EQ(graph->GetLiveConnectionCount(), 1u);
        // Four frames of two channels give eight samples. Each is the node's 0.5, as nothing is
        // connected to the node's input.
        EXPECT_EQ(Mix(4), std::vector<float>(8, 0.5f));
    }

    TEST_F(DSPGraphFixture, EventsArrivingWhileClearingAreCountedNotDispatched)
    {
        DSPHandle node = MakeNode(0.5f);
        ConnectTo(node, graph->GetRootNode());
        int handled = 0;
        graph->AddEventHandler(7, [&](DSPHandle, const void*, size_t) { ++handled; });
        // The first mix and drain show that the handler works. Without this, a handler that is
        // never called would pass the check after clearing.
        Mix(64);
        graph->DrainEvents();
        EXPECT_EQ(handled, 1);
        Mix(64);
        Mix(64);
        LogCapture log;
        // The argument true asks for draining as done while clearing: the two events of the last
        // two mixes are taken off the queue and counted in one message, and the handler's count
        // stays at 1.
        graph->DrainEvents(true);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(log.Count("DSPGraph ignored 2 node events while clearing."), 1);
    }

    TEST_F(DSPGraphFixture, UpdateRequestsFinishOnTheMainThreadAndReportAMismatch)
    {
        // This int is the kernel's job data, and the kernel would add 1 to it on every run. The
        // node is not connected and the test never mixes, so the 10 seen below comes from the
        // update job alone.
        int kernelRuns = 0;
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kConstantKernel, &kernelRuns, {}, {});
        Run(block);
        // Static, so the type is still there when the fixture tears the graph down after the body
        // has returned. The function gets the update's data first and the kernel's data second.
        static const DSPUpdateType kAddTen = {
            [](void* update, void* kernel) { *static_cast<int*>(kernel) += *static_cast<int*>(update); }, nullptr};
        int ten = 10;
        // One entry per finished request, holding its `failed` flag. Both the number of callbacks
        // and their outcome can be compared in one step.
        std::vector<bool> finished;
        DSPHandle request =
            graph->CreateUpdateRequest([&](DSPHandle, void*, bool failed) { finished.push_back(failed); });
        block = graph->CreateBlock();
        graph->UpdateJob(block, node, request, &kAddTen, &ten, &kConstantKernel);
        Run(block);
        // Running the block executes the update at once, but its callback waits. The list stays
        // empty until DrainEvents calls it on this thread.
        EXPECT_EQ(kernelRuns, 10) << "the update job ran at once on the executing side";
        EXPECT_TRUE(finished.empty());
        graph->DrainEvents();
        EXPECT_EQ(finished, std::vector<bool>{false});
        LogCapture log;
        request = graph->CreateUpdateRequest([&](DSPHandle, void*, bool failed) { finished.push_back(failed); });
        block = graph->CreateBlock();
        // The node is of kConstantKernel and the command names kOtherKernel. The update must not
        // run, so the int stays at 10, yet the request still finishes, with `failed` set to true.
        graph->UpdateJob(block, node, request, &kAddTen, &ten, &kOtherKernel);
        Run(block);
        graph->DrainEvents();
        EXPECT_EQ(log.Count("DSPNode passed to UpdateAudioJob does not match generic signature of method"), 1);
        EXPECT_EQ(finished, (std::vector<bool>{false, true}));
        EXPECT_EQ(kernelRuns, 10);
    }

    // An update job's memory is the node's: left when the node goes, it is reported with the
    // node's allocations. A request whose block is gone never finishes: it goes at once.
    TEST_F(DSPGraphFixture, UpdateJobsAllocateForTheirNodeAndARequestWithoutABlockGoes)
    {
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kConstantKernel, nullptr, {}, {});
        Run(block);
        // Two blocks are taken and never freed, which gives the number in the leak message at the
        // end. The kernel itself never runs in this test, so nothing else can add to that number.
        static const DSPUpdateType kTakeTwo = {[](void*, void*)
                                               {
                                                   DSPKernelAllocate(8);
                                                   DSPKernelAllocate(8);
                                               },
                                               nullptr};
        int finished = 0;
        DSPHandle request = graph->CreateUpdateRequest([&](DSPHandle, void*, bool) { ++finished; });
        block = graph->CreateBlock();
        ASSERT_TRUE(graph->UpdateJob(block, node, request, &kTakeTwo, nullptr, &kConstantKernel));
        Run(block);
        graph->DrainEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(request.Valid()) << "a finished request's handle is spent";

        // The block is submitted, so its handle is spent, but it has not run yet; it runs together
        // with the next one. A command recorded through it is refused.
        DSPHandle spent = graph->CreateBlock();
        ASSERT_TRUE(graph->Submit(spent));
        DSPHandle orphan = graph->CreateUpdateRequest([&](DSPHandle, void*, bool) { ++finished; });
        ASSERT_TRUE(orphan.Valid());
        // The refusal is seen at recording time as a false return. The orphan's callback is
        // dropped without being called, which is why `finished` is still 1 at the end.
        EXPECT_FALSE(graph->UpdateJob(spent, node, orphan, &kTakeTwo, nullptr, &kConstantKernel));
        EXPECT_FALSE(orphan.Valid()) << "the request went with its command";

        // Destroying the node and then draining reports the memory taken by the update job,
        // although the job had ended long before. The allocations are charged to the node and not
        // to the request.
        block = graph->CreateBlock();
        graph->DestroyNode(block, node);
        Run(block);
        LogCapture log;
        graph->DrainEvents();
        EXPECT_EQ(log.Count("2 leaked DSP node allocations"), 1);
        EXPECT_EQ(finished, 1);
    }

    TEST_F(DSPGraphFixture, MixSumsConnectedOutputsTimesTheirMovingAttenuation)
    {
        // The chain is a to b to the root. Node b adds its input to its own value, so the output
        // is 0.5 + 0.25 = 0.75 while the attenuation is still at its full 1.
        DSPHandle a = MakeNode(0.25f);
        DSPHandle b = MakeNode(0.5f);
        DSPHandle ab = ConnectTo(a, b);
        ConnectTo(b, graph->GetRootNode());
        std::vector<float> out = Mix(4);
        EXPECT_EQ(out, std::vector<float>(8, 0.75f)) << "b adds a's output to its own value";
        // The connection's attenuation falls to 0 over 4 samples, reached at the key's clock.
        const float zero[4] = {0, 0, 0, 0};
        DSPHandle block = graph->CreateBlock();
        // The clock stands at 4 after the first mix, so a length of 4 puts the key at 4 + 4 - 1 =
        // 7, the last frame of the next mix.
        graph->SetAttenuation(block, ab, zero, 4);
        Run(block);
        out = Mix(4);
        // The attenuation loses a quarter per frame, first frame included: 0.75, 0.5, 0.25 and
        // then exactly 0. Only the share of a is scaled; b's own 0.5 stays.
        const float expected[4] = {0.5f + 0.25f * 0.75f, 0.5f + 0.25f * 0.5f, 0.5f + 0.25f * 0.25f, 0.5f};
        for (int f = 0; f < 4; ++f)
            EXPECT_NEAR(out[size_t(f) * 2], expected[f], 1e-6f) << f;
        // Two mixes of 4 frames each. The clock is the base for the key that follows.
        EXPECT_EQ(graph->GetDSPClock(), 8u);
        // A parameter key at clock 10 from the current value 0.5: reached at frame 10.
        block = graph->CreateBlock();
        // At clock 8 three samples are left, so the value goes 0.5, then about 0.833 at 8, 1.167
        // at 9 and 1.5 at 10. Node a no longer adds anything, since its attenuation has reached 0.
        graph->AddParameterKey(block, b, &kConstantKernel, 0, 10, 1.5f, false);
        Run(block);
        out = Mix(4);
        // This mix starts at clock 8, so frame 10 is at index 2. The frame after it must hold the
        // same value, as the key has been used up and no other one is pending.
        EXPECT_NEAR(out[2 * 2], 1.5f, 1e-5f) << "frame 10";
        EXPECT_NEAR(out[3 * 2], 1.5f, 1e-5f);
    }

    // A kernel that takes memory each block and gives back all but one block's worth in its
    // dispose: the rest is reported and freed.
    struct LeakyKernelState
    {
        std::vector<void*> taken;
    };
    void LeakyKernelExecute(DSPKernelContext&, void* data)
    {
        // One block is taken on every run and remembered, so the number of entries equals the
        // number of mixes.
        static_cast<LeakyKernelState*>(data)->taken.push_back(DSPKernelAllocate(64));
    }
    void LeakyKernelDispose(void* data)
    {
        LeakyKernelState* state = static_cast<LeakyKernelState*>(data);
        // Starts at 1 and skips the first block on purpose. With three blocks taken, two are freed
        // and one is left to be reported.
        for (size_t i = 1; i < state->taken.size(); ++i)
            DSPKernelFree(state->taken[i]);
        state->taken.clear();
    }
    const DSPKernelType kLeakyKernel = {"Leaky", &LeakyKernelExecute, &LeakyKernelDispose};

    TEST_F(DSPGraphFixture, KernelAllocationsLeftAfterDisposeAreReportedAndFreed)
    {
        // An allocation belongs to the node whose kernel is running. Outside a kernel call there
        // is no such node, and the result is null.
        EXPECT_EQ(DSPKernelAllocate(16), nullptr) << "outside a kernel call";
        LeakyKernelState state;
        DSPHandle block = graph->CreateBlock();
        DSPHandle node = graph->AllocateHandle();
        graph->CreateNode(block, node, &kLeakyKernel, &state, {}, {});
        graph->AddPort(block, node, DSPPortFormat{2, 0}, false);
        graph->Connect(block, graph->AllocateHandle(), node, 0, graph->GetRootNode(), 0);
        Run(block);
        // Three mixes make three allocations. With fewer than two the dispose loop would have
        // nothing to free, and the case of a partly freed list would not be covered.
        Mix(32);
        Mix(32);
        Mix(32);
        ASSERT_EQ(state.taken.size(), 3u);
        ASSERT_NE(state.taken[0], nullptr);
        block = graph->CreateBlock();
        graph->DestroyNode(block, node);
        Run(block);
        LogCapture log;
        // The dispose function runs in this call and uses `state`, so the drain has to happen
        // while the variable is still in scope. The leftover block is counted after dispose has
        // returned.
        graph->DrainEvents();
        EXPECT_EQ(log.Count("1 leaked DSP node allocations"), 1);
    }

    TEST(DSPParameterKeys, SetAndAddKeyOnTheSampleClock)
    {
        DSPParameterKeyPool pool;
        DSPParameter p;
        const float one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2}, zero[4] = {0, 0, 0, 0};
        // Set with the current value and a length cancels pending keys and schedules nothing.
        ASSERT_TRUE(DSPParameters::AddKey(p, pool, 50, one, false, 10));
        // The value of p is still 0, equal to the one set, so no key is scheduled for the length
        // of 16. The key at 50 is gone all the same, because pending keys are dropped before the
        // values are compared.
        DSPParameters::Set(p, pool, zero, 16, 10);
        EXPECT_EQ(DSPParameters::PendingKeys(p, pool), 0);
        // Length 1 schedules the key at the current clock itself.
        DSPParameters::Set(p, pool, one, 1, 10);
        ASSERT_EQ(DSPParameters::PendingKeys(p, pool), 1);
        // A key at 10 + 1 - 1 = 10: the length counts the current sample.
        EXPECT_EQ(pool[p.keyHead].clock, 10u);
        // Length 0 applies at once.
        DSPParameters::Set(p, pool, two, 0, 10);
        // The value changes without Advance, and the key left from the previous Set is dropped.
        EXPECT_EQ(p.value[0], 2.0f);
        EXPECT_EQ(DSPParameters::PendingKeys(p, pool), 0);
        LogCapture log;
        // Clock 9 lies before the current clock 10 and is refused. Clock 10 itself is accepted
        // next, and a second key at 10 is refused because clocks in a list must strictly increase.
        EXPECT_FALSE(DSPParameters::AddKey(p, pool, 9, one, false, 10));
        EXPECT_EQ(log.Count("Scheduling float key for DSP clock in the past"), 1);
        EXPECT_TRUE(DSPParameters::AddKey(p, pool, 10, one, false, 10)) << "a key at the current clock is accepted";
        EXPECT_FALSE(DSPParameters::AddKey(p, pool, 10, two, false, 10));
        EXPECT_EQ(log.Count("Adding non-consecutive change key to parameter, aborting."), 1);
        // A sustain key holds the last pending value; without pending keys, the current one.
        ASSERT_TRUE(DSPParameters::AddKey(p, pool, 20, zero, true, 10));
        // The zeros passed in are ignored. The key at 20 takes 1.0 from the key at 10, not the 2.0
        // that p holds now, since by clock 20 the value will have moved on to 1.0.
        EXPECT_EQ(pool[pool[p.keyHead].next].value[0], 1.0f);
        DSPParameter q;
        // A second parameter in the same pool, without keys, so the sustain key has to fall back
        // on the parameter's own value.
        q.value[0] = 7.0f;
        ASSERT_TRUE(DSPParameters::AddKey(q, pool, 30, zero, true, 10));
        EXPECT_EQ(pool[q.keyHead].value[0], 7.0f);
        // Keys are returned to the pool when dropped.
        DSPParameters::DropKeysUpTo(p, pool, ~uint64_t(0));
        DSPParameters::DropKeysUpTo(q, pool, ~uint64_t(0));
        // Dropped records stay in the vector and are only marked free. Both lists together needed
        // far fewer than 128 records at any time, so the pool grew once.
        EXPECT_EQ(pool.InUse(), 0u);
        EXPECT_EQ(pool.Size(), 128u) << "one growth of 128 records";
    }

    // A set with a length is skipped only for a value equal as numbers to the current one.
    TEST(DSPParameterKeys, ASetComparesValuesAsNumbers)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // `keys` is the number of pending keys expected after the call: 0 where the values count
        // as equal, 1 where a ramp is scheduled. The zero and NaN rows would come out differently
        // if the comparison were made on the bytes.
        const struct
        {
            const char* what;
            float current, next;
            int32_t keys;
        } cases[] = {
            {"the same value", 0.5f, 0.5f, 0},       {"minus zero for zero", 0.0f, -0.0f, 0},
            {"zero for minus zero", -0.0f, 0.0f, 0}, {"another value", 0.5f, 0.25f, 1},
            {"a NaN for the same NaN", nan, nan, 1},
        };
        for (const auto& c : cases)
        {
            // A new pool and parameter for each case, so no key is left over from an earlier one.
            DSPParameterKeyPool pool;
            DSPParameter p;
            // All four components are filled, because one unequal component is enough to schedule
            // a key.
            std::fill(std::begin(p.value), std::end(p.value), c.current);
            const float next[4] = {c.next, c.next, c.next, c.next};
            DSPParameters::Set(p, pool, next, 16, 10);
            EXPECT_EQ(DSPParameters::PendingKeys(p, pool), c.keys) << c.what;
        }
    }

    TEST_F(DSPGraphFixture, ProviderSlotsInsertSetAndRemove)
    {
        DSPHandle node = MakeNode(0.0f);
        const uint32_t owned = AudioSampleProvider::Create(2, 48000, 1024);
        const uint32_t kept = AudioSampleProvider::Create(2, 48000, 1024);
        AudioSampleProvider* ownedProvider = nullptr;
        AudioSampleProvider* keptProvider = nullptr;
        // The test takes its own references, so it can still ask both providers about their state
        // after the node has let them go. They are released at the end.
        ASSERT_TRUE(AudioSampleProvider::Acquire(owned, &ownedProvider));
        ASSERT_TRUE(AudioSampleProvider::Acquire(kept, &keptProvider));
        // Slot 0 is an array of 2; an insert at -1 appends, one at the size is refused.
        DSPHandle block = graph->CreateBlock();
        // The last two arguments are insert and owned. This call replaces entry 0 and hands the
        // provider over to the graph; the next one inserts at the end without handing over, so the
        // slot grows from 2 entries to 3.
        graph->SetSampleProvider(block, node, ownedProvider, 0, 0, false, true);
        graph->SetSampleProvider(block, node, keptProvider, 0, -1, true, false);
        Run(block);
        EXPECT_EQ(graph->GetProviderCount(node, 0), 3u);
        EXPECT_TRUE(ownedProvider->IsConnected());
        // Only the provider that was handed over is counted, although two are now in the slot.
        EXPECT_EQ(graph->GetOwnedProviderCount(), 1u);
        const struct
        {
            int32_t item;
            bool insert;
            const char* message;
        } refused[] = {
            {3, true, "Trying to insert provider at index 3 in array of size 3"},
            {5, false, "Trying to set provider at index 5 in array of size 3"},
        };
        for (const auto& r : refused)
        {
            LogCapture log;
            block = graph->CreateBlock();
            graph->SetSampleProvider(block, node, keptProvider, 0, r.item, r.insert, false);
            Run(block);
            EXPECT_EQ(log.Count(r.message), 1) << r.message;
            EXPECT_EQ(graph->GetProviderCount(node, 0), 3u);
        }
        // A remove past the slot, of an empty entry or of a slot the node lacks names nothing.
        const struct
        {
            // Three ways to name nothing: entry 7 is past the end, entry 1 was never filled, and
            // slot 4 does not exist on this node. All of them get the same message.
            int32_t slot, item;
        } nothing[] = {{0, 7}, {0, 1}, {4, 0}};
        for (const auto& n : nothing)
        {
            LogCapture log;
            block = graph->CreateBlock();
            graph->RemoveSampleProvider(block, node, n.slot, n.item);
            Run(block);
            EXPECT_EQ(log.Count("Invalid DSP sample provider handle when trying to destroy it"), 1)
                << n.slot << "/" << n.item;
            EXPECT_EQ(graph->GetProviderCount(node, 0), 3u);
        }
        // Removing the owned provider destroys it; the other is only let go.
        block = graph->CreateBlock();
        graph->RemoveSampleProvider(block, node, 0, 0);
        Run(block);
        // The id is no longer registered, although the test still holds a reference through
        // ownedProvider.
        EXPECT_FALSE(AudioSampleProvider::Exists(owned));
        block = graph->CreateBlock();
        // With -1 the removal is for the whole slot and not for one entry, so the count drops to 0
        // and the provider left in it is disconnected.
        graph->RemoveSampleProvider(block, node, 0, -1);
        Run(block);
        EXPECT_EQ(graph->GetProviderCount(node, 0), 0u);
        EXPECT_TRUE(AudioSampleProvider::Exists(kept));
        EXPECT_FALSE(keptProvider->IsConnected());
        ownedProvider->Release();
        keptProvider->Release();
        // This provider was never handed to the graph, so its registration is still there and the
        // test has to end it.
        AudioSampleProvider::Destroy(kept);
    }

    TEST(DSPGraphFactoryShutdown, GraphsLeftAtShutdownAreDestroyedWithOneError)
    {
        DSPGraphFactory& factory = DSPGraphFactory::Get();
        // The factory is shared by all tests of the process, so the new graphs are counted against
        // what was there before.
        const size_t before = factory.GetGraphCount();
        DSPHandle a = factory.Create(2, 48000);
        factory.Create(1, 44100);
        EXPECT_EQ(factory.GetGraphCount(), before + 2);
        LogCapture log;
        // Two graphs are left, yet one message is logged for both. Shutdown takes every graph in
        // the factory, also any that existed before, so the count afterwards is 0 and not
        // `before`.
        factory.Shutdown();
        EXPECT_EQ(log.Count("One or more DSPGraph's still exists on shutdown"), 1);
        EXPECT_EQ(factory.GetGraphCount(), 0u);
        EXPECT_EQ(factory.Find(a), nullptr);
        EXPECT_FALSE(factory.Destroy(a)) << "a stale graph handle names nothing";
    }

    // --- Output hooks ---

    struct HookJobRecord
    {
        // Plain counters, written by whichever thread runs the job's functions. A test that mixes
        // on another thread must join it before reading them.
        int initialized = 0, executed = 0, disposed = 0;
        float add = 0.0f;
    };
    const AudioOutputJobType kHookJob = {
        "Test job", [](void* d, const AudioOutputDescription&) { ++static_cast<HookJobRecord*>(d)->initialized; },
        [](void* d, float* buffer, uint32_t frames, uint32_t channels)
        {
            HookJobRecord* r = static_cast<HookJobRecord*>(d);
            ++r->executed;
            // The job works in place and adds to what is already in the buffer, so several jobs
            // can follow each other on the same samples.
            for (uint32_t i = 0; i < frames * channels; ++i)
                buffer[i] += r->add;
        },
        [](void* d) { ++static_cast<HookJobRecord*>(d)->disposed; }};

    TEST(AudioOutputHooks, JobsJoinLeaveAndFlushThroughTheirCommands)
    {
        AudioOutputHookManager hooks;
        HookJobRecord first, second;
        first.add = 0.25f;
        // The handle is returned right away, but the job enters the table only when the commands
        // are processed. Until then it has not been initialized either.
        DSPHandle a = hooks.AddJob(&kHookJob, &first);
        EXPECT_EQ(hooks.GetJobCount(), 0u) << "nothing before processing";
        hooks.ProcessCommands();
        EXPECT_EQ(hooks.GetSlotCount(), 4u) << "the table grows by exactly 4";
        EXPECT_EQ(first.initialized, 1);
        float buffer[4] = {};
        // Two frames of two channels, so the four floats are all covered and the last one shows
        // that the job reached the end of the buffer.
        hooks.Mix(buffer, 2, 2);
        EXPECT_EQ(buffer[3], 0.25f);
        // Removing twice: the second fails its handle test.
        LogCapture log;
        hooks.RemoveJob(a);
        // Both removals are queued while the job is still there. The second one fails only during
        // processing, when the first has already made the handle stale.
        hooks.RemoveJob(a);
        hooks.ProcessCommands();
        EXPECT_EQ(log.Count("Invalid handle passed to AudioOutputHookManager::RemoveJobInternal"), 1);
        // A removed job is retired first and disposed by this separate call, which returns how
        // many it disposed.
        EXPECT_EQ(hooks.DisposeRetiredJobs(), 1);
        EXPECT_EQ(first.disposed, 1);
        // Adding with a stale handle: refused, the table unchanged.
        hooks.AddJobWithHandle(a, &kHookJob, &second);
        hooks.ProcessCommands();
        EXPECT_EQ(log.Count("Invalid handle passed to AudioOutputHookManager::AddJobInternal"), 1);
        EXPECT_EQ(hooks.GetJobCount(), 0u);
        // The refused command left the second record without a job, so the same record can join
        // properly with a new handle.
        hooks.AddJob(&kHookJob, &second);
        hooks.ProcessCommands();
        EXPECT_EQ(hooks.GetJobCount(), 1u);
        // No ProcessCommands call follows: when the flush returns, the table is already empty. The
        // slots remain, which the last check confirms with 4.
        hooks.FlushAll();
        EXPECT_EQ(hooks.GetJobCount(), 0u) << "a flush retires every job";
        EXPECT_EQ(hooks.DisposeRetiredJobs(), 1);
        hooks.FlushAll(); // an empty table still returns
        EXPECT_EQ(hooks.GetSlotCount(), 4u);
    }

    // --- Handle records ---

    TEST(DSPHandleRecords, ReleasedRecordsComeBackWithANewVersionAndStaleHandlesFail)
    {
        DSPHandleFreeList list(2);
        EXPECT_EQ(list.GetRecordCount(), 2u);
        DSPHandle a = list.Allocate();
        DSPHandle b = list.Allocate();
        EXPECT_NE(a.record, b.record);
        EXPECT_EQ(a.version, 0);
        EXPECT_EQ(a.record->index.load(), -1);
        DSPHandle c = list.Allocate(); // the stack is empty: a fresh record
        EXPECT_EQ(list.GetRecordCount(), 3u);
        // Stands in for a table giving the handle an object: the index lives in the shared record,
        // while each handle carries only the version it was made with.
        a.record->index.store(5);
        EXPECT_EQ(a.Index(), 5);
        list.Release(a.record);
        // The release raised the record's version, so the old handle no longer matches it, and
        // Index answers -1 for such a handle whatever the record holds.
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(a.Index(), -1);
        DSPHandle again = list.Allocate();
        EXPECT_EQ(again.record, a.record) << "the released record is the first one out";
        // The record is the same but the version went from 0 to 1. This is how the old and the new
        // handle, which point to the same record, are told apart.
        EXPECT_EQ(again.version, 1);
        EXPECT_TRUE(again.Valid());
        EXPECT_FALSE(a.Valid()) << "the old handle stays stale";
        EXPECT_EQ(list.GetRecordCount(), 3u);
        list.Release(b.record);
        list.Release(c.record);
    }

    // Threads allocate and release at once: a record is never out with two of them, and the
    // list makes no more records than were ever out together.
    TEST(DSPHandleRecords, ThreadsNeverShareARecord)
    {
        // Four threads holding two records each can have 8 out at once, which is just what the
        // list starts with. The threads therefore keep taking records that others have just
        // released.
        DSPHandleFreeList list(8);
        constexpr int kThreads = 4, kRounds = 20000;
        std::atomic<int> shared{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < kRounds; ++i)
                    {
                        DSPHandle h[2] = {list.Allocate(), list.Allocate()};
                        // Marks the record with the thread's number. If another thread had been
                        // given the same record, it would overwrite the mark or change the version
                        // by releasing it, and the check after the yield would notice.
                        for (DSPHandle& one : h)
                            one.record->index.store(t);
                        std::this_thread::yield();
                        for (DSPHandle& one : h)
                            if (one.record->index.load() != t || !one.Valid())
                                shared.fetch_add(1);
                        // Release sets index -1: mark ours first so a sharer would see it.
                        for (DSPHandle& one : h)
                            list.Release(one.record);
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(shared.load(), 0);
        // An upper bound and not an exact count: 8 records from the start plus the 8 that four
        // threads could hold together, 16 in all.
        EXPECT_LE(list.GetRecordCount(), size_t(8 + 2 * kThreads));
    }

    // A job that takes memory in each of its functions and keeps `keep` blocks of it.
    struct HookAllocatingJob
    {
        // The number of blocks the dispose function leaves unfreed, counted from the first one
        // taken.
        int keep = 0;
        std::vector<void*> held;
    };
    const AudioOutputJobType kHookAllocatingJob = {
        "Allocating job",
        [](void* d, const AudioOutputDescription&)
        { static_cast<HookAllocatingJob*>(d)->held.push_back(DSPKernelAllocate(16)); },
        [](void* d, float*, uint32_t, uint32_t)
        {
            HookAllocatingJob& job = *static_cast<HookAllocatingJob*>(d);
            // Kept until dispose, unlike the block in the next statement. Only memory still held
            // after dispose should be reported, so the pair freed at once must not appear in the
            // number.
            job.held.push_back(DSPKernelAllocate(32));
            DSPKernelFree(DSPKernelAllocate(8)); // freed at once: not counted
        },
        [](void* d)
        {
            HookAllocatingJob& job = *static_cast<HookAllocatingJob*>(d);
            // Frees from index `keep` on. With three blocks held, a keep of 0 frees all of them, 1
            // leaves the first, and 3 frees none.
            for (size_t i = size_t(job.keep); i < job.held.size(); ++i)
                DSPKernelFree(job.held[i]);
            job.held.clear();
        }};

    TEST(AudioOutputHooks, AllocationsAJobKeepsAfterItsDisposeAreReportedAndFreed)
    {
        struct Case
        {
            int keep;
            int warnings;
            const char* text;
        };
        // The middle number counts messages, not blocks: three leaked blocks still make one
        // message, and its text carries the 3. Without a leak there is no message and so no text
        // to look for.
        const Case cases[] = {
            {0, 0, nullptr}, {1, 1, "1 leaked output job allocations"}, {3, 1, "3 leaked output job allocations"}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.keep);
            AudioOutputHookManager hooks;
            HookAllocatingJob job;
            job.keep = c.keep;
            DSPHandle handle = hooks.AddJob(&kHookAllocatingJob, &job);
            float buffer[8] = {};
            // Mix processes the queued commands itself, so the first call initializes the job and
            // runs it: two blocks. The second call adds one more, which makes the three expected
            // below.
            hooks.Mix(buffer, 4, 2); // joins, then runs
            hooks.Mix(buffer, 4, 2);
            EXPECT_EQ(job.held.size(), 3u);
            EXPECT_EQ(DSPKernelAllocate(4), nullptr) << "outside a job nothing is counted";
            LogCapture log;
            hooks.RemoveJob(handle);
            hooks.ProcessCommands();
            EXPECT_EQ(hooks.DisposeRetiredJobs(), 1);
            // The text is searched without its number, so this counts every leak message, whatever
            // amount it names. The exact number is checked after it.
            EXPECT_EQ(log.Count("leaked output job allocations"), c.warnings);
            if (c.text != nullptr)
            {
                EXPECT_EQ(log.Count(c.text), 1);
            }
        }
    }

    TEST(AudioOutputHooks, UnknownCommandsAreRefusedAndTheTableKept)
    {
        AudioOutputHookManager hooks;
        HookJobRecord record;
        // The job's add command is still waiting when the unknown command is queued behind it, so
        // both are processed in one call. The job count then shows that the refusal did not
        // disturb the command before it.
        hooks.AddJob(&kHookJob, &record);
        LogCapture log;
        hooks.EnqueueRawCommand(7);
        hooks.ProcessCommands();
        EXPECT_EQ(log.Count("Unknown job command 7"), 1);
        EXPECT_EQ(hooks.GetJobCount(), 1u);
        // Retires the job so that it can be disposed while `record`, its data, is still in scope.
        hooks.FlushAll();
        EXPECT_EQ(hooks.DisposeRetiredJobs(), 1);
    }

    // The mixer thread mixes while the main thread adds, removes and flushes: every job that
    // joined is disposed exactly once and none runs after its flush.
    TEST(AudioOutputHooks, FlushesWhileAnotherThreadMixes)
    {
        AudioOutputHookManager hooks;
        std::atomic<bool> stop{false};
        // Commands are also processed on this thread, since Mix takes them from the queue. An
        // added job may therefore join here or during a flush on the main thread.
        std::thread mixer(
            [&]
            {
                float buffer[64];
                while (!stop.load())
                {
                    std::fill(buffer, buffer + 64, 0.0f);
                    hooks.Mix(buffer, 32, 2);
                }
            });
        // Sized once and never grown, because the jobs hold pointers to the elements and a move of
        // the vector would break them.
        std::vector<HookJobRecord> records(40);
        for (size_t i = 0; i < records.size(); ++i)
        {
            DSPHandle job = hooks.AddJob(&kHookJob, &records[i]);
            // The removal may be queued before the mixer has seen the add. The two stay in order,
            // so the job joins and leaves again at most once.
            if (i % 3 == 0)
                hooks.RemoveJob(job);
            if (i % 5 == 4)
            {
                hooks.FlushAll();
                // The main thread is the only one that adds jobs, so none can join between the
                // flush and this check, even though the mixer is running.
                EXPECT_EQ(hooks.GetJobCount(), 0u);
            }
            hooks.DisposeRetiredJobs();
        }
        // The last flush happens while the mixer still runs, so that a flush under load also ends
        // the test. Only then is the thread stopped and joined.
        hooks.FlushAll();
        stop.store(true);
        mixer.join();
        hooks.DisposeRetiredJobs();
        for (const HookJobRecord& r : records)
        {
            // The comparison also holds for a job that never joined, where both are 0. One that
            // joined must have 1 and 1, so neither a lost nor a double dispose gets through.
            EXPECT_EQ(r.disposed, r.initialized);
            EXPECT_LE(r.initialized, 1);
        }
    }
} // namespace dsp_graph_tests
