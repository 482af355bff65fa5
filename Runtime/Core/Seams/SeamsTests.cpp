/*
 * Registers a three-member table and a lone function pointer as seams, then checks which of them
 * are reported empty and under which subsystem. The registrations refer to namespace globals, so a
 * test changes those globals and asks for a new report. Static assertions cover incomplete tables
 * at compile time, and a last test covers the subsystem names.
 */
#include "Runtime/Core/Seams/Seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace seams_tests
{
    struct TestSeams
    {
        void (*start)() = nullptr;
        int (*count)(int) = nullptr;
        const char* label = nullptr;
    };

    // Read by the holder expression in the registration below: false makes it yield null instead
    // of &g_Seams.
    bool g_OwnerExists = true;
    TestSeams g_Seams;
    void (*g_LoneHook)(int) = nullptr;

    void Start() {}
} // namespace seams_tests

KOLVI_SEAMS(seams_tests::TestSeams, "SeamsTestHolder", seams_tests::g_OwnerExists ? &seams_tests::g_Seams : nullptr,
            KOLVI_SEAM(seams_tests::TestSeams, start, Subsystem::kAudio),
            KOLVI_SEAM(seams_tests::TestSeams, count, Subsystem::kPhysics),
            KOLVI_SEAM(seams_tests::TestSeams, label, Subsystem::kText))
KOLVI_SEAM_VARIABLE(seams_tests::g_LoneHook, "SeamsTestLoneHook", Subsystem::kVideo)

namespace seams_tests
{
    // The completeness check a table gets at compile time: a member left out or listed
    // twice is refused.
    constexpr SeamEntry kPartial[] = {KOLVI_SEAM(TestSeams, start, Subsystem::kAudio),
                                      KOLVI_SEAM(TestSeams, count, Subsystem::kAudio)};
    // Three entries for three members, yet label is missing: matching the number of entries is not
    // enough to cover the struct.
    constexpr SeamEntry kTwice[] = {KOLVI_SEAM(TestSeams, start, Subsystem::kAudio),
                                    KOLVI_SEAM(TestSeams, start, Subsystem::kAudio),
                                    KOLVI_SEAM(TestSeams, count, Subsystem::kAudio)};
    static_assert(!seams_detail::CoversStruct(kPartial, sizeof(TestSeams)));
    static_assert(!seams_detail::CoversStruct(kTwice, sizeof(TestSeams)));

    // The capture-less lambda receives the vector through `user`. Only names starting with
    // "SeamsTest" are kept, so other seams registered in the same program cannot change the
    // result.
    std::vector<std::string> EmptyTestSeams()
    {
        std::vector<std::string> lines;
        ReportEmptySeams(
            [](const char* name, const char* subsystem, void* user)
            {
                if (std::string(name).rfind("SeamsTest", 0) == 0)
                    static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + " " + subsystem);
            },
            &lines);
        return lines;
    }

    TEST(Seams, EmptySeamsAreReportedSortedWithTheSubsystemThatFillsThem)
    {
        struct Case
        {
            const char* what;
            bool ownerExists;
            bool fillStart;
            bool fillLone;
            std::vector<std::string> expected;
        };
        // Expected lines are in name order, not registration order: start is registered first but
        // comes last of the holder's. In the third case start is filled, yet still reported,
        // because the null holder hides it; the lone hook has no holder and drops out.
        const Case cases[] = {
            {"nothing filled",
             true,
             false,
             false,
             {"SeamsTestHolder.count physics", "SeamsTestHolder.label text", "SeamsTestHolder.start audio",
              "SeamsTestLoneHook video"}},
            {"one member and the variable filled",
             true,
             true,
             true,
             {"SeamsTestHolder.count physics", "SeamsTestHolder.label text"}},
            {"no owner: all of its seams empty",
             false,
             true,
             true,
             {"SeamsTestHolder.count physics", "SeamsTestHolder.label text", "SeamsTestHolder.start audio"}},
        };
        for (const Case& c : cases)
        {
            g_OwnerExists = c.ownerExists;
            // Clears what the previous case filled.
            g_Seams = TestSeams();
            g_Seams.start = c.fillStart ? &Start : nullptr;
            // The unary plus turns the lambda into a plain function pointer, giving both branches
            // a common type.
            g_LoneHook = c.fillLone ? +[](int) {} : nullptr;
            EXPECT_EQ(EmptyTestSeams(), c.expected) << c.what;
        }
        g_OwnerExists = true;
        g_LoneHook = nullptr;
    }

    TEST(Seams, EverySubsystemHasAName)
    {
        // kCount is the exclusive end of the range, so a subsystem added before it is checked too.
        for (int i = 0; i < int(Subsystem::kCount); ++i)
            EXPECT_STRNE(SubsystemName(Subsystem(i)), "unknown") << i;
        EXPECT_STREQ(SubsystemName(Subsystem::kGraphicsDevice), "graphics-device");
    }
} // namespace seams_tests
