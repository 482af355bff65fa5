#pragma once
// Shared by the libFuzzer target of JSON reading into managed records (fuzz/json), the
// runtime test that replays its checked-in corpus and the JSON benchmark: starting a
// scripting runtime with the JSON module and the JSON test image, and one function that
// feeds arbitrary bytes through the JSON utility into the test records. Header-only, so
// nothing of it lands in the engine library.

#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Modules/JSONSerialize/Public/JSONUtility.h"
#include "Modules/JSONSerialize/Tests/Scripts/JSONTestScriptsLink.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include <string>
#include <utility>
#include <vector>

namespace JSONManagedHarness
{
    inline ScriptingClassPtr RecordClass(const char* name)
    {
        return LookupScriptingClass("KolviJSONTestScripts.dll", "KolviJSONTests", name);
    }

    // For programs without the scripting bridge's test fixture: the runtime, a script
    // manager over the core module and the JSON test image, and the JSON tables. Once.
    inline void Start()
    {
        static const bool s_Started = []
        {
            RegisterObjectModelClasses();
            RegisterScriptingClasses();
            JSONSerializeModule::Register();
            JSONSerializeModule::Initialize();
            RegisterValueWrapperBindings();
            LinkJSONTestScripts();
            InitializeScriptingRuntime("", "", 0, nullptr);
            if (GetMonoManagerPtr() == nullptr)
            {
                MonoManager* manager = Object::Produce<MonoManager>();
                std::vector<core::string> names;
                names.push_back(core::string("KolviEngine.dll"));
                names.push_back(core::string("KolviEngine.CoreModule.dll"));
                names.push_back(core::string("KolviJSONTestScripts.dll"));
                manager->SetAssemblies(names, std::vector<int32_t>{0, 0, 2});
                manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            }
            if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendJSONRead, kTransferAllFields}) == nullptr)
                BuildJSONTraitsCaches();
            return true;
        }();
        (void)s_Started;
    }

    // The bytes as the text of a new record of every test class, and over an existing one;
    // what was read is written again and read back.
    inline void ReadRecords(const uint8_t* data, size_t size)
    {
        const core::string text(reinterpret_cast<const char*>(data), size);
        for (const char* name : {"JsonRecord", "JsonRefs", "JsonCallbacks"})
        {
            ScriptingClassPtr klass = RecordClass(name);
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr object = JSONUtility::FromJson(text, nullptr, klass, &exception);
            if (object == nullptr)
                continue;
            const core::string written = JSONUtility::ToJson(object, false);
            JSONUtility::FromJson(written, object, klass, &exception);
        }
    }

    // Seed inputs: well-formed records of every field kind, references, and damaged texts.
    inline std::vector<std::pair<std::string, std::string>> Seeds()
    {
        return {
            {"record.json",
             R"({"i": 3, "flag": "TRUE", "f": NaN, "s": "t\u00e9xt", "big": -9223372036854775808, "ubig": 1,
                 "d": -Infinity, "ch": 65, "v3": {"x": 1, "y": 2}, "color": {"r": 1}, "rect": {"width": 3},
                 "matrix": {"e01": 5}, "mask": {"m_Bits": 32}, "curve": {"m_Curve": [{"time": 1}]},
                 "gradient": {"serializedVersion": "1", "key0": {"r": 255}, "m_NumColorKeys": 200},
                 "offset": {"m_Left": 1}, "ints": [1, 2, 3], "floats": [0.5], "names": ["a", null],
                 "points": [{"x": 1}, {}], "bools": [true, 0], "inner": {"a": 1}, "inners": [{"b": "x"}, {}],
                 "point": {"y": 2}, "pointArray": [{"x": 1}], "curves": [{}, null]})"},
            {"references.json",
             R"({"first": {"id": 0}, "second": {"id": 1}, "list": [{"reference": {"id": 0}}, {"reference": {"id": 9}}],
                 "references": {"00000000": {"type": {"class": "JsonInner", "ns": "KolviJSONTests",
                 "asm": "KolviJSONTestScripts"}, "data": {"a": 2}}, "00000001": {"type": {"class": "JsonNode",
                 "ns": "KolviJSONTests", "asm": "KolviJSONTestScripts"}, "data": {"next": {"id": 1}}},
                 "EndOfObjectListMarker": {"type": {"class": "Terminus", "ns": "KolviEngine.DMAT",
                 "asm": "FAKE_ASM"}, "data": {}}}})"},
            {"wrong-kinds.json", R"({"ints": {}, "inners": "x", "names": 7, "curve": [], "v3": 3, "list": {}})"},
            {"callbacks.json", R"({"value": 4})"},
            {"truncated.json", R"({"i": 3, "inners": [{"a": )"},
            {"not-an-object.json", R"([1, 2, 3])"},
        };
    }
} // namespace JSONManagedHarness
