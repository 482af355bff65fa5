/*
 * Checks the home screen's rules and the gallery's preview pictures, mostly through tables of
 * inputs and expected results. The preview test builds a project in memory, writes it as a
 * compressed file and as plain JSON, and reads both back through the preview functions. Rules that
 * depend on earlier calls, such as the rating flags and the keypad, are driven step by step, so
 * the order of statements in those tests matters. Table loops stream the input into the failure
 * message to show which row broke.
 */
#include "app/home/GalleryPreview.h"
#include "app/home/HomeRules.h"

#include "app/project/GzipUtil.h"
#include "app/project/ProjectFile.h"
#include "app/project/TestPng.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace home_rules_tests
{
    TEST(HomeRulesTest, PreviewFramesStepThroughTheProject)
    {
        struct Case
        {
            int32_t frames;
            std::vector<int32_t> shown;
        };
        // Up to five frames are shown in full; the longer projects listed here give three evenly
        // spaced frames, such as 0, 4, 8 for ten. A negative count gives none, like zero.
        const Case cases[] = {
            {0, {}},        {1, {0}},       {2, {0, 1}},     {3, {0, 1, 2}}, {4, {0, 1, 2, 3}}, {5, {0, 1, 2, 3, 4}},
            {6, {0, 2, 4}}, {8, {0, 3, 6}}, {10, {0, 4, 8}}, {-3, {}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(home::PreviewFrameIndices(c.frames), c.shown) << c.frames;
    }

    // Different markers give different pictures, so comparing bytes tells which frame, and which
    // of its two pictures, was returned.
    std::vector<uint8_t> TinyPng(uint8_t marker)
    {
        return studio::test::TaggedPng(std::to_string(marker));
    }

    TEST(HomeRulesTest, PreviewPicturesComeFromThumbnailsAndTheReadersCount)
    {
        studio::ProjectRecord project;
        // Even frames get a thumbnail marked 100 + i and odd ones an empty thumbnail. Frame 4 thus
        // holds pictures 4 and 104, and finding 104 in the preview proves that the thumbnail was
        // used and not the full picture.
        for (uint8_t i = 0; i < 10; ++i)
            project.frames.push_back({TinyPng(i), i % 2 == 0 ? TinyPng(uint8_t(100 + i)) : std::vector<uint8_t>{}});
        std::vector<uint8_t> file;
        ASSERT_TRUE(studio::WriteProjectFile(project, file, 1));
        const home::PreviewPictures fromFile = home::PreviewOfProjectFile(file);
        ASSERT_TRUE(fromFile.error.empty()) << fromFile.error;
        EXPECT_EQ(fromFile.frameCount, 10);
        // This must be an ASSERT, since the lines below index three entries.
        ASSERT_EQ(fromFile.pngs.size(), 3u); // frames 0, 4, 8: all with thumbnails
        EXPECT_EQ(fromFile.pngs[0], TinyPng(100));
        EXPECT_EQ(fromFile.pngs[1], TinyPng(104));
        EXPECT_EQ(fromFile.pngs[2], TinyPng(108));

        // A record claiming more frames than it lists previews what it lists.
        std::string json = studio::WriteProjectJson(project, studio::PictureCoding::Plain, 1);
        const size_t at = json.find("\"frameCount\":10");
        // Without this stop, replace() would throw on a position of npos if the writer's spacing
        // changed.
        ASSERT_NE(at, std::string::npos);
        // The 15 characters are the whole searched text, name, colon and number, so the JSON
        // around it stays intact.
        json.replace(at, 15, "\"frameCount\":99");
        const home::PreviewPictures plain = home::PreviewOfPlainJson(std::vector<uint8_t>(json.begin(), json.end()));
        ASSERT_TRUE(plain.error.empty()) << plain.error;
        // The count is expected to come from the ten listed frames, not from the claimed 99.
        EXPECT_EQ(plain.frameCount, 10);
        EXPECT_EQ(plain.pngs.size(), 3u);

        // No frames, damaged text, a compressed file read as plain: a placeholder, no fault.
        const std::string empty = R"({"frameCount":0,"frames":[],"background":"","soundFile":""})";
        const std::string lying = R"({"frameCount":5,"frames":[],"background":"","soundFile":""})";
        // In order: no frames, a claim of five with none listed, JSON cut off after a key, and no
        // text at all. These must give an error text as well as no pictures.
        for (const std::string& bad : {empty, lying, std::string("{\"frameCount\":"), std::string()})
        {
            const home::PreviewPictures p = home::PreviewOfPlainJson(std::vector<uint8_t>(bad.begin(), bad.end()));
            EXPECT_TRUE(p.pngs.empty()) << bad;
            EXPECT_FALSE(p.error.empty()) << bad;
        }
        // Each reader gets the other one's format here, and neither may return pictures.
        EXPECT_TRUE(home::PreviewOfPlainJson(file).pngs.empty());
        EXPECT_TRUE(home::PreviewOfProjectFile(std::vector<uint8_t>(json.begin(), json.end())).pngs.empty());

        // Decoded as parallel tasks (the gallery's way), the same pictures in the same order.
        const studio::ParallelFor threads = [](size_t count, const std::function<void(size_t)>& body)
        {
            std::vector<std::thread> workers;
            for (size_t i = 0; i < count; ++i)
                workers.emplace_back(body, i);
            for (std::thread& w : workers)
                w.join();
        };
        const home::PreviewPictures parallel = home::PreviewOfProjectFile(file, threads);
        EXPECT_EQ(parallel.frameCount, fromFile.frameCount);
        EXPECT_EQ(parallel.pngs, fromFile.pngs);
    }

    TEST(HomeRulesTest, PageTurnsPlayTheirGroups)
    {
        struct Case
        {
            int32_t page;
            bool forward;
            std::vector<int32_t> groups;
            std::vector<float> slider;
        };
        // Pages 3, 5 and 6 forward, and 2 and 1 backward, play nothing. The slider values are
        // whole numbers, so comparing floats exactly is fine.
        const Case cases[] = {
            {2, true, {0, 1, 2}, {}},
            {3, true, {}, {}},
            {4, true, {3, 4, 5}, {}},
            {5, true, {}, {}},
            {6, true, {}, {}},
            {7, true, {6, 7, 8, 9}, {0, 0, 0, 1}},
            {3, false, {0, 1, 2}, {0, 0, 1}},
            {6, false, {3, 4, 5}, {0, 0, 1}},
            {2, false, {}, {}},
            {1, false, {}, {}},
        };
        for (const Case& c : cases)
        {
            const home::PageTurnPlan plan = home::PlanPageTurn(c.page, c.forward);
            EXPECT_EQ(plan.groups, c.groups) << c.page << " " << c.forward;
            EXPECT_EQ(plan.sliderSteps, c.slider) << c.page << " " << c.forward;
            // A reset is expected exactly when there are groups to show, so a turn that plays
            // nothing leaves the screen as it is.
            EXPECT_EQ(plan.resetAll, !c.groups.empty());
        }
    }

    TEST(HomeRulesTest, RatingAsksOncePerVisitRange)
    {
        std::array<bool, 3> asked{};
        std::vector<int32_t> askedAt;
        for (int32_t visit = 1; visit <= 30; ++visit)
        {
            const int32_t range = home::RatingRange(visit, false, asked);
            if (range >= 0)
            {
                // Recording the answer is the caller's part, as RatingRange does not change the
                // flags. Without this line visits 7, 8 and 9 would ask again after 6.
                asked[size_t(range)] = true;
                askedAt.push_back(visit);
            }
        }
        // These are the first visits above the thresholds 5, 10 and 20.
        EXPECT_EQ(askedAt, (std::vector<int32_t>{6, 11, 21}));
        for (int32_t visit : {5, 10, 20})
            EXPECT_EQ(home::RatingRange(visit, false, {}), -1) << visit;
        EXPECT_EQ(home::RatingRange(7, true, {}), -1);
        // Flags of lower ranges do not hold back a higher one.
        EXPECT_EQ(home::RatingRange(25, false, {true, true, false}), 2);
    }

    TEST(HomeRulesTest, AgeGateKeypadAndYears)
    {
        home::AgeGateDigits d;
        EXPECT_FALSE(d.Enter(1));
        EXPECT_FALSE(d.Enter(9));
        EXPECT_FALSE(d.Enter(8));
        d.Delete(); // the third goes, the next digit fills it again
        EXPECT_EQ(d.Labels()[2], "");
        EXPECT_FALSE(d.Enter(7));
        // Three labels now read 1, 9, 7, and an incomplete year is -1, not 197.
        EXPECT_EQ(d.Year(), -1);
        EXPECT_TRUE(d.Enter(5));
        EXPECT_EQ(d.Year(), 1975);
        EXPECT_FALSE(d.Enter(3)); // a fifth press changes nothing
        EXPECT_EQ(d.Year(), 1975);
        EXPECT_FALSE(d.Enter(12));
        d.Clear();
        // Deleting from empty labels must do nothing.
        d.Delete();
        EXPECT_EQ(d.Year(), -1);

        struct Case
        {
            int32_t year;
            bool passes;
        };
        // A fixed year keeps the table independent of the clock. 2008 is exactly 18 years back and
        // 2009 is 17; 1900 and 1899 sit on either side of the lower limit.
        const int32_t now = 2026;
        const Case cases[] = {{2008, true}, {2009, false}, {1975, true},  {1900, true}, {1899, false},
                              {0, false},   {2026, false}, {2027, false}, {9999, false}};
        for (const Case& c : cases)
            EXPECT_EQ(home::AgeGatePasses(c.year, now), c.passes) << c.year;
    }

    TEST(HomeRulesTest, OnlyHttpsAndMailtoLinksLeave)
    {
        struct Case
        {
            const char* url;
            bool allowed;
        };
        // The upper-case row shows that the scheme is matched without regard to case. The mailto
        // row with a line break would add a Bcc header.
        const Case cases[] = {
            {"https://www.kolvi.example/studio", true},
            {"HTTPS://www.kolvi.example", true},
            {"mailto:support@kolvi.example?subject=Hi", true},
            {"http://www.kolvi.example", false},
            {"file:///etc/passwd", false},
            {"javascript:alert(1)", false},
            {"https://", false},
            {"https://a b", false},
            {"mailto:a@b\r\nBcc: x@y", false},
            {"", false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(home::IsAllowedExternalLink(c.url), c.allowed) << c.url;
    }
} // namespace home_rules_tests

namespace home_rules_tests
{
    TEST(HomeRulesTest, LastSavedLabelReadsIsoFirstAndSkipsWhatItCannotRead)
    {
        struct Case
        {
            const char* stored;
            const char* label;
        };
        // The first two rows differ only in offset and share a label, because the time is shown as
        // written. 2024 and 2025 test 29 February with and without a leap year. "19/12/2026
        // 17:13:25" has the right shape, but its first field is read as month 19 and the range
        // check refuses it.
        const Case cases[] = {
            {"2026-12-19T17:13:25+01:00", "19 Dec 2026 17:13"},
            {"2026-12-19T17:13:25-05:30", "19 Dec 2026 17:13"},
            {"2026-02-01T08:05:09Z", "1 Feb 2026 08:05"},
            {"2026-02-01T08:05", "1 Feb 2026 08:05"},
            {"2026-02-01T08:05:09.125+00:00", "1 Feb 2026 08:05"},
            {"2024-02-29T23:59:59+00:00", "29 Feb 2024 23:59"},
            // The invariant form older saves wrote.
            {"12/19/2026 17:13:25", "19 Dec 2026 17:13"},
            // Unreadable: no label.
            {"", ""},
            {"yesterday", ""},
            {"2026-13-01T00:00:00Z", ""},
            {"2025-02-29T10:00:00Z", ""},
            {"2026-12-19T24:00:00Z", ""},
            {"2026-12-19T17:13:25+01", ""},
            {"2026-12-19T17:13:25+01:00junk", ""},
            {"2026-12-19", ""},
            {"19/12/2026 17:13:25", ""},
            {"2026-12-19T17:13:2", ""},
        };
        for (const Case& c : cases)
            EXPECT_EQ(home::LastSavedLabel(c.stored), c.label) << c.stored;
    }
} // namespace home_rules_tests
