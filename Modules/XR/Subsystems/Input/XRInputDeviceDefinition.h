#pragma once
// One XR input device as its plug-in describes it (name, maker, serial number, role and an
// ordered list of typed features, each with usage names such as "DevicePosition"), the byte
// image of its feature values that the plug-in fills every frame, and the record the engine
// keeps for a connected device. The state's layout follows from the definition alone, so a
// plug-in fills it with plain stores and consumers read a feature by its index.
//
// A rejected definition call leaves the definition unchanged, logs a warning without a stack
// trace where it has a message, and answers 2 (the feature-adding calls the unset index).
// State writers check the slot's size, never the feature's type.
//
// Threading: main thread, inside the XR input update; no locks.

#include "Modules/XR/XRInputPluginInterface.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

struct XRInputFeatureUsage
{
    XRInputFeatureUsage() = default;
    explicit XRInputFeatureUsage(const char* usageName);
    core::string name;
    uint32_t hash = 0;
    // Usages compare by hash only.
    bool operator==(const XRInputFeatureUsage& other) const { return hash == other.hash; }
};

struct XRInputFeature
{
    core::string name;
    uint32_t featureType = kKolviXRInputFeatureTypeUnset;
    std::vector<XRInputFeatureUsage> usages;
    uint32_t customSize = kKolviXRInputUnset;
};

// What a definition exposes to the plug-in, in table order.
class IKolviXRInputDeviceDefinition
{
  public:
    virtual ~IKolviXRInputDeviceDefinition() = default;
    virtual int32_t SetName(const char* name) = 0;
    virtual int32_t SetRole(uint32_t role) = 0;
    virtual int32_t SetManufacturer(const char* manufacturer) = 0;
    virtual int32_t SetSerialNumber(const char* serialNumber) = 0;
    virtual int32_t SetCanQueryForDeviceStateAtTime(bool value) = 0;
    virtual uint32_t AddFeature(const char* name, uint32_t type) = 0;
    virtual uint32_t AddCustomFeature(const char* name, uint32_t size) = 0;
    virtual uint32_t AddFeatureWithUsage(const char* name, uint32_t type, const char* usage) = 0;
    virtual int32_t AddUsage(uint32_t featureIndex, const char* usage) = 0;
};

struct KolviXRInputDeviceDefinition : public IKolviXRInputDeviceDefinition
{
    int32_t SetName(const char* name) override;
    int32_t SetRole(uint32_t role) override;
    int32_t SetManufacturer(const char* manufacturer) override;
    int32_t SetSerialNumber(const char* serialNumber) override;
    int32_t SetCanQueryForDeviceStateAtTime(bool value) override;
    uint32_t AddFeature(const char* name, uint32_t type) override;
    uint32_t AddCustomFeature(const char* name, uint32_t size) override;
    uint32_t AddFeatureWithUsage(const char* name, uint32_t type, const char* usage) override;
    int32_t AddUsage(uint32_t featureIndex, const char* usage) override;

    core::string deviceName;
    core::string manufacturer;
    core::string serialNumber;
    uint32_t role = kKolviXRInputDeviceRoleUnset;
    bool canQueryForDeviceStateAtTime = false;
    // The registry slot of the subsystem in the high half, the plug-in's own id in the low.
    uint64_t deviceId = 0;
    std::vector<XRInputFeature> features;
};

// A name or text a plug-in passes: not null, and NUL-terminated within 128 bytes.
bool IsValidXRInputName(const char* text);

// The first feature carrying the usage, or the unset index.
int32_t FindFeatureByUsage(const KolviXRInputDeviceDefinition& definition, const XRInputFeatureUsage& usage);
uint32_t GetFeatureType(const KolviXRInputDeviceDefinition& definition, uint32_t featureIndex);
// Bytes of a feature type's value; 0 for Custom and unknown types.
uint32_t GetFeatureTypeSize(uint32_t type);

struct XRInputDeviceState
{
    XRInputDeviceState() = default;
    ~XRInputDeviceState() { Release(); }
    XRInputDeviceState(const XRInputDeviceState&) = delete;
    XRInputDeviceState& operator=(const XRInputDeviceState&) = delete;

    // Lays the state out from the definition and zero-fills it; nothing when it has data.
    void Initialize(const KolviXRInputDeviceDefinition& definition);
    void Release();
    // Bytes from the feature's offset to the next feature's, or to the end.
    uint32_t SlotSize(uint32_t featureIndex) const;

    uint32_t featureCount = 0;
    std::vector<uint32_t> offsets;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    int64_t time = 0;
};

struct XRInputDeviceEntry
{
    explicit XRInputDeviceEntry(const KolviXRInputDeviceDefinition& from);

    KolviXRInputDeviceDefinition definition;
    XRInputDeviceState currentState;
    XRInputDeviceState timeQueryState;
};

// Readers of the current state: false, and `out` untouched, unless the feature exists, has
// exactly the reader's type and the state holds it.
bool ReadBinary(const XRInputDeviceEntry& entry, uint32_t featureIndex, bool& out);
bool ReadDiscreteStates(const XRInputDeviceEntry& entry, uint32_t featureIndex, uint32_t& out);
bool ReadAxis1D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float& out);
bool ReadAxis2D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[2]);
bool ReadAxis3D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[3]);
bool ReadRotation(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[4]);

// The plug-in's state writers.
int32_t DeviceState_SetCustomValue(XRInputDeviceState* state, uint32_t featureIndex, const void* bytes, uint32_t size);
int32_t DeviceState_SetBinaryValue(XRInputDeviceState* state, uint32_t featureIndex, bool value);
int32_t DeviceState_SetDiscreteStateValue(XRInputDeviceState* state, uint32_t featureIndex, uint32_t value);
int32_t DeviceState_SetAxis1DValue(XRInputDeviceState* state, uint32_t featureIndex, float value);
int32_t DeviceState_SetAxis2DValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y);
int32_t DeviceState_SetAxis3DValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y, float z);
int32_t DeviceState_SetRotationValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y, float z,
                                     float w);
int32_t DeviceState_SetBoneValue(XRInputDeviceState* state, uint32_t featureIndex, const void* bone32);
int32_t DeviceState_SetHandValue(XRInputDeviceState* state, uint32_t featureIndex, const void* hand104);
int32_t DeviceState_SetEyesValue(XRInputDeviceState* state, uint32_t featureIndex, const void* eyes76);
int32_t DeviceState_SetTime(XRInputDeviceState* state, int64_t time);
