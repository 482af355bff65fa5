// Remote configuration text read into scripts' objects, as RemoteSettings.GetObject reads it:
// the configuration store's value tree of arbitrary bytes, its root and each top-level member
// read through the configuration-tree reader into new and reused records of the JSON test
// image (every field kind, nested arrays, references, callbacks, fixed buffers).
#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"
#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Modules/KolviAnalytics/ConfigTreeRead.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KolviEngine::Analytics;
    static bool started = []
    {
        SetLogConsoleOutputEnabled(false);
        RegisterConfigTreeReadSerialization();
        JSONManagedHarness::Start();
        if (TransferFunctionScriptingTraitsCache::Get({kTransferBackendAnalyticsRead, kTransferAllFields}) == nullptr)
            CreateConfigTreeReadTraitsCache();
        return true;
    }();
    (void)started;
    const ConfigValueMembers tree = ParseConfigValues(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* name : {"JsonRecord", "JsonRefs", "JsonCallbacks", "JsonBufferRecord"})
    {
        ScriptingClassPtr klass = JSONManagedHarness::RecordClass(name);
        ScriptingObjectPtr object = ManagedTransfer::CreateObjectWithDefaultConstructor(klass);
        ReadManagedObjectFromConfigTree(tree, object, klass);
        // Again over what the first read left (arrays of the same length are reused).
        ReadManagedObjectFromConfigTree(tree, object, klass, kConfigTreeReadNoSerializationCallbacks);
        for (const auto& member : tree)
            if (member.second.type == ConfigValueNode::Type::kObject)
                ReadManagedObjectFromConfigTree(member.second.members, object, klass, kConfigTreeReadFileReferences);
    }
    return 0;
}
