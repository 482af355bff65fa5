/*
 * Carries device announcements and state from input plug-ins to the engine's listeners. Plug-ins
 * reach an XRInputSubsystem through C function tables; their connect and disconnect calls only
 * queue a node, and the next dynamic update drains the queue, asks the provider to describe new
 * devices and then reads the state of each connected one. The registry, reached through one
 * process-wide pointer, drives those updates and passes changes on to listeners. Initialize has to
 * come before the first connection, because the registry slot it obtains becomes the high half of
 * each device id.
 */
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Threads/AtomicQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
    // Made by the first Get and null again after Destroy. Code that must not bring a registry to
    // life, such as RegistryReset and the listener destructor, tests this pointer directly instead
    // of calling Get.
    XRInputSubsystemRegistry* g_InputRegistry = nullptr;

    // Payload of a queued announcement: the plug-in's id and the change, in data[0..1].
    void FillNode(AtomicNode* node, uint32_t deviceId, uint32_t change)
    {
        // Nodes are recycled through m_FreeNodes, so a node may still hold its previous
        // announcement. Both values are stored as pointer-sized integers, never as addresses, and
        // Update casts them back the same way.
        node->next = nullptr;
        node->data[0] = reinterpret_cast<void*>(uintptr_t(deviceId));
        node->data[1] = reinterpret_cast<void*>(uintptr_t(change));
        node->data[2] = nullptr;
    }

    // These defaults fill m_Provider until a plug-in registers and again after a refused
    // registration, so Update and Connect can call through it without null tests. Describing
    // succeeds and leaves the definition as constructed, while reads and commands report failure.
    void DefaultUpdate(KolviSubsystemHandle, void*) {}
    int32_t DefaultDescribe(KolviSubsystemHandle, void*, uint32_t, KolviXRInputDeviceDefinition*)
    {
        return kKolviXRInputResultOk;
    }
    int32_t DefaultReadState(KolviSubsystemHandle, void*, uint32_t, uint32_t, XRInputDeviceState*)
    {
        return kKolviXRInputResultFailure;
    }
    int32_t DefaultCommand(KolviSubsystemHandle, void*, uint32_t, uint64_t, void*, uint32_t)
    {
        return kKolviXRInputResultFailure;
    }
    int32_t DefaultReadStateAtTime(KolviSubsystemHandle, void*, uint64_t, uint32_t, XRInputDeviceState*)
    {
        return kKolviXRInputResultFailure;
    }

    // Free functions without arguments give the callback lists a stable address to register, look
    // up and remove.
    void RegistryDynamicUpdate()
    {
        XRInputSubsystemRegistry::Get().Update(kKolviXRInputUpdateTypeDynamic);
    }
    void RegistryBeforeRenderUpdate()
    {
        XRInputSubsystemRegistry::Get().Update(kKolviXRInputUpdateTypeBeforeRender);
    }
    void RegistryReset()
    {
        // Tested rather than fetched through Get, so a reset with no registry does nothing instead
        // of creating one.
        if (g_InputRegistry != nullptr)
            g_InputRegistry->Reset();
    }

    template <class Callbacks, class Function> void RegisterInputHookOnce(Callbacks& callbacks, Function function)
    {
        // AddSubsystem runs this for every subsystem; without the test a second subsystem would
        // hook the update again and each frame would update everything twice.
        if (!callbacks.IsRegistered(function))
            callbacks.Register(function);
    }
    template <class Callbacks, class Function> void UnregisterInputHook(Callbacks& callbacks, Function function)
    {
        if (callbacks.IsRegistered(function))
            callbacks.Unregister(function);
    }

    // ------------------------------------------------------------------------------------
    // The C entries plug-ins call.

    int32_t RegisterInputProviderEntry(KolviSubsystemHandle handle, const XRInputProvider* provider)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        return s == nullptr ? kKolviXRInputResultInvalidArgument : s->RegisterInputProvider(provider);
    }
    int32_t DeviceConnectedEntry(KolviSubsystemHandle handle, uint32_t deviceId)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        return s == nullptr ? kKolviXRInputResultInvalidArgument : s->DeviceConnected(deviceId);
    }
    int32_t DeviceDisconnectedEntry(KolviSubsystemHandle handle, uint32_t deviceId)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        return s == nullptr ? kKolviXRInputResultInvalidArgument : s->DeviceDisconnected(deviceId);
    }
    int32_t QueryVRDeviceNativeHandleEntry(KolviSubsystemHandle handle, uint64_t* out)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        return s == nullptr ? kKolviXRInputResultInvalidArgument : s->QueryVRDeviceNativeHandle(out);
    }

    // Turns a member function into a free function whose address fits a C table, with a null
    // definition answered here before the member is reached. The argument types are spelled out
    // where the tables are filled, because taking the address gives the compiler no call to deduce
    // them from.
    template <auto Member, class... Args> int32_t DefinitionCall(KolviXRInputDeviceDefinition* d, Args... args)
    {
        return d == nullptr ? kKolviXRInputResultInvalidArgument : (d->*Member)(args...);
    }
    template <auto Member, class... Args> uint32_t DefinitionAdd(KolviXRInputDeviceDefinition* d, Args... args)
    {
        // The add calls return a feature value and not a result code, so a null definition is
        // answered with the unset feature.
        return d == nullptr ? kKolviXRInputFeatureUnset : (d->*Member)(args...);
    }

    // The older provider records: each call's copy is owned by the subsystem, and adapters
    // call the old callbacks with the old user data.
    void AdaptedUpdate(KolviSubsystemHandle handle, void* userData)
    {
        // The userData received here is the subsystem's own copy of the old record, not the
        // plug-in's pointer; the plug-in's pointer sits inside that copy and is what the old
        // callback gets. The other adapters unwrap it the same way.
        const auto* old = static_cast<const XRInputProviderV1*>(userData);
        old->Update(handle, old->userData);
    }
    int32_t AdaptedDescribe(KolviSubsystemHandle handle, void* userData, uint32_t deviceId,
                            KolviXRInputDeviceDefinition* definition)
    {
        const auto* old = static_cast<const XRInputProviderV1*>(userData);
        return old->DescribeDevice(handle, old->userData, deviceId, definition);
    }
    int32_t AdaptedReadState(KolviSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
                             XRInputDeviceState* state)
    {
        const auto* old = static_cast<const XRInputProviderV1*>(userData);
        return old->ReadDeviceState(handle, old->userData, deviceId, updateType, state);
    }
    int32_t AdaptedCommand(KolviSubsystemHandle handle, void* userData, uint32_t command, uint64_t deviceId,
                           void* buffer, uint32_t size)
    {
        const auto* old = static_cast<const XRInputProviderV1*>(userData);
        return old->DeviceCommand(handle, old->userData, command, deviceId, buffer, size);
    }
    // Registered for each adapted record whatever callbacks it has, so a time query on such a
    // provider ends in failure without calling the plug-in.
    int32_t AdaptedReadStateAtTime(KolviSubsystemHandle, void*, uint64_t, uint32_t, XRInputDeviceState*)
    {
        return kKolviXRInputResultFailure;
    }

    // The copy is needed because m_Provider.userData keeps pointing at the record after the
    // registering call returns, when a record on the plug-in's stack would be gone.
    const XRInputProviderV1* CopyOwned(XRInputSubsystem& subsystem, const XRInputProviderV1& record)
    {
        return static_cast<const XRInputProviderV1*>(subsystem.AddOwnedBlock(&record, sizeof(record)));
    }

    int32_t RegisterInputProviderV2Entry(KolviSubsystemHandle handle, const XRInputProviderV1* provider)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        if (s == nullptr)
            return kKolviXRInputResultInvalidArgument;
        // Passed on instead of rejected here, so that null has the same effect in every version:
        // the provider falls back to the defaults and the caller gets an invalid-argument result.
        if (provider == nullptr)
            return s->RegisterInputProvider(nullptr);
        const XRInputProviderV1* old = CopyOwned(*s, *provider);
        XRInputProvider current{};
        current.userData = const_cast<XRInputProviderV1*>(old);
        // A missing callback has to stay missing. If the adapter were set regardless, the check
        // for required callbacks in RegisterInputProvider would pass and the adapter would later
        // call null. For example, an old record without ReadDeviceState gives a null
        // current.ReadDeviceState and is refused.
        current.Update = old->Update != nullptr ? &AdaptedUpdate : nullptr;
        current.DescribeDevice = old->DescribeDevice != nullptr ? &AdaptedDescribe : nullptr;
        current.ReadDeviceState = old->ReadDeviceState != nullptr ? &AdaptedReadState : nullptr;
        current.DeviceCommand = old->DeviceCommand != nullptr ? &AdaptedCommand : nullptr;
        current.ReadDeviceStateAtTime = &AdaptedReadStateAtTime;
        // Handing over a local is fine because RegisterInputProvider copies the structure; only
        // the owned block behind userData has to last.
        return s->RegisterInputProvider(&current);
    }

    int32_t RegisterInputProviderV1Entry(KolviSubsystemHandle handle, const XRInputProviderV1* provider)
    {
        XRInputSubsystem* s = XRInputSubsystem::FromHandle(handle);
        if (s == nullptr)
            return kKolviXRInputResultInvalidArgument;
        // Version 1 records go through version 2's adaptation after a copy of their own.
        const XRInputProviderV1* own = provider != nullptr ? CopyOwned(*s, *provider) : nullptr;
        return RegisterInputProviderV2Entry(handle, own);
    }

    // Entries are assigned by name, so one template serves three table types whose layouts may
    // differ. RegisterInputProvider is left to the caller because each version needs its own entry
    // function.
    template <class Table> void FillSharedEntries(Table& t)
    {
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        t.DeviceConnected = &DeviceConnectedEntry;
        t.DeviceDisconnected = &DeviceDisconnectedEntry;
        t.QueryVRDeviceNativeHandle = &QueryVRDeviceNativeHandleEntry;
        t.DeviceDefinition_SetName = &DefinitionCall<&KolviXRInputDeviceDefinition::SetName, const char*>;
        t.DeviceDefinition_SetRole = &DefinitionCall<&KolviXRInputDeviceDefinition::SetRole, uint32_t>;
        t.DeviceDefinition_SetManufacturer =
            &DefinitionCall<&KolviXRInputDeviceDefinition::SetManufacturer, const char*>;
        t.DeviceDefinition_SetSerialNumber =
            &DefinitionCall<&KolviXRInputDeviceDefinition::SetSerialNumber, const char*>;
        t.DeviceDefinition_AddFeature =
            &DefinitionAdd<&KolviXRInputDeviceDefinition::AddFeature, const char*, uint32_t>;
        t.DeviceDefinition_AddCustomFeature =
            &DefinitionAdd<&KolviXRInputDeviceDefinition::AddCustomFeature, const char*, uint32_t>;
        t.DeviceDefinition_AddFeatureWithUsage =
            &DefinitionAdd<&KolviXRInputDeviceDefinition::AddFeatureWithUsage, const char*, uint32_t, const char*>;
        t.DeviceDefinition_AddUsage = &DefinitionCall<&KolviXRInputDeviceDefinition::AddUsage, uint32_t, const char*>;
        t.DeviceState_SetCustomValue = &DeviceState_SetCustomValue;
        t.DeviceState_SetBinaryValue = &DeviceState_SetBinaryValue;
        t.DeviceState_SetDiscreteStateValue = &DeviceState_SetDiscreteStateValue;
        t.DeviceState_SetAxis1DValue = &DeviceState_SetAxis1DValue;
        t.DeviceState_SetAxis2DValue = &DeviceState_SetAxis2DValue;
        t.DeviceState_SetAxis3DValue = &DeviceState_SetAxis3DValue;
        t.DeviceState_SetRotationValue = &DeviceState_SetRotationValue;
    }
    // Used for the current and version 2 tables only; version 1 is filled without these entries.
    template <class Table> void FillRichStateEntries(Table& t)
    {
        t.DeviceState_SetBoneValue = &DeviceState_SetBoneValue;
        t.DeviceState_SetHandValue = &DeviceState_SetHandValue;
        t.DeviceState_SetEyesValue = &DeviceState_SetEyesValue;
    }
} // namespace

// ---------------------------------------------------------------------------------------
// The descriptor.

XRSubsystem* XRInputSubsystemDescriptor::CreateInstance()
{
    return new XRInputSubsystem();
}

void XRInputSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRInputProviderInterfaces();
}

// The tables are function statics, built on the first call, so repeated calls present the registry
// with the same three addresses.
void RegisterXRInputProviderInterfaces()
{
    // The registry keeps pointers: one of each table for the process.
    static XRInputSubsystemInterface current = []
    {
        // Starting from an empty table keeps an entry that is not assigned below from holding
        // garbage.
        XRInputSubsystemInterface t{};
        FillSharedEntries(t);
        FillRichStateEntries(t);
        t.RegisterInputProvider = &RegisterInputProviderEntry;
        t.DeviceDefinition_SetCanQueryForDeviceStateAtTime =
            &DefinitionCall<&KolviXRInputDeviceDefinition::SetCanQueryForDeviceStateAtTime, bool>;
        t.DeviceState_SetTime = &DeviceState_SetTime;
        return t;
    }();
    static XRInputSubsystemInterfaceV1 v1 = []
    {
        XRInputSubsystemInterfaceV1 t{};
        FillSharedEntries(t);
        t.RegisterInputProvider = &RegisterInputProviderV1Entry;
        return t;
    }();
    static XRInputSubsystemInterfaceV2 v2 = []
    {
        XRInputSubsystemInterfaceV2 t{};
        FillSharedEntries(t);
        FillRichStateEntries(t);
        t.RegisterInputProvider = &RegisterInputProviderV2Entry;
        return t;
    }();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->RegisterInterface(kKolviXRInputInterfaceGUID, &current);
    registry->RegisterInterface(kKolviXRInputInterfaceV1GUID, &v1);
    registry->RegisterInterface(kKolviXRInputInterfaceV2GUID, &v2);
}

// ---------------------------------------------------------------------------------------
// The subsystem.

XRInputSubsystem::XRInputSubsystem()
    : m_PendingChanges(AtomicQueue::Create(kMemVR)), m_FreeNodes(AtomicQueue::Create(kMemVR))
{
    // Makes the provider callable from the start, so an update that arrives before the plug-in
    // registers does no harm.
    ResetProvider();
}

XRInputSubsystem::~XRInputSubsystem()
{
    // Entries still present here are deleted without telling the listeners. Shutdown is the path
    // that announces them, and it leaves this list empty.
    for (XRInputDeviceEntry* entry : m_Devices)
        delete entry;
    m_Devices.clear();
    AtomicQueue::Destroy(m_PendingChanges, kMemVR);
    AtomicQueue::Destroy(m_FreeNodes, kMemVR);
}

XRInputSubsystem* XRInputSubsystem::FromHandle(KolviSubsystemHandle handle)
{
    return XRKindFromHandle<XRInputSubsystem>(handle);
}

void XRInputSubsystem::ResetProvider()
{
    m_Provider.userData = nullptr;
    m_Provider.Update = &DefaultUpdate;
    m_Provider.DescribeDevice = &DefaultDescribe;
    m_Provider.ReadDeviceState = &DefaultReadState;
    m_Provider.DeviceCommand = &DefaultCommand;
    m_Provider.ReadDeviceStateAtTime = &DefaultReadStateAtTime;
}

bool XRInputSubsystem::DisablesLegacyInput() const
{
    // The cast relies on input subsystems being created from an XRInputSubsystemDescriptor.
    // Without a descriptor, legacy input is left alone.
    const auto* d = static_cast<const XRInputSubsystemDescriptor*>(descriptor);
    return d != nullptr && d->disablesLegacyInput;
}

KolviSubsystemErrorCode XRInputSubsystem::Initialize()
{
    const KolviSubsystemErrorCode result = InitializeBase();
    // A slot is taken only once the base is initialized; after a failure m_RegistryIndex stays -1
    // and the registry never updates this subsystem.
    if (result == 0)
        m_RegistryIndex = XRInputSubsystemRegistry::Get().AddSubsystem(this);
    return result;
}

KolviSubsystemErrorCode XRInputSubsystem::Start()
{
    const KolviSubsystemErrorCode result = StartBase();
    // The flag changes only after a successful start, so a failed one leaves legacy input enabled.
    if (result == 0 && DisablesLegacyInput())
        XRInputSubsystemRegistry::Get().legacyInputEnabled = false;
    return result;
}

void XRInputSubsystem::Stop()
{
    if (DisablesLegacyInput())
        XRInputSubsystemRegistry::Get().legacyInputEnabled = true;
    StopBase();
}

void XRInputSubsystem::Shutdown()
{
    XRInputSubsystemRegistry& registry = XRInputSubsystemRegistry::Get();
    for (XRInputDeviceEntry* entry : m_Devices)
    {
        // Listeners receive the entry pointer and may hold it, so they are told while it is still
        // alive and it is deleted afterwards.
        registry.OnDeviceDisconnected(entry);
        delete entry;
    }
    m_Devices.clear();
    // The index is -1 when Initialize never succeeded or Shutdown has already run; resetting it
    // below keeps a repeated Shutdown from freeing a slot that another subsystem has since taken.
    if (m_RegistryIndex >= 0)
        registry.RemoveSubsystem(m_RegistryIndex);
    m_RegistryIndex = -1;
    ShutdownBase();
}

int32_t XRInputSubsystem::RegisterInputProvider(const XRInputProvider* provider)
{
    // Describing, reading and commands are required. A record lacking one of them is refused as a
    // whole, and the provider registered before it is dropped too.
    if (provider == nullptr || provider->DescribeDevice == nullptr || provider->ReadDeviceState == nullptr ||
        provider->DeviceCommand == nullptr)
    {
        ResetProvider();
        return kKolviXRInputResultInvalidArgument;
    }
    // Copied by value, so the caller's structure need not outlive the call. A null Update is
    // replaced below, while a null ReadDeviceStateAtTime is kept and tested where it is used.
    m_Provider = *provider;
    if (m_Provider.Update == nullptr)
        m_Provider.Update = &DefaultUpdate;
    return kKolviXRInputResultOk;
}

int32_t XRInputSubsystem::QueueChange(uint32_t deviceId, DeviceChange change)
{
    // The unset id is reserved and cannot name a device, so it is refused before a node is used.
    if (deviceId == kKolviXRInputUnset)
        return kKolviXRInputResultInvalidArgument;
    // Reuses a node that Update has finished with and allocates only when none is free, so the
    // number of nodes follows the largest backlog rather than the number of announcements.
    AtomicNode* node = m_FreeNodes->Dequeue();
    if (node == nullptr)
        node = KOLVI_NEW(AtomicNode, kMemVR)();
    // The node must be complete before it is enqueued, because the main thread may take it at
    // once.
    FillNode(node, deviceId, uint32_t(change));
    m_PendingChanges->Enqueue(node);
    return kKolviXRInputResultOk;
}

int32_t XRInputSubsystem::DeviceConnected(uint32_t deviceId)
{
    return QueueChange(deviceId, DeviceChange::kConnect);
}

int32_t XRInputSubsystem::DeviceDisconnected(uint32_t deviceId)
{
    return QueueChange(deviceId, DeviceChange::kDisconnect);
}

int32_t XRInputSubsystem::QueryVRDeviceNativeHandle(uint64_t* out)
{
    if (out == nullptr)
        return kKolviXRInputResultInvalidArgument;
    // No VR device layer runs on this platform.
    return kKolviXRInputResultFailure;
}

void XRInputSubsystem::Connect(uint32_t deviceId)
{
    // A device announced twice keeps its first entry; it is not described again and listeners hear
    // nothing.
    if (FindDevice(deviceId) != nullptr)
        return;
    KolviXRInputDeviceDefinition definition;
    // Slot in the high half, plug-in id in the low half: slot 1 and device 5 give
    // 0x0000000100000005. Two plug-ins can therefore both use id 5 without clashing in the
    // registry.
    definition.deviceId = (uint64_t(uint32_t(m_RegistryIndex)) << 32) | deviceId;
    m_Provider.DescribeDevice(Handle(), m_Provider.userData, deviceId, &definition);
    auto* entry = new XRInputDeviceEntry(definition);
    // Listed before the registry is told, so a listener that looks the id up during its callback
    // finds the entry.
    m_Devices.push_back(entry);
    XRInputSubsystemRegistry::Get().OnDeviceConnected(entry);
}

void XRInputSubsystem::Disconnect(uint32_t deviceId)
{
    // The plug-in knows only its 32-bit id, so the low halves are compared. A disconnect for an
    // unknown device falls through and is ignored.
    auto it = std::find_if(m_Devices.begin(), m_Devices.end(),
                           [deviceId](XRInputDeviceEntry* e) { return uint32_t(e->definition.deviceId) == deviceId; });
    if (it == m_Devices.end())
        return;
    XRInputDeviceEntry* entry = *it;
    // The order matters: listeners are told while the entry is alive and listed, then it is
    // unlisted, then deleted. The pointer was saved first because erasing invalidates the
    // iterator.
    XRInputSubsystemRegistry::Get().OnDeviceDisconnected(entry);
    m_Devices.erase(it);
    delete entry;
}

void XRInputSubsystem::Update(uint32_t updateType)
{
    // Devices come and go only in the dynamic update; the before-render update just reads the
    // states of the same set again.
    if (updateType == kKolviXRInputUpdateTypeDynamic)
    {
        // Runs before the queue is drained, so devices the provider announces from inside this
        // call connect in the same update.
        m_Provider.Update(Handle(), m_Provider.userData);
        while (AtomicNode* node = m_PendingChanges->Dequeue())
        {
            // Both values are read out before the node goes back to the free queue, since another
            // thread may pick it up and overwrite it immediately.
            const uint32_t deviceId = uint32_t(reinterpret_cast<uintptr_t>(node->data[0]));
            const auto change = DeviceChange(uint32_t(reinterpret_cast<uintptr_t>(node->data[1])));
            m_FreeNodes->Enqueue(node);
            if (change == DeviceChange::kDisconnect)
                Disconnect(deviceId);
            else
                Connect(deviceId);
        }
    }
    // Comes after the changes, so a device connected in this update already has its state read
    // when listeners get OnUpdate. The provider is given back its own 32-bit id, the low half.
    for (XRInputDeviceEntry* entry : m_Devices)
        m_Provider.ReadDeviceState(Handle(), m_Provider.userData, uint32_t(entry->definition.deviceId), updateType,
                                   &entry->currentState);
}

int32_t XRInputSubsystem::SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer, uint32_t size)
{
    if (m_Provider.DeviceCommand == nullptr)
        return kKolviXRInputResultFailure;
    // Unlike the describe and read callbacks, this one receives the full 64-bit id.
    return m_Provider.DeviceCommand(Handle(), m_Provider.userData, command, deviceId, buffer, size);
}

XRInputDeviceEntry* XRInputSubsystem::GetDevice(uint64_t deviceId)
{
    // Both sides are widened to a signed 64-bit value so that index -1 matches nothing: the high
    // half is at most 4294967295 and never becomes -1. A subsystem without a slot therefore finds
    // no device here.
    if (int64_t(deviceId >> 32) != int64_t(m_RegistryIndex))
        return nullptr;
    return FindDevice(deviceId);
}

std::vector<uint64_t> XRInputSubsystem::GetDeviceIds() const
{
    std::vector<uint64_t> ids;
    ids.reserve(m_Devices.size());
    for (const XRInputDeviceEntry* entry : m_Devices)
        ids.push_back(entry->definition.deviceId);
    return ids;
}

XRInputDeviceEntry* XRInputSubsystem::FindDevice(uint64_t deviceId)
{
    // Ignores the high half, so it serves Connect, which has only the plug-in's id, as well as the
    // registry, which has already picked the subsystem by slot.
    for (XRInputDeviceEntry* entry : m_Devices)
        if (uint32_t(entry->definition.deviceId) == uint32_t(deviceId))
            return entry;
    return nullptr;
}

const char* XRInputSubsystem::GetDescriptorId() const
{
    // The pointer refers to the descriptor's own string, so it is good only while the descriptor
    // exists and its id is unchanged.
    return descriptor != nullptr ? descriptor->id.c_str() : nullptr;
}

int32_t XRInputSubsystem::TryGetDeviceStateAtTime(uint64_t deviceId, uint64_t time)
{
    // The full 64-bit id: a device of any registry slot is found, not only slot 0's.
    XRInputDeviceEntry* entry = GetDevice(deviceId);
    if (entry == nullptr)
        return kKolviXRInputResultInvalidArgument;
    // The plug-in sets this flag through the definition while describing the device; without it
    // the provider is not asked at all.
    if (!entry->definition.canQueryForDeviceStateAtTime)
        return kKolviXRInputResultNotSupported;
    if (m_Provider.ReadDeviceStateAtTime == nullptr)
        return kKolviXRInputResultFailure;
    // The answer goes into timeQueryState, so a query about another moment does not disturb the
    // currentState read by the regular updates.
    return m_Provider.ReadDeviceStateAtTime(Handle(), m_Provider.userData, time, uint32_t(deviceId),
                                            &entry->timeQueryState);
}

// ---------------------------------------------------------------------------------------
// The registry.

XRInputSubsystemRegistry& XRInputSubsystemRegistry::Get()
{
    if (g_InputRegistry == nullptr)
        g_InputRegistry = KOLVI_NEW(XRInputSubsystemRegistry, kMemVR)();
    return *g_InputRegistry;
}

void XRInputSubsystemRegistry::Destroy()
{
    if (g_InputRegistry == nullptr)
        return;
    // The registry was made by KOLVI_NEW with the kMemVR label, so it is destroyed by hand and
    // freed under that label. The pointer is cleared last, after which listeners that are still
    // alive skip their removal.
    g_InputRegistry->~XRInputSubsystemRegistry();
    MemFree(g_InputRegistry, kMemVR);
    g_InputRegistry = nullptr;
}

XRInputSubsystemRegistry::XRInputSubsystemRegistry()
{
    // g_InputRegistry is still null while this runs, so nothing here may go through Get, which
    // would start a second registry. The per-frame hooks wait until AddSubsystem has something to
    // update.
    GlobalCallbacks& global = GlobalCallbacks::Get();
    RegisterInputHookOnce(global.domainReloaded, &RegistryReset);
    RegisterInputHookOnce(global.playerWillShutdown, &RegistryReset);
}

XRInputSubsystemRegistry::~XRInputSubsystemRegistry()
{
    // Only callbacks that already exist are unhooked, and a null result means there is nothing to
    // remove.
    if (XREngineCallbacks* callbacks = XREngineCallbacks::Existing())
    {
        UnregisterInputHook(callbacks->update, &RegistryDynamicUpdate);
        UnregisterInputHook(callbacks->frameStarted, &RegistryBeforeRenderUpdate);
    }
    GlobalCallbacks& global = GlobalCallbacks::Get();
    UnregisterInputHook(global.domainReloaded, &RegistryReset);
    UnregisterInputHook(global.playerWillShutdown, &RegistryReset);
}

int32_t XRInputSubsystemRegistry::AddSubsystem(IXRInputSubsystem* subsystem)
{
    if (subsystem == nullptr)
        return -1;
    // The updates ride on the XR engine callbacks of the moment (tests make fresh ones).
    XREngineCallbacks& callbacks = XREngineCallbacks::Get();
    RegisterInputHookOnce(callbacks.update, &RegistryDynamicUpdate);
    RegisterInputHookOnce(callbacks.frameStarted, &RegistryBeforeRenderUpdate);
    // The first empty slot is reused before the list grows. With slots 0 and 2 taken and 1 empty,
    // the new subsystem gets 1 and the others keep their numbers.
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i] == nullptr)
        {
            m_Subsystems[i] = subsystem;
            return int32_t(i);
        }
    m_Subsystems.push_back(subsystem);
    return int32_t(m_Subsystems.size() - 1);
}

void XRInputSubsystemRegistry::RemoveSubsystem(int32_t slot)
{
    // The slot is emptied, not erased: erasing would shift later subsystems down, and the slot
    // numbers inside their device ids would then point at the wrong one.
    if (slot >= 0 && size_t(slot) < m_Subsystems.size())
        m_Subsystems[size_t(slot)] = nullptr;
}

void XRInputSubsystemRegistry::OnDeviceConnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    if (std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), id) != m_ConnectedDeviceIds.end())
        return;
    // Recorded before the loop, so a listener constructed during it finds this device when it
    // replays; being absent from the copied list, it is not told a second time.
    m_ConnectedDeviceIds.push_back(id);
    // A listener may go while others are told: walk a copy.
    const XRArray<IXRInputSubsystemListener*> listeners = m_Listeners;
    for (IXRInputSubsystemListener* listener : listeners)
        listener->OnDeviceConnected(entry);
}

void XRInputSubsystemRegistry::OnDeviceDisconnected(XRInputDeviceEntry* entry)
{
    const uint64_t id = entry->definition.deviceId;
    auto it = std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), id);
    // An id that is not recorded was never announced or has already been withdrawn, so listeners
    // get one disconnection for each connection.
    if (it == m_ConnectedDeviceIds.end())
        return;
    const XRArray<IXRInputSubsystemListener*> listeners = m_Listeners;
    for (IXRInputSubsystemListener* listener : listeners)
        listener->OnDeviceDisconnected(entry);
    // Searched again because a callback may have changed the list, which would leave the earlier
    // iterator invalid.
    it = std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), id);
    if (it != m_ConnectedDeviceIds.end())
        m_ConnectedDeviceIds.erase(it);
}

void XRInputSubsystemRegistry::AddListener(IXRInputSubsystemListener* listener)
{
    // A listener is held once, so registering it again does not double its callbacks.
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void XRInputSubsystemRegistry::RemoveListener(IXRInputSubsystemListener* listener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it != m_Listeners.end())
        m_Listeners.erase(it);
}

XRInputDeviceEntry* XRInputSubsystemRegistry::GetDevice(uint64_t deviceId) const
{
    // The high half selects the subsystem and the low half the device: 0x0000000200000007 is
    // device 7 of slot 2. A slot that is out of range or empty gives null.
    const uint64_t slot = deviceId >> 32;
    if (slot >= m_Subsystems.size() || m_Subsystems[size_t(slot)] == nullptr)
        return nullptr;
    return m_Subsystems[size_t(slot)]->FindDevice(deviceId);
}

int32_t XRInputSubsystemRegistry::SendDeviceCommand(uint32_t command, uint64_t deviceId, void* buffer,
                                                    uint32_t size) const
{
    const uint64_t slot = deviceId >> 32;
    // A command for a slot with no subsystem fails here; whether the device itself exists is left
    // to the provider to judge.
    if (slot >= m_Subsystems.size() || m_Subsystems[size_t(slot)] == nullptr)
        return kKolviXRInputResultFailure;
    return m_Subsystems[size_t(slot)]->SendDeviceCommand(command, deviceId, buffer, size);
}

void XRInputSubsystemRegistry::Update(uint32_t updateType)
{
    // Walks by index and tests size and slot on each step, because provider code called from here
    // may add or remove subsystems, and growth would invalidate iterators.
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i] != nullptr)
            m_Subsystems[i]->Update(updateType);
    // Listeners run after all subsystems, so each of them sees states from this update whichever
    // device it reads. The copy is taken only now and includes listeners added during the loop
    // above.
    const XRArray<IXRInputSubsystemListener*> listeners = m_Listeners;
    for (IXRInputSubsystemListener* listener : listeners)
        listener->OnUpdate(updateType);
}

void XRInputSubsystemRegistry::Reset()
{
    // Only passes the reset on; the registry's subsystems, device ids and listeners stay as they
    // are.
    const XRArray<IXRInputSubsystemListener*> listeners = m_Listeners;
    for (IXRInputSubsystemListener* listener : listeners)
        listener->OnReset();
}

// ---------------------------------------------------------------------------------------
// Listeners.

IXRInputSubsystemListener::IXRInputSubsystemListener()
{
    // Only registers. The derived part is not built yet and its overrides cannot be reached from
    // here, which is why replaying earlier devices is a separate step for the concrete
    // constructor.
    XRInputSubsystemRegistry::Get().AddListener(this);
}

IXRInputSubsystemListener::~IXRInputSubsystemListener()
{
    // Get would create a new registry for a listener that outlives the old one, so the pointer is
    // tested instead.
    if (g_InputRegistry != nullptr)
        g_InputRegistry->RemoveListener(this);
}

void IXRInputSubsystemListener::ReplayConnectedDevices()
{
    XRInputSubsystemRegistry& registry = XRInputSubsystemRegistry::Get();
    // Copied because OnDeviceConnected may lead to changes in the registry's list while it is
    // being walked.
    const XRArray<uint64_t> ids = registry.GetConnectedDeviceIds();
    // Calls this listener's own callback and not the registry's, so other listeners are not told
    // again. An id whose device can no longer be found is skipped.
    for (uint64_t id : ids)
        if (XRInputDeviceEntry* entry = registry.GetDevice(id))
            OnDeviceConnected(entry);
}
