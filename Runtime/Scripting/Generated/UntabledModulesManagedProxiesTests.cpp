#include "Runtime/Scripting/Generated/UntabledModulesManagedProxies.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <cstring>
#include <string>

// None of the ten modules has a managed image in this build: every proxy stays empty
// through the rebuild and clear passes, quietly.
namespace
{
    class UntabledModulesProxyTest : public ScriptingTest
    {
    };

    TEST_F(UntabledModulesProxyTest, NamesFollowTheNamespacesButTheNestedParticle)
    {
        size_t count = 0;
        const Scripting::ModuleClassProxy* proxies = Scripting::GetUntabledModulesManagedProxies(&count);
        ASSERT_EQ(count, 42u);
        int values = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            std::string expected = std::string("::Scripting::") + proxy.ns + "::" + proxy.className + "Proxy";
            for (size_t at = expected.find('.'); at != std::string::npos; at = expected.find('.'))
                expected.replace(at, 1, "::");
            if (std::strcmp(proxy.className, "Particle") == 0)
            {
                EXPECT_STREQ(proxy.ns, "");
                expected = "::Scripting::KolviEngine::ParticleSystem::ParticleProxy";
            }
            EXPECT_EQ(proxy.registrationName, expected);
            values += proxy.elementSize == 1;
            EXPECT_TRUE(proxy.elementSize == 1 || proxy.elementSize == int(sizeof(void*))) << proxy.className;
        }
        EXPECT_EQ(values, 12); // the value types: empty arrays of element size 1
        ASSERT_NE(Scripting::FindUntabledModulesManagedProxy("::Scripting::KolviEngine::_AndroidJNIHelperProxy"),
                  nullptr);
        EXPECT_STREQ(
            Scripting::FindUntabledModulesManagedProxy("::Scripting::KolviEngine::_AndroidJNIHelperProxy")->className,
            "_AndroidJNIHelper");
        EXPECT_EQ(Scripting::FindUntabledModulesManagedProxy("::Scripting::KolviEngine::NoSuchProxy"), nullptr);
    }

    TEST_F(UntabledModulesProxyTest, AbsentClassesLeaveEveryProxyEmptyThroughBothPasses)
    {
        Scripting::RegisterUntabledModulesManagedProxies(); // idempotent: the start-up node ran it
        size_t count = 0;
        const Scripting::ModuleClassProxy* proxies = Scripting::GetUntabledModulesManagedProxies(&count);
        auto expectEmpty = [&](const char* when)
        {
            for (size_t i = 0; i < count; ++i)
            {
                EXPECT_EQ(proxies[i].proxy.klass, nullptr) << when << " " << proxies[i].proxy.className;
                EXPECT_EQ(proxies[i].proxy.array.GetHandle(), ScriptingGCHandle::kInvalid)
                    << when << " " << proxies[i].proxy.className;
            }
        };
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        // Each proxy is in the registry once.
        const Scripting::ManagedProxyRegistry* registry = Scripting::GetManagedProxyRegistry();
        int found = 0;
        for (size_t i = 0; i < Scripting::GetManagedProxyCount(registry); ++i)
            found += Scripting::FindUntabledModulesManagedProxy(Scripting::GetManagedProxyEntry(registry, i)->name) !=
                     nullptr;
        EXPECT_EQ(found, 42);
        expectEmpty("after start");
        ClearScriptingClasses(common);
        expectEmpty("after clear");
        ClearScriptingClasses(common); // never filled: nothing to release
        expectEmpty("after a second clear");
        RebuildScriptingClasses(common, 0);
        expectEmpty("after rebuild");
        EXPECT_EQ(Logs().size(), 0u);
    }

} // namespace
