#pragma once
// The VR device shim: how an XR display subsystem takes over part of the engine's VR device
// interface without the VR device layer knowing of it. From the first overridden operation
// on, a VRDeviceShim is registered as the engine's IVRDevice; each of its operations calls
// its entry of a callback table. Entries nobody overrode forward to the device that was
// registered before (the wrapped device), or answer the interface's fallback when there was
// none. When every entry is its default again, the wrapped device is registered back.
//
// Contract:
// - SetCallback(op, entry) activates the shim when it is inactive, then installs the entry.
// - ResetCallback(op) puts the default back and deactivates the shim once the whole table
//   equals the defaults (function and user data); inactive, it does nothing.
// - GetUnshimmedVRDevice: the wrapped device while the shim is active and a device was
//   registered, else the registered device; the VR device layer reaches its own object
//   through it, never the shim.
// - At shutdown the shim is freed without registering the wrapped device again.
// Threading: main thread; the table is not locked, and a render-thread caller reads the
// entries as they stand.

#include "Modules/XR/XRMemory.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <cstddef>
#include <memory>

// One index per operation of IVRDevice, in its slot order.
enum class VRDeviceOperation : int
{
#define KOLVI_VR_SHIM_INDEX(ret, name, params, args, cv, byDefault, fallback) name,
    KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_SHIM_INDEX)
#undef KOLVI_VR_SHIM_INDEX
        Count
};
inline constexpr int kVRDeviceOperationCount = static_cast<int>(VRDeviceOperation::Count);

// A table entry: the function receives the user data first, then the operation's own
// arguments, and returns the operation's result. It is stored untyped; VRDeviceShimEntry
// builds an entry with the operation's own signature checked at compile time.
struct VRDeviceShimCallback
{
    KOLVI_XR_COUNTED_UNDER_VR

    void (*function)();
    void* userData;

    bool operator==(const VRDeviceShimCallback& other) const
    {
        return function == other.function && userData == other.userData;
    }
};

// The callback signature of each operation: VRDeviceShimSignature<op>::Type.
template <VRDeviceOperation op> struct VRDeviceShimSignature;
#define KOLVI_VR_SHIM_UNPACK(...) __VA_ARGS__
#define KOLVI_VR_SHIM_SIGNATURE_ROW(ret, name, params, args, cv, byDefault, fallback)                                  \
    KOLVI_VR_SHIM_SIGNATURE_(ret, name, params, KOLVI_VR_SHIM_UNPACK params)
#define KOLVI_VR_SHIM_SIGNATURE_(ret, name, params, ...)                                                               \
    template <> struct VRDeviceShimSignature<VRDeviceOperation::name>                                                  \
    {                                                                                                                  \
        using Type = ret (*)(void* userData __VA_OPT__(, ) __VA_ARGS__);                                               \
    };
KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_SHIM_SIGNATURE_ROW)
#undef KOLVI_VR_SHIM_SIGNATURE_ROW
#undef KOLVI_VR_SHIM_SIGNATURE_

template <VRDeviceOperation op>
VRDeviceShimCallback VRDeviceShimEntry(typename VRDeviceShimSignature<op>::Type function, void* userData)
{
    return VRDeviceShimCallback{reinterpret_cast<void (*)()>(function), userData};
}

class VRDeviceShim;

class IVRDeviceShim
{
  public:
    KOLVI_XR_COUNTED_UNDER_VR

    static IVRDeviceShim& Get();
    // The process's shim, null when none was made or it was freed.
    static IVRDeviceShim* Existing();
    // Frees the process's shim (engine shutdown); the wrapped device is not registered again.
    static void Destroy();

    IVRDeviceShim();
    virtual ~IVRDeviceShim();
    IVRDeviceShim(const IVRDeviceShim&) = delete;
    IVRDeviceShim& operator=(const IVRDeviceShim&) = delete;

    void SetCallback(VRDeviceOperation op, VRDeviceShimCallback entry);
    void ResetCallback(VRDeviceOperation op);
    bool IsShimActive() const { return m_ActiveTable != nullptr; }
    IVRDevice* GetWrappedDevice() const;

  private:
    void Activate();
    void Deactivate();

    std::unique_ptr<VRDeviceShimCallback[]> m_ActiveTable;
    std::unique_ptr<VRDeviceShimCallback[]> m_DefaultTable;
    std::unique_ptr<VRDeviceShim> m_Shim;
};

IVRDevice* GetUnshimmedVRDevice();
