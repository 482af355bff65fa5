/*
 * Drives a real manager over real textures with a fake loader, so each test decides when a load
 * starts and when it ends. A test sets the budget and the active flag, registers textures, calls
 * Update and then compares the loader's recorded requests with the manager's loaded levels and
 * pending count. The fixture remembers every texture it makes, because the manager must drop them
 * before the base fixture destroys them.
 */
#include "Runtime/Streaming/TextureStreamingManager.h"

#include "Runtime/Graphics/TextureTestFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    // Starts every load it is asked for and completes it when told.
    class RecordingLoader : public TextureStreamingLoader
    {
      public:
        bool RequestMip(Texture2D& texture, int mip) override
        {
            requests.push_back({&texture, mip});
            // Set even when the load is refused: a manager that ignored the false return would
            // find this load incomplete and would not ask again.
            pending[&texture] = true;
            return startLoads;
        }
        // The map's operator[] inserts false for a texture it has not seen, so a texture that was
        // never requested counts as complete.
        bool IsLoadComplete(const Texture2D& texture) override { return !pending[&texture]; }
        void CompleteAll() { pending.clear(); }

        std::vector<std::pair<Texture2D*, int>> requests;
        std::map<const Texture2D*, bool> pending;
        bool startLoads = true;
    };

    class TextureStreamingManagerTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            // Forces support on, so the results do not depend on the device the tests run on.
            m_Manager.SetDeviceSupportOverride(1);
            m_Manager.SetLoader(&m_Loader);
        }
        void TearDown() override
        {
            // The manager lets go of the textures before they are destroyed.
            for (Texture2D* texture : m_Registered)
                m_Manager.RemoveTexture(*texture);
            TextureTest::TearDown();
        }
        // A 64 x 64 RGBA texture of 7 mips, streamed from a resource file.
        Texture2D* StreamedTexture()
        {
            Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain);
            StreamingInfo info;
            info.path = "archive:/sharedassets0.resource";
            info.size = 16;
            texture->SetStreamData(info);
            texture->SetStreamingMipmaps(true, 0);
            // Recorded whether or not the test registers the texture: RemoveTexture returns false
            // for one the manager does not know.
            m_Registered.push_back(texture);
            return texture;
        }
        Texture2D* PlainTexture()
        {
            Texture2D* texture = NewTexture2D(8, 8, kTexFormatRGBA32);
            m_Registered.push_back(texture);
            return texture;
        }
        int Loaded(Texture2D& texture) { return m_Manager.GetLoadedMipLevel(texture); }

        TextureStreamingManager m_Manager;
        RecordingLoader m_Loader;
        std::vector<Texture2D*> m_Registered;
    };

    // AddTexture before the first activation gives no slot, so the index stays -1, Update has
    // nothing to request and removal reports false.
    TEST_F(TextureStreamingManagerTest, NothingRegistersBeforeStreamingIsFirstTurnedOn)
    {
        Texture2D* texture = StreamedTexture();
        m_Manager.AddTexture(*texture);
        EXPECT_EQ(texture->GetStreamingIndex(), -1);
        EXPECT_FALSE(m_Manager.IsGathered());
        m_Manager.Update();
        EXPECT_TRUE(m_Loader.requests.empty());
        EXPECT_FALSE(m_Manager.RemoveTexture(*texture));
    }

    TEST_F(TextureStreamingManagerTest, TexturesAtFirstActivationStartAtZeroLaterOnesAtTheCoarsestAllowed)
    {
        Texture2D* early = StreamedTexture();
        Texture2D* plain = PlainTexture();
        // The budget starts at 0, which counts as inactive, so it has to be set for
        // IsStreamingActive to become true.
        m_Manager.SetMemoryBudget(16.0f);
        // Neither texture was passed to AddTexture: the first activation gathers the existing ones
        // itself.
        m_Manager.SetStreamingActive(true);
        EXPECT_TRUE(m_Manager.IsGathered());
        EXPECT_TRUE(m_Manager.IsStreamingActive());
        ASSERT_GE(early->GetStreamingIndex(), 0);
        EXPECT_EQ(Loaded(*early), 0);
        // A texture that is not streamed counts as fixed memory.
        EXPECT_EQ(m_Manager.GetNonStreamingMemory(), uint64_t(plain->GetCompleteImageSize()));

        Texture2D* late = StreamedTexture();
        m_Manager.AddTexture(*late);
        // max(the quality level's reduction (2 without settings), the master limit 0).
        EXPECT_EQ(Loaded(*late), 2);
        EXPECT_EQ(m_Manager.GetInitialMipLevel(), 2);

        // Removal frees the slot and the fixed memory.
        EXPECT_TRUE(m_Manager.RemoveTexture(*plain));
        // The plain texture was the only non-streamed one, so the total falls back to exactly
        // zero.
        EXPECT_EQ(m_Manager.GetNonStreamingMemory(), 0u);
        EXPECT_EQ(plain->GetStreamingIndex(), -1);
    }

    // Follows one texture from level 2 to 0: the first Update requests level 0, the second finds
    // that load pending and adds nothing, the third sees it complete, and the fourth has nothing
    // left to do.
    TEST_F(TextureStreamingManagerTest, ABudgetOfZeroActsAsInactiveAndRestoresTheMasterLimit)
    {
        m_Manager.SetMemoryBudget(16.0f);
        m_Manager.SetStreamingActive(true);
        Texture2D* texture = StreamedTexture();
        m_Manager.AddTexture(*texture);
        ASSERT_EQ(Loaded(*texture), 2);

        m_Manager.SetMemoryBudget(0.0f);
        EXPECT_FALSE(m_Manager.IsStreamingActive());
        m_Manager.Update();
        // Brought back to the master limit (0) through its loader.
        ASSERT_EQ(m_Loader.requests.size(), 1u);
        EXPECT_EQ(m_Loader.requests[0].first, texture);
        EXPECT_EQ(m_Loader.requests[0].second, 0);
        EXPECT_EQ(m_Manager.GetPendingLoads(), 1u);
        // A load in flight is not asked for again.
        m_Manager.Update();
        EXPECT_EQ(m_Loader.requests.size(), 1u);
        m_Loader.CompleteAll();
        // CompleteAll only changes the loader's own record; the manager learns of it by polling in
        // Update, so the loaded level is checked after this call.
        m_Manager.Update();
        EXPECT_EQ(Loaded(*texture), 0);
        EXPECT_EQ(m_Manager.GetPendingLoads(), 0u);
        m_Manager.Update();
        EXPECT_EQ(m_Loader.requests.size(), 1u);
    }

    // A refused load must not count as pending, or the texture would wait for a completion that
    // never comes. Each of the two Updates therefore makes one request, and the level stays at 2.
    TEST_F(TextureStreamingManagerTest, ALoadTheTextureDoesNotStartLeavesTheRequestedLevel)
    {
        m_Manager.SetMemoryBudget(16.0f);
        m_Manager.SetStreamingActive(true);
        Texture2D* texture = StreamedTexture();
        m_Manager.AddTexture(*texture);
        m_Loader.startLoads = false;
        m_Manager.SetMemoryBudget(0.0f);
        m_Manager.Update();
        EXPECT_EQ(m_Loader.requests.size(), 1u);
        EXPECT_EQ(m_Manager.GetPendingLoads(), 0u);
        // Asked again later, since nothing changed.
        m_Manager.Update();
        EXPECT_EQ(m_Loader.requests.size(), 2u);
        EXPECT_EQ(Loaded(*texture), 2);
    }

} // namespace
