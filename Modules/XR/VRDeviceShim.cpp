/*
 * Routes the engine's VR device calls through a table of callbacks that can be replaced one at a
 * time. The operation list macro is expanded three times here: into forwarders that call the
 * wrapped device, into the default table that holds them, and into the device class that looks up
 * the active table. Activation builds the tables, remembers the registered device and takes its
 * place; deactivation undoes this in an order that never leaves a freed shim registered. The
 * wrapped device and the shim are unlocked globals.
 */
#include "Modules/XR/VRDeviceShim.h"

#include "Modules/XR/RegisteredVRDevice.h"

#include <algorithm>

namespace
{
    // The device registered when the shim activated; every default entry forwards to it.
    IVRDevice* g_WrappedDevice = nullptr;
    IVRDeviceShim* g_Shim = nullptr;

// The second macro is needed to strip the parentheses from the parameter list, so that the unused
// user data pointer can stand before the parameters; __VA_OPT__ drops the comma when an operation
// has none.
#define KOLVI_VR_SHIM_FORWARDER_ROW(ret, name, params, args, cv, byDefault, fallback)                                  \
    KOLVI_VR_SHIM_FORWARDER_(ret, name, args, fallback, KOLVI_VR_SHIM_UNPACK params)
#define KOLVI_VR_SHIM_FORWARDER_(ret, name, args, fallback, ...)                                                       \
    ret ShimForward##name(void* __VA_OPT__(, ) __VA_ARGS__)                                                            \
    {                                                                                                                  \
        if (IVRDevice* wrapped = g_WrappedDevice)                                                                      \
            return wrapped->name args;                                                                                 \
        return fallback;                                                                                               \
    }
    KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_SHIM_FORWARDER_ROW)
#undef KOLVI_VR_SHIM_FORWARDER_ROW
#undef KOLVI_VR_SHIM_FORWARDER_

    void FillDefaults(VRDeviceShimCallback* table)
    {
// Defaults carry null user data, which counts when the active table is compared with this one.
#define KOLVI_VR_SHIM_DEFAULT_ROW(ret, name, params, args, cv, byDefault, fallback)                                    \
    table[static_cast<int>(VRDeviceOperation::name)] =                                                                 \
        VRDeviceShimEntry<VRDeviceOperation::name>(&ShimForward##name, nullptr);
        KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_SHIM_DEFAULT_ROW)
#undef KOLVI_VR_SHIM_DEFAULT_ROW
    }
} // namespace

// Each operation loads its entry and calls it with the entry's user data first.
class VRDeviceShim final : public IVRDevice
{
  public:
    KOLVI_XR_COUNTED_UNDER_VR

    explicit VRDeviceShim(const VRDeviceShimCallback* table) : m_Table(table) {}

// The entry is looked up on every call, so a replaced callback takes effect from the next call.
// The cast restores the signature that VRDeviceShimEntry erased; calling through another type
// would be undefined.
#define KOLVI_VR_SHIM_CALL_ROW(ret, name, params, args, cv, byDefault, fallback)                                       \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        const VRDeviceShimCallback& entry = m_Table[static_cast<int>(VRDeviceOperation::name)];                        \
        const auto function =                                                                                          \
            reinterpret_cast<typename VRDeviceShimSignature<VRDeviceOperation::name>::Type>(entry.function);           \
        return KOLVI_VR_SHIM_CALL_(function, entry.userData, KOLVI_VR_SHIM_UNPACK args);                               \
    }
// May follow the macro that uses it, because both are expanded only at the list below.
#define KOLVI_VR_SHIM_CALL_(function, userData, ...) function(userData __VA_OPT__(, ) __VA_ARGS__)
    KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_SHIM_CALL_ROW)
#undef KOLVI_VR_SHIM_CALL_ROW
#undef KOLVI_VR_SHIM_CALL_

  private:
    // Not owned: it points into the active table, which has to outlive this object.
    const VRDeviceShimCallback* m_Table;
};

IVRDeviceShim& IVRDeviceShim::Get()
{
    // Making the object activates nothing; the registered device stays in place until the first
    // SetCallback.
    if (g_Shim == nullptr)
        g_Shim = new IVRDeviceShim();
    return *g_Shim;
}

IVRDeviceShim* IVRDeviceShim::Existing()
{
    return g_Shim;
}

void IVRDeviceShim::Destroy()
{
    delete g_Shim;
    g_Shim = nullptr;
}

IVRDeviceShim::IVRDeviceShim() = default;

IVRDeviceShim::~IVRDeviceShim()
{
    // Shutdown: the engine's slot is left as it stands unless it still names our shim.
    if (m_Shim != nullptr && GetRegisteredVRDevice() == m_Shim.get())
        SetRegisteredVRDevice(nullptr);
    // A global, so it would otherwise outlive this object and keep naming a device.
    g_WrappedDevice = nullptr;
}

void IVRDeviceShim::Activate()
{
    m_DefaultTable = std::make_unique<VRDeviceShimCallback[]>(kVRDeviceOperationCount);
    FillDefaults(m_DefaultTable.get());
    m_ActiveTable = std::make_unique<VRDeviceShimCallback[]>(kVRDeviceOperationCount);
    // Starts as a copy of the defaults, so overriding one operation leaves the others forwarding.
    std::copy_n(m_DefaultTable.get(), kVRDeviceOperationCount, m_ActiveTable.get());
    m_Shim = std::make_unique<VRDeviceShim>(m_ActiveTable.get());
    // Read before the shim is registered; afterwards the slot would name the shim, and its
    // forwarders would call themselves without end. Null is allowed and makes the forwarders
    // answer their fallbacks.
    g_WrappedDevice = GetRegisteredVRDevice();
    SetRegisteredVRDevice(m_Shim.get());
}

void IVRDeviceShim::Deactivate()
{
    // The earlier device, or null, goes back first, so the slot no longer names the shim when it
    // is freed. The shim then goes before the table it points into.
    SetRegisteredVRDevice(g_WrappedDevice);
    g_WrappedDevice = nullptr;
    m_Shim.reset();
    m_ActiveTable.reset();
    m_DefaultTable.reset();
}

void IVRDeviceShim::SetCallback(VRDeviceOperation op, VRDeviceShimCallback entry)
{
    const int index = static_cast<int>(op);
    // Checked before activation, so an operation out of range, Count included, does not switch the
    // shim on.
    if (index < 0 || index >= kVRDeviceOperationCount)
        return;
    if (!IsShimActive())
        Activate();
    m_ActiveTable[index] = entry;
}

void IVRDeviceShim::ResetCallback(VRDeviceOperation op)
{
    const int index = static_cast<int>(op);
    if (!IsShimActive() || index < 0 || index >= kVRDeviceOperationCount)
        return;
    m_ActiveTable[index] = m_DefaultTable[index];
    // With two operations overridden, resetting the first leaves the shim active and resetting the
    // second ends it. Only this method makes the comparison: installing an entry equal to the
    // default through SetCallback leaves the shim registered.
    if (std::equal(m_ActiveTable.get(), m_ActiveTable.get() + kVRDeviceOperationCount, m_DefaultTable.get()))
        Deactivate();
}

IVRDevice* IVRDeviceShim::GetWrappedDevice() const
{
    return g_WrappedDevice;
}

IVRDevice* GetUnshimmedVRDevice()
{
    IVRDevice* registered = GetRegisteredVRDevice();
    // An empty slot answers null even while the shim is active, rather than the wrapped device.
    if (registered != nullptr && g_Shim != nullptr && g_Shim->IsShimActive())
        return g_WrappedDevice;
    return registered;
}
