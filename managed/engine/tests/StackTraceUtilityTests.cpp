// StackTraceUtility as the engine's log reaches it: through the runtime's invoke path,
// from inside running managed frames.
#include "KolviEngine/StackTraceUtility.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>

namespace StackTraceTests
{
using xk::Ref;

// Inner asks for the stack the way the engine's log hook does while Outer -> Inner run.
class StackProbe : public System::Object
{
    XK_CLASS(StackProbe, System::Object)
public:
    static inline std::string captured;
    static void Outer();
    static void Inner();
};

std::string InvokeExtractStackTrace()
{
    xk::MethodInfo* extract =
        xk_class_find_method(xk::ClassOf<KolviEngine::StackTraceUtility>(), "ExtractStackTrace", 0, 0, nullptr);
    if (extract == nullptr)
        return "<no ExtractStackTrace>";
    void* exc = nullptr;
    void* text = xk_runtime_invoke(extract, nullptr, nullptr, &exc);
    if (exc != nullptr)
        return "<exception>";
    char* utf8 = xk_string_to_utf8(text);
    std::string result = utf8 != nullptr ? utf8 : "<null>";
    xk_free(utf8);
    return result;
}

void InvokeStatic(const char* name)
{
    xk::MethodInfo* method = xk_class_find_method(xk::ClassOf<StackProbe>(), name, 0, 0, nullptr);
    ASSERT_NE(method, nullptr) << name;
    void* exc = nullptr;
    xk_runtime_invoke(method, nullptr, nullptr, &exc);
    ASSERT_EQ(exc, nullptr);
}

void StackProbe::Outer()
{
    InvokeStatic("Inner");
}

void StackProbe::Inner()
{
    captured = InvokeExtractStackTrace();
}
} // namespace StackTraceTests

// clang-format off
XK_BEGIN_CLASS(StackTraceTests::StackProbe, "StackTraceUtilityTests.dll", "StackTraceTests", "StackProbe", xk::TA_Public)
    XK_METHOD(Outer, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Inner, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace stack_trace_utility_tests
{
using namespace xk::literals;
using StackTraceTests::StackProbe;

class StackTraceUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xk::test::EnsureRuntime();
        StackProbe::captured.clear();
    }
};

TEST_F(StackTraceUtilityTest, TraceListsTheCallersFramesWithoutTheExtractorItself)
{
    StackTraceTests::InvokeStatic("Outer");
    EXPECT_EQ(StackProbe::captured, "StackTraceTests.StackProbe:Inner()\nStackTraceTests.StackProbe:Outer()\n");
}

TEST_F(StackTraceUtilityTest, WithoutManagedFramesTheTraceIsEmpty)
{
    EXPECT_EQ(StackTraceTests::InvokeExtractStackTrace(), "");
}

TEST_F(StackTraceUtilityTest, ProjectFolderIsStoredWithForwardSlashes)
{
    xk::Ref<System::String> saved = KolviEngine::StackTraceUtility::projectFolder;
    KolviEngine::StackTraceUtility::SetProjectFolder(u"C:\\proj\\Game/"_s);
    EXPECT_TRUE(KolviEngine::StackTraceUtility::projectFolder == u"C:/proj/Game/"_s);
    KolviEngine::StackTraceUtility::SetProjectFolder(u""_s);
    EXPECT_TRUE(KolviEngine::StackTraceUtility::projectFolder == u""_s);
    KolviEngine::StackTraceUtility::projectFolder = saved;
}
} // namespace stack_trace_utility_tests
