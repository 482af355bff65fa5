// The managed screen capture's forms: what each passes to the engine's capture.
#include "KolviEngine/ScreenCapture.h"
#include "xk/icall.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace screen_capture_api_tests
{
    using KolviEngine::ScreenCapture;
    using Mode = ScreenCapture::StereoScreenCaptureMode;
    using xk::Ref;

    // The log shared by the capture function and the test, as pairs of super size and stereo mode
    // in call order. The local static is built on first use, so it does not depend on
    // initialisation order.
    std::vector<std::pair<int32_t, int32_t>>& Asked()
    {
        static std::vector<std::pair<int32_t, int32_t>> asked;
        return asked;
    }

    // The engine's side: no image this early, as the real one answers before a frame ends.
    Ref<KolviEngine::Texture2D> Capture(int32_t superSize, int32_t mode)
    {
        Asked().push_back({superSize, mode});
        return nullptr;
    }

    TEST(ScreenCaptureApi, EachFormPassesItsSuperSizeAndStereoModeThrough)
    {
        // A static initialiser runs once per process, so repeating the test does not register the
        // call again.
        [[maybe_unused]] static const bool s_Registered = []
        {
            // The name spells out the parameter types, with the nested enum after a slash; Capture
            // receives that enum as a plain int32_t.
            xk::AddInternalCall(
                "KolviEngine.ScreenCapture::CaptureScreenshotAsTexture(System.Int32,KolviEngine.ScreenCapture/"
                "StereoScreenCaptureMode)",
                (const void*)&Capture);
            return true;
        }();
        struct Case
        {
            const char* what;
            std::function<Ref<KolviEngine::Texture2D>()> capture;
            std::pair<int32_t, int32_t> asked;
        };
        // An argument left out becomes 1: the form with only BothEyes asks for {1, 3}, and the one
        // with only a super size of 3 asks for {3, 1}.
        const Case cases[] = {
            {"()", [] { return ScreenCapture::CaptureScreenshotAsTexture(); }, {1, 1}},
            {"(super size)", [] { return ScreenCapture::CaptureScreenshotAsTexture(3); }, {3, 1}},
            {"(mode)", [] { return ScreenCapture::CaptureScreenshotAsTexture(Mode::BothEyes); }, {1, 3}},
            {"(super size, mode)", [] { return ScreenCapture::CaptureScreenshotAsTexture(4, Mode::RightEye); }, {4, 2}},
        };
        for (const Case& c : cases)
        {
            // Emptied for each form, so the size check counts this call alone.
            Asked().clear();
            EXPECT_EQ(c.capture().raw(), nullptr) << c.what;
            // Stops the test here on a wrong count, since reading element 0 of an empty log would
            // be undefined.
            ASSERT_EQ(Asked().size(), 1u) << c.what;
            EXPECT_EQ(Asked()[0], c.asked) << c.what;
        }
    }
} // namespace screen_capture_api_tests
