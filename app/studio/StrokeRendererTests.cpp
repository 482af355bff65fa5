// The stroke renderer's curve helper on the engine's curves: evenly spaced keys keep every key.
#include "app/studio/StrokeRenderer.h"

#include "KolviEngine/AnimationCurve.h"
#include "KolviEngine/Keyframe.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace stroke_renderer_tests
{
    using xk::Ref;

    using StrokeRendererTest = widget_tests::WidgetTest;

    // Keys 1.. take the times i / (n + 1) in their order, key 0 its own. Moving them one at a
    // time would re-sort them under the loop (0.1 moved past 0.15) or refuse a time another key
    // holds (0.05 to 0.2): every key stays here.
    TEST_F(StrokeRendererTest, EvenlySpacedKeysKeepEveryKey)
    {
        Run(
            [&]
            {
                const std::vector<std::vector<float>> cases = {{0, 0.1f, 0.15f, 0.3f}, {0, 0.05f, 0.2f, 0.3f}};
                for (const std::vector<float>& times : cases)
                {
                    SCOPED_TRACE(testing::Message() << "second key at " << times[1]);
                    Ref<xk::Array<KolviEngine::Keyframe>> keys =
                        xk::Array<KolviEngine::Keyframe>::New(int32_t(times.size()));
                    for (size_t i = 0; i < times.size(); ++i)
                        keys->at_unchecked(int32_t(i)) = KolviEngine::Keyframe(times[i], float(i));
                    Ref<KolviEngine::AnimationCurve> curve = xk::New<KolviEngine::AnimationCurve>(keys);
                    studio::StrokeRenderer::SpaceKeysEvenly(curve);
                    Ref<xk::Array<KolviEngine::Keyframe>> spaced = curve->get_keys();
                    ASSERT_EQ(spaced->get_Length(), 4);
                    for (int32_t i = 0; i < 4; ++i)
                    {
                        EXPECT_NEAR(spaced->at_unchecked(i).m_Time, 0.2f * float(i), 1e-6f) << i;
                        EXPECT_EQ(spaced->at_unchecked(i).m_Value, float(i)) << i;
                    }
                }
            });
    }
} // namespace stroke_renderer_tests
