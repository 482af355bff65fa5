#pragma once
// Checks shared by the tests of the modules' scripting-class tables and managed class
// proxies: a module's entries and proxies against a case table, one by one and in order, so
// that a table that gains, loses or reorders an entry fails with the name of the first that
// moved.

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

struct ExpectedClassTableEntry
{
    ScriptingClassTableEntry::Kind kind;
    const char* ns;
    const char* className;
    const char* methodName; // null for a class entry
    const void* slot;       // what the module's record holds for the entry
};

// One entry's namespace, class and method (none for a class entry).
inline void ExpectClassTableEntry(const ScriptingClassTableEntry& entry, const char* ns, const char* className,
                                  const char* methodName)
{
    EXPECT_STREQ(entry.ns, ns) << className;
    EXPECT_STREQ(entry.className, className);
    if (methodName == nullptr)
        EXPECT_EQ(entry.methodName, nullptr) << className;
    else
        EXPECT_STREQ(entry.methodName, methodName) << className;
}

// A whole table, entry for entry: names and kind, and each record slot holding what a lookup
// of the entry in `image` finds (null for what the image lacks).
inline void ExpectClassTableEntries(const ScriptingClassTableEntry* entries, size_t count, const char* image,
                                    const std::vector<ExpectedClassTableEntry>& expected)
{
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedClassTableEntry& e = expected[i];
        const char* method = e.methodName != nullptr ? e.methodName : "";
        ExpectClassTableEntry(entries[i], e.ns, e.className, e.methodName);
        EXPECT_EQ(entries[i].kind, e.kind) << e.className << " " << method;
        const void* found =
            e.methodName == nullptr
                ? static_cast<const void*>(LookupScriptingClass(image, e.ns, e.className))
                : static_cast<const void*>(LookupScriptingMethod(image, e.ns, e.className, e.methodName));
        EXPECT_EQ(e.slot, found) << e.className << " " << method;
    }
}

// The name a class's proxy is registered under: "::Scripting::", its namespace and class
// joined by "::" (a namespace's dots too), "Proxy"; a generic class's grave accent becomes an
// underscore.
inline std::string ManagedProxyRegistrationName(const char* ns, const char* className)
{
    std::string name = std::string("::Scripting::") + ns + "::" + className + "Proxy";
    for (size_t at = name.find('.'); at != std::string::npos; at = name.find('.'))
        name.replace(at, 1, "::");
    for (size_t at = name.find('`'); at != std::string::npos; at = name.find('`'))
        name.replace(at, 1, "_");
    return name;
}

struct ExpectedManagedProxy
{
    const char* registrationName; // null: the name ManagedProxyRegistrationName gives
    const char* ns;
    const char* className;
    int elementSize;
};

// Fills the proxies as the player does: `registerProxies` links the module's in, then a
// rebuild pass looks their classes up.
inline void RebuildScriptingClassesWithProxies(void (*registerProxies)())
{
    registerProxies();
    CommonScriptingClasses& common = *GetCommonScriptingClasses();
    ClearScriptingClasses(common);
    RebuildScriptingClasses(common, 0);
}

// A module's proxies, proxy for proxy: in `image`, under their names, with their element
// sizes, each holding the image's class of its name (after a rebuild pass).
inline void ExpectManagedProxies(const Scripting::ModuleClassProxy* proxies, size_t count, const char* image,
                                 const std::vector<ExpectedManagedProxy>& expected)
{
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedManagedProxy& e = expected[i];
        const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
        EXPECT_STREQ(proxies[i].assemblyFileName, image) << e.className;
        EXPECT_EQ(std::string(proxy.registrationName), e.registrationName != nullptr
                                                           ? std::string(e.registrationName)
                                                           : ManagedProxyRegistrationName(e.ns, e.className));
        EXPECT_STREQ(proxy.ns, e.ns) << e.className;
        EXPECT_STREQ(proxy.className, e.className);
        EXPECT_EQ(proxy.elementSize, e.elementSize) << e.className;
        EXPECT_EQ(proxy.klass, LookupScriptingClass(image, e.ns, e.className)) << e.className;
    }
}
