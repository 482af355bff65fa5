#include "Runtime/Scripting/AttributeIterator.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <string>
#include <vector>

namespace
{
    struct FoundAttributeMatch
    {
        ScriptingClassPtr attributeClass;
        ScriptingClassPtr visitedClass;
        ScriptingMethodPtr method;
        bool operator==(const FoundAttributeMatch&) const = default;
    };

    std::vector<FoundAttributeMatch> RunAttributeQueryOn(ScriptingClassPtr klass, const AttributeQuery& query)
    {
        std::vector<FoundAttributeMatch> found;
        AttributeIterator it;
        AttributeIterator::Begin(it, klass, query);
        while (AttributeMatch* match = AttributeIterator::Next(it))
        {
            EXPECT_TRUE(match->valid);
            EXPECT_NE(match->info, nullptr);
            found.push_back({match->attributeClass, match->visitedClass, match->method});
        }
        AttributeIterator::End(it);
        return found;
    }
} // namespace

TEST_F(ScriptingTest, AttributeIterator_ClassEntriesHonourTheirInheritedUsage)
{
    ScriptingClassPtr notInherited = TestClass("NotInheritedMark");
    ScriptingClassPtr inherited = TestClass("InheritedMark");
    ScriptingClassPtr base = TestClass("MarkedBase");
    ScriptingClassPtr derived = TestClass("MarkedDerived");
    ASSERT_NE(derived, nullptr);
    AttributeQuery query;
    ASSERT_TRUE(query.AddClass(notInherited));
    ASSERT_TRUE(query.AddClass(inherited));
    EXPECT_EQ(query.usage[0].inherited, 0);
    EXPECT_EQ(query.usage[0].targets, 4);
    EXPECT_EQ(query.usage[1].targets, -1);

    struct Case
    {
        ScriptingClassPtr klass;
        std::vector<FoundAttributeMatch> expected;
    };
    const Case cases[] = {
        {base, {{notInherited, base, nullptr}, {inherited, base, nullptr}}},
        {derived, {{inherited, derived, nullptr}}},
        {TestClass("LifecycleA"), {}},
        {nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunAttributeQueryOn(c.klass, query), c.expected);
}

TEST_F(ScriptingTest, AttributeIterator_MethodEntriesReportTheCarryingMethod)
{
    ScriptingClassPtr opaque = GetCoreScriptingClasses().imageEffectOpaque;
    ASSERT_NE(opaque, nullptr);
    AttributeQuery query;
    query.mode = AttributeQuery::kMethodAttributes | AttributeQuery::kClassAttributes;
    ASSERT_TRUE(query.AddClass(opaque));

    const std::vector<FoundAttributeMatch> found = RunAttributeQueryOn(TestClass("OpaqueEffect"), query);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attributeClass, opaque);
    ASSERT_NE(found[0].method, nullptr);
    EXPECT_STREQ(ScriptingMethodGetName(found[0].method), "OnRenderImage");
    EXPECT_TRUE(RunAttributeQueryOn(TestClass("PlainEffect"), query).empty());

    // Class-only mode never looks at methods.
    query.mode = AttributeQuery::kClassAttributes;
    EXPECT_TRUE(RunAttributeQueryOn(TestClass("OpaqueEffect"), query).empty());
}

TEST_F(ScriptingTest, AttributeIterator_WholeImageFindsEveryCarrierAndInheritor)
{
    ScriptingClassPtr order = GetCoreScriptingClasses().defaultExecutionOrder;
    ASSERT_NE(order, nullptr);
    AttributeQuery query;
    ASSERT_TRUE(query.AddClass(order));
    AttributeIterator it;
    AttributeIterator::BeginImage(it, ScriptingClassGetImage(TestClass("Early")), query);
    std::vector<std::string> visited;
    while (AttributeMatch* match = AttributeIterator::Next(it))
    {
        visited.push_back(ScriptingClassGetName(match->visitedClass));
        ASSERT_TRUE(AttributeMatch::ConstructInstances(*match));
        ASSERT_EQ(match->instanceCount, 1);
        EXPECT_EQ(AttributeMatch::ReadInt32(*match, 0, ScriptingClassGetField(order, "m_Order")), -100);
        EXPECT_EQ(AttributeMatch::GetInstance(*match, 1), nullptr);
        EXPECT_EQ(AttributeMatch::ReadInt32(*match, 0, nullptr), 0);
    }
    AttributeIterator::End(it);
    EXPECT_EQ(visited, (std::vector<std::string>{"EarlyBase", "Early"}));
}

TEST_F(ScriptingTest, AttributeQuery_RefusesNullAndMoreThanSixteenClasses)
{
    AttributeQuery query;
    EXPECT_FALSE(query.AddClass(nullptr));
    for (int i = 0; i < AttributeQuery::kMaxClasses; ++i)
        EXPECT_TRUE(query.AddClass(TestClass("InheritedMark")));
    EXPECT_FALSE(query.AddClass(TestClass("InheritedMark")));
    EXPECT_EQ(query.count, AttributeQuery::kMaxClasses);
}

TEST_F(ScriptingTest, ManagedAttributeManager_SingletonClearsItsCachesWithTheEngineList)
{
    ASSERT_EQ(ManagedAttributeManager::Get(), nullptr);
    ManagedAttributeManager::Create();
    ASSERT_NE(ManagedAttributeManager::Get(), nullptr);
    EXPECT_TRUE(GlobalCallbacks::Get().clearManagedClassCaches.IsRegistered(&ManagedAttributeManager::ClearCaches));
    ManagedAttributeManager::Destroy();
    EXPECT_EQ(ManagedAttributeManager::Get(), nullptr);
    EXPECT_FALSE(GlobalCallbacks::Get().clearManagedClassCaches.IsRegistered(&ManagedAttributeManager::ClearCaches));
}
