#pragma once
// Shared set-up of the managed-field transfer tests: the scripting test fixture with the
// value-wrapper bindings registered and the traits tables built afresh, and helpers that
// reach managed fields by name, write and read an object's fields through each back end,
// and look up type-tree nodes.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TypeTree.h"

#include <string>
#include <vector>

class FieldTransferTest : public ScriptingTest
{
  protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // A new object of a test-image class, constructor run.
    static ScriptingObjectPtr New(const char* className);
    static ScriptingFieldPtr FieldOf(ScriptingObjectPtr object, const char* name);
    template <class T> static T& At(ScriptingObjectPtr object, const char* name)
    {
        return *reinterpret_cast<T*>(static_cast<uint8_t*>(object) + ScriptingFieldGetOffset(FieldOf(object, name)));
    }
    static ScriptingObjectPtr& Ref(ScriptingObjectPtr object, const char* name)
    {
        return At<ScriptingObjectPtr>(object, name);
    }
    static void SetRef(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value);
    static std::string Text(ScriptingObjectPtr string);
    template <class T> static ScriptingArrayPtr ArrayOf(ScriptingClassPtr elementClass, const std::vector<T>& values)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, int(sizeof(T)), int64_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            *static_cast<T*>(ScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(T)))) = values[i];
        return array;
    }
    template <class T> static T& Element(ScriptingArrayPtr array, int32_t index)
    {
        return *static_cast<T*>(ScriptingArrayElementPtr(array, index, int32_t(sizeof(T))));
    }

    // The object's fields through the back end (flags are the transfer's instruction flags).
    static std::vector<uint8_t> WriteFields(ScriptingObjectPtr object, uint32_t flags = 0);
    // False when the reader found the data damaged or did not end exactly at its end.
    static bool ReadFields(ScriptingObjectPtr object, const std::vector<uint8_t>& bytes, uint32_t flags = 0);
    static TypeTree BuildTree(ScriptingObjectPtr object);
    static void SafeReadFields(ScriptingObjectPtr object, const TypeTree& tree, const std::vector<uint8_t>& bytes,
                               uint32_t flags = 0);

    // The child of `node` with that name (null iterator when none).
    static TypeTreeIterator Child(TypeTreeIterator node, const char* name);
};
