// The 3D physics module's class table and proxies, in their order: the classes the module's
// image has are found (the collision and contact point ones the collision messages are
// built from among them), the ones it lacks stay empty, and the proxies name every class
// with its element size.
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingClassTableChecks.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

namespace physics_scripting_classes_tests
{
    TEST_F(ScriptingTest, ThePhysicsClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
        const char* kImage = "KolviEngine.PhysicsModule.dll";
        const std::vector<ExpectedClassTableEntry> cases = {
            {E::kClassLogged, "KolviEngine", "BoxCollider", nullptr, classes.boxCollider},
            {E::kClassLogged, "KolviEngine", "CapsuleCollider", nullptr, classes.capsuleCollider},
            {E::kClassLogged, "KolviEngine", "Collider", nullptr, classes.collider},
            {E::kClassLogged, "KolviEngine", "Collision", nullptr, classes.collision},
            {E::kClassQuiet, "KolviEngine", "ContactPoint", nullptr, classes.contactPoint},
            {E::kClassLogged, "KolviEngine", "ControllerColliderHit", nullptr, classes.controllerColliderHit},
            {E::kClassLogged, "KolviEngine", "MeshCollider", nullptr, classes.meshCollider},
            {E::kClassQuiet, "KolviEngine", "RaycastHit", nullptr, classes.raycastHit},
            {E::kClassLogged, "KolviEngine", "SphereCollider", nullptr, classes.sphereCollider},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetPhysicsScriptingClassEntries(&count);
        ExpectClassTableEntries(entries, count, kImage, cases);
        // The collision messages' two classes are in the image.
        EXPECT_NE(classes.collision, nullptr);
        EXPECT_NE(classes.contactPoint, nullptr);

        // Registered under the names their namespace and class give.
        const int pointer = int(sizeof(void*));
        const std::vector<ExpectedManagedProxy> proxyCases = {
            {nullptr, "KolviEngine", "Collider", pointer},
            {nullptr, "KolviEngine", "BoxCollider", pointer},
            {nullptr, "KolviEngine", "CapsuleCollider", pointer},
            {nullptr, "KolviEngine", "Collision", pointer},
            {nullptr, "KolviEngine", "ContactPoint", 1},
            {nullptr, "KolviEngine", "ControllerColliderHit", pointer},
            {nullptr, "KolviEngine", "MeshCollider", pointer},
            {nullptr, "KolviEngine", "Physics", pointer},
            {nullptr, "KolviEngine", "RaycastHit", 1},
            {nullptr, "KolviEngine", "SphereCollider", pointer},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        RebuildScriptingClassesWithProxies(&Scripting::RegisterPhysicsManagedProxies);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetPhysicsManagedProxies(&count);
        ExpectManagedProxies(proxies, count, kImage, proxyCases);
    }
} // namespace physics_scripting_classes_tests
