// The file picker's bridge on real game objects: each scene brings a bridge of its own, and the
// newest one stands in for the one before it, so the new scene's pick buttons reach a live one.
#include "app/studio/FilePickerBridge.h"

#include "KolviEngine/GameObject.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

namespace file_picker_bridge_tests
{
    using xk::Ref;

    class FilePickerBridgeTest : public widget_tests::WidgetTest
    {
      protected:
        Ref<studio::FilePickerBridge> MakeBridge(Ref<KolviEngine::GameObject> go)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Assembly-CSharp.dll");
            return Ref<studio::FilePickerBridge>::FromRaw(AddScriptOfClass(
                go, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "", "FilePickerBridge")));
        }
    };

    TEST_F(FilePickerBridgeTest, TheNewestBridgeReplacesTheOneBefore)
    {
        Run(
            [&]
            {
                Ref<KolviEngine::GameObject> first = MakePlain("FirstSceneBridge");
                Ref<studio::FilePickerBridge> older = MakeBridge(first);
                ASSERT_TRUE(older);
                EXPECT_EQ(studio::FilePickerBridge::instance.raw(), older.raw());

                Ref<KolviEngine::GameObject> second = MakePlain("SecondSceneBridge");
                Ref<studio::FilePickerBridge> newer = MakeBridge(second);
                ASSERT_TRUE(newer);
                EXPECT_EQ(studio::FilePickerBridge::instance.raw(), newer.raw());
                Frame(0.1);
                EXPECT_FALSE(first) << "the older bridge's object went";
                EXPECT_TRUE(second);
                EXPECT_EQ(studio::FilePickerBridge::instance.raw(), newer.raw());
                KolviEngine::Object::DestroyImmediate(second);
                EXPECT_FALSE(studio::FilePickerBridge::instance);
            });
    }
} // namespace file_picker_bridge_tests
