// An XR plug-in manifest on outside bytes: the header (name, version, library name,
// properties) and the descriptors of all twelve kinds, each of which reads the text again.
#include "Modules/XR/XRModule.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Modules/XR/XRSubsystemManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxXRManifestBytes)
        return 0;
    static XRSubsystemManager* kinds = []
    {
        auto* manager = new XRSubsystemManager();
        XRModule::RegisterDescriptorPrototypes(*manager);
        return manager;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    XRPluginManifest manifest;
    ReadXRManifestHeader(text.c_str(), manifest);
    size_t seen = manifest.properties.size();
    for (XRSubsystemDescriptor* prototype : kinds->GetDescriptorPrototypes())
    {
        std::unique_ptr<XRJsonObject> object(prototype->ReadManifest(text.c_str()));
        for (uint32_t i = 0; i < object->GetCount(); ++i)
        {
            XRSubsystemDescriptor* d = object->GetDescriptor(i);
            seen += d->id.size() + d->supportName.size() + d->supportVersion.size() + (d->HasManagedInfo() ? 1 : 0);
        }
    }
    return seen == size_t(-1) ? 1 : 0;
}
