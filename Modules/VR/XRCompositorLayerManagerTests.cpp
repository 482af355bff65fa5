/*
 * Drives the layer manager against a fake device made of two plain functions, which note what is
 * registered and submitted in g_LayerBackEnd. The fixture fills a device context with these
 * functions and the layer limits, and Open brings the manager to the point where layers may
 * register. Each test then goes through registration, texture requests, updates or submission and
 * checks the answers, the fake's notes and the captured log. Fake and log are global, so SetUp
 * resets both.
 */
#include "Modules/VR/XRCompositorLayerManager.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The device's side of the exchange: what it answers to a registration, the count of each
    // registration call, and one list of records per submission.
    struct LayerBackEnd
    {
        bool acceptRegistration = true;
        std::vector<int> registered;
        std::vector<std::vector<XRLayerSubmission>> submitted;
    };
    LayerBackEnd g_LayerBackEnd;

    bool LayerBackEndRegister(int count)
    {
        g_LayerBackEnd.registered.push_back(count);
        return g_LayerBackEnd.acceptRegistration;
    }
    void LayerBackEndSubmit(const void* layers, int count)
    {
        const auto* records = static_cast<const XRLayerSubmission*>(layers);
        // Copies the records, because the pointer leads into an array the manager writes over at
        // its next Submit.
        g_LayerBackEnd.submitted.emplace_back(records, records + count);
    }

    std::vector<std::string>& LayerLog()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void KeepLayerLog(const LogEntry& entry, LogType, bool)
    {
        LayerLog().push_back(entry.message);
    }
    // Looks for part of a message, so the class name in front can be left out. It counts instead
    // of answering yes or no so that a test can demand that a warning came exactly once.
    int LayerLogCount(const std::string& needle)
    {
        int n = 0;
        for (const std::string& line : LayerLog())
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }

    class XRCompositorLayerTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterRenderTextureClass();
            g_LayerBackEnd = LayerBackEnd();
            LayerLog().clear();
            // Callbacks and limits not set below stay null or 0. Two layers with three buffers are
            // enough to tell layers apart and to see the buffers go round.
            std::memset(&context, 0, sizeof(context));
            context.layerCount = 2;
            context.layerBufferCount = 3;
            context.RegisterLayers = &LayerBackEndRegister;
            context.SubmitLayers = &LayerBackEndSubmit;
        }
        void TearDown() override
        {
            // The manager is a member and is destroyed only after TearDown. Resetting it here
            // destroys its textures before the base fixture is taken down and leaves its
            // destructor nothing to do.
            manager.Reset();
            TextureTest::TearDown();
        }
        // Sized and open, as between a frame's input update and its frame start.
        void Open()
        {
            // Drops the textures and counts of an earlier call, so a test can call Open repeatedly
            // and start from the same state. Size has to follow the Reset, which sets the number
            // of layers to 0.
            manager.Reset();
            manager.Size(context);
            manager.SetRegistrationOpen(true);
        }
        int32_t BufferID(int layer, int buffer) const { return manager.GetLayers()[size_t(layer)].buffers[buffer]; }

        VRDeviceContext context;
        XRCompositorLayerManager manager;
        ScopedLogCallback m_Log{&KeepLayerLog};
    };

    // Width, height, samples and colour format index. The sizes differ so that a texture shows
    // which layer it belongs to.
    const XRLayerRegistration kTwoLayers[] = {{64, 32, 1, 0}, {16, 16, 1, 0}};

    TEST_F(XRCompositorLayerTest, EachTextureRequestHandsOutTheLayersNextBuffer)
    {
        Open();
        ASSERT_TRUE(manager.RegisterLayers(kTwoLayers, 2, 2, context));
        EXPECT_EQ(g_LayerBackEnd.registered, std::vector<int>{2});
        EXPECT_EQ(manager.GetRegisteredLayerCount(), 2);
        // Two layers from the context, and the number of the first colour format the manager
        // offers.
        const int32_t limits[2] = {2, 8};
        int32_t answered[2] = {};
        manager.GetLayerLimits(answered);
        EXPECT_EQ(std::vector<int32_t>(answered, answered + 2), std::vector<int32_t>(limits, limits + 2));

        std::vector<int32_t> handed;
        for (int i = 0; i < 4; ++i)
        {
            RenderTexture* texture = manager.GetLayerTexture(0);
            ASSERT_NE(texture, nullptr);
            handed.push_back(texture->GetInstanceID());
            EXPECT_EQ(texture->GetRenderTextureDesc().width, 64);
        }
        // Starts at buffer 1, because a request moves on before it hands out, and the fourth
        // request shows the return to the beginning.
        EXPECT_EQ(handed, (std::vector<int32_t>{BufferID(0, 1), BufferID(0, 2), BufferID(0, 0), BufferID(0, 1)}));

        // The device gets each layer's current buffer and the pose the update gave it, even with
        // the wrong texture named (which is warned about).
        XRLayerUpdate update{};
        // Asking for layer 1's texture makes it the current one, so the update that names it
        // passes without a warning. Layer 0 then gets the same update with a null texture, which
        // does not match its current buffer.
        update.texture = manager.GetLayerTexture(1);
        update.position[2] = -3.0f;
        update.scale[0] = update.scale[1] = update.scale[2] = 2.0f;
        update.rotation[3] = 1.0f;
        update.layerType = 4;
        update.layerFlag = 1;
        manager.UpdateLayer(1, update);
        update.texture = nullptr;
        manager.UpdateLayer(0, update);
        EXPECT_EQ(LayerLogCount("Incorrect target texture for layer index (0)"), 1);
        // Two layers are registered, so 2 is the first index out of range.
        manager.UpdateLayer(2, update);
        EXPECT_EQ(LayerLogCount("Invalid layer index (2) in update layer request."), 1);
        manager.Submit(context);
        ASSERT_EQ(g_LayerBackEnd.submitted.size(), 1u);
        ASSERT_EQ(g_LayerBackEnd.submitted[0].size(), 2u);
        // First submission, second layer: the records come in the order of the layer indices.
        const XRLayerSubmission& second = g_LayerBackEnd.submitted[0][1];
        EXPECT_FLOAT_EQ(second.position[2], -3.0f);
        EXPECT_FLOAT_EQ(second.scale[1], 2.0f);
        EXPECT_EQ(second.layerType, 4);
        EXPECT_EQ(second.layerFlag, 1);

        EXPECT_EQ(manager.GetLayerTexture(-1), nullptr);
        EXPECT_EQ(LayerLogCount("Invalid layer index (-1) for texture request."), 1);
    }

    TEST_F(XRCompositorLayerTest, ARepeatedRegistrationKeepsItsTexturesAndAChangedOneReplacesThem)
    {
        Open();
        ASSERT_TRUE(manager.RegisterLayers(kTwoLayers, 2, 2, context));
        // The IDs of both layers' first buffers. An unchanged ID means the texture was kept.
        const int32_t first = BufferID(0, 0), other = BufferID(1, 0);
        ASSERT_TRUE(manager.RegisterLayers(kTwoLayers, 2, 2, context));
        EXPECT_EQ(BufferID(0, 0), first);
        EXPECT_EQ(BufferID(1, 0), other);
        // Only the first layer's width changes, from 64 to 128, so the second layer has to keep
        // its textures while the first gets new ones.
        const XRLayerRegistration larger[] = {{128, 32, 1, 0}, {16, 16, 1, 0}};
        ASSERT_TRUE(manager.RegisterLayers(larger, 2, 2, context));
        EXPECT_NE(BufferID(0, 0), first);
        EXPECT_EQ(Object::IDToPointer(first), nullptr) << "the replaced texture is destroyed";
        EXPECT_EQ(BufferID(1, 0), other);
    }

    TEST_F(XRCompositorLayerTest, RefusedAndClampedRegistrations)
    {
        // One registration and its outcome: accept is the fake device's answer, expected the
        // result of RegisterLayers, registered the layer count afterwards. A null message means
        // the log is not checked.
        struct Case
        {
            const char* name;
            bool open;
            std::vector<XRLayerRegistration> list;
            int count;
            bool accept;
            bool expected;
            int32_t registered;
            const char* message;
        };
        // In the case of index 1, the first entry is good and its layer is prepared before the
        // second fails, yet the expected count is 0: a registration holds as a whole or not at
        // all. When the device refuses, the manager writes no message of its own, so there is none
        // to look for.
        const Case cases[] = {
            {"closed", false, {{8, 8, 1, 0}}, 1, true, false, 0, "Not valid time for layer registration."},
            {"more asked than listed",
             true,
             {{8, 8, 1, 0}},
             2,
             true,
             true,
             1,
             "More layers requested (2) to be registered than in the registration array (1)."},
            {"more asked than supported",
             true,
             {{8, 8, 1, 0}, {8, 8, 1, 0}, {8, 8, 1, 0}},
             3,
             true,
             true,
             2,
             "More layers requested (3) to be registered than manager supports (2)."},
            {"bad colour format",
             true,
             {{8, 8, 1, 0}, {8, 8, 1, 1}},
             2,
             true,
             false,
             0,
             "Invalid color format index (1) in registration request index #1."},
            {"negative colour format",
             true,
             {{8, 8, 1, -1}},
             1,
             true,
             false,
             0,
             "Invalid color format index (-1) in registration request index #0."},
            {"device refuses", true, {{8, 8, 1, 0}}, 1, false, false, 0, nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Open comes first because it opens registration itself; the case's own setting has to
            // be made after it. Its Reset also clears the count the previous case left, so
            // registered shows this case alone.
            Open();
            LayerLog().clear();
            manager.SetRegistrationOpen(c.open);
            g_LayerBackEnd.acceptRegistration = c.accept;
            EXPECT_EQ(manager.RegisterLayers(c.list.data(), int(c.list.size()), c.count, context), c.expected);
            EXPECT_EQ(manager.GetRegisteredLayerCount(), c.registered);
            if (c.message != nullptr)
            {
                EXPECT_EQ(LayerLogCount(c.message), 1);
            }
        }
        // Nothing registered: nothing submitted.
        manager.Submit(context);
        // The last case was refused, so Submit returns before it reaches the device. No case
        // submits anything itself, so the list has to be empty for the whole test.
        EXPECT_TRUE(g_LayerBackEnd.submitted.empty());
    }

    TEST_F(XRCompositorLayerTest, AnInvalidBufferCountBecomesOne)
    {
        // 4 is the first count above the limit of 3, while 0 and -2 lie below the minimum of 1.
        for (int32_t count : {0, 4, -2})
        {
            SCOPED_TRACE(count);
            LayerLog().clear();
            // Has to be set before Open, as Size reads it from the context there.
            context.layerBufferCount = count;
            Open();
            EXPECT_EQ(manager.GetBuffersPerLayer(), 1);
            EXPECT_EQ(LayerLogCount("Requested layer RenderTexture count (" + std::to_string(count) +
                                    ") is invalid, reset to 1."),
                      1);
            // Asks for one of the two listed layers, which is allowed: a count below the list's
            // length draws no warning.
            ASSERT_TRUE(manager.RegisterLayers(kTwoLayers, 2, 1, context));
            // One buffer: every request hands out the same texture.
            EXPECT_EQ(manager.GetLayerTexture(0), manager.GetLayerTexture(0));
        }
    }

} // namespace
