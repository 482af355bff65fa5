// The animation module's managed conventions that scripts and the engine rely on by name.
#include "KolviEngine/AnimationTypes.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimationModuleTest
{
    using KolviEngine::AnimatorOverrideController;
    using xk::Ref;

    // The engine tells a controller its clips changed; scripts hand it the callback by the
    // delegate type's name, nested in the controller.
    TEST(AnimationModuleClasses, TheOverrideControllersInvalidationRunsItsDirtyCallback)
    {
        xk::test::EnsureRuntime();
        Ref<System::Type> type = xk::TypeOf<AnimatorOverrideController::DirtyCallback>();
        EXPECT_EQ(xk::Utf8Of(type->get_FullName()), "KolviEngine.AnimatorOverrideController/DirtyCallback");

        EXPECT_THROW(AnimatorOverrideController::OnInvalidateOverrideController(Ref<AnimatorOverrideController>()),
                     xk::Thrown<System::NullReferenceException>);
        // A controller the engine made: its wrapper holds a native object.
        Ref<AnimatorOverrideController> controller = xk::New<AnimatorOverrideController>();
        int native = 0;
        controller->m_CachedPtr = &native;
        AnimatorOverrideController::OnInvalidateOverrideController(controller); // no callback: nothing
        static std::vector<std::string> s_Heard;
        s_Heard.clear();
        controller->OnOverrideControllerDirty =
            xk::MakeDelegate<AnimatorOverrideController::DirtyCallback>([] { s_Heard.push_back("dirty"); });
        AnimatorOverrideController::OnInvalidateOverrideController(controller);
        EXPECT_EQ(s_Heard, (std::vector<std::string>{"dirty"}));
        controller->m_CachedPtr = nullptr;
    }
} // namespace AnimationModuleTest
