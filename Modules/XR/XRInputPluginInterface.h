#pragma once
// What an XR input plug-in sees of the engine: the provider record it registers on its input
// subsystem, the opaque definition and state objects its callbacks fill, and the table of C
// functions (current and two older versions) through which it reaches them. A plug-in
// includes only this header and XRPluginInterface.h.
//
// Results of every function: 0 success, 1 failure (nothing can serve the request, a size
// mismatch), 2 invalid argument (null pointer, unset id, index out of range), 3 not supported.
// The three feature-adding functions answer a feature index instead, kKolviXRInputFeatureUnset
// on failure.
//
// Threading: DeviceConnected and DeviceDisconnected may be called from any thread; everything
// else, and every provider callback, runs on the main thread inside the engine's updates.

#include "Modules/XR/XRPluginInterface.h"

#include <cstdint>

// The 32-bit "unset" value of types, roles and feature indices.
inline constexpr uint32_t kKolviXRInputUnset = 0xFFFFFFFFu;
inline constexpr uint32_t kKolviXRInputFeatureUnset = kKolviXRInputUnset;

enum KolviXRInputFeatureType : uint32_t
{
    kKolviXRInputFeatureTypeCustom = 0,
    kKolviXRInputFeatureTypeBinary = 1,
    kKolviXRInputFeatureTypeDiscreteStates = 2,
    kKolviXRInputFeatureTypeAxis1D = 3,
    kKolviXRInputFeatureTypeAxis2D = 4,
    kKolviXRInputFeatureTypeAxis3D = 5,
    kKolviXRInputFeatureTypeRotation = 6,
    kKolviXRInputFeatureTypeHand = 7,
    kKolviXRInputFeatureTypeBone = 8,
    kKolviXRInputFeatureTypeEyes = 9,
    kKolviXRInputFeatureTypeUnset = kKolviXRInputUnset,
};

enum KolviXRInputDeviceRole : uint32_t
{
    kKolviXRInputDeviceRoleUnknown = 0,
    kKolviXRInputDeviceRoleGeneric = 1,
    kKolviXRInputDeviceRoleLeftHanded = 2,
    kKolviXRInputDeviceRoleRightHanded = 3,
    kKolviXRInputDeviceRoleGameController = 4,
    kKolviXRInputDeviceRoleTrackingReference = 5,
    kKolviXRInputDeviceRoleHardwareTracker = 6,
    kKolviXRInputDeviceRoleLegacyController = 7,
    kKolviXRInputDeviceRoleCount = 8,
    kKolviXRInputDeviceRoleUnset = kKolviXRInputUnset,
};

// When the engine asks a plug-in for its devices' states.
enum KolviXRInputUpdateType : uint32_t
{
    kKolviXRInputUpdateTypeDynamic = 0,
    kKolviXRInputUpdateTypeBeforeRender = 1,
};

enum KolviXRInputResult : int32_t
{
    kKolviXRInputResultOk = 0,
    kKolviXRInputResultFailure = 1,
    kKolviXRInputResultInvalidArgument = 2,
    kKolviXRInputResultNotSupported = 3,
};

// Opaque to the plug-in: filled through the table's DeviceDefinition_ and DeviceState_ entries.
struct KolviXRInputDeviceDefinition;
struct XRInputDeviceState;

// Largest Custom feature, in bytes.
inline constexpr uint32_t kKolviXRInputMaxCustomFeatureSize = 128;

struct XRInputProvider
{
    void* userData;
    // Once per regular update, before any device work. May be null.
    void (*Update)(KolviSubsystemHandle handle, void* userData);
    // Once when a device connects; fills the definition. Required.
    int32_t (*DescribeDevice)(KolviSubsystemHandle handle, void* userData, uint32_t deviceId,
                              KolviXRInputDeviceDefinition* definition);
    // For every device on every update. Required.
    int32_t (*ReadDeviceState)(KolviSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
                               XRInputDeviceState* state);
    // A consumer's command to a device; the full 64-bit device id. Required.
    int32_t (*DeviceCommand)(KolviSubsystemHandle handle, void* userData, uint32_t command, uint64_t deviceId,
                             void* buffer, uint32_t size);
    // The state-at-time query. May be null.
    int32_t (*ReadDeviceStateAtTime)(KolviSubsystemHandle handle, void* userData, uint64_t time, uint32_t deviceId,
                                     XRInputDeviceState* state);
};

// The provider record of the two older tables: the current one without ReadDeviceStateAtTime.
struct XRInputProviderV1
{
    void* userData;
    void (*Update)(KolviSubsystemHandle handle, void* userData);
    int32_t (*DescribeDevice)(KolviSubsystemHandle handle, void* userData, uint32_t deviceId,
                              KolviXRInputDeviceDefinition* definition);
    int32_t (*ReadDeviceState)(KolviSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
                               XRInputDeviceState* state);
    int32_t (*DeviceCommand)(KolviSubsystemHandle handle, void* userData, uint32_t command, uint64_t deviceId,
                             void* buffer, uint32_t size);
};

// The entries every version shares, in table order, after its RegisterInputProvider.
#define KOLVI_XR_INPUT_CONNECTION_ENTRIES                                                                              \
    int32_t (*DeviceConnected)(KolviSubsystemHandle handle, uint32_t deviceId);                                        \
    int32_t (*DeviceDisconnected)(KolviSubsystemHandle handle, uint32_t deviceId);                                     \
    int32_t (*QueryVRDeviceNativeHandle)(KolviSubsystemHandle handle, uint64_t * nativeHandle);                        \
    int32_t (*DeviceDefinition_SetName)(KolviXRInputDeviceDefinition * definition, const char* name);                  \
    int32_t (*DeviceDefinition_SetRole)(KolviXRInputDeviceDefinition * definition, uint32_t role);                     \
    int32_t (*DeviceDefinition_SetManufacturer)(KolviXRInputDeviceDefinition * definition, const char* manufacturer);  \
    int32_t (*DeviceDefinition_SetSerialNumber)(KolviXRInputDeviceDefinition * definition, const char* serialNumber);

#define KOLVI_XR_INPUT_FEATURE_ENTRIES                                                                                 \
    uint32_t (*DeviceDefinition_AddFeature)(KolviXRInputDeviceDefinition * definition, const char* name,               \
                                            uint32_t type);                                                            \
    uint32_t (*DeviceDefinition_AddCustomFeature)(KolviXRInputDeviceDefinition * definition, const char* name,         \
                                                  uint32_t size);                                                      \
    uint32_t (*DeviceDefinition_AddFeatureWithUsage)(KolviXRInputDeviceDefinition * definition, const char* name,      \
                                                     uint32_t type, const char* usage);                                \
    int32_t (*DeviceDefinition_AddUsage)(KolviXRInputDeviceDefinition * definition, uint32_t featureIndex,             \
                                         const char* usage);                                                           \
    int32_t (*DeviceState_SetCustomValue)(XRInputDeviceState * state, uint32_t featureIndex, const void* bytes,        \
                                          uint32_t size);                                                              \
    int32_t (*DeviceState_SetBinaryValue)(XRInputDeviceState * state, uint32_t featureIndex, bool value);              \
    int32_t (*DeviceState_SetDiscreteStateValue)(XRInputDeviceState * state, uint32_t featureIndex, uint32_t value);   \
    int32_t (*DeviceState_SetAxis1DValue)(XRInputDeviceState * state, uint32_t featureIndex, float value);             \
    int32_t (*DeviceState_SetAxis2DValue)(XRInputDeviceState * state, uint32_t featureIndex, float x, float y);        \
    int32_t (*DeviceState_SetAxis3DValue)(XRInputDeviceState * state, uint32_t featureIndex, float x, float y,         \
                                          float z);                                                                    \
    int32_t (*DeviceState_SetRotationValue)(XRInputDeviceState * state, uint32_t featureIndex, float x, float y,       \
                                            float z, float w);

#define KOLVI_XR_INPUT_RICH_STATE_ENTRIES                                                                              \
    int32_t (*DeviceState_SetBoneValue)(XRInputDeviceState * state, uint32_t featureIndex, const void* bone32);        \
    int32_t (*DeviceState_SetHandValue)(XRInputDeviceState * state, uint32_t featureIndex, const void* hand104);       \
    int32_t (*DeviceState_SetEyesValue)(XRInputDeviceState * state, uint32_t featureIndex, const void* eyes76);

struct XRInputSubsystemInterface : IKolviXRSubsystemInterface
{
    int32_t (*RegisterInputProvider)(KolviSubsystemHandle handle, const XRInputProvider* provider);
    KOLVI_XR_INPUT_CONNECTION_ENTRIES
    int32_t (*DeviceDefinition_SetCanQueryForDeviceStateAtTime)(KolviXRInputDeviceDefinition* definition, bool value);
    KOLVI_XR_INPUT_FEATURE_ENTRIES
    KOLVI_XR_INPUT_RICH_STATE_ENTRIES
    int32_t (*DeviceState_SetTime)(XRInputDeviceState* state, int64_t time);
};

// Version 1 lacks SetCanQueryForDeviceStateAtTime, the bone, hand and eyes writers and SetTime.
struct XRInputSubsystemInterfaceV1 : IKolviXRSubsystemInterface
{
    int32_t (*RegisterInputProvider)(KolviSubsystemHandle handle, const XRInputProviderV1* provider);
    KOLVI_XR_INPUT_CONNECTION_ENTRIES
    KOLVI_XR_INPUT_FEATURE_ENTRIES
};

// Version 2 lacks SetCanQueryForDeviceStateAtTime and SetTime.
struct XRInputSubsystemInterfaceV2 : IKolviXRSubsystemInterface
{
    int32_t (*RegisterInputProvider)(KolviSubsystemHandle handle, const XRInputProviderV1* provider);
    KOLVI_XR_INPUT_CONNECTION_ENTRIES
    KOLVI_XR_INPUT_FEATURE_ENTRIES
    KOLVI_XR_INPUT_RICH_STATE_ENTRIES
};

#undef KOLVI_XR_INPUT_CONNECTION_ENTRIES
#undef KOLVI_XR_INPUT_FEATURE_ENTRIES
#undef KOLVI_XR_INPUT_RICH_STATE_ENTRIES

// The current table is published under kKolviXRInputInterfaceGUID (XRPluginInterface.h).
inline constexpr KolviInterfaceGUID kKolviXRInputInterfaceV1GUID = {0x4F420C21716B48C0ULL, 0xA99D839EBBF644ADULL};
inline constexpr KolviInterfaceGUID kKolviXRInputInterfaceV2GUID = {0x48B62A9135904F53ULL, 0x80502C4C08608226ULL};
