/*
 * Runs a managed object's fields through the transfer back ends and gives tests the raw results.
 * WriteFields and BuildTree produce the bytes and the type tree of an object; ReadFields takes the
 * bytes alone, while SafeReadFields needs both. All four go through TransferManagedFields with the
 * object's runtime class and no script record. The bindings and converters are registered once per
 * suite, the command lists and traits tables renewed for each test.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>

void FieldTransferTest::SetUpTestSuite()
{
    ScriptingTest::SetUpTestSuite();
    RegisterValueWrapperBindings();
    SafeBinaryRead::RegisterDefaultConverters();
    RegisterTypePointerConverters();
}

void FieldTransferTest::SetUp()
{
    ScriptingTest::SetUp();
    // Lists and tables of this domain's classes, as the script manager's wake makes them.
    SerializationCache::Clear();
    // BuildAll frees the tables of the previous test first, so repeating it per test is fine. It
    // makes the built-in tables only; the module builders are not run here.
    TransferFunctionScriptingTraitsCache::BuildAll();
}

ScriptingObjectPtr FieldTransferTest::New(const char* className)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(TestClass(className), &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

ScriptingFieldPtr FieldTransferTest::FieldOf(ScriptingObjectPtr object, const char* name)
{
    // Starts at the runtime class and climbs to the parents, so a field declared in a derived
    // class wins over a base field of the same name.
    for (ScriptingClassPtr klass = ScriptingObjectGetClass(object); klass; klass = ScriptingClassGetParent(klass))
        if (ScriptingFieldPtr field = ScriptingClassGetField(klass, name))
            return field;
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

void FieldTransferTest::SetRef(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value)
{
    ScriptingStoreRef(reinterpret_cast<void**>(&Ref(object, name)), value);
}

std::string FieldTransferTest::Text(ScriptingObjectPtr string)
{
    // A null string gives a marker text, which keeps it apart from an empty one in comparisons.
    return string ? std::string(ScriptingStringToCoreString(string).c_str()) : std::string("<null>");
}

std::vector<uint8_t> FieldTransferTest::WriteFields(ScriptingObjectPtr object, uint32_t flags)
{
    std::vector<uint8_t> bytes;
    MemoryCacheWriter sink(bytes);
    BinaryStreamWrite writer;
    writer.Init(flags).InitWrite(sink);
    TransferManagedFields(writer, object, ScriptingObjectGetClass(object), nullptr);
    // The writer is cached, so the bytes count as complete only after this call.
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

bool FieldTransferTest::ReadFields(ScriptingObjectPtr object, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    CachedReader& cache = reader.Init(flags);
    cache.InitRead(source, 0, bytes.size());
    TransferManagedFields(reader, object, ScriptingObjectGetClass(object), nullptr);
    // Taken before End() closes the reader. Both checks are needed: a reader that stops at byte 8
    // of 12 is within bounds, yet fails the length comparison.
    const bool intact = !cache.IsOutOfBounds();
    return cache.End() == bytes.size() && intact;
}

TypeTree FieldTransferTest::BuildTree(ScriptingObjectPtr object)
{
    TypeTree tree(kMemTypeTree, true);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferManagedFields(builder, object, ScriptingObjectGetClass(object), nullptr);
    builder.EndTransfer();
    return tree;
}

void FieldTransferTest::SafeReadFields(ScriptingObjectPtr object, const TypeTree& tree,
                                       const std::vector<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader source(bytes);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, bytes.size(), flags);
    cache.InitRead(source, 0, bytes.size());
    // Root name and type match those BuildTree declares, so the fields are looked up beneath the
    // tree's root.
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    TransferManagedFields(reader, object, ScriptingObjectGetClass(object), nullptr);
    reader.EndTransfer();
    cache.End();
}

TypeTreeIterator FieldTransferTest::Child(TypeTreeIterator node, const char* name)
{
    // Looks at direct children only and returns the first match; a null node skips the loop.
    for (TypeTreeIterator it = node.IsNull() ? node : node.Children(); !it.IsNull(); it = it.Next())
        if (std::strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}
