/*
 * Checks that the XR class table, the slot positions and the managed proxies agree with one
 * another. The first test goes from each listed slot to a position and then to the entry there,
 * and afterwards checks how entries are logged. The second collects the proxy names of the XR
 * module and looks up the table's class entries among them. The expected totals are written as
 * plain numbers, so adding or removing an entry or proxy means updating them here.
 */
#include "Modules/XR/XRManagedProxies.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/Tests/ScriptingClassTableChecks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every kind's subsystem and descriptor names its managed mirror by a position of the table;
// the entry there is a class entry of that name, and no two slots share a position.
TEST(XRScriptingClassesTest, EverySlotNamesItsClassEntry)
{
    size_t count = 0;
    const ScriptingClassTableEntry* entries = GetXRScriptingClassEntries(&count);
    // This stops the test on a mismatch, because the positions and loops below index the array by
    // this count.
    ASSERT_EQ(count, 80u);
    // Ties the structure to the entry array: a field added without an entry, or one that isn't
    // pointer-sized, changes the size and fails here.
    EXPECT_EQ(sizeof(XRScriptingClasses), 80 * sizeof(void*));
    struct Case
    {
        XRManagedClassSlot slot;
        const char* ns;
        const char* name;
    };
    const char* kExperimental = "KolviEngine.Experimental.XR";
    // The rows are written by hand and not taken from the enum, so a new slot is only checked once
    // it has a row. The 24 rows are 12 pairs of subsystem and descriptor.
    const Case cases[] = {
        {XRManagedClassSlot::kExampleSubsystem, kExperimental, "XRExampleSubsystem"},
        {XRManagedClassSlot::kExampleSubsystemDescriptor, kExperimental, "XRExampleSubsystemDescriptor"},
        {XRManagedClassSlot::kInputSubsystem, "KolviEngine.XR", "XRInputSubsystem"},
        {XRManagedClassSlot::kInputSubsystemDescriptor, "KolviEngine.XR", "XRInputSubsystemDescriptor"},
        {XRManagedClassSlot::kCameraSubsystem, kExperimental, "XRCameraSubsystem"},
        {XRManagedClassSlot::kCameraSubsystemDescriptor, kExperimental, "XRCameraSubsystemDescriptor"},
        {XRManagedClassSlot::kDisplaySubsystem, kExperimental, "XRDisplaySubsystem"},
        {XRManagedClassSlot::kDisplaySubsystemDescriptor, kExperimental, "XRDisplaySubsystemDescriptor"},
        {XRManagedClassSlot::kDepthSubsystem, kExperimental, "XRDepthSubsystem"},
        {XRManagedClassSlot::kDepthSubsystemDescriptor, kExperimental, "XRDepthSubsystemDescriptor"},
        {XRManagedClassSlot::kMeshSubsystem, kExperimental, "XRMeshSubsystem"},
        {XRManagedClassSlot::kMeshSubsystemDescriptor, kExperimental, "XRMeshSubsystemDescriptor"},
        {XRManagedClassSlot::kPlaneSubsystem, kExperimental, "XRPlaneSubsystem"},
        {XRManagedClassSlot::kPlaneSubsystemDescriptor, kExperimental, "XRPlaneSubsystemDescriptor"},
        {XRManagedClassSlot::kRaycastSubsystem, kExperimental, "XRRaycastSubsystem"},
        {XRManagedClassSlot::kRaycastSubsystemDescriptor, kExperimental, "XRRaycastSubsystemDescriptor"},
        {XRManagedClassSlot::kReferencePointSubsystem, kExperimental, "XRReferencePointSubsystem"},
        {XRManagedClassSlot::kReferencePointSubsystemDescriptor, kExperimental, "XRReferencePointSubsystemDescriptor"},
        {XRManagedClassSlot::kSessionSubsystem, kExperimental, "XRSessionSubsystem"},
        {XRManagedClassSlot::kSessionSubsystemDescriptor, kExperimental, "XRSessionSubsystemDescriptor"},
        {XRManagedClassSlot::kExperienceSubsystem, kExperimental, "XRExperienceSubsystem"},
        {XRManagedClassSlot::kExperienceSubsystemDescriptor, kExperimental, "XRExperienceSubsystemDescriptor"},
        {XRManagedClassSlot::kGestureSubsystem, kExperimental, "XRGestureSubsystem"},
        {XRManagedClassSlot::kGestureSubsystemDescriptor, kExperimental, "XRGestureSubsystemDescriptor"},
    };
    std::set<size_t> positions;
    for (const Case& c : cases)
    {
        const size_t position = XRScriptingClassPosition(c.slot);
        // Both bounds stop the test before the array is read. A position of 0 would otherwise turn
        // into the largest size_t at position - 1. For the camera slot, position 19 reads
        // entries[18].
        ASSERT_GE(position, 1u) << c.name;
        ASSERT_LE(position, count) << c.name;
        ExpectClassTableEntry(entries[position - 1], c.ns, c.name, nullptr);
        // insert reports false in second when the position is already in the set, which catches
        // two slots sharing one entry.
        EXPECT_TRUE(positions.insert(position).second) << c.name;
    }
    EXPECT_EQ(XRScriptingClassPosition(XRManagedClassSlot::kNone), 0u);
    // Every method entry is logged when missing; classes are quiet but for the seven marked.
    int logged = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The table holds 25 method entries and 55 class entries, told apart by whether a method
        // name is set. The else belongs to this if, since the googletest macro is built to be used
        // without braces.
        if (entries[i].methodName != nullptr)
            EXPECT_EQ(entries[i].kind, ScriptingClassTableEntry::kMethodLogged) << i;
        else
            logged += entries[i].kind == ScriptingClassTableEntry::kClassLogged ? 1 : 0;
    }
    EXPECT_EQ(logged, 7);
}

// The XR module has one proxy for each class entry of its table and three for its registry
// classes; the VR and AR modules one each. Proxy names follow the namespaces, with the grave
// accent of a generic class written as an underscore.
TEST(XRScriptingClassesTest, EveryClassEntryHasItsProxy)
{
    size_t count = 0;
    const Scripting::ModuleClassProxy* proxies = Scripting::GetXRManagedProxies(&count);
    // 60 is 58 proxies for the XR module plus one each for the VR and AR modules. The 58 are the
    // 55 class entries plus three registry classes.
    ASSERT_EQ(count, 60u);
    size_t tableCount = 0;
    const ScriptingClassTableEntry* entries = GetXRScriptingClassEntries(&tableCount);
    std::set<std::string> proxied;
    int xr = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
        EXPECT_EQ(proxy.registrationName, ManagedProxyRegistrationName(proxy.ns, proxy.className));
        // The name is wrapped in std::string so that the text is compared and not the pointers.
        if (std::string(proxies[i].assemblyFileName) == "KolviEngine.XRModule.dll")
        {
            // Counted apart from the set, because a set drops duplicates: a proxy listed twice
            // still raises this number and fails the check for 58.
            ++xr;
            proxied.insert(std::string(proxy.ns) + "." + proxy.className);
        }
    }
    EXPECT_EQ(xr, 58);
    for (size_t i = 0; i < tableCount; ++i)
        if (entries[i].kind == ScriptingClassTableEntry::kClassLogged ||
            entries[i].kind == ScriptingClassTableEntry::kClassQuiet)
        {
            // A set's count is 0 or 1, so this asks whether the class has a proxy at all. Method
            // entries are left out of the loop.
            EXPECT_EQ(proxied.count(std::string(entries[i].ns) + "." + entries[i].className), 1u)
                << entries[i].className;
        }
    // These three appear in the table only through their methods, at positions 62 to 69, so the
    // loop over class entries can't reach them.
    for (const char* registry : {"Internal_SubsystemDescriptors", "Internal_SubsystemInstances", "SubsystemManager"})
        EXPECT_EQ(proxied.count(std::string("KolviEngine.") + registry), 1u) << registry;
    // Stops on null because the next check reads a member through the same lookup. The name
    // searched for has the underscore, while the className found keeps the grave accent.
    ASSERT_NE(nullptr, Scripting::FindXRManagedProxy("::Scripting::KolviEngine::IntegratedSubsystem_1Proxy"));
    EXPECT_STREQ("IntegratedSubsystem`1",
                 Scripting::FindXRManagedProxy("::Scripting::KolviEngine::IntegratedSubsystem_1Proxy")->className);
    EXPECT_EQ(1, Scripting::FindXRManagedProxy("::Scripting::KolviEngine::XR::Tango::PoseDataProxy")->elementSize);
    // An unknown name gives null, so a caller has to be ready for that result.
    EXPECT_EQ(nullptr, Scripting::FindXRManagedProxy("::Scripting::KolviEngine::NoSuchProxy"));
}
