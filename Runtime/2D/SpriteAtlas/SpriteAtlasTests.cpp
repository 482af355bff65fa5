/*
 * Exercises atlas records and the tag-based manager together with the sprites that use them. The
 * fixture builds sprites and atlases whose values derive from a small key number, so an expected
 * rectangle or UV can be computed from the sprite alone. Manager tests use a local
 * SpriteAtlasManager with RecordingCallbacks in place of managed code; what the manager asks or
 * reports, and what is logged, lands in the fixture's ManagedRecord through g_Record, which is set
 * only between SetUp and TearDown. Storage tests write an atlas to bytes and check or alter them
 * at computed offsets.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Records what the manager asks of managed code, and log entries.
    struct ManagedRecord
    {
        std::vector<std::string> requests;
        std::vector<int32_t> registered;
        std::vector<std::string> log;
        // listen and throwOnRequest choose the answer RequestAtlas gives: heard, unheard or
        // thrown, with a throw overriding listen.
        bool listen = true;
        bool throwOnRequest = false;
        // Texture instance IDs that the registered atlas's sprites held when it was reported.
        std::vector<int32_t> texturesAtReport;
        // Sprites whose textures are sampled each time an atlas is reported; the record does not
        // own them.
        std::vector<Sprite*> watched;
        // Run inside RequestAtlas, as a listener that loads more sprites would.
        std::function<void(const std::string&)> onRequest;
    };
    // Global because the log callback is a plain function with no context argument.
    ManagedRecord* g_Record = nullptr;

    class RecordingCallbacks : public SpriteAtlasManager::ManagedCallbacks
    {
      public:
        bool RequestAtlas(const char* tag, bool* threw) override
        {
            g_Record->requests.push_back(tag);
            if (g_Record->onRequest)
                g_Record->onRequest(tag);
            *threw = g_Record->throwOnRequest;
            // A throw also returns false, matching the managed implementation, where an exception
            // never counts as listening.
            return g_Record->listen && !g_Record->throwOnRequest;
        }
        void PostRegisteredAtlas(SpriteAtlas& atlas) override
        {
            g_Record->registered.push_back(atlas.GetInstanceID());
            // Sampling here, and not after Register returns, is what proves that binding precedes
            // the report.
            for (Sprite* sprite : g_Record->watched)
                g_Record->texturesAtReport.push_back(sprite->GetRenderData().texture.GetInstanceID());
        }
    };
    void RecordLog(const LogEntry& entry, LogType, bool)
    {
        if (g_Record != nullptr)
            g_Record->log.push_back(entry.message);
    }

    class SpriteAtlasTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterSpriteClass();
            g_Record = &m_Record;
            RegisterLogCallback(&RecordLog);
        }
        // Logging is cut off before the record goes away, and the objects are destroyed while the
        // texture fixture beneath them still stands.
        void TearDown() override
        {
            UnregisterLogCallback(&RecordLog);
            g_Record = nullptr;
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            TextureTest::TearDown();
        }

        // Hands the object to the fixture, which destroys it in TearDown; a test that destroys an
        // object itself must not track it.
        template <class T> T* Track(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }
        // Sprites made here share one GUID, so keyID alone keeps their render-data keys apart; two
        // with the same keyID would share one atlas record.
        Sprite* NewSprite(int64_t keyID, std::vector<std::string> tags = {}, const char* name = "sprite")
        {
            Sprite* sprite = Track(Object::Produce<Sprite>());
            sprite->SetName(name);
            sprite->SetRenderDataKey(SpriteRenderDataKey{GUID(1, 2, 3, 4), keyID});
            dynamic_array<core::string> stored(kMemDynamicArray);
            for (const std::string& tag : tags)
                stored.push_back(core::string(tag.c_str()));
            sprite->SetAtlasTags(stored);
            return sprite;
        }
        // An atlas under `tag` holding a record for each sprite: its texture rectangle starts at
        // x = the sprite's key value, in the given texture.
        SpriteAtlas* NewAtlas(const char* tag, std::vector<Sprite*> sprites, Texture2D* texture = nullptr)
        {
            SpriteAtlas* atlas = Track(Object::Produce<SpriteAtlas>());
            atlas->SetTag(tag);
            for (Sprite* sprite : sprites)
                atlas->AddPackedSprite(*sprite, sprite->GetName(),
                                       Record(texture, float(sprite->GetRenderDataKey().second)));
            return atlas;
        }
        // The UV offsets are the rectangle's centre, x + 16 / 2 and 2 + 8 / 2, so x = 5 gives 13
        // and 6. The multiplier 0.5 differs from the default 1, so a value that was not copied
        // shows.
        static SpriteAtlasData Record(Texture2D* texture, float x)
        {
            SpriteAtlasData data;
            data.texture = texture;
            data.textureRect = Rectf(x, 2, 16, 8);
            data.textureRectOffset = Vector2f(1, 1);
            data.atlasRectOffset = Vector2f(3, 4);
            data.uvTransform = Vector4f(100, x + 8, 100, 6);
            data.downscaleMultiplier = 0.5f;
            data.settingsRaw = kSpritePacked | kSpritePackingModeRectangle | (2u << 2);
            return data;
        }
        int CountLog(const std::string& text) const
        {
            return int(std::count_if(m_Record.log.begin(), m_Record.log.end(),
                                     [&](const std::string& line) { return line.find(text) != std::string::npos; }));
        }

        ManagedRecord m_Record;
        RecordingCallbacks m_Callbacks;
        std::vector<Object*> m_Objects;
    };

    // Byte offsets of the stored atlas built by the round-trip test (empty name, two packed
    // sprites, names "a" and "bb", two records, tag "ui").
    constexpr size_t kFirstRecord = 4 + (4 + 2 * 12) + (4 + 8 + 8) + 4;
    // 24 for the key (16-byte GUID, 64-bit value), 24 for two texture references, 16 for the
    // rectangle, 16 for the two offsets, 16 for the UV transform, and 4 each for multiplier and
    // settings. kFirstRecord comes to 4 + 28 + 20 + 4 = 56.
    constexpr size_t kRecordSize = 104;

    TEST_F(SpriteAtlasTest, StoredFormRoundTripsEveryRecordWithItsByteLayout)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32);
        Sprite* a = NewSprite(7, {}, "a");
        Sprite* b = NewSprite(9, {}, "bb");
        SpriteAtlas* atlas = NewAtlas("ui", {a, b}, texture);
        // Set to true because false is the default and would pass even if the flag were not
        // stored.
        atlas->SetIsVariant(true);

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*atlas, bytes);
        // Name, sprites, names (each aligned), two 104-byte records, the aligned tag, the bool.
        ASSERT_EQ(bytes.size(), kFirstRecord + 2 * kRecordSize + 8 + 4);
        // The bool takes one byte plus three of padding, so it sits four from the end: offset 272
        // of 276.
        EXPECT_EQ(bytes[bytes.size() - 4], 1);
        // The tag's 4-byte length is at 56 + 208 = 264, so its first letter is at 268.
        EXPECT_EQ(bytes[kFirstRecord + 2 * kRecordSize + 4], 'u');

        SpriteAtlas* copy = Track(Object::Produce<SpriteAtlas>());
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetTag(), core::string("ui"));
        EXPECT_TRUE(copy->IsVariant());
        ASSERT_EQ(copy->GetPackedSpriteNames().size(), 2u);
        EXPECT_EQ(copy->GetPackedSpriteNames()[1], core::string("bb"));
        ASSERT_EQ(copy->GetPackedSprites().size(), 2u);
        EXPECT_EQ(copy->GetPackedSprites()[0].GetInstanceID(), a->GetInstanceID());
        ASSERT_EQ(copy->GetRenderDataMap().size(), 2u);
        for (Sprite* sprite : {a, b})
        {
            const SpriteAtlasData* data = copy->GetRenderData(*sprite);
            ASSERT_NE(data, nullptr);
            const SpriteAtlasData expected = Record(texture, float(sprite->GetRenderDataKey().second));
            EXPECT_EQ(data->texture.GetInstanceID(), texture->GetInstanceID());
            EXPECT_EQ(data->textureRect.x, expected.textureRect.x);
            EXPECT_EQ(data->atlasRectOffset.y, 4.0f);
            EXPECT_EQ(data->uvTransform.y, expected.uvTransform.y);
            EXPECT_EQ(data->downscaleMultiplier, 0.5f);
            EXPECT_EQ(data->settingsRaw, expected.settingsRaw);
        }
    }

    TEST_F(SpriteAtlasTest, StoredDuplicateKeyKeepsTheFirstRecord)
    {
        Sprite* a = NewSprite(7, {}, "a");
        Sprite* b = NewSprite(9, {}, "bb");
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*NewAtlas("ui", {a, b}), bytes);
        // The second record takes the first one's key (GUID and 64-bit value).
        std::memcpy(&bytes[kFirstRecord + kRecordSize], &bytes[kFirstRecord], 24);
        float firstX = 0;
        // Taken from the bytes, because the map's order decides whether key 7 or 9 is written
        // first. The rectangle follows the 24-byte key and two 12-byte texture references.
        std::memcpy(&firstX, &bytes[kFirstRecord + 24 + 24], 4);

        SpriteAtlas* copy = Track(Object::Produce<SpriteAtlas>());
        ReadObjectFromVector(*copy, bytes);
        ASSERT_EQ(copy->GetRenderDataMap().size(), 1u);
        const SpriteAtlasData& kept = copy->GetRenderDataMap().begin()->second;
        EXPECT_EQ(kept.textureRect.x, firstX);
    }

    TEST_F(SpriteAtlasTest, DamagedStreamLeavesTheAtlasEmpty)
    {
        Sprite* a = NewSprite(7);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*NewAtlas("ui", {a}), bytes);
        // The record count now promises more records than the bytes hold.
        const size_t countOffset = 4 + (4 + 12) + (4 + 12);
        const int32_t huge = 1000;
        // countOffset is 36 and depends on the default name: "sprite" stores as a 4-byte length
        // and 6 letters padded to 8, 12 in all. A sprite name of another padded length would move
        // the count.
        std::memcpy(&bytes[countOffset], &huge, 4);

        SpriteAtlas* copy = Track(Object::Produce<SpriteAtlas>());
        ReadObjectFromVector(*copy, bytes);
        EXPECT_TRUE(copy->GetRenderDataMap().empty());
        // The sprite list precedes the damaged count and is itself intact, yet it must be gone
        // too: a failed read leaves nothing half filled.
        EXPECT_TRUE(copy->GetPackedSprites().empty());
        EXPECT_TRUE(copy->GetTag().empty());
        EXPECT_FALSE(copy->CanBindTo(a));
        EXPECT_GE(CountLog("Error while reading serialized data."), 1);
    }

    TEST_F(SpriteAtlasTest, LookupsMatchTheWholeKey)
    {
        Sprite* packed = NewSprite(7);
        SpriteAtlas* atlas = NewAtlas("ui", {packed});
        SpriteAtlas* empty = NewAtlas("ui", {});
        Sprite* otherValue = NewSprite(8);
        Sprite* otherGuid = NewSprite(7);
        otherGuid->SetRenderDataKey(SpriteRenderDataKey{GUID(1, 2, 3, 5), 7});
        // Each miss changes one thing: the 64-bit value, the last GUID word, the sprite being
        // null, or the atlas being empty. Both atlases share a tag, which plays no part in these
        // lookups.
        const struct
        {
            SpriteAtlas* atlas;
            Sprite* sprite;
            bool found;
        } cases[] = {
            {atlas, packed, true},   {atlas, otherValue, false}, {atlas, otherGuid, false},
            {atlas, nullptr, false}, {empty, packed, false},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.atlas->CanBindTo(c.sprite), c.found);
            if (c.sprite != nullptr)
            {
                EXPECT_EQ(c.atlas->GetRenderData(*c.sprite) != nullptr, c.found);
            }
        }
    }

    TEST_F(SpriteAtlasTest, SpriteReferringToItsAtlasTakesThePlacementOnWaking)
    {
        Texture2D* page = NewTexture2D(64, 64, kTexFormatRGBA32);
        Sprite* sprite = NewSprite(5);
        SpriteAtlas* atlas = NewAtlas("ui", {sprite}, page);
        sprite->SetSpriteAtlasReference(atlas);
        SpriteRenderData& rd = sprite->GetRenderData();
        // Cleared first so the check after waking shows that taking the placement set them again.
        rd.uvsDirty = rd.buffersDirty = false;

        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(rd.texture.GetInstanceID(), page->GetInstanceID());
        EXPECT_EQ(rd.textureRect.x, 5.0f);
        EXPECT_EQ(rd.atlasRectOffset.x, 3.0f);
        EXPECT_EQ(rd.uvTransform.y, 13.0f);
        EXPECT_EQ(rd.downscaleMultiplier, 0.5f);
        EXPECT_EQ(rd.settingsRaw, Record(page, 5).settingsRaw);
        EXPECT_TRUE(rd.uvsDirty && rd.buffersDirty);
        EXPECT_TRUE(m_Record.requests.empty());
        // Applying again hands back the atlas's entry; a sprite it does not hold gets none.
        EXPECT_EQ(sprite->ApplyAtlasRenderData(false), atlas->GetRenderData(*sprite));
        Sprite* outsider = NewSprite(6);
        outsider->SetSpriteAtlasReference(atlas);
        // The reference resolves, but the atlas has no record for key 6, so null comes back.
        EXPECT_EQ(outsider->ApplyAtlasRenderData(false), nullptr);
    }

    TEST_F(SpriteAtlasTest, WaitingSpritesAreRequestedOncePerTagInByteOrderAndBoundOnRegistration)
    {
        SpriteAtlasManager manager(kMemSpriteAtlas, &m_Callbacks);
        Texture2D* page = NewTexture2D(32, 32, kTexFormatRGBA32);
        Sprite* first = NewSprite(1, {"ui", "B"});
        Sprite* second = NewSprite(2, {"ui", "ab"});
        EXPECT_EQ(manager.FindAtlasForSprite(*first), nullptr);
        EXPECT_EQ(manager.FindAtlasForSprite(*second), nullptr);
        ASSERT_NE(manager.GetWaitingSprites("ui"), nullptr);
        EXPECT_EQ(manager.GetWaitingSprites("ui")->size(), 2u);

        manager.Update();
        // Three distinct tags from four sprite-tag pairs: ui is shared and asked once. B sorts
        // first because 0x42 is below 0x61.
        EXPECT_EQ(m_Record.requests, (std::vector<std::string>{"B", "ab", "ui"}));
        EXPECT_TRUE(manager.GetRequestedTags().empty());
        // Both sprites still wait, but no tag has gained its first waiter since, so nothing is
        // asked.
        manager.Update();
        EXPECT_EQ(m_Record.requests.size(), 3u);

        // Both sprites are bound, in the order they asked, before the atlas is reported.
        m_Record.watched = {first, second};
        SpriteAtlas* atlas = NewAtlas("ui", {first, second}, page);
        manager.Register(atlas->GetInstanceID());
        EXPECT_EQ(m_Record.registered, std::vector<int32_t>{atlas->GetInstanceID()});
        EXPECT_EQ(m_Record.texturesAtReport, (std::vector<int32_t>{page->GetInstanceID(), page->GetInstanceID()}));
        EXPECT_EQ(first->GetSpriteAtlas().GetInstanceID(), atlas->GetInstanceID());
        EXPECT_EQ(second->GetRenderData().textureRect.x, 2.0f);
        // Just the ui entry is consumed; first is still listed under B and second under ab.
        EXPECT_EQ(manager.GetWaitingSprites("ui"), nullptr);

        // Registering again keeps one entry and reports again; a later sprite finds it at once.
        manager.Register(atlas->GetInstanceID());
        EXPECT_EQ(manager.GetAtlasesForTag("ui")->size(), 1u);
        EXPECT_EQ(m_Record.registered.size(), 2u);
        // Sprite 3 has no record in this atlas: the lookup goes by tag alone.
        EXPECT_EQ(manager.FindAtlasForSprite(*NewSprite(3, {"ui"})), atlas);
        // Nothing resolves for ID 0 or a non-atlas: no report.
        manager.Register(0);
        manager.Register(page->GetInstanceID());
        EXPECT_EQ(m_Record.registered.size(), 2u);
    }

    TEST_F(SpriteAtlasTest, UnheardOrThrowingRequestsKeepTheirTagsForTheNextNewOne)
    {
        SpriteAtlasManager manager(kMemSpriteAtlas, &m_Callbacks);
        // Given as b, a, yet a is asked first: the pass sorts the list.
        manager.FindAtlasForSprite(*NewSprite(1, {"b", "a"}));
        m_Record.listen = false;
        manager.Update();
        // Only the first tag in order is asked; the warning names it.
        EXPECT_EQ(m_Record.requests, std::vector<std::string>{"a"});
        EXPECT_EQ(CountLog("SpriteAtlasManager.atlasRequested wasn't listened to while a requested."), 1);
        EXPECT_EQ(manager.GetRequestedTags().size(), 2u);
        // The failed pass cleared the pending flag, so this update asks nothing although both tags
        // remain listed.
        manager.Update();
        EXPECT_EQ(m_Record.requests.size(), 1u);

        // A throwing listener stops the pass without the warning (the callee logged it).
        m_Record.listen = true;
        m_Record.throwOnRequest = true;
        // The new tag c raises the pending flag, but the pass restarts at a, which throws before b
        // or c is reached.
        manager.FindAtlasForSprite(*NewSprite(2, {"c"}));
        manager.Update();
        EXPECT_EQ(m_Record.requests, (std::vector<std::string>{"a", "a"}));
        EXPECT_EQ(CountLog("wasn't listened to"), 1);

        // The whole list is asked again, from its first tag, after the next new tag.
        m_Record.throwOnRequest = false;
        manager.FindAtlasForSprite(*NewSprite(3, {"d"}));
        manager.Update();
        EXPECT_EQ(m_Record.requests, (std::vector<std::string>{"a", "a", "a", "b", "c", "d"}));
        EXPECT_TRUE(manager.GetRequestedTags().empty());
    }

    TEST_F(SpriteAtlasTest, ATagFirstWaitedForDuringAPassIsRequestedOnTheNextUpdate)
    {
        // A listener that loads sprites waiting for another tag: clearing the whole list after
        // the pass would drop that tag, and its sprites would never be asked for again.
        SpriteAtlasManager manager(kMemSpriteAtlas, &m_Callbacks);
        manager.FindAtlasForSprite(*NewSprite(1, {"a"}));
        Sprite* loaded = NewSprite(2, {"late"});
        m_Record.onRequest = [&](const std::string& tag)
        {
            // Limited to a, so the second update, which asks for late, does not queue the sprite
            // again.
            if (tag == "a")
                manager.FindAtlasForSprite(*loaded);
        };
        manager.Update();
        EXPECT_EQ(m_Record.requests, std::vector<std::string>{"a"});
        // a was removed as asked; late joined the list after the pass had copied it, so it
        // survives.
        ASSERT_EQ(manager.GetRequestedTags().size(), 1u);
        EXPECT_STREQ(manager.GetRequestedTags()[0].c_str(), "late");
        EXPECT_TRUE(manager.HasPendingRequests());
        manager.Update();
        EXPECT_EQ(m_Record.requests, (std::vector<std::string>{"a", "late"}));
        EXPECT_TRUE(manager.GetRequestedTags().empty());
        EXPECT_FALSE(manager.HasPendingRequests());
        // The lambda refers to locals of this test, so it must not outlive them in m_Record.
        m_Record.onRequest = nullptr;
    }

    TEST_F(SpriteAtlasTest, SeveralMatchingAtlasesGiveTheLowestIdAndAWarning)
    {
        SpriteAtlasManager manager(kMemSpriteAtlas, &m_Callbacks);
        Sprite* sprite = NewSprite(1, {"x", "y"}, "hero");
        SpriteAtlas* older = NewAtlas("x", {sprite});
        SpriteAtlas* newer = NewAtlas("y", {sprite});
        manager.Register(older->GetInstanceID());
        manager.Register(newer->GetInstanceID());
        // Instance IDs are not assumed to grow with creation order, so the expected winner is
        // worked out from the IDs.
        SpriteAtlas* lowest = older->GetInstanceID() < newer->GetInstanceID() ? older : newer;
        SpriteAtlas* highest = lowest == older ? newer : older;
        EXPECT_EQ(manager.FindAtlasForSprite(*sprite), lowest);
        // Tags appear in ID order, each followed by a comma, hence the one before the closing
        // bracket.
        const std::string expected = "Sprite hero matches more than one atlases (" +
                                     std::string(lowest->GetTag().c_str()) + "," + highest->GetTag().c_str() +
                                     ",). Default to first atlas.";
        EXPECT_EQ(CountLog(expected), 1);
    }

    TEST_F(SpriteAtlasTest, DestroyedAtlasIsSkippedThenPurged)
    {
        SpriteAtlasManager manager(kMemSpriteAtlas, &m_Callbacks);
        Sprite* sprite = NewSprite(1, {"ui"});
        // Not tracked, because the test destroys it before TearDown.
        SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
        atlas->SetTag("ui");
        manager.Register(atlas->GetInstanceID());
        // Destruction does not tell the manager, so the ID stays listed under ui.
        Object::DestroyAndFree(atlas);

        EXPECT_EQ(manager.FindAtlasForSprite(*sprite), nullptr);
        // The list is still there with its dead ID: the lookup skipped it and raised the flag for
        // Update.
        EXPECT_NE(manager.GetAtlasesForTag("ui"), nullptr);
        manager.Update();
        EXPECT_EQ(manager.GetAtlasesForTag("ui"), nullptr);
        // The lookup queued the sprite; the update asked for its tag.
        EXPECT_EQ(m_Record.requests, std::vector<std::string>{"ui"});
    }

} // namespace
