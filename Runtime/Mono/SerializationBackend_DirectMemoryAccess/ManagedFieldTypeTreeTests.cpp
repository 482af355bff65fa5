/*
 * Checks how the fields of script objects are described as a type tree, read back through the
 * checked reader and cloned. The usual path creates an object with New, fills it through At and
 * SetRef, takes its bytes from WriteFields and their description from BuildTree, then hands both
 * to SafeReadFields with another instance. Tree and bytes must come from the same object state,
 * because the registry part of the tree depends on which objects are referenced at that moment.
 * The type tree cache, the event list and the converter table outlive a single call, so the tests
 * that use them reset them around the step they measure.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TypeTreeCache.h"

#include <cstring>

namespace
{
    // One expected row for a direct child of the tree's root. A zero in setFlags or clearFlags
    // makes that check pass for whatever the node holds, so a zero means "not checked" rather than
    // "no flags".
    struct NodeCase
    {
        const char* field;
        const char* type;
        // The rows expect -1 for nodes whose data has no fixed length, such as strings, vectors
        // and classes containing them.
        int32_t byteSize;
        uint32_t setFlags;   // must be set
        uint32_t clearFlags; // must be clear
        int version;
    };

    // Counts converter calls. It keeps its value between test runs in one process, so the test
    // using it sets it to zero first.
    int g_StoredRegistryConversions = 0;
    // Reads nothing from the stored data and leaves the destination alone. A raised count with an
    // unchanged destination therefore shows that the converter ran in place of the normal read.
    bool CountStoredRegistryConversion(void*, SafeBinaryRead&)
    {
        ++g_StoredRegistryConversions;
        return true;
    }
} // namespace

TEST_F(FieldTransferTest, TypeTree_NodesOfTheBuiltinTypesAndContainers)
{
    ScriptingObjectPtr o = New("AllFields");
    TypeTree tree = BuildTree(o);
    // Several rows share a type and differ only in flags: "flag" and "byteValue" are both one-byte
    // UInt8, and only 0x100 tells them apart. Fixed sizes add up from the leaves, so Matrix4x4f is
    // 16 floats of 4 bytes, 64 in all.
    const NodeCase cases[] = {
        {"flag", "UInt8", 1, 0x100 | 0x4000, 0, 1},
        {"byteValue", "UInt8", 1, 0x4000, 0x100, 1},
        {"character", "UInt16", 2, 0x2000000 | 0x4000, 0, 1},
        {"ushortValue", "UInt16", 2, 0x4000, 0x2000000, 1},
        {"big", "SInt64", 8, 0, 0x4000, 1},
        {"numbers", "vector", -1, 0, 0x4000, 1},
        {"bytes", "vector", -1, 0x4000, 0, 1},
        {"position", "Vector3f", 12, 0x200000, 0, 1},
        {"tint", "ColorRGBA", 16, 0x200000, 0, 1},
        {"tint32", "ColorRGBA", 4, 0, 0x200000, 2},
        {"area", "Rectf", 16, 0, 0, 2},
        {"mask", "BitField", 4, 0, 0, 2},
        {"matrix", "Matrix4x4f", 64, 0, 0, 1},
        {"light", "SphericalHarmonicsL2", 108, 0, 0, 1},
        {"curve", "AnimationCurve", -1, 0, 0, 2},
        {"gradient", "Gradient", 166, 0, 0, 2},
        {"padding", "RectOffset", 16, 0, 0, 1},
        {"text", "string", -1, 0, 0, 1},
        {"inner", "Inner", -1, 0, 0, 1},
        {"pair", "Pair", 16, 0, 0, 1},
        {"inners", "Inner", -1, 0, 0, 1},
        {"target", "PPtr<$GameObject>", 12, 0, 0, 1},
        {"first", "managedReference", 4, 0, 0, 1},
    };
    for (const NodeCase& c : cases)
    {
        SCOPED_TRACE(c.field);
        TypeTreeIterator node = Child(tree.Root(), c.field);
        // An assertion rather than an expectation, since the lines below dereference the node. A
        // missing field ends the whole test, and the rows after it are not checked.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), c.type);
        EXPECT_EQ(node.GetNode().m_ByteSize, c.byteSize);
        // Comparing with the mask itself demands every bit: for 0x100 | 0x4000 a node with only
        // 0x4000 yields 0x4000, not 0x4100, and fails.
        EXPECT_EQ(node.GetNode().m_MetaFlag & c.setFlags, c.setFlags);
        EXPECT_EQ(node.GetNode().m_MetaFlag & c.clearFlags, 0u);
        EXPECT_EQ(node.GetNode().m_Version, c.version);
    }
    // vector { Array (aligned) { size int, data } }.
    TypeTreeIterator numbers = Child(tree.Root(), "numbers");
    TypeTreeIterator array = Child(numbers, "Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_TRUE(array.GetNode().IsArray());
    // The bit sits on the inner Array here, while the table requires it to be clear on the
    // "numbers" vector node itself. For "bytes" the table expects it on the outer node.
    EXPECT_NE(array.GetNode().m_MetaFlag & 0x4000u, 0u);
    EXPECT_STREQ(Child(array, "size").Type(), "int");
    EXPECT_STREQ(Child(array, "data").Type(), "int");
    // A list of classes carries the element's type name on the field node as well, so "Inner" is
    // expected both there and on the data node below Array.
    EXPECT_STREQ(Child(Child(Child(tree.Root(), "inners"), "Array"), "data").Type(), "Inner");
    EXPECT_STREQ(Child(Child(tree.Root(), "matrix"), "e01").Name(), "e01");
    EXPECT_STREQ(Child(Child(tree.Root(), "target"), "m_PathID").Type(), "SInt64");
    // The managed references are described after the fields.
    TypeTreeIterator references = Child(tree.Root(), "references");
    ASSERT_FALSE(references.IsNull());
    EXPECT_STREQ(references.Type(), "ManagedReferencesRegistry");
    EXPECT_FALSE(Child(references, "EndOfObjectListMarker").IsNull());
    // Field offsets are those of the script instance.
    EXPECT_EQ(Child(tree.Root(), "intValue").GetByteOffset(),
              uint32_t(ScriptingFieldGetOffset(FieldOf(o, "intValue"))) | 0x80000000u);
}

// Building a tree is not free of side effects on the object: nested class fields that are null get
// an instance, though no script callback may run.
TEST_F(FieldTransferTest, TypeTree_GenerationRunsNoCallbackAndFillsNullNestedFields)
{
    ScriptingObjectPtr receiver = New("CallbackCounter");
    // Cleared after New and before BuildTree, so that only events raised by building the tree can
    // be left in the list.
    TestScriptEvents().clear();
    BuildTree(receiver);
    EXPECT_TRUE(TestScriptEvents().empty());
    ScriptingObjectPtr all = New("AllFields");
    // The returned tree is dropped on purpose; what matters is what the call did to the object.
    BuildTree(all);
    ASSERT_NE(Ref(all, "inner"), nullptr);
    // Seven rather than zero shows that the new nested object carries its initial value and is not
    // just zeroed memory.
    EXPECT_EQ(At<int32_t>(Ref(all, "inner"), "number"), 7);
}

// Fields are matched through the stored tree and not by position, so data written from one class
// can be read into another whose fields differ.
TEST_F(FieldTransferTest, CheckedReader_OlderLayoutAddedRemovedRenamedAndWidenedFields)
{
    ScriptingObjectPtr legacy = New("LegacyLayout");
    // A negative number exposes a wrong widening to 64 bits: without sign extension, -42 would
    // arrive as 4294967254.
    At<int32_t>(legacy, "count") = -42;
    SetRef(legacy, "caption", ScriptingStringNew("old title"));
    // Differs from the value of "where", so that taking the wrong float from the bytes would show
    // up.
    At<float>(legacy, "removed") = 3.5f;
    At<float>(legacy, "where") = 1.25f;
    const std::vector<uint8_t> bytes = WriteFields(legacy);
    const TypeTree stored = BuildTree(legacy);

    ScriptingObjectPtr current = New("CurrentLayout");
    SafeReadFields(current, stored, bytes);
    EXPECT_EQ(At<int64_t>(current, "count"), -42);
    // The stored name is "caption" and the current one "title", so this value can arrive only if
    // the rename is honoured.
    EXPECT_EQ(Text(Ref(current, "title")), "old title");
    EXPECT_EQ(At<float>(current, "where"), 1.25f);
    // Nothing in this test assigns "added" and the stored tree has no such field, so 5 is the
    // value the instance already had.
    EXPECT_EQ(At<int32_t>(current, "added"), 5);
}

TEST_F(FieldTransferTest, CheckedReader_MissingFieldsKeepValuesButNullListsAndClassesAreMade)
{
    // Data of a class with none of AllFields' fields.
    ScriptingObjectPtr other = New("LegacyLayout");
    const std::vector<uint8_t> bytes = WriteFields(other);
    const TypeTree stored = BuildTree(other);
    ScriptingObjectPtr o = New("AllFields");
    // Set before the read, so that a reader which resets fields it cannot find would be caught.
    At<int32_t>(o, "intValue") = 17;
    SetRef(o, "text", ScriptingStringNew("kept"));
    SafeReadFields(o, stored, bytes);
    EXPECT_EQ(At<int32_t>(o, "intValue"), 17);
    EXPECT_EQ(Text(Ref(o, "text")), "kept");
    // Null fields without stored data fall into two groups: the array and the curve stay null,
    // while the list and the nested class receive an instance.
    EXPECT_EQ(Ref(o, "numbers"), nullptr);
    EXPECT_NE(Ref(o, "numberList"), nullptr);
    EXPECT_NE(Ref(o, "inner"), nullptr);
    EXPECT_EQ(Ref(o, "curve"), nullptr);
}

TEST_F(FieldTransferTest, References_TypeTripleOfNestedClassesAndTheTerminus)
{
    using namespace ManagedTransfer;
    ScriptingClassPtr holder = TestClass("Holder");
    std::vector<ScriptingClassPtr> nested;
    ScriptingClassGetNestedTypes(holder, nested);
    // Must hold before nested[0] is used below.
    ASSERT_EQ(nested.size(), 1u);
    const ManagedTypeTriple triple = GetManagedTypeTriple(nested[0]);
    // A nested class is named by its outer class, a slash and its own name; the namespace stays in
    // its own part of the triple.
    EXPECT_EQ(std::string(triple.className.c_str()), "Holder/Nested");
    EXPECT_EQ(std::string(triple.nameSpace.c_str()), "KolviTests");
    EXPECT_EQ(std::string(triple.assembly.c_str()), "KolviTestScripts");
    // The triple has to lead back to the very same class, otherwise a stored reference could not
    // find its type again.
    EXPECT_EQ(FindClassFromManagedTypeTriple(triple), nested[0]);
    const ManagedTypeTriple terminus = GetManagedTypeTriple(GetTerminusClass());
    EXPECT_EQ(std::string(terminus.className.c_str()), "Terminus");
    EXPECT_EQ(FindClassFromManagedTypeTriple(terminus), GetTerminusClass());
    // A null class is valid input and gives an empty class name.
    EXPECT_TRUE(GetManagedTypeTriple(nullptr).className.empty());
}

TEST_F(FieldTransferTest, References_ReferencedObjectsNamedByTheirHexadecimalID)
{
    // The null `first` takes ID 0, then twelve distinct objects IDs 1 .. 12.
    ScriptingObjectPtr o = New("AllFields");
    // Starts as twelve null slots, each filled with its own object below. Distinct objects matter,
    // because the registry gives a repeated object the ID it already has.
    ScriptingArrayPtr shared =
        ArrayOf<ScriptingObjectPtr>(TestClass("Referenced"), std::vector<ScriptingObjectPtr>(12));
    for (int32_t i = 0; i < 12; ++i)
        ScriptingArraySetRef(shared, i, New("Referenced"));
    SetRef(o, "shared", shared);
    TypeTree tree = BuildTree(o);
    TypeTreeIterator references = Child(tree.Root(), "references");
    EXPECT_FALSE(Child(references, "00000000").IsNull());
    // Tells hexadecimal from decimal names: ID 10 is "0000000A" and ID 12 is "0000000C". The next
    // one, "0000000D", must be absent because 12 is the last ID in use.
    EXPECT_FALSE(Child(references, "0000000A").IsNull());
    EXPECT_FALSE(Child(references, "0000000C").IsNull());
    EXPECT_TRUE(Child(references, "0000000D").IsNull());
    // The null slot has a type and no data.
    EXPECT_TRUE(Child(Child(references, "00000000"), "data").IsNull());
    EXPECT_FALSE(Child(Child(references, "0000000A"), "data").IsNull());
    // Every referenced object and the end marker are flagged as such; their type triples
    // are written as flow mappings, down to the three strings.
    for (const char* name : {"00000000", "0000000C", "EndOfObjectListMarker"})
    {
        SCOPED_TRACE(name);
        TypeTreeIterator object = Child(references, name);
        ASSERT_FALSE(object.IsNull());
        EXPECT_EQ(object.GetNode().m_TypeFlags & 4, 4);
        TypeTreeIterator type = Child(object, "type");
        EXPECT_EQ(std::string(type.Type()), "ReferencedManagedType");
        EXPECT_NE(type.GetNode().m_MetaFlag & 0x200000u, 0u);
        EXPECT_NE(Child(type, "asm").GetNode().m_MetaFlag & 0x200000u, 0u);
    }
}

TEST_F(FieldTransferTest, References_EachReferencedClassGetsItsOwnCachedTree)
{
    ScriptingObjectPtr o = New("AllFields");
    ScriptingArrayPtr shared = ArrayOf<ScriptingObjectPtr>(TestClass("Referenced"), std::vector<ScriptingObjectPtr>(2));
    ScriptingArraySetRef(shared, 0, New("Referenced"));
    ScriptingArraySetRef(shared, 1, New("Referenced"));
    SetRef(o, "shared", shared);
    // Emptied first, so the entry found below must have been made by this BuildTree call.
    ClearTypeTreeCache();
    TypeTree tree = BuildTree(o);
    // Has to be composed from the same flags and class as during generation, or the lookup misses.
    const uint64_t key =
        TypeTreeCache::ScriptKey(TypeTreeCache::FlagsHash(0), TypeTreeCache::ClassHash(TestClass("Referenced")));
    CachedTypeTreeData cached = TypeTreeCache::Find(key);
    // Checked before cached.data is wrapped in a tree.
    ASSERT_EQ(cached.state, 0);
    TypeTree classTree(cached.data);
    EXPECT_EQ(std::string(classTree.Root().Name()), "Base");
    EXPECT_EQ(std::string(classTree.Root().Type()), "Referenced");
    // The same fields as the object's "data" in the registry.
    TypeTreeIterator data = Child(Child(Child(tree.Root(), "references"), "00000001"), "data");
    ASSERT_FALSE(data.IsNull());
    TypeTreeIterator a = data.Children();
    TypeTreeIterator b = classTree.Root().Children();
    // Walks both child lists in step and stops at the shorter one. The two null checks after the
    // loop are what prove that the lists have equal length.
    for (; !a.IsNull() && !b.IsNull(); a = a.Next(), b = b.Next())
        EXPECT_EQ(std::string(a.Name()), std::string(b.Name()));
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(b.IsNull());
    ClearTypeTreeCache();
}

TEST_F(FieldTransferTest, References_AnEmptyOrMissingReferenceArrayStillDeclaresTheRegistry)
{
    ScriptingObjectPtr o = New("ReferenceArrayOnly");
    // A length of -1 stands for leaving the array field null, and 0 for assigning an empty array.
    // The same object serves both passes, so the null case has to come first.
    for (int32_t length : {-1, 0})
    {
        SCOPED_TRACE(length);
        if (length == 0)
            SetRef(o, "items", ArrayOf<ScriptingObjectPtr>(TestClass("Referenced"), {}));
        TypeTree tree = BuildTree(o);
        TypeTreeIterator items = Child(tree.Root(), "items");
        ASSERT_FALSE(items.IsNull());
        EXPECT_EQ(items.GetNode().m_TypeFlags & 8, 8);
        TypeTreeIterator references = Child(tree.Root(), "references");
        ASSERT_FALSE(references.IsNull());
        // Entry 0 is declared although the array supplies no element, and no entry 1 follows it.
        EXPECT_FALSE(Child(references, "00000000").IsNull());
        EXPECT_TRUE(Child(references, "00000001").IsNull());
        EXPECT_FALSE(Child(references, "EndOfObjectListMarker").IsNull());
    }
}

TEST_F(FieldTransferTest, References_CheckedReaderLeavesAbsentFieldsAtZeroNotConstructorValues)
{
    ScriptingObjectPtr source = New("AllFields");
    ScriptingObjectPtr referenced = New("Referenced");
    At<int32_t>(referenced, "value") = 12;
    SetRef(source, "first", referenced);
    const std::vector<uint8_t> bytes = WriteFields(source);
    TypeTree tree = BuildTree(source);
    // Rename the referenced object's "value" so the reader does not find it.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        // Only the description changes; the bytes were already written and still hold 12. Every
        // node with this name is renamed, wherever it lies in the tree.
        TypeTreeIterator node = tree.At(uint32_t(i));
        if (std::strcmp(node.Name(), "value") == 0)
            tree.SetName(int(i), "gone");
    }
    ScriptingObjectPtr copy = New("AllFields");
    SafeReadFields(copy, tree, bytes);
    // The object itself must still be created, since only one of its fields went missing.
    ASSERT_NE(Ref(copy, "first"), nullptr);
    // Zero rules out both the stored 12 and any value a constructor might have set.
    EXPECT_EQ(At<int32_t>(Ref(copy, "first"), "value"), 0);
}

TEST_F(FieldTransferTest, References_CheckedReaderReadsOrConvertsARegistryStoredUnderAnotherType)
{
    ScriptingObjectPtr source = New("AllFields");
    ScriptingObjectPtr referenced = New("Referenced");
    At<int32_t>(referenced, "value") = 12;
    SetRef(source, "first", referenced);
    const std::vector<uint8_t> bytes = WriteFields(source);
    TypeTree tree = BuildTree(source);
    // A registry stored under another type is read as the registry while no converter is
    // registered for that type; with one, the converter reads it instead.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        if (std::strcmp(tree.At(uint32_t(i)).Name(), "references") == 0)
            tree.SetType(int(i), "StoredRegistryOfOldLayout");

    g_StoredRegistryConversions = 0;
    ScriptingObjectPtr unconverted = New("AllFields");
    SafeReadFields(unconverted, tree, bytes);
    // With no converter for the unknown type name, the registry must still be read by its content,
    // which the stored 12 below confirms.
    ASSERT_NE(Ref(unconverted, "first"), nullptr);
    EXPECT_EQ(At<int32_t>(Ref(unconverted, "first"), "value"), 12);
    EXPECT_EQ(g_StoredRegistryConversions, 0);

    // The converter table is the process's: the test's converter goes when the test does, so a
    // later test or a repeat reads the unconverted registry again.
    struct RegisteredForTheTest
    {
        RegisteredForTheTest()
        {
            SafeBinaryRead::RegisterConverter("StoredRegistryOfOldLayout", "ManagedReferencesRegistry",
                                              &CountStoredRegistryConversion);
        }
        ~RegisteredForTheTest()
        {
            SafeBinaryRead::RegisterConverter("StoredRegistryOfOldLayout", "ManagedReferencesRegistry", nullptr);
        }
    } registered;
    ScriptingObjectPtr converted = New("AllFields");
    SafeReadFields(converted, tree, bytes);
    EXPECT_EQ(g_StoredRegistryConversions, 1);
    // The converter consumed the registry without creating objects, so there is nothing to put
    // into "first".
    EXPECT_EQ(Ref(converted, "first"), nullptr);

    // Stored as the registry itself, it is read.
    ScriptingObjectPtr copy = New("AllFields");
    // Uses a freshly built tree with the original type name. The converter is still registered
    // here, and must not affect data whose stored type it was not registered for.
    SafeReadFields(copy, BuildTree(source), bytes);
    ASSERT_NE(Ref(copy, "first"), nullptr);
    EXPECT_EQ(At<int32_t>(Ref(copy, "first"), "value"), 12);
}

TEST_F(FieldTransferTest, Clone_RemapsObjectReferencesOfScriptFieldsToTheCopies)
{
    MonoScript* script = Object::Produce<MonoScript>();
    script->Reset();
    // The three names must identify the class passed to AddScriptComponent. The assembly name has
    // its ".dll" ending here, unlike the one in a type triple.
    script->SetClassName("AllFields");
    script->SetNameSpace("KolviTests");
    script->SetAssemblyName("KolviTestScripts.dll");
    GameObject* root = GameObjectUtility::CreateGameObject("Root", nullptr);
    MonoBehaviour* behaviour = AddScriptComponent(*root, TestClass("AllFields"));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_TRUE(behaviour->SetScript(script));
    // Not part of what is cloned, which makes it the counterexample: references to it must survive
    // unchanged.
    GameObject* outside = MakeGameObject("Outside");
    ScriptingObjectPtr instance = behaviour->GetInstance();
    At<int32_t>(instance, "intValue") = 64;
    // Points back at the object being cloned, so the copy has to point at itself.
    SetRef(instance, "target", Scripting::GetManagedWrapperForObject(root));
    ScriptingArrayPtr targets = ScriptingArrayNew(GetCoreScriptingClasses().object, 8, 2);
    ScriptingArraySetRef(targets, 0, Scripting::GetManagedWrapperForObject(root));
    ScriptingArraySetRef(targets, 1, Scripting::GetManagedWrapperForObject(outside));
    SetRef(instance, "targets", targets);

    Object* clone = CloneObject(*root);
    GameObject* copy = dynamic_kolvi_object_cast<GameObject>(clone);
    ASSERT_NE(copy, nullptr);
    MonoBehaviour* copied = copy->QueryComponent<MonoBehaviour>();
    ASSERT_NE(copied, nullptr);
    ScriptingObjectPtr copiedInstance = copied->GetInstance();
    ASSERT_NE(copiedInstance, nullptr);
    EXPECT_NE(copiedInstance, instance);
    EXPECT_EQ(At<int32_t>(copiedInstance, "intValue"), 64);
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(Ref(copiedInstance, "target")), copy->GetInstanceID());
    // Remapping must happen in the copy alone; the source still refers to the source.
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(Ref(instance, "target")), root->GetInstanceID());
    ScriptingArrayPtr copiedTargets = Ref(copiedInstance, "targets");
    ASSERT_EQ(ScriptingArrayLength(copiedTargets), 2);
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(Element<ScriptingObjectPtr>(copiedTargets, 0)),
              copy->GetInstanceID());
    // Only references to cloned objects are replaced, so slot 0 moves to the copy while slot 1
    // keeps its target.
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(Element<ScriptingObjectPtr>(copiedTargets, 1)),
              outside->GetInstanceID());
    GameObjectUtility::DestroyObjectHighLevel(copy);
    GameObjectUtility::DestroyObjectHighLevel(root);
    // Destroyed last, after both game objects whose behaviours use the script.
    Object::DestroyAndFree(script);
}
