/*
 * The first two tests bring the units' state up and down on a RuntimeInitializeAndCleanupList of
 * their own: LinkInto hangs the nodes on it, RunInitializers makes the state and RunCleanups frees
 * it. That state is global, so both tests begin by checking that a getter returns null, and both
 * have to run the cleanups or the next one fails at that check. The third test needs no start-up:
 * it calls the cloth report objects directly and reads the log back through a callback that fills
 * SeenLogs.
 */
#include "Modules/Physics/TerrainClothStatics.h"

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace terrain_cloth_statics_tests
{
    using namespace TerrainClothStatics;

    // Holds the texts as strings of its own, so a record can be compared after the logging call
    // that produced it has returned.
    struct SeenLog
    {
        LogType type;
        std::string message;
        std::string file;
        int line;
    };
    // The log callback is a plain function without a context argument, so its records live in a
    // static that both it and the test can reach. They outlast a test case, hence the clear before
    // each report.
    std::vector<SeenLog>& SeenLogs()
    {
        static std::vector<SeenLog> s_Seen;
        return s_Seen;
    }
    // Keeps only lines starting with the cloth prefix, which is 16 characters with its trailing
    // space. Unrelated log lines therefore cannot upset the counts the test compares.
    void CaptureClothLog(const LogEntry& entry, LogType type, bool)
    {
        if (std::strncmp(entry.message, "[Cloth.NvCloth] ", 16) == 0)
            SeenLogs().push_back(SeenLog{type, entry.message, entry.file, entry.line});
    }

    // Compares addresses and never dereferences the pool, so it can also be asked about a pool
    // that has been freed.
    bool PoolListed(MemoryPool* pool)
    {
        std::pair<MemoryPool*, bool> search{pool, false};
        ForEachMemoryPool(
            [](MemoryPool* each, void* data)
            {
                // A lambda passed as a plain function pointer cannot capture, so the pool sought
                // and the answer travel together through the data pointer.
                auto* s = static_cast<std::pair<MemoryPool*, bool>*>(data);
                // Or-ing keeps an earlier match when later pools on the list differ.
                s->second |= each == s->first;
            },
            &search);
        return search.second;
    }

    // Start-up makes every pool, record and slot the units name; shutdown frees them all and
    // takes the shared pool off the global list.
    TEST(TerrainClothStatics, StartUpMakesTheUnitsStateAndShutdownFreesIt)
    {
        // The engine's tag table comes up before these initialisers; here only when no other
        // test has made it (and then it is taken down again).
        const bool ownTags = GetShaderTagID("SplatCount") == 0;
        if (ownTags)
            InitializeShaderTags();
        RuntimeInitializeAndCleanupList list;
        StartupNodes nodes;
        LinkInto(list, nodes);
        ASSERT_EQ(GetClothStatics(), nullptr);
        list.RunInitializers();

        struct PoolCase
        {
            MemoryPool* pool;
            const char* name;
        };
        // Read only after the initialisers ran; before that the getters return null.
        const PoolCase pools[] = {{GetQuadTreeNodeRendererPool(), "QuadTreeNodeRenderer"},
                                  {GetBatchedNodeRendererPool(), "QuadTreeBatchedNodeRenderer"},
                                  {GetLocalWindPool(), "SpeedTreeLocalWind"},
                                  {GetSharedPoolAlloc(), "MemPoolAlloc"}};
        for (const PoolCase& p : pools)
        {
            // Fatal, unlike the checks after it, because the next lines dereference the pool.
            ASSERT_NE(p.pool, nullptr) << p.name;
            EXPECT_STREQ(p.pool->GetName(), p.name);
            // One element is enough to see the 16-byte alignment; it goes back before the cleanups
            // destroy the pool.
            void* element = p.pool->Allocate();
            EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 16, 0u) << p.name;
            p.pool->Deallocate(element);
        }
        // Kept in a local because the getter returns null after the cleanups, while the check of
        // the global list still needs the old address.
        MemoryPool* shared = GetSharedPoolAlloc();
        EXPECT_TRUE(PoolListed(shared));

        size_t count = 0;
        const FastPropertyName* ids = GetShaderPropertyIDs(count);
        // Fatal because fixed positions up to 48 are read below.
        ASSERT_EQ(count, 49u);
        EXPECT_STREQ(ids[0].GetName(), "_Cutoff");
        // Slots 7 and 9 are separate entries made from the same name, so they have to resolve to
        // the same identifier.
        EXPECT_EQ(ids[7], ids[9]) << "both _WindQuality statics name one property";
        EXPECT_STREQ(ids[23].GetName(), "_ST_WindVector");
        EXPECT_STREQ(ids[48].GetName(), "_TreeBillboardDistances");
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(ids[i].IsValid()) << i;

        SplatUtilities* splat = GetSplatUtilities();
        ASSERT_NE(splat, nullptr);
        EXPECT_STREQ(splat->control.GetName(), "_Control");
        EXPECT_STREQ(splat->dstBlend.GetName(), "_DstBlend");
        EXPECT_STREQ(GetShaderTagName(splat->splatCountTag), "SplatCount");
        EXPECT_STREQ(GetShaderTagName(splat->sizeTag), "Size");

        IndexGeneratorSlot* slots = GetIndexGeneratorSlots();
        ASSERT_NE(slots, nullptr);
        for (int i = 0; i < kIndexGeneratorSlotCount; ++i)
            EXPECT_TRUE(slots[i].count == 0 && slots[i].indices == nullptr) << i;
        // Index data a generator left in a slot is freed with the slots.
        slots[3].count = 6;
        // Twelve bytes for six 16-bit indices. The slot owns them from here on: freeing them in
        // the test as well would free them twice.
        slots[3].indices = static_cast<uint16_t*>(KOLVI_MALLOC(kMemVertexData, 6 * sizeof(uint16_t)));

        ClothStatics* cloth = GetClothStatics();
        ASSERT_NE(cloth, nullptr);
        void* block = cloth->allocator.allocate(100);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        cloth->allocator.deallocate(block);

        // Looked up by name rather than through kTerrainChanged, which shows that the message is
        // registered and not merely defined.
        const MessageIdentifier* changed = MessageIdentifier::FindMessageByName("OnTerrainChanged");
        ASSERT_NE(changed, nullptr);
        EXPECT_STREQ(changed->scriptParameterName, "TerrainChangedFlags");

        list.RunCleanups();
        EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
        EXPECT_EQ(GetBatchedNodeRendererPool(), nullptr);
        EXPECT_EQ(GetLocalWindPool(), nullptr);
        EXPECT_EQ(GetSharedPoolAlloc(), nullptr);
        // Only the saved address is used here; the pool behind it is gone.
        EXPECT_FALSE(PoolListed(shared));
        EXPECT_EQ(GetSplatUtilities(), nullptr);
        EXPECT_EQ(GetIndexGeneratorSlots(), nullptr);
        EXPECT_EQ(GetClothStatics(), nullptr);
        if (ownTags)
            CleanupShaderTags();
    }

    // The tree wind's two default sheets come with the pools and go with them: wind off and
    // the wind vectors at zero, all but the animation vector in the full one, three in the
    // reduced one.
    TEST(TerrainClothStatics, TheDefaultWindSheetsTurnTheWindOff)
    {
        RuntimeInitializeAndCleanupList list;
        StartupNodes nodes;
        LinkInto(list, nodes);
        ASSERT_EQ(GetDefaultWindSheet(true), nullptr);
        list.RunInitializers();
        // Names the vectors expected in one sheet; "_WindEnabled" is common to both and checked
        // apart.
        struct Case
        {
            bool full;
            std::vector<const char*> vectors;
        } const cases[] = {
            {true,
             {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
              "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
              "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
              "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"}},
            {false, {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.full ? "full" : "reduced");
            const ShaderPropertySheet* sheet = GetDefaultWindSheet(c.full);
            ASSERT_NE(sheet, nullptr);
            // The extra one is "_WindEnabled", giving 16 properties for the full sheet and 4 for
            // the reduced one. With the lookups by name below, the exact count also rules out
            // properties that nobody listed.
            EXPECT_EQ(int(c.vectors.size()) + 1, sheet->GetPropertyCount());
            const int enabled = sheet->FindPropertyIndex(FastPropertyName("_WindEnabled"), kShaderPropFloat);
            // A negative index means the property is absent, so the test stops before using it to
            // read a value.
            ASSERT_GE(enabled, 0);
            EXPECT_EQ(0.0f, sheet->GetFloat(enabled));
            for (const char* name : c.vectors)
            {
                const int index = sheet->FindPropertyIndex(FastPropertyName(name), kShaderPropVector);
                ASSERT_GE(index, 0) << name;
                EXPECT_EQ(Vector4f(), sheet->GetVector(index)) << name;
            }
            EXPECT_FALSE(sheet->HasProperty(FastPropertyName("_ST_WindAnimation")));
            // The getter hands out a const sheet, so the cast is needed to call ComputeHash. The
            // fresh result has to equal the hash kept beside the sheet.
            EXPECT_EQ(const_cast<ShaderPropertySheet*>(sheet)->ComputeHash(), GetDefaultWindSheetHash(c.full));
        }
        // The sheets differ in content, so equal hashes would point to one sheet's hash being
        // returned for both.
        EXPECT_NE(GetDefaultWindSheetHash(true), GetDefaultWindSheetHash(false));
        list.RunCleanups();
        EXPECT_EQ(GetDefaultWindSheet(true), nullptr);
        EXPECT_EQ(GetDefaultWindSheet(false), nullptr);
    }

    // Which cloth reports reach the log, and as what: debug information and assertions are
    // also logged plainly from the cloth manager; warnings of the two dropped kinds are not.
    TEST(TerrainClothStatics, ClothReportsAreDroppedOrLoggedByCode)
    {
        // The code is an int so that 0, which is no ClothErrorCode value, can select the assert
        // handler. The log types are listed in the order they are expected to arrive.
        struct ReportCase
        {
            const char* what;
            int code; // 0: the assert handler
            std::vector<LogType> logged;
        };
        const ReportCase cases[] = {
            {"debug info", int(ClothErrorCode::DebugInfo), {kLogTypeLog, kLogTypeError}},
            {"debug warning", int(ClothErrorCode::DebugWarning), {}},
            {"performance warning", int(ClothErrorCode::PerfWarning), {}},
            {"invalid parameter", int(ClothErrorCode::InvalidParameter), {kLogTypeError}},
            {"out of memory", int(ClothErrorCode::OutOfMemory), {kLogTypeError}},
            {"assertion", 0, {kLogTypeLog, kLogTypeError}},
        };
        ASSERT_TRUE(RegisterLogCallback(&CaptureClothLog));
        ClothErrorStream stream;
        ClothAssertHandler handler;
        for (const ReportCase& c : cases)
        {
            SeenLogs().clear();
            if (c.code == 0)
                handler("bad", "cloth/Solver.cpp", 42);
            else
                stream.reportError(ClothErrorCode(c.code), "bad", "cloth/Solver.cpp", 42);
            // Fatal because the loop below indexes the records by the expected count.
            ASSERT_EQ(SeenLogs().size(), c.logged.size()) << c.what;
            for (size_t i = 0; i < c.logged.size(); ++i)
            {
                EXPECT_EQ(SeenLogs()[i].type, c.logged[i]) << c.what;
                EXPECT_EQ(SeenLogs()[i].message, "[Cloth.NvCloth] bad") << c.what;
            }
            // A dropped report leaves no record, and calling back() on an empty vector is
            // undefined.
            if (SeenLogs().empty())
                continue;
            // Where two lines are logged, the error comes last and carries the kit's file and
            // line; the plain one before it is logged from the cloth manager, so its position is
            // not compared.
            EXPECT_EQ(SeenLogs().back().file, "cloth/Solver.cpp") << c.what;
            EXPECT_EQ(SeenLogs().back().line, 42) << c.what;
        }
        // Without this the callback would go on recording cloth lines logged by later tests.
        UnregisterLogCallback(&CaptureClothLog);

        // A long message is cut to the kit's line length.
        std::string longMessage(20000, 'x');
        // Larger than the limit, so the cut measured below comes from the line length and not from
        // the buffer size.
        std::vector<char> out(20000);
        FormatClothMessage(longMessage.c_str(), out.data(), out.size());
        // The 16-character prefix counts towards the limit, which leaves 10223 of the 20000 x's.
        EXPECT_EQ(std::strlen(out.data()), 10239u);
    }
} // namespace terrain_cloth_statics_tests
