/*
 * Builds command lists for managed test classes and compares their kinds, flags, nesting,
 * callbacks and log messages with fixed expectations; further tests cover the list cache and the
 * traits tables. A test usually names a class and a key, ListOf gets the list from
 * SerializationCache, and TopLevel or CountCallbacks reduces it to what is compared. The cache and
 * the traits tables are global state shared between tests, so a test that installs a table of its
 * own has to remove it again. The commands are inspected here, not run on an object.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include "Runtime/Scripting/ScriptingExceptions.h"

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

namespace
{
    constexpr TransferTraitsKey kBinaryRead{kTransferBackendBinaryRead, kTransferAllFields};
    constexpr TransferTraitsKey kRemapAll{kTransferBackendRemapPPtr, kTransferAllFields};
    constexpr TransferTraitsKey kRemapReferences{kTransferBackendRemapPPtr, kTransferObjectReferencesOnly};

    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a reference. A missing list is reported as a failure and replaced by a
    // static empty one, so the caller still gets a valid reference.
    const SerializationCommandList& ListOf(const char* className, TransferTraitsKey key)
    {
        const SerializationCommandList* list =
            SerializationCache::Find(SerializationCache::GetOrCreate(TestClass(className)), key);
        EXPECT_NE(list, nullptr);
        static const SerializationCommandList empty;
        return list ? *list : empty;
    }

    // Top-level commands only (nested runs skipped), by field name.
    std::map<std::string, const SerializationCommand*> TopLevel(const SerializationCommandList& list)
    {
        std::map<std::string, const SerializationCommand*> commands;
        // A command is followed directly by its nested ones, so the step jumps over them: with
        // nestedCommandCount 3 the next command looked at is 4 entries further on. The map stores
        // pointers into the list, so the list must outlive the map.
        for (const SerializationCommand* c = list.begin(); c < list.end(); c += 1 + c->nestedCommandCount)
            if (c->kind != kInvokeSerializationCallback)
                commands[c->field.name] = c;
        return commands;
    }

    // Unlike TopLevel, this looks at nested commands too. A callback flagged for both directions
    // counts in both calls.
    int CountCallbacks(const SerializationCommandList& list, bool writing)
    {
        int count = 0;
        for (const SerializationCommand& c : list.commands)
            if (c.kind == kInvokeSerializationCallback && (writing ? c.runWhenWriting : c.runWhenReading))
                ++count;
        return count;
    }
} // namespace

TEST_F(FieldTransferTest, Commands_EachFieldKindGetsItsCommandAndFlags)
{
    const auto commands = TopLevel(ListOf("AllFields", kBinaryRead));
    struct Case
    {
        const char* field;
        SerializationCommandKind kind;
        uint32_t metaFlags;
    };
    // The flags matter where the kind says too little: "flag" and "byteValue" have the same kind
    // and differ in 0x100 alone. "buffered" expects 0 because the fixed-buffer flag belongs to the
    // command nested inside the struct, not to the struct's own command.
    const Case cases[] = {
        {"intValue", kTransferBuiltinField, 0},      {"flag", kTransferBuiltinField, 0x100},
        {"byteValue", kTransferBuiltinField, 0},     {"character", kTransferBuiltinField, 0x2000000},
        {"ushortValue", kTransferBuiltinField, 0},   {"text", kTransferBuiltinField, 0},
        {"matrix", kTransferBuiltinField, 0},        {"curve", kTransferBuiltinField, 0},
        {"choice", kTransferBuiltinField, 0},        {"numbers", kTransferArrayField, 0},
        {"numberList", kTransferArrayField, 0},      {"bytes", kTransferArrayField, 0},
        {"inner", kTransferNestedObjectField, 0},    {"pair", kTransferNestedObjectField, 0},
        {"inners", kTransferArrayField, 0},          {"pairs", kTransferArrayField, 0},
        {"buffered", kTransferNestedObjectField, 0}, {"target", kTransferObjectReferenceField, 0},
        {"targets", kTransferArrayField, 0},         {"first", kTransferManagedReferenceField, 0},
        {"shared", kTransferArrayField, 0},          {"kept", kTransferBuiltinField, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        auto found = commands.find(c.field);
        // The iterator is dereferenced below, so a missing field has to end the test here.
        ASSERT_NE(found, commands.end());
        EXPECT_EQ(found->second->kind, c.kind);
        EXPECT_EQ(found->second->field.metaFlags, c.metaFlags);
    }
    // Private, not-serialized, static and 64-bit enum fields have no command.
    for (const char* absent : {"hidden", "skipped", "s_Shared", "wide"})
        EXPECT_EQ(commands.count(absent), 0u) << absent;
    // The kind of "shared" says array and nothing about its elements; this flag is what marks them
    // as serialized by reference.
    EXPECT_EQ(commands.at("shared")->field.isManagedReference, 1);
    EXPECT_EQ(commands.at("inners")->elementExecutor,
              TransferFunctionScriptingTraitsCache::Get(kBinaryRead)->nestedObject.arrayExecutor);
}

TEST_F(FieldTransferTest, Commands_BuiltinEntryWithoutExecutorsLeavesTheFieldToTheNestedRules)
{
    // A back end whose table names the Pair struct without giving it field or array
    // executors: its fields are then transferred as nested objects, field by field.
    static constexpr TransferTraitsKey kCustom{kTransferBackendAnalyticsRead, kTransferAllFields};
    // A copy, so the added row does not reach the table that other tests and the cache use.
    TransferFunctionScriptingTraits custom = *TransferFunctionScriptingTraitsCache::Get(kBinaryRead);
    BuiltinTypeTraits pairEntry;
    pairEntry.klass = TestClass("Pair");
    ASSERT_NE(pairEntry.klass, nullptr);
    custom.builtins.push_back(pairEntry);
    // Declared after `custom` and so destroyed before it: the key is reset to null while the table
    // still exists, also when an ASSERT leaves the test early. Otherwise the cache would keep a
    // pointer to a dead local.
    struct TableScope
    {
        explicit TableScope(TransferFunctionScriptingTraits* table)
        {
            TransferFunctionScriptingTraitsCache::Set(kCustom, table);
        }
        ~TableScope() { TransferFunctionScriptingTraitsCache::Set(kCustom, nullptr); }
    } scope(&custom);

    // Emitted into a local list rather than through SerializationCache, so no cache entry is asked
    // for while the custom table is installed.
    SerializationCommandList list;
    bool depthReported = false;
    ManagedSerialization::EmitCommandList(kCustom, TestClass("AllFields"), list, &depthReported);
    const auto commands = TopLevel(list);
    ASSERT_EQ(commands.count("pair"), 1u);
    EXPECT_EQ(commands.at("pair")->kind, kTransferNestedObjectField);
    // Pair contributes one nested command per transferred field, three in all; they follow the
    // "pair" command directly. The array "pairs" below carries the same three once, however many
    // elements an array has at run time.
    EXPECT_EQ(commands.at("pair")->nestedCommandCount, 3);
    ASSERT_EQ(commands.count("pairs"), 1u);
    EXPECT_EQ(commands.at("pairs")->kind, kTransferArrayField);
    EXPECT_EQ(commands.at("pairs")->elementExecutor, custom.nestedObject.arrayExecutor);
    EXPECT_EQ(commands.at("pairs")->nestedCommandCount, 3);
}

TEST_F(FieldTransferTest, Commands_UnsupportedEnumLogsItsError)
{
    // The messages come from building the lists, so the returned entry is not needed. One entry
    // holds lists for several keys, and the checks therefore ask for at least one message instead
    // of an exact number.
    SerializationCache::GetOrCreate(TestClass("AllFields"));
    EXPECT_GE(CountLogsContaining("Int64' used for field 'wide' in class 'AllFields'"), 1);
    EXPECT_GE(CountLogsContaining("Unsupported enum type '"), 1);
}

TEST_F(FieldTransferTest, Commands_FixedBufferInsideAStructGetsItsOwnCommand)
{
    const SerializationCommandList& list = ListOf("AllFields", kBinaryRead);
    const SerializationCommand* buffer = nullptr;
    // The buffer's command is nested under "buffered", where TopLevel would skip it, so the whole
    // list is scanned.
    for (const SerializationCommand& c : list.commands)
        if (c.kind == kTransferFixedBufferField)
            buffer = &c;
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->field.name, "values");
    // Tested with a mask, so other flags may be set beside this one.
    EXPECT_EQ(buffer->field.metaFlags & 0x8000000u, 0x8000000u);
    // For a fixed buffer valueClass is the class of one element, not of the struct that holds the
    // buffer.
    EXPECT_EQ(buffer->valueClass, GetCommonScriptingClasses()->int32);
}

TEST_F(FieldTransferTest, Commands_ReferencesOnlyListKeepsWhatCanHoldEngineReferences)
{
    // Both lists come from the same class and the same back end; the option alone makes them
    // differ.
    const auto all = TopLevel(ListOf("AllFields", kRemapAll));
    const auto references = TopLevel(ListOf("AllFields", kRemapReferences));
    EXPECT_GT(all.size(), references.size());
    for (const char* kept : {"target", "targets", "first", "second"})
        EXPECT_EQ(references.count(kept), 1u) << kept;
    // Numbers, strings, wrappers and structs of numbers have no command.
    for (const char* dropped : {"intValue", "text", "curve", "pair", "buffered", "inner", "numbers", "inners"})
        EXPECT_EQ(references.count(dropped), 0u) << dropped;
}

TEST_F(FieldTransferTest, Commands_CallbacksOnlyForReceiversAndNotInTheFullRemapList)
{
    struct Case
    {
        // `before` counts the callbacks that run when writing, `after` those that run when
        // reading. The two rows for the remapper differ in the option: with 1 both callbacks are
        // present, with 0 the one after reading is left out.
        TransferTraitsKey key;
        int before;
        int after;
    };
    const Case cases[] = {
        {{kTransferBackendBinaryRead, 0}, 1, 1},     {{kTransferBackendBinaryWrite, 0}, 1, 1},
        {{kTransferBackendSafeBinaryRead, 0}, 1, 1}, {{kTransferBackendTypeTreeBuilder, 0}, 1, 1},
        {{kTransferBackendRemapPPtr, 1}, 1, 1},      {{kTransferBackendRemapPPtr, 0}, 1, 0},
    };
    for (const Case& c : cases)
    {
        // The last digit of the trace number is the option and the digits before it are the back
        // end, so a failure can be matched to its row.
        SCOPED_TRACE(int(c.key.backend) * 10 + c.key.option);
        const SerializationCommandList& receiver = ListOf("CallbackCounter", c.key);
        EXPECT_EQ(CountCallbacks(receiver, true), c.before);
        EXPECT_EQ(CountCallbacks(receiver, false), c.after);
        // OnBeforeSerialize opens the list, OnAfterDeserialize closes it.
        EXPECT_EQ(receiver.begin()->kind, kInvokeSerializationCallback);
        const SerializationCommandList& plain = ListOf("AllFields", c.key);
        EXPECT_EQ(CountCallbacks(plain, true) + CountCallbacks(plain, false), 0);
    }
}

TEST_F(FieldTransferTest, Commands_DepthLimitSkipsTheEighthLinkWithOneWarningPerClass)
{
    const SerializationCommandList& list = ListOf("ChainRoot", kBinaryRead);
    // chain (0) ... the link at depth 7 holds `next` at depth 8, which is refused.
    int nested = 0;
    for (const SerializationCommand& c : list.commands)
        if (c.kind == kTransferNestedObjectField)
            ++nested;
    // Depths 0 to 7 are accepted, which makes eight commands: ChainRoot.chain at depth 0, then the
    // `next` fields down to ChainLink6.next at depth 7. ChainLink7.next would be depth 8 and gets
    // none.
    EXPECT_EQ(nested, 8);
    // Exactly one, although the class's entry holds lists for several keys: the warning must not
    // be repeated for each list.
    ASSERT_EQ(CountLogsContaining("Serialization depth limit 7 exceeded at 'KolviTests::ChainLink7.next'"), 1);
    for (const CapturedLogEntry& entry : Logs())
    {
        if (entry.message.find("Serialization depth limit") == std::string::npos)
            continue;
        // The path in the message runs from the refused field outwards to the root, one "depth:
        // class.field" per line.
        EXPECT_NE(entry.message.find("8: KolviTests::ChainLink7.next\n7: KolviTests::ChainLink6.next\n"),
                  std::string::npos);
        EXPECT_NE(entry.message.find("0: KolviTests::ChainRoot.chain\n"), std::string::npos);
    }
}

TEST_F(FieldTransferTest, Commands_OwnClassFieldsOnlyForEngineObjectsAndPrivateFieldsUnderTheClassAttribute)
{
    // A plain class nested in itself would have no natural end, so "same" gets no command. The
    // field "self" below is kept because an engine object is transferred as a reference and its
    // fields are not expanded.
    const auto self = TopLevel(ListOf("SelfReferencing", kBinaryRead));
    EXPECT_EQ(self.count("value"), 1u);
    EXPECT_EQ(self.count("same"), 0u);
    const auto privates = TopLevel(ListOf("PrivateFields", kBinaryRead));
    ASSERT_EQ(privates.count("secret"), 1u);
    ASSERT_EQ(privates.count("self"), 1u);
    EXPECT_EQ(privates.at("self")->kind, kTransferObjectReferenceField);
    EXPECT_EQ(privates.at("inner")->kind, kTransferNestedObjectField);
}

TEST_F(FieldTransferTest, Commands_FormerNamesTravelWithTheCommand)
{
    const auto commands = TopLevel(ListOf("CurrentLayout", kBinaryRead));
    // STREQ on a null pointer would fail without saying why, so the pointer is checked first. A
    // field without former names has null here, not an empty string.
    ASSERT_NE(commands.at("title")->field.formerNames, nullptr);
    EXPECT_STREQ(commands.at("title")->field.formerNames, "caption");
    EXPECT_EQ(commands.at("count")->field.formerNames, nullptr);
}

TEST_F(FieldTransferTest, Cache_OneEntryPerClassSharedByThreadsAndClearedWithTheClasses)
{
    ScriptingClassPtr klass = TestClass("Inner");
    SerializationCache::CacheEntry* entries[2] = {};
    std::atomic<int> ready{0};
    auto build = [&](int i)
    {
        // Detached again on leaving, so that the collector does not signal a finished thread.
        ScriptingThreadAttachScope attached(ScriptingGetDomain());
        // Each thread counts itself in and spins until both are attached, so that the two
        // GetOrCreate calls start as close together as possible. Without this the first thread
        // could finish before the second begins and the race would go untested.
        ++ready;
        while (ready.load() < 2)
        {
        }
        entries[i] = SerializationCache::GetOrCreate(klass);
    };
    std::thread a(build, 0), b(build, 1);
    a.join();
    b.join();
    ASSERT_NE(entries[0], nullptr);
    // Equal pointers show that the thread that lost the race received the winner's entry. Each
    // thread wrote its own array slot, and the joins make both writes visible here.
    EXPECT_EQ(entries[0], entries[1]);
    // The engine's own back ends' lists, and those of module back ends that joined (JSON).
    EXPECT_GE(entries[0]->count, 6);
    EXPECT_EQ(SerializationCache::GetOrCreate(nullptr), nullptr);
    const uint32_t generation = SerializationCache::GetGeneration();
    SerializationCache::Clear();
    EXPECT_EQ(SerializationCache::GetEntryCount(), 0u);
    EXPECT_NE(SerializationCache::GetGeneration(), generation);
}

// The script manager builds the tables again at every domain reload: the tables a rebuild
// replaces are freed, not left behind.
TEST_F(FieldTransferTest, Traits_ARebuildFreesTheTablesItReplaces)
{
    // Measured after a build of its own: an earlier test may have grown the slot array.
    TransferFunctionScriptingTraitsCache::BuildAll();
    ASSERT_NE(TransferFunctionScriptingTraitsCache::Get(kBinaryRead), nullptr);
    // Count and bytes are both compared, since either could stay equal by chance while the other
    // moved. A table left behind by one of the three rebuilds would raise them.
    const int64_t count = MemoryManager::GetAllocationCount(kMemSerialization);
    const int64_t bytes = MemoryManager::GetAllocatedBytes(kMemSerialization);
    for (int i = 0; i < 3; ++i)
        TransferFunctionScriptingTraitsCache::BuildAll();
    EXPECT_EQ(MemoryManager::GetAllocationCount(kMemSerialization), count);
    EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemSerialization), bytes);
    EXPECT_NE(TransferFunctionScriptingTraitsCache::Get(kBinaryRead), nullptr);
}

TEST_F(FieldTransferTest, Traits_BuiltinListWithoutTheGUIModuleAndSharedRows)
{
    const TransferFunctionScriptingTraits* traits = TransferFunctionScriptingTraitsCache::Get(kBinaryRead);
    ASSERT_NE(traits, nullptr);
    // Checked before the rows are indexed below; a shorter list would make those accesses run past
    // its end.
    ASSERT_EQ(traits->builtins.size(), 32u);
    const BuiltinTypeTraits& boolean = traits->builtins[kBuiltinBoolean];
    const BuiltinTypeTraits& byte = traits->builtins[kBuiltinByte];
    EXPECT_EQ(boolean.metaFlags, 0x100u);
    EXPECT_EQ(byte.metaFlags, 0u);
    // The rows share an executor, so the 0x100 flag is what still tells a Boolean from a byte.
    EXPECT_EQ(byte.fieldExecutor, boolean.fieldExecutor);
    EXPECT_EQ(traits->builtins[kBuiltinUInt16].fieldExecutor, traits->builtins[kBuiltinChar].fieldExecutor);
    EXPECT_EQ(traits->builtins[kBuiltinString].fixedBufferExecutor, nullptr);
    EXPECT_NE(traits->builtins[kBuiltinDouble].fixedBufferExecutor, nullptr);
    for (const BuiltinTypeTraits& entry : traits->builtins)
        EXPECT_NE(entry.klass, nullptr);
    // The remapper has one table for both options. What differs between them is the command list,
    // not the executors.
    EXPECT_EQ(TransferFunctionScriptingTraitsCache::Get(kRemapAll),
              TransferFunctionScriptingTraitsCache::Get(kRemapReferences));
    // A key without a table gives null. The test that installs a custom table for this back end
    // resets its key on leaving, which keeps this independent of the test order.
    EXPECT_EQ(TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, 0}), nullptr);
}
