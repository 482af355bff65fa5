#pragma once
// The twelve kinds of XR subsystem: each a descriptor class with the manifest keys of its
// own and a subsystem class. What a kind does beyond the common lifecycle lives with the
// kind; here each is known by its array key, the name its elements are read under, its
// interface identifier and its managed-class slots.
//
// Threading: main thread only.

#include "Modules/XR/XRSubsystem.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

// Publishes the table of a kind whose own functions are not built: RegisterLifecycleProvider
// alone.
void RegisterXRLifecycleOnlyInterface(const KolviInterfaceGUID& guid);
// RegisterLifecycleProvider as every kind's table hands it to plug-ins.
int32_t RegisterXRLifecycleProviderEntry(const char* pluginName, const char* id,
                                         const KolviLifecycleProvider* provider);

// The subsystem a plug-in's handle names (handles are XRSubsystem addresses); null for null.
template <class Kind> Kind* XRKindFromHandle(KolviSubsystemHandle handle)
{
    return handle == nullptr ? nullptr : static_cast<Kind*>(static_cast<XRSubsystem*>(handle));
}

template <XRManagedClassSlot Slot> class XRKindSubsystem : public XRSubsystem
{
  public:
    XRManagedClassSlot GetManagedClassSlot() const override { return Slot; }
};

// Self names kArrayKey, kElementTypeName, kInterfaceGUID and kDescriptorSlot. A kind that
// does work of its own derives from this and defines CreateInstance and
// RegisterProviderInterface beside its subsystem class (under Subsystems/).
template <class Self> class XRKindDescriptorBase : public XRSubsystemDescriptor
{
  public:
    XRJsonObject* ReadManifest(const char* text) override { return new XRKindJsonObject<Self>(text, Self::kArrayKey); }
    XRJsonObject* ReadManifestFrom(JSONRead& reader) override
    {
        return new XRKindJsonObject<Self>(reader, Self::kArrayKey);
    }
    XRManagedClassSlot GetManagedClassSlot() const override { return Self::kDescriptorSlot; }
    const char* GetManifestArrayKey() const override { return Self::kArrayKey; }
};

// A kind whose own functions are not built: the common lifecycle only.
template <class Self, class Subsystem> class XRKindDescriptor : public XRKindDescriptorBase<Self>
{
  public:
    XRSubsystem* CreateInstance() override { return new Subsystem(); }
    void RegisterProviderInterface() override { RegisterXRLifecycleOnlyInterface(Self::kInterfaceGUID); }
};

// The declarations a kind with work of its own adds to its descriptor.
#define KOLVI_XR_OWN_KIND()                                                                                            \
    XRSubsystem* CreateInstance() override;                                                                            \
    void RegisterProviderInterface() override;

#define KOLVI_XR_KIND_CONSTANTS(Key, ElementName, Guid, Slot)                                                          \
    static constexpr const char* kArrayKey = Key;                                                                      \
    static constexpr const char* kElementTypeName = ElementName;                                                       \
    static constexpr KolviInterfaceGUID kInterfaceGUID = Guid;                                                         \
    static constexpr XRManagedClassSlot kDescriptorSlot = XRManagedClassSlot::Slot;

// The camera and depth kinds (Subsystems/Sensing/XRCameraAndDepth.h).
class XRCameraSubsystem;
class XRCameraSubsystemDescriptor : public XRKindDescriptorBase<XRCameraSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("cameras", "XRCameraSubsystemDescriptor", kKolviXRCameraInterfaceGUID,
                            kCameraSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    bool providesAverageBrightness = false;
    bool providesAverageColorTemperature = false;
    bool providesProjectionMatrix = false;
    bool providesDisplayMatrix = false;
    bool providesTimestamp = false;
};

class XRDepthSubsystem;
class XRDepthSubsystemDescriptor : public XRKindDescriptorBase<XRDepthSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("depths", "XRDepthSubsystemDescriptor", kKolviXRDepthInterfaceGUID,
                            kDepthSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    bool supportsFeaturePoints = false;
};

// The display kind (Subsystems/Display/XRDisplaySubsystem.h).
class XRDisplaySubsystem;
// While the registry holds it, the display's descriptor is the process-wide VR device
// initialisation: devices are loaded through the subsystem manager instead (loading and
// enabling only warn), and the supported devices are the registry's descriptors.
class XRDisplaySubsystemDescriptor : public XRKindDescriptorBase<XRDisplaySubsystemDescriptor>,
                                     public IVRDeviceInitialization
{
  public:
    XRDisplaySubsystemDescriptor() = default;
    ~XRDisplaySubsystemDescriptor() override;
    XRDisplaySubsystemDescriptor(const XRDisplaySubsystemDescriptor&) = default;
    XRDisplaySubsystemDescriptor& operator=(const XRDisplaySubsystemDescriptor&) = default;
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("displays", "XRDisplaySubsystemDescriptor", kKolviXRDisplayInterfaceGUID,
                            kDisplaySubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindDisplay; }
    void OnAdded() override;
    void OnRemoved() override;
    void LoadDevice(const std::vector<core::string>& names) override;
    void GetSupportedDevices(std::vector<core::string>& devices) const override;
    void SetEnabled(bool enabled) override;
    bool splashScreenIsWorldLocked = false;
    bool disablesLegacyVr = false;
};

class XRExampleSubsystem;
class XRExampleSubsystemDescriptor : public XRKindDescriptorBase<XRExampleSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("examples", "XRExampleSubsystemDescriptor", kKolviXRExampleInterfaceGUID,
                            kExampleSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindInput; }
    bool supportsEditorMode = false;
    bool disableBackbufferMSAA = false;
    bool stereoscopicBackbuffer = false;
    bool usePBufferEGL = false;
};

class XRExperienceSubsystem;
class XRExperienceSubsystemDescriptor : public XRKindDescriptorBase<XRExperienceSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("experience", "XRExperienceSubsystemDescriptor", kKolviXRExperienceInterfaceGUID,
                            kExperienceSubsystemDescriptor)
};

class XRGestureSubsystem;
class XRGestureSubsystemDescriptor : public XRKindDescriptorBase<XRGestureSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("gestures", "XRGestureSubsystemDescriptor", kKolviXRGestureInterfaceGUID,
                            kGestureSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindInput; }
    core::string linkedInputSubsystemId;
};

// The input kind's subsystem does work of its own (Subsystems/Input/XRInputSubsystem.h); its
// descriptor makes one and publishes the input tables.
class XRInputSubsystem;
class XRInputSubsystemDescriptor : public XRKindDescriptorBase<XRInputSubsystemDescriptor>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("inputs", "XRInputSubsystemDescriptor", kKolviXRInputInterfaceGUID,
                            kInputSubsystemDescriptor)
    KOLVI_XR_OWN_KIND()
    void ReadOwnKeys(JSONRead& reader) override;
    bool disablesLegacyInput = false;
};

// The meshing kind (Subsystems/Meshing/XRMeshingSubsystem.h).
class XRMeshingSubsystem;
class MeshSubsystemDescriptor : public XRKindDescriptorBase<MeshSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("meshings", "XRMeshSubsystemDescriptor", kKolviXRMeshingInterfaceGUID,
                            kMeshSubsystemDescriptor)
};

class XRPlaneSubsystem;
class XRPlaneSubsystemDescriptor : public XRKindDescriptorBase<XRPlaneSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("planes", "XRPlaneSubsystemDescriptor", kKolviXRPlaneInterfaceGUID,
                            kPlaneSubsystemDescriptor)
};

class XRRaycastSubsystem;
class XRRaycastSubsystemDescriptor : public XRKindDescriptorBase<XRRaycastSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("raycasts", "XRRaycastSubsystemDescriptor", kKolviXRRaycastInterfaceGUID,
                            kRaycastSubsystemDescriptor)
};

class XRReferencePointSubsystem;
class XRReferencePointSubsystemDescriptor : public XRKindDescriptorBase<XRReferencePointSubsystemDescriptor>
{
  public:
    KOLVI_XR_OWN_KIND()
    KOLVI_XR_KIND_CONSTANTS("referencePoints", "XRReferencePointSubsystemDescriptor",
                            kKolviXRReferencePointInterfaceGUID, kReferencePointSubsystemDescriptor)
};

// The session kind gives its provider fixed points of every frame and of pause and resume
// (Subsystems/Session/XRSessionSubsystem.h).
class XRSessionSubsystem;
class XRSessionSubsystemDescriptor : public XRKindDescriptorBase<XRSessionSubsystemDescriptor>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("sessions", "XRSessionSubsystemDescriptor", kKolviXRSessionInterfaceGUID,
                            kSessionSubsystemDescriptor)
    KOLVI_XR_OWN_KIND()
};

#undef KOLVI_XR_KIND_CONSTANTS
#undef KOLVI_XR_OWN_KIND

// The JSON objects of the kinds, by the names the registry reports.
using XRCameraJsonObject = XRKindJsonObject<XRCameraSubsystemDescriptor>;
using XRDepthJsonObject = XRKindJsonObject<XRDepthSubsystemDescriptor>;
using XRDisplayJsonObject = XRKindJsonObject<XRDisplaySubsystemDescriptor>;
using XRExampleJsonObject = XRKindJsonObject<XRExampleSubsystemDescriptor>;
using XRExperienceJsonObject = XRKindJsonObject<XRExperienceSubsystemDescriptor>;
using XRGestureJsonObject = XRKindJsonObject<XRGestureSubsystemDescriptor>;
using XRInputJsonObject = XRKindJsonObject<XRInputSubsystemDescriptor>;
using XRMeshJsonObject = XRKindJsonObject<MeshSubsystemDescriptor>;
using XRPlaneJsonObject = XRKindJsonObject<XRPlaneSubsystemDescriptor>;
using XRRaycastJsonObject = XRKindJsonObject<XRRaycastSubsystemDescriptor>;
using XRReferencePointJsonObject = XRKindJsonObject<XRReferencePointSubsystemDescriptor>;
using XRSessionJsonObject = XRKindJsonObject<XRSessionSubsystemDescriptor>;
