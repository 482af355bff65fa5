// The 3D physics module's class table and proxies, in their order: the classes the module's
// image has are found (the collision and contact point ones the collision messages are
// built from among them), the ones it lacks stay empty, and the proxies name every class
// with its element size.
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <string>

namespace physics_scripting_classes_tests
{
    TEST_F(ScriptingTest, ThePhysicsClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
        const struct
        {
            const char* name;
            E::Kind kind;
            ScriptingClassPtr slot;
        } cases[] = {
            {"BoxCollider", E::kClassLogged, classes.boxCollider},
            {"CapsuleCollider", E::kClassLogged, classes.capsuleCollider},
            {"Collider", E::kClassLogged, classes.collider},
            {"Collision", E::kClassLogged, classes.collision},
            {"ContactPoint", E::kClassQuiet, classes.contactPoint},
            {"ControllerColliderHit", E::kClassLogged, classes.controllerColliderHit},
            {"MeshCollider", E::kClassLogged, classes.meshCollider},
            {"RaycastHit", E::kClassQuiet, classes.raycastHit},
            {"SphereCollider", E::kClassLogged, classes.sphereCollider},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetPhysicsScriptingClassEntries(&count);
        ASSERT_EQ(count, std::size(cases));
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_STREQ(entries[i].ns, "KolviEngine");
            EXPECT_STREQ(entries[i].className, cases[i].name);
            EXPECT_EQ(entries[i].methodName, nullptr);
            EXPECT_EQ(entries[i].kind, cases[i].kind) << cases[i].name;
            EXPECT_EQ(cases[i].slot,
                      LookupScriptingClass("KolviEngine.PhysicsModule.dll", "KolviEngine", cases[i].name))
                << cases[i].name;
        }
        // The collision messages' two classes are in the image.
        EXPECT_NE(classes.collision, nullptr);
        EXPECT_NE(classes.contactPoint, nullptr);

        const struct
        {
            const char* name;
            int elementSize;
        } proxyCases[] = {
            {"Collider", int(sizeof(void*))},
            {"BoxCollider", int(sizeof(void*))},
            {"CapsuleCollider", int(sizeof(void*))},
            {"Collision", int(sizeof(void*))},
            {"ContactPoint", 1},
            {"ControllerColliderHit", int(sizeof(void*))},
            {"MeshCollider", int(sizeof(void*))},
            {"Physics", int(sizeof(void*))},
            {"RaycastHit", 1},
            {"SphereCollider", int(sizeof(void*))},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        Scripting::RegisterPhysicsManagedProxies();
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        ClearScriptingClasses(common);
        RebuildScriptingClasses(common, 0);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetPhysicsManagedProxies(&count);
        ASSERT_EQ(count, std::size(proxyCases));
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            EXPECT_STREQ(proxies[i].assemblyFileName, "KolviEngine.PhysicsModule.dll");
            EXPECT_STREQ(proxy.ns, "KolviEngine");
            EXPECT_STREQ(proxy.className, proxyCases[i].name);
            EXPECT_EQ(std::string(proxy.registrationName),
                      std::string("::Scripting::KolviEngine::") + proxyCases[i].name + "Proxy");
            EXPECT_EQ(proxy.elementSize, proxyCases[i].elementSize) << proxyCases[i].name;
            EXPECT_EQ(proxy.klass,
                      LookupScriptingClass("KolviEngine.PhysicsModule.dll", "KolviEngine", proxyCases[i].name))
                << proxyCases[i].name;
        }
    }
} // namespace physics_scripting_classes_tests
