// The safe-area controller on real game objects: a controller or a panel without a canvas of its
// own still fits its panels to the safe area, and only a canvas takes a sorting order.
#include "app/studio/SafeAreaFitting.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Transform.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

namespace safe_area_fitting_tests
{
    using xk::Ref;

    class SafeAreaFittingTest : public widget_tests::WidgetTest
    {
      protected:
        template <class T> Ref<T> AddStudioScript(Ref<KolviEngine::GameObject> go, const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
            return Ref<T>::FromRaw(
                AddScriptOfClass(go, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", name)));
        }
    };

    // A controller on a plain rectangle counts from order 0; its panels are fitted whether or not
    // they carry a canvas, and the one that does takes that base plus its offset.
    TEST_F(SafeAreaFittingTest, PanelsWithoutCanvasesAreFittedAndOnlyACanvasTakesAnOrder)
    {
        Run(
            [&]
            {
                Ref<KolviEngine::GameObject> root = MakeUI("Root");
                root->SetActive(false);
                Ref<KolviEngine::GameObject> plain = MakeUI("Plain", root);
                plain->GetComponent<KolviEngine::RectTransform>()->set_anchorMin(KolviEngine::Vector2(0.25f, 0.25f));
                Ref<studio::SafeAreaPanel> plainPanel = AddStudioScript<studio::SafeAreaPanel>(plain, "SafeAreaPanel");
                Ref<KolviEngine::GameObject> layered = MakeCanvas("Layered");
                layered->get_transform()->SetParent(root->get_transform());
                Ref<studio::SafeAreaPanel> layeredPanel =
                    AddStudioScript<studio::SafeAreaPanel>(layered, "SafeAreaPanel");
                ASSERT_TRUE(plainPanel && layeredPanel);
                layeredPanel->sortingOffset = 3;
                Ref<studio::SafeAreaController> controller =
                    AddStudioScript<studio::SafeAreaController>(root, "SafeAreaController");
                ASSERT_TRUE(controller);
                // The controller wakes with its object and fits its panels then (its triggers' default).
                root->SetActive(true);
                EXPECT_FALSE(controller->canvas);
                EXPECT_EQ(layered->GetComponent<KolviEngine::Canvas>()->get_sortingOrder(), 3);
                Ref<KolviEngine::RectTransform> rect = plain->GetComponent<KolviEngine::RectTransform>();
                EXPECT_EQ(rect->get_anchorMin().x, 0.0f);
                EXPECT_EQ(rect->get_anchorMax().x, 1.0f);
            });
    }
} // namespace safe_area_fitting_tests
