// Executors of the configuration-tree reader (back end 13). Each finds its field's member in
// the reader's current object and stores what it read into the managed object. A missing
// member changes nothing, except that a null class field still gets its new instance.

#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"

#include "Modules/JSONSerialize/JSONBuiltinTypes.h"
#include "Modules/JSONSerialize/ManagedReadExecutors.h"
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

        struct TreeReadPolicy
        {
            using Reader = ConfigTreeRead;
            static ConfigTreeRead& Of(const CommandExecutionContext& context) { return TreeReaderOf(context); }
            template <class V> static void Read(ConfigTreeRead& reader, V& value, const SerializationCommand& command)
            {
                reader.Transfer(value, command.field.name);
            }
        };

        template <BuiltinManagedType T, JSONStorage S> using TreeExecutors = ManagedReadBuiltins<TreeReadPolicy, T, S>;

        void TreeCallback(const SerializationCommand& command, CommandExecutionContext& context)
        {
            if (!command.runWhenReading ||
                (TreeReaderOf(context).GetOptions() & kConfigTreeReadNoSerializationCallbacks))
                return;
            InvokeSerializationCallback(command, context);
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
        return MakeJSONTraits<TreeExecutors>({&TreeCallback, &ManagedReadExecutors::ArrayField, &TreeNestedField,
                                              &TreeNestedElements, &TreeManagedReferenceField,
                                              &TreeManagedReferenceElements, &TreeObjectReferenceField,
                                              &TreeObjectReferenceElements});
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
