/*
 * Publishes three function tables, a current one and two older ones, through which a plug-in
 * registers an example provider or prints the example values. A V1 provider is wrapped as a V2
 * provider and that again as a current one, so the subsystem holds a single provider shape. Each
 * wrapping copies the older record into a block the subsystem owns and passes that block as
 * userData, where the adapters find it on later calls. Entries answer 0 for success, 2 for a bad
 * argument and 1 when the copy can't be made.
 */
#include "Modules/XR/Subsystems/Example/XRExampleSubsystem.h"

#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>

namespace
{
    int32_t ExampleDefaultRecord(KolviSubsystemHandle, void*, const ExampleRecord*)
    {
        return 0;
    }
    int32_t ExampleDefaultValue(KolviSubsystemHandle, void*, uint64_t)
    {
        return 0;
    }

    int32_t RegisterExampleProviderEntry(KolviSubsystemHandle handle, const KolviXRExampleProvider* provider)
    {
        XRExampleSubsystem* s = XRKindFromHandle<XRExampleSubsystem>(handle);
        return s == nullptr ? 2 : s->RegisterExampleProvider(provider);
    }

    int32_t LogExampleValuesEntry(KolviSubsystemHandle handle, const char* tag)
    {
        XRExampleSubsystem* s = XRKindFromHandle<XRExampleSubsystem>(handle);
        if (s == nullptr || tag == nullptr)
            return 2;
        // A null theString is printed as empty text, because %s needs a valid pointer.
        LogPrintf("[%s] name: %s\ntheBool:%d\ntheFloat:%f\ntheString:%s\ntheDouble:%f\n\n", tag, s->PluginName(),
                  int(s->theBool), double(s->theFloat), s->theString != nullptr ? s->theString : "", s->theDouble);
        return 0;
    }

    int32_t LogExampleBoolEntry(KolviSubsystemHandle handle, const bool* value)
    {
        XRExampleSubsystem* s = XRKindFromHandle<XRExampleSubsystem>(handle);
        if (s == nullptr || value == nullptr)
            return 2;
        LogPrintf("name: %s\ntheBool:%d\n\n", s->PluginName(), int(*value));
        return 0;
    }

    int32_t LogExampleValuesForward(KolviSubsystemHandle handle, const char* tag)
    {
        return LogExampleValuesEntry(handle, tag);
    }

    // An older record, copied into a block the subsystem owns; the adapters read it.
    template <class Old> Old* OwnedCopy(XRSubsystem& subsystem, const Old& record)
    {
        // On a 64-bit build userData and two function pointers take 3 * 8 = 24 bytes, which just
        // fits the block.
        static_assert(sizeof(Old) <= 24, "a provider copy takes a 24-byte block");
        return static_cast<Old*>(subsystem.AddOwnedBlock(&record, sizeof(Old), 24));
    }

    int32_t ExampleV2Adapter(KolviSubsystemHandle handle, void* block, const ExampleRecord* record)
    {
        const auto* old = static_cast<const KolviXRExampleProviderV2*>(block);
        // The copy starts zeroed, so a null record reaches the older function as a record of
        // zeros, not as null. It lives in this stack frame and is valid only during the call.
        ExampleRecordV2 copy = {};
        if (record != nullptr)
        {
            copy.flag = record->flag;
            copy.number = record->number;
            copy.value = record->value;
        }
        return old->ProcessRecord(handle, old->userData, &copy);
    }
    int32_t ExampleV1Adapter(KolviSubsystemHandle handle, void* block, const ExampleRecordV2* record)
    {
        // For a V1 provider, block is the userData of the V2 copy, which in turn points to the V1
        // copy. The record's value field is not carried into the V1 record.
        const auto* old = static_cast<const KolviXRExampleProviderV1*>(block);
        ExampleRecordV1 copy = {};
        if (record != nullptr)
        {
            copy.flag = record->flag;
            copy.number = record->number;
        }
        return old->ProcessRecord(handle, old->userData, &copy);
    }
    template <class Old> int32_t ExamplePassThrough(KolviSubsystemHandle handle, void* block, uint64_t value)
    {
        // The value needs no conversion, so only userData is swapped: the caller passes the block
        // and the plug-in gets back the pointer it registered.
        const auto* old = static_cast<const Old*>(block);
        return old->ProcessValue(handle, old->userData, value);
    }

    int32_t RegisterExampleProviderV2(KolviSubsystemHandle handle, const KolviXRExampleProviderV2* provider)
    {
        XRExampleSubsystem* s = XRKindFromHandle<XRExampleSubsystem>(handle);
        if (s == nullptr || provider == nullptr)
            return 2;
        // The adapters run long after this call returns, when the caller's record may be gone, so
        // they are given the owned copy.
        KolviXRExampleProviderV2* old = OwnedCopy(*s, *provider);
        if (old == nullptr)
            return 1;
        // A function the plug-in left null must stay null. An adapter in its place would count as
        // a new function in RegisterExampleProvider, push out the held one and then call through a
        // null pointer.
        KolviXRExampleProvider current = {old, old->ProcessRecord != nullptr ? &ExampleV2Adapter : nullptr,
                                          old->ProcessValue != nullptr ? &ExamplePassThrough<KolviXRExampleProviderV2>
                                                                       : nullptr};
        return s->RegisterExampleProvider(&current);
    }

    int32_t RegisterExampleProviderV1(KolviSubsystemHandle handle, const KolviXRExampleProviderV1* provider)
    {
        XRExampleSubsystem* s = XRKindFromHandle<XRExampleSubsystem>(handle);
        if (s == nullptr || provider == nullptr)
            return 2;
        KolviXRExampleProviderV1* old = OwnedCopy(*s, *provider);
        if (old == nullptr)
            return 1;
        KolviXRExampleProviderV2 v2 = {old, old->ProcessRecord != nullptr ? &ExampleV1Adapter : nullptr,
                                       old->ProcessValue != nullptr ? &ExamplePassThrough<KolviXRExampleProviderV1>
                                                                    : nullptr};
        // v2 can be a local because the V2 step makes its own copy. One V1 registration therefore
        // takes two owned blocks.
        return RegisterExampleProviderV2(handle, &v2);
    }
} // namespace

XRSubsystem* XRExampleSubsystemDescriptor::CreateInstance()
{
    return new XRExampleSubsystem();
}

void XRExampleSubsystemDescriptor::RegisterProviderInterface()
{
    // The tables are static because their addresses are handed to the registry and must stay valid
    // after this method returns. A second call fills in the same tables and registers them again.
    static IKolviXRExample current = {};
    static IKolviXRExampleV1 v1 = {};
    static IKolviXRExampleV2 v2 = {};
    current.RegisterLifecycleProvider = v1.RegisterLifecycleProvider = v2.RegisterLifecycleProvider =
        &RegisterXRLifecycleProviderEntry;
    current.RegisterExampleProvider = &RegisterExampleProviderEntry;
    current.LogExampleValues = &LogExampleValuesEntry;
    current.LogExampleBool = &LogExampleBoolEntry;
    v1.RegisterExampleProvider = &RegisterExampleProviderV1;
    v2.RegisterExampleProvider = &RegisterExampleProviderV2;
    v1.LogExampleValues = v2.LogExampleValues = &LogExampleValuesForward;
    v1.LogExampleBool = v2.LogExampleBool = &LogExampleBoolEntry;
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->RegisterInterface(kInterfaceGUID, &current);
    registry->RegisterInterface(kKolviXRExampleInterfaceV1GUID, &v1);
    registry->RegisterInterface(kKolviXRExampleInterfaceV2GUID, &v2);
}

XRExampleSubsystem::XRExampleSubsystem()
{
    // Both functions are set from the start and registration replaces them only with non-null
    // ones, so callers can use either without a null check.
    m_Provider = {nullptr, &ExampleDefaultRecord, &ExampleDefaultValue};
}

int32_t XRExampleSubsystem::RegisterExampleProvider(const KolviXRExampleProvider* provider)
{
    if (provider == nullptr)
        return 2;
    m_Provider.userData = provider->userData;
    if (provider->ProcessRecord != nullptr)
        m_Provider.ProcessRecord = provider->ProcessRecord;
    if (provider->ProcessValue != nullptr)
        m_Provider.ProcessValue = provider->ProcessValue;
    return 0;
}

const char* XRExampleSubsystem::PluginName() const
{
    // The pointer belongs to the plug-in's name string and is good only while that string lives
    // unchanged.
    return descriptor != nullptr && descriptor->plugin != nullptr ? descriptor->plugin->name.c_str() : "";
}
