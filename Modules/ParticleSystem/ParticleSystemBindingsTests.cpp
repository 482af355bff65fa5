// The particle renderer's internal call, called through the internal-call table as managed
// code calls it.
#include "Modules/ParticleSystem/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace particle_bindings_tests
{
    using GetMeshes = int32_t (*)(ScriptingObjectPtr, ScriptingArrayPtr);

    // Owns the game objects and meshes a test makes, so that tests need no cleanup of their own,
    // even when an assertion ends one early.
    class ParticleBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            // The native classes are registered before the base fixture sets up scripting, and the
            // internal calls after it.
            RegisterTransformModule();
            ParticleSystemModuleRegistration::RegisterClasses();
            RegisterMeshClass();
            ScriptingTest::SetUpTestSuite();
            RegisterParticleSystemBindings();
        }
        void TearDown() override
        {
            // Game objects go first, newest to oldest, and the meshes after them, so no renderer
            // is left pointing at a freed mesh. The base fixture is torn down last, once the
            // engine objects are gone.
            for (size_t i = m_Made.size(); i-- > 0;)
                GameObjectUtility::DestroyObjectHighLevel(m_Made[i]);
            m_Made.clear();
            for (Mesh* mesh : m_Meshes)
                Object::DestroyAndFree(mesh);
            m_Meshes.clear();
            ScriptingTest::TearDown();
        }
        ParticleSystemRenderer* MakeRenderer()
        {
            GameObject* go = GameObjectUtility::CreateGameObject("Particles", "Transform", nullptr);
            // Recorded before the component is added, so the object is cleaned up even if that
            // fails. The renderer belongs to the game object and is not listed itself.
            m_Made.push_back(go);
            return static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(*go, TypeOf<ParticleSystemRenderer>()));
        }
        Mesh* MakeMesh()
        {
            Mesh* mesh = Object::Produce<Mesh>();
            m_Meshes.push_back(mesh);
            return mesh;
        }
        std::vector<GameObject*> m_Made;
        std::vector<Mesh*> m_Meshes;
    };

    // Slots 0 and 2 hold meshes: the call writes them without the gap, as many as the array
    // holds, and returns the count written; a null array is refused.
    TEST_F(ParticleBindingsTest, GetMeshesWritesTheAssignedSlotsInOrder)
    {
        // The table hands back an untyped address, so the function type named here must agree with
        // the native signature; the compiler cannot check it.
        auto getMeshes = reinterpret_cast<GetMeshes>(
            const_cast<void*>(ScriptingRuntime::ResolveInternalCall("KolviEngine.ParticleSystemRenderer::GetMeshes")));
        ASSERT_NE(getMeshes, nullptr);
        ParticleSystemRenderer* renderer = MakeRenderer();
        ASSERT_NE(renderer, nullptr);
        Mesh* a = MakeMesh();
        Mesh* c = MakeMesh();
        renderer->SetMesh(0, a);
        renderer->SetMesh(2, c);
        ScriptingObjectPtr self = Scripting::GetManagedWrapperForObject(renderer);
        ASSERT_NE(self, nullptr);
        struct Case
        {
            int64_t length;
            std::vector<Mesh*> expected;
        } const cases[] = {{4, {a, c}}, {1, {a}}, {0, {}}};
        for (const Case& k : cases)
        {
            // The 8 is the size of an element, here an object reference.
            ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().object, 8, k.length);
            // A wrong count stops the test here, before the loops below rely on it to index the
            // array.
            ASSERT_EQ(getMeshes(self, array), int32_t(k.expected.size())) << k.length;
            for (size_t i = 0; i < k.expected.size(); ++i)
                EXPECT_EQ(Scripting::GetEngineObjectFromWrapper(*ScriptingArrayElementPtrRef(array, int32_t(i))),
                          k.expected[i])
                    << k.length << " element " << i;
            // With length 4 and two meshes, elements 2 and 3 must still be null, which shows that
            // nothing was written past the count.
            for (int64_t i = int64_t(k.expected.size()); i < k.length; ++i)
                EXPECT_EQ(*ScriptingArrayElementPtrRef(array, int32_t(i)), nullptr) << k.length << " element " << i;
        }
        EXPECT_ANY_THROW(getMeshes(self, nullptr));
        // The array is valid here, so the exception has to come from the null self.
        EXPECT_ANY_THROW(getMeshes(nullptr, ScriptingArrayNew(GetCoreScriptingClasses().object, 8, 1)));
    }
} // namespace particle_bindings_tests
