#pragma once
// The twelve kinds of XR subsystem: each a descriptor class with the manifest keys of its
// own and a subsystem class. What a kind does beyond the common lifecycle lives with the
// kind; here each is known by its array key, the name its elements are read under, its
// interface identifier and its managed-class slots.
//
// Threading: main thread only.

#include "Modules/XR/XRSubsystem.h"

// Publishes the table of a kind whose own functions are not built: RegisterLifecycleProvider
// alone.
void RegisterXRLifecycleOnlyInterface(const KolviInterfaceGUID& guid);

template <XRManagedClassSlot Slot> class XRKindSubsystem : public XRSubsystem
{
  public:
    XRManagedClassSlot GetManagedClassSlot() const override { return Slot; }
};

// Self names kArrayKey, kElementTypeName, kInterfaceGUID and kDescriptorSlot.
template <class Self, class Subsystem> class XRKindDescriptor : public XRSubsystemDescriptor
{
  public:
    XRSubsystem* CreateInstance() override { return new Subsystem(); }
    XRJsonObject* ReadManifest(const char* text) override { return new XRKindJsonObject<Self>(text, Self::kArrayKey); }
    XRJsonObject* ReadManifestFrom(JSONRead& reader) override
    {
        return new XRKindJsonObject<Self>(reader, Self::kArrayKey);
    }
    XRManagedClassSlot GetManagedClassSlot() const override { return Self::kDescriptorSlot; }
    void RegisterProviderInterface() override { RegisterXRLifecycleOnlyInterface(Self::kInterfaceGUID); }
    const char* GetManifestArrayKey() const override { return Self::kArrayKey; }
};

#define KOLVI_XR_KIND_CONSTANTS(Key, ElementName, Guid, Slot)                                                          \
    static constexpr const char* kArrayKey = Key;                                                                      \
    static constexpr const char* kElementTypeName = ElementName;                                                       \
    static constexpr KolviInterfaceGUID kInterfaceGUID = Guid;                                                         \
    static constexpr XRManagedClassSlot kDescriptorSlot = XRManagedClassSlot::Slot;

using XRCameraSubsystem = XRKindSubsystem<XRManagedClassSlot::kCameraSubsystem>;
class XRCameraSubsystemDescriptor : public XRKindDescriptor<XRCameraSubsystemDescriptor, XRCameraSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("cameras", "XRCameraSubsystemDescriptor", kKolviXRCameraInterfaceGUID,
                            kCameraSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    bool providesAverageBrightness = false;
    bool providesAverageColorTemperature = false;
    bool providesProjectionMatrix = false;
    bool providesDisplayMatrix = false;
    bool providesTimestamp = false;
};

using XRDepthSubsystem = XRKindSubsystem<XRManagedClassSlot::kDepthSubsystem>;
class XRDepthSubsystemDescriptor : public XRKindDescriptor<XRDepthSubsystemDescriptor, XRDepthSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("depths", "XRDepthSubsystemDescriptor", kKolviXRDepthInterfaceGUID,
                            kDepthSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    bool supportsFeaturePoints = false;
};

using XRDisplaySubsystem = XRKindSubsystem<XRManagedClassSlot::kDisplaySubsystem>;
class XRDisplaySubsystemDescriptor : public XRKindDescriptor<XRDisplaySubsystemDescriptor, XRDisplaySubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("displays", "XRDisplaySubsystemDescriptor", kKolviXRDisplayInterfaceGUID,
                            kDisplaySubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindDisplay; }
    bool splashScreenIsWorldLocked = false;
    bool disablesLegacyVr = false;
};

using XRExampleSubsystem = XRKindSubsystem<XRManagedClassSlot::kExampleSubsystem>;
class XRExampleSubsystemDescriptor : public XRKindDescriptor<XRExampleSubsystemDescriptor, XRExampleSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("examples", "XRExampleSubsystemDescriptor", kKolviXRExampleInterfaceGUID,
                            kExampleSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindInput; }
    bool supportsEditorMode = false;
    bool disableBackbufferMSAA = false;
    bool stereoscopicBackbuffer = false;
    bool usePBufferEGL = false;
};

using XRExperienceSubsystem = XRKindSubsystem<XRManagedClassSlot::kExperienceSubsystem>;
class XRExperienceSubsystemDescriptor : public XRKindDescriptor<XRExperienceSubsystemDescriptor, XRExperienceSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("experience", "XRExperienceSubsystemDescriptor", kKolviXRExperienceInterfaceGUID,
                            kExperienceSubsystemDescriptor)
};

using XRGestureSubsystem = XRKindSubsystem<XRManagedClassSlot::kGestureSubsystem>;
class XRGestureSubsystemDescriptor : public XRKindDescriptor<XRGestureSubsystemDescriptor, XRGestureSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("gestures", "XRGestureSubsystemDescriptor", kKolviXRGestureInterfaceGUID,
                            kGestureSubsystemDescriptor)
    void ReadOwnKeys(JSONRead& reader) override;
    uint32_t GetLegacyKindBits() const override { return kXRLegacyKindInput; }
    core::string linkedInputSubsystemId;
};

// The input kind's subsystem does work of its own (Subsystems/Input/XRInputSubsystem.h); its
// descriptor makes one and publishes the input tables.
class XRInputSubsystem;
class XRInputSubsystemDescriptor : public XRSubsystemDescriptor
{
  public:
    KOLVI_XR_KIND_CONSTANTS("inputs", "XRInputSubsystemDescriptor", kKolviXRInputInterfaceGUID,
                            kInputSubsystemDescriptor)
    XRSubsystem* CreateInstance() override;
    XRJsonObject* ReadManifest(const char* text) override;
    XRJsonObject* ReadManifestFrom(JSONRead& reader) override;
    XRManagedClassSlot GetManagedClassSlot() const override { return kDescriptorSlot; }
    void RegisterProviderInterface() override;
    const char* GetManifestArrayKey() const override { return kArrayKey; }
    void ReadOwnKeys(JSONRead& reader) override;
    bool disablesLegacyInput = false;
};

using MeshSubsystem = XRKindSubsystem<XRManagedClassSlot::kMeshSubsystem>;
class MeshSubsystemDescriptor : public XRKindDescriptor<MeshSubsystemDescriptor, MeshSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("meshings", "XRMeshSubsystemDescriptor", kKolviXRMeshingInterfaceGUID,
                            kMeshSubsystemDescriptor)
};

using XRPlaneSubsystem = XRKindSubsystem<XRManagedClassSlot::kPlaneSubsystem>;
class XRPlaneSubsystemDescriptor : public XRKindDescriptor<XRPlaneSubsystemDescriptor, XRPlaneSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("planes", "XRPlaneSubsystemDescriptor", kKolviXRPlaneInterfaceGUID,
                            kPlaneSubsystemDescriptor)
};

using XRRaycastSubsystem = XRKindSubsystem<XRManagedClassSlot::kRaycastSubsystem>;
class XRRaycastSubsystemDescriptor : public XRKindDescriptor<XRRaycastSubsystemDescriptor, XRRaycastSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("raycasts", "XRRaycastSubsystemDescriptor", kKolviXRRaycastInterfaceGUID,
                            kRaycastSubsystemDescriptor)
};

using XRReferencePointSubsystem = XRKindSubsystem<XRManagedClassSlot::kReferencePointSubsystem>;
class XRReferencePointSubsystemDescriptor
    : public XRKindDescriptor<XRReferencePointSubsystemDescriptor, XRReferencePointSubsystem>
{
  public:
    KOLVI_XR_KIND_CONSTANTS("referencePoints", "XRReferencePointSubsystemDescriptor",
                            kKolviXRReferencePointInterfaceGUID, kReferencePointSubsystemDescriptor)
};

// The session kind gives its provider fixed points of every frame and of pause and resume
// (Subsystems/Session/XRSessionSubsystem.h).
class XRSessionSubsystem;
class XRSessionSubsystemDescriptor : public XRSubsystemDescriptor
{
  public:
    KOLVI_XR_KIND_CONSTANTS("sessions", "XRSessionSubsystemDescriptor", kKolviXRSessionInterfaceGUID,
                            kSessionSubsystemDescriptor)
    XRSubsystem* CreateInstance() override;
    XRJsonObject* ReadManifest(const char* text) override;
    XRJsonObject* ReadManifestFrom(JSONRead& reader) override;
    XRManagedClassSlot GetManagedClassSlot() const override { return kDescriptorSlot; }
    void RegisterProviderInterface() override;
    const char* GetManifestArrayKey() const override { return kArrayKey; }
};

#undef KOLVI_XR_KIND_CONSTANTS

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
