/*
 * Checks service installation and the null report against the real process-wide registry. Scoped
 * installs change the service for the whole process, so each test relies on the previous one
 * having put the null implementation back.
 */
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> NullServices()
    {
        std::vector<std::string> names;
        // The lambda captures nothing, so it converts to the plain function pointer; the vector
        // travels through the user data instead.
        ReportNullServices(
            [](const char* name, const char* subsystem, void* user)
            { static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + " " + subsystem); },
            &names);
        return names;
    }

    struct PresentingXR : NullXRService
    {
        bool PresentFrame() override { return true; }
    };
} // namespace

TEST(Services, TheNullImplementationAnswersLikeAPlayerWithoutTheSubsystem)
{
    ScopedService<XRService> none(nullptr);
    EXPECT_TRUE(XRService::IsNull());
    EXPECT_TRUE(XRService::Get().AllowPauseChange(0, 2));
    EXPECT_FALSE(XRService::Get().PresentFrame());
    EXPECT_EQ(nullptr, XRService::Get().GetStereoTarget(0));
}

TEST(Services, AScopedImplementationIsReplacedByTheOneBeforeIt)
{
    // Declared outside the scopes so that both outlive every moment they are installed.
    PresentingXR outer, inner;
    {
        ScopedService<XRService> first(&outer);
        EXPECT_FALSE(XRService::IsNull());
        {
            ScopedService<XRService> second(&inner);
            EXPECT_EQ(&inner, &XRService::Get());
            // Null inside a scope is the null implementation, not "keep what is there".
            ScopedService<XRService> third(nullptr);
            EXPECT_TRUE(XRService::IsNull());
        }
        // Scopes unwind in reverse: the third puts back inner, then the second puts back outer.
        EXPECT_EQ(&outer, &XRService::Get());
    }
    EXPECT_TRUE(XRService::IsNull());
}

TEST(Services, TheReportListsTheServicesThatHoldTheirNullImplementationSorted)
{
    const std::vector<std::string> all = NullServices();
    // A space sorts below any identifier character, so joining name and subsystem keeps the order
    // by name.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_NE(std::find(all.begin(), all.end(), "XRService xr"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "GameControllersService game-controllers"), all.end());

    PresentingXR device;
    ScopedService<XRService> installed(&device);
    const std::vector<std::string> withDevice = NullServices();
    EXPECT_EQ(std::find(withDevice.begin(), withDevice.end(), "XRService xr"), withDevice.end());
    // Exactly one entry disappears, which holds only if XRService was null when the first list was
    // taken.
    EXPECT_EQ(all.size() - 1, withDevice.size());
}
