// A style call's managed content as the native drawing sees it: converted into one of four
// records in turn, so that four stay valid at once and the fifth takes the first's place;
// a null content is the empty one, with a warning.
#include "KolviEngine/GUIContent.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gui_content_conversion_tests
{
    using xk::Ref;

    std::vector<std::string>& ContentTestLog()
    {
        static std::vector<std::string> s_Log;
        return s_Log;
    }
    void CaptureContentTestLog(const LogEntry& entry, LogType, bool)
    {
        ContentTestLog().emplace_back(entry.message);
    }

    class GUIContentConversionTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            ScriptingRuntime::OpenAssembly("KolviEngine.IMGUIModule.dll");
        }
    };

    TEST_F(GUIContentConversionTest, ConvertedContentsShareARingOfFourRecords)
    {
        const std::u16string texts[] = {u"one", u"two", u"three", u"four", u"five"};
        GUIContentData* records[5] = {};
        for (int i = 0; i < 5; ++i)
        {
            Ref<KolviEngine::GUIContent> content =
                xk::New<KolviEngine::GUIContent>(xk::NewString(texts[i].data(), int32_t(texts[i].size())));
            records[i] = &GUIContentTempFromScripting(content.raw());
        }
        EXPECT_EQ(records[4], records[0]);
        EXPECT_TRUE(records[4]->text == texts[4]);
        for (int i = 1; i < 4; ++i)
        {
            EXPECT_NE(records[i], records[0]) << i;
            EXPECT_TRUE(records[i]->text == texts[i]) << i;
        }

        ContentTestLog().clear();
        RegisterLogCallback(&CaptureContentTestLog);
        const GUIContentData& none = GUIContentTempFromScripting(nullptr);
        UnregisterLogCallback(&CaptureContentTestLog);
        EXPECT_TRUE(none.text.empty());
        EXPECT_TRUE(none.tooltip.empty());
        EXPECT_EQ(none.image, 0);
        EXPECT_EQ(std::count(ContentTestLog().begin(), ContentTestLog().end(),
                             std::string("GUIContent is null. Use GUIContent.none.")),
                  1);
    }
} // namespace gui_content_conversion_tests
