#include "PlatformDependent/iPhonePlayer/AVCaptureAuthorization.h"

#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    class ScopedSetting
    {
      public:
        explicit ScopedSetting(const char* value)
        {
            if (value != nullptr)
                setenv("KOLVI_CAMERA_AUTH", value, 1);
            else
                unsetenv("KOLVI_CAMERA_AUTH");
        }
        ~ScopedSetting() { unsetenv("KOLVI_CAMERA_AUTH"); }
    };
} // namespace

TEST(AVCaptureAuthorization, AnswersFromTheSettingForEachKindAndTheirCombination)
{
    iphone::ForgetCaptureAnswers();
    const struct
    {
        const char* setting;
        int32_t flags;
        int32_t status;
    } cases[] = {
        {nullptr, 1, 1},     {nullptr, 2, 1},         {nullptr, 3, 1},  {"granted", 3, 1},
        {"denied", 1, 2},    {"denied", 2, 2},        {"denied", 3, 2}, {"undecided", 1, 0},
        {"undecided", 3, 0}, {"anything else", 1, 2}, {"denied", 0, 1}, // nothing asked: granted
    };
    for (const auto& c : cases)
    {
        ScopedSetting setting(c.setting);
        EXPECT_EQ(iphone::GetUserAuthorizationStatus(c.flags), c.status)
            << (c.setting ? c.setting : "unset") << " flags " << c.flags;
        EXPECT_EQ(iphone::HasUserAuthorization(c.flags), c.status == 1);
    }
}

TEST(AVCaptureAuthorization, ADecidedRequestIsDoneAtOnceAndAnUndecidedOneFinishesInThePlatformStep)
{
    iphone::ForgetCaptureAnswers();
    {
        ScopedSetting setting("denied");
        AsyncOperation* done = iphone::RequestUserAuthorization(1);
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(done->IsDone());
        done->Release();
    }
    ScopedSetting setting("undecided");
    AsyncOperation* pending = iphone::RequestUserAuthorization(3);
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->IsDone());
    // A second request while one waits is refused.
    EXPECT_EQ(iphone::RequestUserAuthorization(1), nullptr);
    // Both answers came: the finish request waits for the platform step.
    EXPECT_NE(KolviPendingPlatformRequests() & kKolviRequestCameraAuthorizationFinished, 0);
    EXPECT_EQ(iphone::GetUserAuthorizationStatus(3), 1);
    iphone::FinishUserAuthorization();
    EXPECT_TRUE(pending->IsDone());
    pending->Release();
    KolviRunEnginePlatformRequests();
    // The slot is free again.
    AsyncOperation* next = iphone::RequestUserAuthorization(1);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsDone());
    next->Release();
    iphone::ForgetCaptureAnswers();
}

// Only the camera and microphone bits are asked for, so only they are waited on: a request
// with another bit set still finishes once its one answer came.
TEST(AVCaptureAuthorization, ABitThatNamesNoDeviceIsNotWaitedOn)
{
    iphone::ForgetCaptureAnswers();
    KolviRunEnginePlatformRequests();
    ScopedSetting setting("undecided");
    ASSERT_EQ(KolviPendingPlatformRequests() & kKolviRequestCameraAuthorizationFinished, 0);
    AsyncOperation* pending = iphone::RequestUserAuthorization(1 | 4);
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->IsDone());
    EXPECT_NE(KolviPendingPlatformRequests() & kKolviRequestCameraAuthorizationFinished, 0);
    iphone::FinishUserAuthorization();
    EXPECT_TRUE(pending->IsDone());
    pending->Release();
    KolviRunEnginePlatformRequests();
    iphone::ForgetCaptureAnswers();
}
