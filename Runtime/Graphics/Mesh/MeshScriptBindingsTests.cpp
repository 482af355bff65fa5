/*
 * Calls the mesh bindings as managed code would, but through function pointers collected while
 * they are registered. SetUp installs Observe, which stores each registered function by name, and
 * Call then fetches one and casts it to the signature a test gives. NewManagedMesh runs
 * Internal_Create and keeps the native mesh, so tests can compare what a call returns with the
 * mesh's own state. The fixture destroys these meshes in TearDown, before the scripting base class
 * shuts down.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
    // The functions the mesh registrar hands to the runtime, by internal-call name.
    std::map<std::string, const void*>& Registered()
    {
        // A function-local static, so the map exists before Observe first writes to it. It is
        // shared by all tests, and each SetUp writes the same names again.
        static std::map<std::string, const void*> calls;
        return calls;
    }
    void Observe(const char* name, const void* function)
    {
        Registered()[name] = function;
    }

    // Finds a recorded function by its name without the class prefix. `Function` must match the
    // registered function's real signature, since the cast checks nothing. The prefix limits this
    // to Mesh calls; the MeshFilter ones are recorded but not reachable here.
    template <class Function> Function Call(const char* name)
    {
        auto it = Registered().find(std::string("KolviEngine.Mesh::") + name);
        EXPECT_NE(it, Registered().end()) << name;
        return it == Registered().end() ? nullptr : reinterpret_cast<Function>(it->second);
    }

    class MeshBindingsTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            RegisterMeshClass();
            // The observer has to be in place before registration, as it records only what is
            // registered while it is installed. It is removed right afterwards so that later
            // registrations do not reach the map.
            Scripting::AddInternalCallObserver(&Observe);
            RegisterMeshInternalCalls();
            Scripting::ClearInternalCallObservers();
        }
        void TearDown() override
        {
            // The meshes go before the base TearDown, while the scripting environment they were
            // created in is still up.
            for (Mesh* mesh : meshes)
                Object::DestroyAndFree(mesh);
            ScriptingTest::TearDown();
        }
        // A managed object bound to a new mesh, as Internal_Create makes it.
        ScriptingObjectPtr NewManagedMesh()
        {
            ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().object);
            Call<void (*)(ScriptingObjectPtr)>("Internal_Create")(wrapper);
            // Reads the mesh back through the wrapper, which also shows that Internal_Create
            // connected the two. If it had not, the entry would be null, which the first test
            // asserts against.
            meshes.push_back(dynamic_kolvi_object_cast<Mesh>(Scripting::GetEngineObjectFromWrapper(wrapper)));
            return wrapper;
        }
        std::vector<Mesh*> meshes;
    };

    using SetArray = void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
    using GetArray = ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t);

    // Runs one mesh through the calls in sequence, so later steps depend on earlier ones: the four
    // positions set the vertex count that the texture coordinates, colours and normals are then
    // matched against.
    TEST_F(MeshBindingsTest, ChannelsAndIndicesThroughTheInternalCalls)
    {
        ScriptingObjectPtr managed = NewManagedMesh();
        ASSERT_NE(meshes.back(), nullptr);
        auto hasChannel = Call<int32_t (*)(ScriptingObjectPtr, int32_t)>("HasChannel");
        EXPECT_EQ(hasChannel(managed, kShaderChannelNormal), 0);
        // An invalid channel is answered with 0, like an absent one.
        EXPECT_EQ(hasChannel(managed, -1), 0);

        const CoreScriptingClasses& classes = GetCoreScriptingClasses();
        ScriptingArrayPtr positions = ScriptingArrayNew(classes.vector3, 12, 4);
        // Four corners of a unit square, three floats each; the element size of 12 bytes is the
        // size of one such vector.
        const float xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        std::memcpy(ScriptingArrayElementPtr(positions, 0, 12), xyz, sizeof(xyz));
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelVertex, 0, 3, positions, 4);
        EXPECT_EQ(Call<int32_t (*)(ScriptingObjectPtr)>("get_vertexCount")(managed), 4);

        // A third texture coordinate with three components, read back with two.
        ScriptingArrayPtr uvs = ScriptingArrayNew(classes.vector3, 12, 4);
        // Consecutive values make every component recognisable: vertex 0 holds 0, 1, 2 and vertex
        // 1 holds 3, 4, 5.
        for (int i = 0; i < 12; ++i)
            static_cast<float*>(ScriptingArrayElementPtr(uvs, 0, 12))[i] = float(i);
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelTexCoord0 + 2, 0, 3, uvs, 4);
        // The low four bits of the stored dimension hold the component count, so the mask leaves
        // out whatever the upper bits carry.
        EXPECT_EQ(meshes.back()->GetVertexData().GetChannel(kShaderChannelTexCoord0 + 2).dimension & 0xF, 3);
        ScriptingArrayPtr two =
            Call<GetArray>("GetAllocArrayFromChannelImpl")(managed, kShaderChannelTexCoord0 + 2, 0, 2);
        ASSERT_EQ(ScriptingArrayLength(two), 4);
        const float* read = static_cast<const float*>(ScriptingArrayElementPtr(two, 0, 8));
        // With two components per vertex, floats 2 and 3 belong to vertex 1. They must be 3 and 4,
        // its first two components; had the data been copied without regard to the layout, they
        // would be 2 and 3.
        EXPECT_EQ(read[2], 3.0f);
        EXPECT_EQ(read[3], 4.0f);

        // Float colours read back as bytes.
        ScriptingArrayPtr colors = ScriptingArrayNew(classes.color, 16, 4);
        for (int i = 0; i < 16; ++i)
            static_cast<float*>(ScriptingArrayElementPtr(colors, 0, 16))[i] = 1.0f;
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelColor, 0, 4, colors, 4);
        // Format 1 asks for byte colours although the channel was set from floats, so 1.0 has to
        // come back as 255.
        ScriptingArrayPtr bytes = Call<GetArray>("GetAllocArrayFromChannelImpl")(managed, kShaderChannelColor, 1, 4);
        EXPECT_EQ(static_cast<const uint8_t*>(ScriptingArrayElementPtr(bytes, 0, 4))[0], 255);

        // Indices on sub-mesh -1 leave one sub-mesh.
        meshes.back()->SetSubMeshCount(3, false);
        ScriptingArrayPtr indices = ScriptingArrayNew(GetCommonScriptingClasses()->int32, 4, 6);
        // Two triangles that cover the square; the last index, 3, is checked after the round trip.
        const int32_t tri[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(ScriptingArrayElementPtr(indices, 0, 4), tri, sizeof(tri));
        Call<void (*)(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, int32_t, int32_t)>(
            "SetIndicesImpl")(managed, -1, kPrimitiveTriangles, indices, 6, 1, 0);
        EXPECT_EQ(Call<int32_t (*)(ScriptingObjectPtr)>("get_subMeshCount")(managed), 1);
        ScriptingArrayPtr back =
            Call<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t)>("GetIndicesImpl")(managed, 0, 1);
        ASSERT_EQ(ScriptingArrayLength(back), 6);
        EXPECT_EQ(static_cast<const int32_t*>(ScriptingArrayElementPtr(back, 0, 4))[5], 3);

        // A count past the array is cut to the array.
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelNormal, 0, 3, positions, 1000);
        // The array holds 4 elements, so the count of 1000 is cut to 4, which matches the vertex
        // count and lets the normals be set.
        EXPECT_EQ(hasChannel(managed, kShaderChannelNormal), 1);
        // Only the messages of the next two calls may be in the log, because their number and
        // order are compared below.
        Logs().clear();
        // Blend weights have no setter in the binding, so this call logs its error and never reads
        // the array.
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelBlendWeights, 0, 4, positions, 4);
        meshes.back()->SetName("locked");
        Call<void (*)(ScriptingObjectPtr, int32_t)>("PrintErrorCantAccessChannel")(managed, kShaderChannelVertex);
        struct Expected
        {
            const char* message;
            int line;
        } const expected[] = {
            {"Mesh component setting not implemented", 168},
            {"Not allowed to access vertices on mesh 'locked' (isReadable is false; Read/Write must be enabled in "
             "import settings)",
             423},
        };
        ASSERT_EQ(Logs().size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(Logs()[i].message, expected[i].message);
            EXPECT_EQ(Logs()[i].file, "Runtime/Graphics/Mesh/MeshScriptBindings") << expected[i].message;
            EXPECT_EQ(Logs()[i].line, expected[i].line) << expected[i].message;
            // The mode may carry further bits, so only the error flag is compared.
            EXPECT_EQ(Logs()[i].mode & kLogMessageFlagError, kLogMessageFlagError) << expected[i].message;
        }
    }

    // A script passing no array sets the channel from nothing, whatever count comes with it:
    // the count is not read through a null array.
    TEST_F(MeshBindingsTest, ANullArraySetsAChannelFromNothingWhateverItsCount)
    {
        ScriptingObjectPtr managed = NewManagedMesh();
        const CoreScriptingClasses& classes = GetCoreScriptingClasses();
        ScriptingArrayPtr positions = ScriptingArrayNew(classes.vector3, 12, 4);
        // 48 bytes are four vectors of three floats. The values do not matter here, only that the
        // channels exist.
        std::memset(ScriptingArrayElementPtr(positions, 0, 12), 0, 48);
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelVertex, 0, 3, positions, 4);
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelNormal, 0, 3, positions, 4);
        auto hasChannel = Call<int32_t (*)(ScriptingObjectPtr, int32_t)>("HasChannel");
        ASSERT_EQ(hasChannel(managed, kShaderChannelNormal), 1);

        // The count of 4 contradicts the null array and must be treated as 0. The normals
        // disappear, while the vertex count stays at 4.
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelNormal, 0, 3, nullptr, 4);
        EXPECT_EQ(hasChannel(managed, kShaderChannelNormal), 0);
        EXPECT_EQ(Call<int32_t (*)(ScriptingObjectPtr)>("get_vertexCount")(managed), 4);
        // The same call on the position channel empties the mesh, since the number of positions
        // sets the vertex count.
        Call<SetArray>("SetArrayForChannelImpl")(managed, kShaderChannelVertex, 0, 3, nullptr, 4);
        EXPECT_EQ(Call<int32_t (*)(ScriptingObjectPtr)>("get_vertexCount")(managed), 0);
    }

} // namespace
