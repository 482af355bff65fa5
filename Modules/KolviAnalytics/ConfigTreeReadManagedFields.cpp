// Executors of the configuration-tree reader (back end 13). Each finds its field's member in
// the reader's current object and stores what it read into the managed object. A missing
// member changes nothing, except that a null class field still gets its new instance.

#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"

#include "Modules/JSONSerialize/JSONBuiltinTypes.h"
#include "Modules/KolviAnalytics/ConfigTreeRead.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        using namespace ManagedTransfer;
        using NodeType = ConfigValueNode::Type;

        ConfigTreeRead& TreeReaderOf(const CommandExecutionContext& context)
        {
            return context.Transfer<ConfigTreeRead>();
        }

        bool IsTreeArray(const ConfigValueNode& node)
        {
            return node.type == NodeType::kArray || node.type == NodeType::kMixedArray;
        }

        // A style's managed object rebuilds what it derives from its record; an exception is
        // logged by the invocation and the read goes on.
        void InvokeStyleAfterTreeRead(ScriptingObjectPtr style)
        {
            if (style == nullptr)
                return;
            ScriptingMethodPtr method =
                ScriptingClassFindMethodInHierarchy(ScriptingObjectGetClass(style), "InternalOnAfterDeserialize", 0);
            if (method == nullptr)
                return;
            ScriptingInvocation invocation(method);
            invocation.object = style;
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        template <BuiltinManagedType T, JSONStorage S> struct TreeExecutors
        {
            static BuiltinTypeExecutors Make() { return {}; }
        };

        template <BuiltinManagedType T> struct TreeExecutors<T, JSONStorage::kPlain>
        {
            using Native = typename JSONBuiltin<T>::Native;

            static void Field(const SerializationCommand& command, CommandExecutionContext& context)
            {
                if (uint8_t* address = context.FieldAddress(command.field.offset))
                    TreeReaderOf(context).Transfer(*reinterpret_cast<Native*>(address), command.field.name);
            }

            static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                                 ManagedArrayRef& elements)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                dynamic_array<Native> values(kMemTempAlloc);
                reader.Transfer(values, command.field.name);
                if (!reader.DidReadLastProperty())
                    return;
                ResizeManagedArray(elements, command.valueClass, int32_t(values.size()));
                if (!values.empty())
                    std::memcpy(ScriptingArrayElementPtr(elements.array, 0, sizeof(Native)), values.data(),
                                values.size() * sizeof(Native));
            }

            // The first min(count, capacity) elements land in the buffer; the rest keeps its bytes.
            static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                dynamic_array<Native> values(kMemTempAlloc);
                reader.Transfer(values, command.field.name);
                uint8_t* buffer = context.FieldAddress(command.field.offset);
                if (!reader.DidReadLastProperty() || buffer == nullptr)
                    return;
                const size_t capacity = size_t(JSONFixedBufferCapacity(command.field.fieldClass, sizeof(Native)));
                const size_t count = values.size() < capacity ? values.size() : capacity;
                if (count > 0)
                    std::memcpy(buffer, values.data(), count * sizeof(Native));
            }

            static BuiltinTypeExecutors Make() { return {&Field, &Elements, &FixedBuffer}; }
        };

        template <BuiltinManagedType T> struct TreeExecutors<T, JSONStorage::kString>
        {
            static void Field(const SerializationCommand& command, CommandExecutionContext& context)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                core::string text;
                reader.Transfer(text, command.field.name);
                if (reader.DidReadLastProperty())
                    StoreObjectInField(context, command.field.offset,
                                       ScriptingStringNewLength(text.c_str(), text.size()));
            }

            static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                                 ManagedArrayRef& elements)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                std::vector<core::string> texts;
                reader.Transfer(texts, command.field.name);
                if (reader.DidReadLastProperty())
                    CreateManagedStringArray(texts, elements, command.valueClass);
            }

            static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
        };

        // Curves, gradients and rectangle offsets: a found member replaces the wrapper's value
        // with one read from the defaults up.
        template <BuiltinManagedType T> struct TreeExecutors<T, JSONStorage::kWrapper>
        {
            using Native = typename JSONBuiltin<T>::Native;

            static void Field(const SerializationCommand& command, CommandExecutionContext& context)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                Native value;
                reader.Transfer(value, command.field.name);
                if (!reader.DidReadLastProperty())
                    return;
                ScriptingObjectPtr wrapper = LoadObjectFromField(context, command.field.offset);
                CopyToManagedWrapper(command.valueClass, value, wrapper);
                StoreObjectInField(context, command.field.offset, wrapper);
                if constexpr (T == kBuiltinGUIStyle)
                    InvokeStyleAfterTreeRead(LoadObjectFromField(context, command.field.offset));
            }

            static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                                 ManagedArrayRef& elements)
            {
                ConfigTreeRead& reader = TreeReaderOf(context);
                std::vector<Native> values;
                reader.Transfer(values, command.field.name);
                if (!reader.DidReadLastProperty())
                    return;
                CopyToManagedWrapperArray(values, elements, command.valueClass);
                // Styles hear of the read once every element is filled.
                if constexpr (T == kBuiltinGUIStyle)
                    for (int32_t i = 0; i < elements.count; ++i)
                        InvokeStyleAfterTreeRead(GetArrayReference(elements.array, i));
            }

            static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
        };

        void TreeCallback(const SerializationCommand& command, CommandExecutionContext& context)
        {
            if (!command.runWhenReading ||
                (TreeReaderOf(context).GetOptions() & kConfigTreeReadNoSerializationCallbacks))
                return;
            InvokeSerializationCallback(command, context);
        }

        void TreeArrayField(const SerializationCommand& command, CommandExecutionContext& context)
        {
            ManagedArrayAccessor accessor(command, context);
            ManagedArrayRef elements = accessor.Read(true);
            command.elementExecutor(command, context, elements);
            if (elements.count != -1)
                accessor.Store(elements);
        }

        // The nested holder is made first (a null class field gets its new instance whether or
        // not its member is there); the nested commands follow this one.
        void TreeNestedField(const SerializationCommand& command, CommandExecutionContext& context)
        {
            CommandExecutionContext holder = GetNestedHolder(command, context);
            const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
            const SerializationCommand* end = context.range->cursor;
            TreeReaderOf(context).ReadMember(command.field.name,
                                             [&](const ConfigValueNode&)
                                             {
                                                 if (holder.holder == nullptr)
                                                     return;
                                                 CommandRange range{first, end};
                                                 RunSerializationCommands(range, holder);
                                             });
        }

        // With an unchanged length the array and its element objects are reused, so members
        // missing from an element keep their values.
        void TreeNestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                                ManagedArrayRef& elements)
        {
            const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
            const SerializationCommand* end = context.range->cursor;
            ConfigTreeRead& reader = TreeReaderOf(context);
            reader.ReadMember(command.field.name,
                              [&](const ConfigValueNode& node)
                              {
                                  if (!IsTreeArray(node))
                                  {
                                      ResizeManagedArray(elements, command.valueClass, 0);
                                      return;
                                  }
                                  const int32_t count = int32_t(node.items.size());
                                  ResizeManagedArray(elements, command.valueClass, count);
                                  for (int32_t i = 0; i < count; ++i)
                                  {
                                      CommandExecutionContext holder =
                                          GetNestedElementHolder(elements, command.valueClass, i, context);
                                      reader.ReadAt(node.items[size_t(i)],
                                                    [&]
                                                    {
                                                        CommandRange range{first, end};
                                                        RunSerializationCommands(range, holder);
                                                    });
                                  }
                              });
        }

        // {"id"}; a member without "id" registers nothing.
        bool ReadTreeReferenceID(ConfigTreeRead& reader, const char* name, int32_t& id)
        {
            bool hasID = false;
            reader.ReadMember(name,
                              [&](const ConfigValueNode&)
                              {
                                  reader.Transfer(id, "id");
                                  hasID = reader.DidReadLastProperty();
                              });
            return hasID;
        }

        void TreeManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
        {
            ConfigTreeRead& reader = TreeReaderOf(context);
            int32_t id = 0;
            if (!ReadTreeReferenceID(reader, command.field.name, id))
                return;
            if (ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry())
                registry->AddFieldFixup(id, context, command.field.offset);
        }

        void TreeManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                          ManagedArrayRef& elements)
        {
            ConfigTreeRead& reader = TreeReaderOf(context);
            reader.ReadMember(command.field.name,
                              [&](const ConfigValueNode& node)
                              {
                                  const int32_t count = IsTreeArray(node) ? int32_t(node.items.size()) : 0;
                                  ResizeManagedArray(elements, command.valueClass, count);
                                  ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry();
                                  for (int32_t i = 0; i < count; ++i)
                                      reader.ReadAt(node.items[size_t(i)],
                                                    [&]
                                                    {
                                                        int32_t id = 0;
                                                        if (ReadTreeReferenceID(reader, "reference", id) &&
                                                            registry != nullptr)
                                                            registry->AddElementFixup(id, elements.array, i);
                                                    });
                              });
        }

        void TreeObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
        {
            ConfigTreeRead& reader = TreeReaderOf(context);
            int32_t instanceID = 0;
            reader.TransferPPtr(instanceID, command.field.name);
            if (reader.DidReadLastProperty())
                StoreObjectInField(context, command.field.offset,
                                   GetWrapperOfClass(instanceID, command.valueClass, reader.GetOptions()));
        }

        void TreeObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                         ManagedArrayRef& elements)
        {
            ConfigTreeRead& reader = TreeReaderOf(context);
            std::vector<int32_t> ids;
            bool found = false;
            reader.ReadMember(command.field.name,
                              [&](const ConfigValueNode& node)
                              {
                                  found = true;
                                  if (!IsTreeArray(node))
                                      return;
                                  ids.assign(node.items.size(), 0);
                                  for (size_t i = 0; i < ids.size(); ++i)
                                      reader.ReadAt(node.items[i], [&] { reader.TransferPPtrHere(ids[i]); });
                              });
            if (found)
                ManagedArrayFromInstanceIDs(ids, elements, command.valueClass, reader.GetOptions());
        }

        void RunTreeCommands(ConfigTreeRead& reader, ScriptingObjectPtr object, ScriptingClassPtr klass)
        {
            RunJSONCommandsOnObject(&reader, kTransferBackendAnalyticsRead, object, klass);
        }

        // One referenced object: made without a constructor, as the JSON utility makes them,
        // and filled from its "data".
        ScriptingObjectPtr ReadTreeReferencedObject(ConfigTreeRead& reader, const char* entryName)
        {
            ScriptingObjectPtr object = nullptr;
            reader.ReadMember(entryName,
                              [&](const ConfigValueNode&)
                              {
                                  ManagedTypeTriple triple;
                                  reader.ReadMember("type",
                                                    [&](const ConfigValueNode&)
                                                    {
                                                        reader.Transfer(triple.className, "class");
                                                        reader.Transfer(triple.nameSpace, "ns");
                                                        reader.Transfer(triple.assembly, "asm");
                                                    });
                                  ScriptingClassPtr klass = FindClassFromManagedTypeTriple(triple);
                                  if (klass == nullptr || klass == GetTerminusClass())
                                      return;
                                  object = ScriptingObjectNew(klass);
                                  if (object != nullptr)
                                      reader.ReadMember("data", [&](const ConfigValueNode&)
                                                        { RunTreeCommands(reader, object, klass); });
                              });
            return object;
        }

        void ResolveTreeReferences(ConfigTreeRead& reader, ManagedReferencesRegistry& registry)
        {
            if (!registry.HasFixups())
                return;
            reader.ReadMember("references",
                              [&](const ConfigValueNode&)
                              {
                                  // Reading an entry can add slots: the count is read again every turn.
                                  for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
                                  {
                                      char name[16];
                                      std::snprintf(name, sizeof(name), "%08X", uint32_t(id));
                                      if (ScriptingObjectPtr object = ReadTreeReferencedObject(reader, name))
                                          registry.SetObject(id, object);
                                  }
                              });
            registry.ApplyFixups();
        }

        void EmitConfigTreeReadCommands(ScriptingClassPtr klass, SerializationCache::CacheEntry& entry,
                                        bool* depthReported)
        {
            ManagedSerialization::ExecuteTransferCommands({kTransferBackendAnalyticsRead, kTransferAllFields}, klass,
                                                          entry, depthReported);
        }
    } // namespace

    TransferFunctionScriptingTraits* BuildConfigTreeReadTraits()
    {
        return MakeJSONTraits<TreeExecutors>({&TreeCallback, &TreeArrayField, &TreeNestedField, &TreeNestedElements,
                                              &TreeManagedReferenceField, &TreeManagedReferenceElements,
                                              &TreeObjectReferenceField, &TreeObjectReferenceElements});
    }

    void CreateConfigTreeReadTraitsCache()
    {
        // A table this module stored before (a rebuild without the cache's own clearing)
        // goes once its successor is in: nothing else frees it.
        const TransferTraitsKey key{kTransferBackendAnalyticsRead, kTransferAllFields};
        const TransferFunctionScriptingTraits* previous = TransferFunctionScriptingTraitsCache::Get(key);
        TransferFunctionScriptingTraitsCache::Set(key, BuildConfigTreeReadTraits());
        if (TransferFunctionScriptingTraits* replaced = const_cast<TransferFunctionScriptingTraits*>(previous))
            KOLVI_DELETE(replaced, kMemSerialization);
    }

    void RegisterConfigTreeReadSerialization()
    {
        GetModuleTransferTraitsBuilders().Register(&CreateConfigTreeReadTraitsCache);
        ManagedSerialization::RegisterTransferCallback(&EmitConfigTreeReadCommands);
    }

    void UnregisterConfigTreeReadSerialization()
    {
        GetModuleTransferTraitsBuilders().Unregister(&CreateConfigTreeReadTraitsCache);
        ManagedSerialization::UnregisterTransferCallback(&EmitConfigTreeReadCommands);
    }

    void ReadManagedObjectFromConfigTree(const ConfigValueMembers& members, ScriptingObjectPtr object,
                                         ScriptingClassPtr klass, uint32_t options)
    {
        if (object == nullptr || klass == nullptr)
            return;
        ConfigTreeRead reader(members, options);
        RegistryScope registry(reader);
        RunTreeCommands(reader, object, klass);
        ResolveTreeReferences(reader, registry.Get());
    }
} // namespace KolviEngine::Analytics
