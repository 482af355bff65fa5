#include "Runtime/Utilities/VersionedIndexAllocator.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(VersionedIndexAllocator, ReusedSlotsGetNewIds)
{
    VersionedIndexAllocator ids;
    uint32_t a = ids.Allocate();
    uint32_t b = ids.Allocate();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(a), 0u);
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(b), 1u);
    ids.Free(a);
    EXPECT_FALSE(ids.IsValid(a));
    uint32_t c = ids.Allocate();
    EXPECT_EQ(VersionedIndexAllocator::GetIndex(c), 0u);
    EXPECT_NE(c, a);
    EXPECT_TRUE(ids.IsValid(c));
    ids.Free(a); // stale: ignored
    EXPECT_TRUE(ids.IsValid(c));
    // Versions wrap without ever producing id 0.
    for (int i = 0; i < 600; ++i)
    {
        ids.Free(c);
        c = ids.Allocate();
        EXPECT_NE(c, 0u);
    }
    EXPECT_EQ(ids.GetLiveCount(), 2u);
}

TEST(HandleManager, FreedHandlesWaitForTheReuseDelay)
{
    HandleManager handles(2);
    uint32_t h1 = handles.Allocate();
    uint32_t h2 = handles.Allocate();
    uint32_t h3 = handles.Allocate();
    EXPECT_EQ(h1, 1u);
    handles.Free(h1);
    handles.Free(h2);
    EXPECT_EQ(handles.Allocate(), 4u); // only two frees so far: not yet
    handles.Free(h3);
    EXPECT_EQ(handles.Allocate(), h1); // three frees queued: the oldest comes back
}

namespace
{
    std::vector<std::string>& HandleErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    void CaptureHandleError(const LogEntry& entry, LogType, bool)
    {
        HandleErrors().push_back(entry.message);
    }
} // namespace

// A free of a handle nobody holds must not queue it: it would later go to two owners.
TEST(HandleManager, FreeOfAHandleNotInUseIsRefused)
{
    struct Case
    {
        const char* name;
        uint32_t handle; // freed after handles 1 and 2 were allocated and 2 freed
    };
    const Case cases[] = {
        {"zero", 0}, {"never allocated", 3}, {"far beyond", 1001}, {"freed twice", 2}, {"all bits", 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandleErrors().clear();
        ScopedLogCallback capture(&CaptureHandleError);
        HandleManager handles(0);
        uint32_t one = handles.Allocate();
        uint32_t two = handles.Allocate();
        ASSERT_TRUE(handles.Free(two));
        EXPECT_FALSE(handles.Free(c.handle));
        ASSERT_EQ(HandleErrors().size(), 1u);
        EXPECT_NE(HandleErrors()[0].find("is freed but is not in use"), std::string::npos);
        // Only the one real free comes back, once; the live handle stays live.
        std::set<uint32_t> handed{one};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(handed.insert(handles.Allocate()).second);
        EXPECT_TRUE(handles.IsLive(one));
    }
}
