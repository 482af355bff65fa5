// Loading from the resource container the way scripts do it: the managed Resources and
// ResourceRequest members, through the real internal-call registrations.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ManagedCallTestHelpers.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "xk/register.h"

#include <functional>
#include <string>

namespace resources_bindings_tests
{
    using xk::Ref;

    using namespace managed_call_test_helpers;

    // Gives each test one live GameObject, registered in the resource container under
    // "tools/brush", and removes both again afterwards.
    class ResourcesBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            // The Transform module is registered ahead of the base set-up, the internal calls
            // after it. The object, GameObject and Transform bindings are needed besides the
            // Resources ones because the tests create and inspect real managed objects.
            RegisterTransformModule();
            ScriptingTest::SetUpTestSuite();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterTransformBindings();
            RegisterResourcesBindings();
        }

        void SetUp() override
        {
            ScriptingTest::SetUp();
            // Made by managed code, so its wrapper is a managed GameObject whatever this
            // fixture's native-to-managed class map holds.
            Ref<KolviEngine::GameObject> made = xk::New<KolviEngine::GameObject>(Str("Brush"));
            // The wrapper was created as a GameObject just above, so a static_cast to the native
            // type is enough.
            m_Stored = static_cast<GameObject*>(Scripting::GetEngineObjectFromWrapper(made.raw()));
            // Stored lower-cased, as the build writes the container.
            m_StoredID = m_Stored->GetInstanceID();
            // The container entry refers to the object by instance ID, not by address. The tests
            // then ask for the same entry with other letter case and separators.
            GetResourceManager().AddResource("tools/brush", PPtr<Object>(m_StoredID));
        }

        void TearDown() override
        {
            // The manager is taken out of the context before it is freed; otherwise
            // GetResourceManagerPtr would keep handing out a dangling pointer.
            if (ResourceManager* resources = GetResourceManagerPtr())
            {
                SetManagerInContext(kResourceManager, nullptr);
                Object::DestroyAndFree(resources);
            }
            // Preloading is stopped while the stored object and the scripting set-up still exist,
            // since the tests start load and unload operations that nothing here waits for.
            GetPreloadManager().Stop();
            // Looks the object up by ID instead of using m_Stored: if it has already been
            // destroyed, the lookup finds nothing and the second destruction is skipped.
            if (Object* stored = Object::IDToPointer(m_StoredID))
                GameObjectUtility::DestroyObjectHighLevel(stored);
            ScriptingTest::TearDown();
        }

        // Borrowed pointer, valid only while the native object lives; TearDown goes by m_StoredID
        // instead.
        GameObject* m_Stored = nullptr;
        int32_t m_StoredID = 0;
    };

    // Runs one stored object through a table of paths and types. Results are compared as raw
    // pointers, so a match means the very same managed wrapper and not merely an equal one.
    TEST_F(ResourcesBindingsTest, LoadFindsTheStoredObjectOrItsComponentByType)
    {
        ScriptingObjectPtr gameObject = Scripting::GetManagedWrapperForObject(m_Stored);
        ScriptingObjectPtr transform = Scripting::GetManagedWrapperForObject(m_Stored->QueryComponent<Transform>());
        struct Case
        {
            const char* path;
            Ref<System::Type> type;
            ScriptingObjectPtr expected;
        };
        // In the second row the text reaches native code as Tools\Brush and ResourcePath makes it
        // Tools/Brush, so the container lookup has to ignore case to arrive at "tools/brush". The
        // third row tests case alone, and also a base class as the requested type.
        const Case cases[] = {
            {"tools/brush", xk::TypeOf<KolviEngine::GameObject>(), gameObject},
            {"Tools\\Brush", xk::TypeOf<KolviEngine::GameObject>(), gameObject},
            {"TOOLS/BRUSH", xk::TypeOf<KolviEngine::Object>(), gameObject},
            // A component class: the stored game object's component of that class.
            {"tools/brush", xk::TypeOf<KolviEngine::Transform>(), transform},
            {"tools/brush", xk::TypeOf<KolviEngine::Component>(), transform},
            // Neither the object nor one of its components.
            {"tools/brush", xk::TypeOf<KolviEngine::Resources>(), nullptr},
            {"tools/missing", xk::TypeOf<KolviEngine::GameObject>(), nullptr},
            {nullptr, xk::TypeOf<KolviEngine::GameObject>(), nullptr},
        };
        for (const Case& c : cases)
        {
            // The type name is part of the failure message because several rows share a path. The
            // null path is replaced by "<null>" there, as a null char pointer must not be
            // streamed.
            Ref<KolviEngine::Object> found = KolviEngine::Resources::Load(Str(c.path), c.type);
            EXPECT_EQ(static_cast<void*>(found.raw()), static_cast<void*>(c.expected))
                << (c.path != nullptr ? c.path : "<null>") << " as " << Text(c.type->get_Name());
        }
        // A null type is the one input here that raises. The parameter name in the message is the
        // literal passed by Resources_Load.
        EXPECT_EQ(Thrown([] { KolviEngine::Resources::Load(Str("tools/brush"), nullptr); }),
                  "System.ArgumentNullException: Value cannot be null.\nParameter name: systemTypeInstance");
    }

    // Checks that load and unload requests arrive as managed operation objects with a native
    // operation behind them.
    TEST_F(ResourcesBindingsTest, RequestsAndUnloadsComeBackAsOperations)
    {
        Ref<KolviEngine::ResourceRequest> request =
            KolviEngine::Resources::LoadAsync(Str("Tools\\Brush"), xk::TypeOf<KolviEngine::GameObject>());
        // An ASSERT, because the following lines dereference the request.
        ASSERT_TRUE(request.raw());
        EXPECT_EQ(Text(xk::ClassNameString(request->klass_)), "KolviEngine.ResourceRequest");
        // The managed request keeps the path as the caller wrote it; the separators are changed
        // only in the native copy.
        EXPECT_EQ(Text(request->m_Path), "Tools\\Brush");
        EXPECT_NE(request->m_Ptr, nullptr);
        // The asset is read straight after the request, with no frame or wait in between, and must
        // already be the stored object's wrapper.
        EXPECT_EQ(static_cast<void*>(request->get_asset().raw()),
                  static_cast<void*>(Scripting::GetManagedWrapperForObject(m_Stored)));

        Ref<KolviEngine::AsyncOperation> unload = KolviEngine::Resources::UnloadUnusedAssets();
        ASSERT_TRUE(unload.raw());
        // A plain AsyncOperation, unlike the load above, because the unload binding wraps its
        // operation without naming a request class.
        EXPECT_EQ(Text(xk::ClassNameString(unload->klass_)), "KolviEngine.AsyncOperation");
        EXPECT_NE(unload->m_Ptr, nullptr);
    }

    // Covers a real permission name, an empty one, an unknown one and null. An empty string from
    // Thrown means that the call raised nothing.
    TEST_F(ResourcesBindingsTest, PermissionsOfTheOtherPlatformAreAlwaysGranted)
    {
        for (const char* name : {"android.permission.CAMERA", "", "not a permission"})
        {
            EXPECT_TRUE(KolviEngine::Android::Permission::HasUserAuthorizedPermission(Str(name))) << name;
            EXPECT_EQ(Thrown([&] { KolviEngine::Android::Permission::RequestUserPermission(Str(name)); }), "");
        }
        EXPECT_TRUE(KolviEngine::Android::Permission::HasUserAuthorizedPermission(nullptr));
    }
} // namespace resources_bindings_tests
