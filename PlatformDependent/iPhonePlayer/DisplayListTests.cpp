/*
 * Tests the display table through its public functions and checks that an update is announced
 * later, by the platform request queue, not during the call. The table is shared by the whole
 * process, so the fixture empties it before and after each test.
 */
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "Runtime/Core/Services/ScopedService.h"

#include "platform/hostkit/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace display_list_tests
{
    class DisplayListTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            iphone::ResetDisplayList();
            // Ten screens cover the nine listed at first and S(9), which is still new when slot 3
            // falls free.
            for (int i = 0; i < 10; ++i)
                m_Screens.push_back(std::make_unique<hk::Screen>(hk::Size{100, 100}, 1, 1, 60));
        }
        void TearDown() override { iphone::ResetDisplayList(); }

        hk::Screen* S(int i) { return m_Screens[size_t(i)].get(); }

        std::vector<std::unique_ptr<hk::Screen>> m_Screens;
    };

    TEST_F(DisplayListTest, EightSlotsAtMostAndAFreedSlotIsReusedInPlace)
    {
        std::vector<hk::Screen*> nine;
        for (int i = 0; i < 9; ++i)
            nine.push_back(S(i));
        iphone::UpdateDisplayList(nine.data(), int(nine.size()));
        EXPECT_EQ(iphone::GetDisplayCount(), 8) << "the ninth screen is left out";
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(iphone::GetDisplayScreen(i), S(i));

        // Screen 3 leaves: its slot is freed, the count stays, no index moves.
        std::vector<hk::Screen*> without3 = {S(0), S(1), S(2), S(4), S(5), S(6), S(7)};
        iphone::UpdateDisplayList(without3.data(), int(without3.size()));
        EXPECT_EQ(iphone::GetDisplayCount(), 8);
        // Index 3 is below the count, so the null comes from the slot's empty screen and not from
        // the range check.
        EXPECT_EQ(iphone::GetDisplayRecord(3), nullptr);
        EXPECT_EQ(iphone::GetDisplayScreen(4), S(4));
        EXPECT_FALSE(iphone::IsDisplayActivated(4)) << "every slot is prepared again";

        // A new screen takes the free slot 3.
        std::vector<hk::Screen*> with9 = {S(0), S(1), S(2), S(4), S(5), S(6), S(7), S(9)};
        iphone::UpdateDisplayList(with9.data(), int(with9.size()));
        EXPECT_EQ(iphone::GetDisplayCount(), 8);
        EXPECT_EQ(iphone::GetDisplayScreen(3), S(9));
        EXPECT_EQ(iphone::InvalidateDisplay(S(9)), S(9));

        EXPECT_TRUE(iphone::IsPrimaryDisplayIndex(0));
        EXPECT_FALSE(iphone::IsPrimaryDisplayIndex(1));
        EXPECT_EQ(iphone::GetDisplayRecord(-1), nullptr);
        // With a count of 8, index 8 is the first one outside the table.
        EXPECT_EQ(iphone::GetDisplayRecord(8), nullptr);
        iphone::UpdateDisplayList(nullptr, 3);
        EXPECT_EQ(iphone::GetDisplayRecord(0), nullptr) << "an empty list frees every slot";
    }

    int s_Announcements = 0;

    TEST_F(DisplayListTest, AnUpdateRaisesOneDeferredDisplayListRequest)
    {
        // Runs before the counting service is installed, so older requests cannot add to its
        // count.
        KolviRunEnginePlatformRequests(); // whatever an earlier test left
        struct CountingDisplays : DisplayListChangeService
        {
            void DisplayListChanged() override { ++s_Announcements; }
        } displays;
        // Declared after displays and so destroyed before it: the installed pointer does not
        // outlive its object.
        ScopedService<DisplayListChangeService> installed(&displays);
        s_Announcements = 0;
        hk::Screen* screens[] = {S(0), S(1)};
        iphone::UpdateDisplayList(screens, 2);
        iphone::UpdateDisplayList(screens, 1);
        EXPECT_EQ(s_Announcements, 0);
        // The request is one bit in a mask, so two updates before the next platform step give one
        // announcement, not two.
        EXPECT_NE(KolviPendingPlatformRequests() & kKolviRequestDisplayListChanged, 0);
        KolviRunEnginePlatformRequests();
        EXPECT_EQ(s_Announcements, 1);
        EXPECT_EQ(KolviPendingPlatformRequests() & kKolviRequestDisplayListChanged, 0);
    }
} // namespace display_list_tests
