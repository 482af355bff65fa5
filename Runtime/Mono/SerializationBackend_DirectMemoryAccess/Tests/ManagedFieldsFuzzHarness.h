#pragma once
// Shared by the libFuzzer target fuzz/managed (the type-tree-checked reader of managed
// fields) and the runtime test that replays its checked-in corpus. Input: byte 0 picks the
// script class read into, byte 1 the byte order; then a stored type tree (format version
// 20) and, after it, the object's data read through that tree. Header-only so that nothing
// of it lands in the engine library.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <utility>
#include <vector>

namespace ManagedFieldsFuzz
{
    inline constexpr int kTreeVersion = 20;
    inline const char* const kClasses[] = {"AllFields", "CurrentLayout", "CallbackCounter", "ChainRoot"};

    // The runtime and a script manager over the core module and the test scripts (the
    // replay test's fixture has them already).
    inline bool EnsureDomain()
    {
        static const bool ready = []
        {
            if (GetMonoManagerPtr() != nullptr)
                return true;
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterScriptingClasses();
            LinkTestScripts();
            RegisterExportBindings();
            if (!InitializeScriptingRuntime("", "", 0, nullptr))
                return false;
            MonoManager* manager = Object::Produce<MonoManager>();
            manager->SetAssemblies({core::string("KolviEngine.dll"), core::string("KolviEngine.CoreModule.dll"),
                                    core::string("KolviTestScripts.dll")},
                                   {0, 0, 2});
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            SafeBinaryRead::RegisterDefaultConverters();
            RegisterTypePointerConverters();
            return true;
        }();
        return ready;
    }

    inline ScriptingObjectPtr NewObject(uint8_t selector)
    {
        const char* name = kClasses[selector % (sizeof(kClasses) / sizeof(kClasses[0]))];
        ScriptingClassPtr klass = LookupScriptingClass("KolviTestScripts.dll", "KolviTests", name);
        ScriptingExceptionPtr exception = nullptr;
        return klass ? ScriptingObjectNewAndConstruct(klass, &exception) : nullptr;
    }

    inline void ReadManagedFields(const uint8_t* data, size_t size)
    {
        if (size < 2 || !EnsureDomain())
            return;
        const bool swap = (data[1] & 1) != 0;
        const uint8_t* cursor = data + 2;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree, true);
        if (!tree.ReadTypeTree(cursor, end, kTreeVersion, swap))
            return;
        ScriptingObjectPtr object = NewObject(data[0]);
        if (object == nullptr)
            return;
        std::vector<uint8_t> rest(cursor, end);
        MemoryCacheReader source(rest);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, rest.size(), swap ? kSwapEndianess : kNoTransferInstructionFlags)
            .InitRead(source, 0, rest.size());
        reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
        TransferManagedFields(reader, object, ScriptingObjectGetClass(object), nullptr);
        reader.EndTransfer();
        reader.GetCachedReader().End();
    }

    // One seed per class: its tree and its fields as written, and a byte-swapped copy.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        if (!EnsureDomain())
            return seeds;
        for (uint8_t selector = 0; selector < sizeof(kClasses) / sizeof(kClasses[0]); ++selector)
        {
            ScriptingObjectPtr object = NewObject(selector);
            if (object == nullptr)
                continue;
            ScriptingClassPtr klass = ScriptingObjectGetClass(object);
            std::vector<uint8_t> data;
            {
                MemoryCacheWriter sink(data);
                BinaryStreamWrite writer;
                writer.Init(0).InitWrite(sink);
                TransferManagedFields(writer, object, klass, nullptr);
                writer.GetCachedWriter().CompleteWriting();
            }
            TypeTree tree(kMemTypeTree, true);
            {
                TypeTreeBuilder builder(tree, 0);
                builder.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
                TransferManagedFields(builder, object, klass, nullptr);
                builder.EndTransfer();
            }
            std::vector<uint8_t> input = {selector, 0};
            tree.WriteTypeTree(input, kTreeVersion, false);
            input.insert(input.end(), data.begin(), data.end());
            seeds.emplace_back(kClasses[selector], input);
        }
        return seeds;
    }
} // namespace ManagedFieldsFuzz
