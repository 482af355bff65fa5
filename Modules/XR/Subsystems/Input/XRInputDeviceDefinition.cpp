/*
 * Collects a device's typed features into a definition, turns that list into a packed byte image,
 * and moves values in and out of the image by feature index. A feature's index is its position in
 * the list, and the same index selects its offset in the state, so the definition must be complete
 * before a state is initialized from it. Writers work on whichever state they are given and go by
 * slot size, while readers go through the device entry, check the feature's type and look at the
 * current state alone. Values cross the boundary with memcpy, since offsets are aligned to four
 * bytes at most.
 */
#include "Modules/XR/Subsystems/Input/XRInputDeviceDefinition.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Usages are matched by hash alone, so each hash that takes part in a comparison has to be
    // built with this same seed.
    constexpr uint32_t kUsageHashSeed = 0x8F37154Bu;
    constexpr const char* kDefinitionFile = "Modules/XR/Subsystems/Input/XRInputDeviceDefinition";
    // A state image is filled with plain stores of floats and quaternions.
    constexpr size_t kStateAlignment = 16;

    void WarnDefinition(const char* message)
    {
        DebugStringToFile(message, kDefinitionFile, 0, LogTypeToMode(kLogTypeWarning, kLogOptionNoStacktrace));
    }

    // Shared by the three text setters; the target is assigned only after the check passes, so a
    // refused text leaves the earlier value in place.
    int32_t SetValidText(core::string& target, const char* text, const char* message)
    {
        if (!IsValidXRInputName(text))
        {
            WarnDefinition(message);
            return kKolviXRInputResultInvalidArgument;
        }
        target = text;
        return kKolviXRInputResultOk;
    }

    // Decides whether a feature's offset is rounded up to a multiple of four. Binary values take
    // one byte and pack tightly, and custom blocks are aligned from four bytes upward, so a 3-byte
    // block may start at any offset. Types numbered above Eyes are not aligned.
    bool AlignsToFour(const XRInputFeature& feature)
    {
        switch (feature.featureType)
        {
        case kKolviXRInputFeatureTypeBinary:
            return false;
        case kKolviXRInputFeatureTypeCustom:
            return feature.customSize >= 4;
        default:
            return feature.featureType <= kKolviXRInputFeatureTypeEyes;
        }
    }

    uint32_t FeatureSize(const XRInputFeature& feature)
    {
        // A custom feature carries its own size, because GetFeatureTypeSize answers 0 for that
        // type.
        if (feature.featureType == kKolviXRInputFeatureTypeCustom)
            return feature.customSize;
        return GetFeatureTypeSize(feature.featureType);
    }

    // The slot of a writer that takes `needed` bytes: null when the write is refused.
    uint8_t* WritableSlot(XRInputDeviceState* state, uint32_t featureIndex, uint32_t needed)
    {
        if (state == nullptr || featureIndex >= state->featureCount || state->data == nullptr)
            return nullptr;
        // The slot may be larger than the value, since it includes any padding before the next
        // feature, so the test is for enough room and not for an equal size. A request for zero
        // bytes is refused too.
        if (state->SlotSize(featureIndex) < needed || needed == 0)
            return nullptr;
        return state->data + state->offsets[featureIndex];
    }

    // T is deduced from a reference, so an array keeps its full size: a float[3] writes 12 bytes.
    // Passing a pointer instead would copy the pointer itself.
    template <class T> int32_t WriteValue(XRInputDeviceState* state, uint32_t featureIndex, const T& value)
    {
        uint8_t* slot = WritableSlot(state, featureIndex, sizeof(T));
        if (slot == nullptr)
            return kKolviXRInputResultInvalidArgument;
        std::memcpy(slot, &value, sizeof(T));
        return kKolviXRInputResultOk;
    }

    // For the structured values that arrive as raw bytes; the caller's buffer must hold at least
    // `size` bytes, as nothing here can check its length.
    int32_t WriteBytes(XRInputDeviceState* state, uint32_t featureIndex, const void* bytes, uint32_t size)
    {
        uint8_t* slot = WritableSlot(state, featureIndex, size);
        if (slot == nullptr || bytes == nullptr)
            return kKolviXRInputResultInvalidArgument;
        std::memcpy(slot, bytes, size);
        return kKolviXRInputResultOk;
    }

    // The current-state bytes of a feature of exactly `type`, or null.
    const uint8_t* ReadableSlot(const XRInputDeviceEntry& entry, uint32_t featureIndex, uint32_t type)
    {
        const KolviXRInputDeviceDefinition& d = entry.definition;
        if (featureIndex >= d.features.size() || d.features[featureIndex].featureType != type)
            return nullptr;
        const XRInputDeviceState& s = entry.currentState;
        // The state keeps the feature count it was laid out with. A feature added to the
        // definition afterwards passes the check above but has no offset, and is turned away here.
        if (featureIndex >= s.featureCount || s.data == nullptr)
            return nullptr;
        return s.data + s.offsets[featureIndex];
    }

    template <class T> bool ReadInto(const XRInputDeviceEntry& entry, uint32_t featureIndex, uint32_t type, T* out)
    {
        const uint8_t* slot = ReadableSlot(entry, featureIndex, type);
        if (slot == nullptr)
            return false;
        // T is the element type, not the whole value, so the count comes from the feature type:
        // for Axis3D and float it is 12 / 4 = 3 elements, 12 bytes. The caller's `out` must have
        // room for that many.
        std::memcpy(out, slot, sizeof(T) * (GetFeatureTypeSize(type) / sizeof(T)));
        return true;
    }
} // namespace

// The hash is taken from the stored name, which works because `name` is declared before `hash` and
// so is initialized first. Swapping the two members in the struct would hash a string that is not
// yet constructed. A null usage name is treated as an empty one.
XRInputFeatureUsage::XRInputFeatureUsage(const char* usageName)
    : name(usageName != nullptr ? usageName : ""), hash(ComputeXXHash32(name.c_str(), name.size(), kUsageHashSeed))
{
}

bool IsValidXRInputName(const char* text)
{
    // The terminator has to lie within the first kKolviXRStringSize bytes, so the longest accepted
    // text is one character shorter than that. The search is bounded, unlike strlen, so an
    // unterminated buffer is not scanned past the limit.
    return text != nullptr && memchr(text, '\0', kKolviXRStringSize) != nullptr;
}

int32_t KolviXRInputDeviceDefinition::SetName(const char* name)
{
    return SetValidText(deviceName, name,
                        "XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid.");
}

int32_t KolviXRInputDeviceDefinition::SetRole(uint32_t newRole)
{
    // The role count is an exclusive upper bound: the count itself is already refused.
    if (newRole >= kKolviXRInputDeviceRoleCount)
    {
        WarnDefinition("XRInput Plugin SDK: XRInputDeviceDefinition::SetRole Failed. deviceRole was out of range. See "
                       "KolviXRInputDeviceRole.");
        return kKolviXRInputResultInvalidArgument;
    }
    role = newRole;
    return kKolviXRInputResultOk;
}

int32_t KolviXRInputDeviceDefinition::SetManufacturer(const char* text)
{
    return SetValidText(
        manufacturer, text,
        "XRInput Plugin SDK: XRInputDeviceDefinition::SetManufacturer Failed. manufacturer was invalid.");
}

int32_t KolviXRInputDeviceDefinition::SetSerialNumber(const char* text)
{
    return SetValidText(
        serialNumber, text,
        "XRInput Plugin SDK: XRInputDeviceDefinition::SetSerialNumber Failed. serialNumber was invalid.");
}

int32_t KolviXRInputDeviceDefinition::SetCanQueryForDeviceStateAtTime(bool value)
{
    canQueryForDeviceStateAtTime = value;
    return kKolviXRInputResultOk;
}

// Returns the new feature's index, which is what the state writers and readers take later: the
// first feature gets 0, the second 1. Custom is turned away because this call has no size to
// record. Names are not checked for duplicates, so two features may share one.
uint32_t KolviXRInputDeviceDefinition::AddFeature(const char* name, uint32_t type)
{
    if (type == kKolviXRInputFeatureTypeCustom)
    {
        WarnDefinition(
            "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was custom, please "
            "use AddCustomFeature.");
        return kKolviXRInputFeatureUnset;
    }
    if (type == kKolviXRInputFeatureTypeUnset)
    {
        WarnDefinition("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was out of range. "
                       "See KolviXRInputFeatureType.");
        return kKolviXRInputFeatureUnset;
    }
    if (!IsValidXRInputName(name))
    {
        WarnDefinition("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. The name was invalid.");
        return kKolviXRInputFeatureUnset;
    }
    XRInputFeature feature;
    feature.name = name;
    feature.featureType = type;
    features.push_back(feature);
    return uint32_t(features.size() - 1);
}

uint32_t KolviXRInputDeviceDefinition::AddCustomFeature(const char* name, uint32_t size)
{
    // The limit is inclusive, and a size of 0 is accepted: such a feature gets an index but adds
    // no bytes to the state.
    if (size > kKolviXRInputMaxCustomFeatureSize)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "XRInput Plugin SDK: XRInputDeviceDefinition::AddCustomFeature Failed.  Size was too big, max "
                      "size is %i bytes.",
                      int(kKolviXRInputMaxCustomFeatureSize));
        WarnDefinition(message);
        return kKolviXRInputFeatureUnset;
    }
    if (!IsValidXRInputName(name))
    {
        WarnDefinition("XRInput Plugin SDK: XRInputDeviceDefinition::AddCustomFeature Failed. The name was invalid.");
        return kKolviXRInputFeatureUnset;
    }
    XRInputFeature feature;
    feature.name = name;
    feature.featureType = kKolviXRInputFeatureTypeCustom;
    feature.customSize = size;
    features.push_back(feature);
    return uint32_t(features.size() - 1);
}

uint32_t KolviXRInputDeviceDefinition::AddFeatureWithUsage(const char* name, uint32_t type, const char* usage)
{
    // AddUsage checks nothing but the index, and this one was just handed out, so its result needs
    // no check. When AddFeature refuses, the usage is not recorded anywhere.
    const uint32_t index = AddFeature(name, type);
    if (index != kKolviXRInputFeatureUnset)
        AddUsage(index, usage);
    return index;
}

int32_t KolviXRInputDeviceDefinition::AddUsage(uint32_t featureIndex, const char* usage)
{
    if (featureIndex >= features.size())
        return kKolviXRInputResultInvalidArgument;
    features[featureIndex].usages.emplace_back(usage);
    return kKolviXRInputResultOk;
}

// Searches in the order the features were added, so when two features carry the same usage the
// lower index wins.
int32_t FindFeatureByUsage(const KolviXRInputDeviceDefinition& definition, const XRInputFeatureUsage& usage)
{
    for (size_t i = 0; i < definition.features.size(); ++i)
        for (const XRInputFeatureUsage& u : definition.features[i].usages)
            if (u == usage)
                return int32_t(i);
    return int32_t(kKolviXRInputFeatureUnset);
}

// An index past the end yields the unset type instead of an error. Callers can therefore pass the
// result of a failed FindFeatureByUsage straight in and just compare types.
uint32_t GetFeatureType(const KolviXRInputDeviceDefinition& definition, uint32_t featureIndex)
{
    if (featureIndex >= definition.features.size())
        return kKolviXRInputFeatureTypeUnset;
    return definition.features[featureIndex].featureType;
}

uint32_t GetFeatureTypeSize(uint32_t type)
{
    // These sizes fix both the layout and the number of bytes copied, so a change here has to go
    // together with the writers and readers of that type. A type that falls to the default takes
    // no room in a state.
    switch (type)
    {
    case kKolviXRInputFeatureTypeBinary:
        return 1;
    case kKolviXRInputFeatureTypeDiscreteStates:
    case kKolviXRInputFeatureTypeAxis1D:
        return 4;
    case kKolviXRInputFeatureTypeAxis2D:
        return 8;
    case kKolviXRInputFeatureTypeAxis3D:
        return 12;
    case kKolviXRInputFeatureTypeRotation:
        return 16;
    case kKolviXRInputFeatureTypeHand:
        return 104;
    case kKolviXRInputFeatureTypeBone:
        return 32;
    case kKolviXRInputFeatureTypeEyes:
        return 76;
    default:
        return 0;
    }
}

void XRInputDeviceState::Initialize(const KolviXRInputDeviceDefinition& definition)
{
    // An existing image is kept along with its offsets; call Release first to lay the state out
    // again from a changed definition.
    if (data != nullptr)
        return;
    featureCount = uint32_t(definition.features.size());
    offsets.assign(featureCount, 0);
    uint32_t running = 0;
    for (uint32_t i = 0; i < featureCount; ++i)
    {
        const XRInputFeature& feature = definition.features[i];
        // Rounds up to the next multiple of four. For Binary, Axis1D, a 3-byte custom feature and
        // Axis2D the offsets become 0, 4, 8 and 12: Axis1D moves from 1 to 4, and Axis2D from 11
        // to 12. The total is then 20 bytes.
        if (AlignsToFour(feature))
            running = (running + 3u) & ~3u;
        offsets[i] = running;
        running += FeatureSize(feature);
    }
    dataSize = running;
    // One byte at least, so that an empty device still has a state to hand out.
    data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemVR, dataSize > 0 ? dataSize : 1, kStateAlignment));
    std::memset(data, 0, dataSize > 0 ? dataSize : 1);
    time = 0;
}

// Puts every field back to its initial value, so a second call does nothing more and Initialize
// can build a new image. The destructor relies on this as well.
void XRInputDeviceState::Release()
{
    if (data != nullptr)
        KOLVI_FREE(kMemVR, data);
    data = nullptr;
    featureCount = 0;
    offsets.clear();
    dataSize = 0;
    time = 0;
}

uint32_t XRInputDeviceState::SlotSize(uint32_t featureIndex) const
{
    if (featureIndex >= featureCount)
        return 0;
    // Padding before the next feature counts toward this slot: a Binary at offset 0 followed by an
    // Axis1D at 4 reports 4 bytes, not 1. The last feature has no successor and ends at dataSize.
    const uint32_t end = featureIndex + 1 < featureCount ? offsets[featureIndex + 1] : dataSize;
    return end - offsets[featureIndex];
}

// Both states are laid out from the entry's own copy of the definition, so they share the same
// offsets and later changes to `from` do not reach them.
XRInputDeviceEntry::XRInputDeviceEntry(const KolviXRInputDeviceDefinition& from) : definition(from)
{
    currentState.Initialize(definition);
    timeQueryState.Initialize(definition);
}

bool ReadBinary(const XRInputDeviceEntry& entry, uint32_t featureIndex, bool& out)
{
    const uint8_t* slot = ReadableSlot(entry, featureIndex, kKolviXRInputFeatureTypeBinary);
    if (slot == nullptr)
        return false;
    // Any nonzero byte counts as pressed, although the binary writer stores just 0 or 1.
    out = *slot != 0;
    return true;
}

bool ReadDiscreteStates(const XRInputDeviceEntry& entry, uint32_t featureIndex, uint32_t& out)
{
    return ReadInto(entry, featureIndex, kKolviXRInputFeatureTypeDiscreteStates, &out);
}

bool ReadAxis1D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float& out)
{
    return ReadInto(entry, featureIndex, kKolviXRInputFeatureTypeAxis1D, &out);
}

bool ReadAxis2D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[2])
{
    return ReadInto(entry, featureIndex, kKolviXRInputFeatureTypeAxis2D, out);
}

bool ReadAxis3D(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[3])
{
    return ReadInto(entry, featureIndex, kKolviXRInputFeatureTypeAxis3D, out);
}

bool ReadRotation(const XRInputDeviceEntry& entry, uint32_t featureIndex, float out[4])
{
    return ReadInto(entry, featureIndex, kKolviXRInputFeatureTypeRotation, out);
}

int32_t DeviceState_SetCustomValue(XRInputDeviceState* state, uint32_t featureIndex, const void* bytes, uint32_t size)
{
    if (state == nullptr)
        return kKolviXRInputResultInvalidArgument;
    // A wrong index or size answers Failure, while a null state or null bytes answer
    // InvalidArgument, so a caller can tell the two apart.
    if (featureIndex >= state->featureCount || state->SlotSize(featureIndex) != size)
        return kKolviXRInputResultFailure;
    // Has to come before the null check on `bytes`: a zero-sized feature has nothing to copy, and
    // a null pointer is acceptable for it.
    if (size == 0)
        return kKolviXRInputResultOk;
    if (bytes == nullptr || state->data == nullptr)
        return kKolviXRInputResultInvalidArgument;
    std::memcpy(state->data + state->offsets[featureIndex], bytes, size);
    return kKolviXRInputResultOk;
}

int32_t DeviceState_SetBinaryValue(XRInputDeviceState* state, uint32_t featureIndex, bool value)
{
    // Converted to one explicit byte, so the stored width does not depend on the size of bool.
    const uint8_t byte = value ? 1 : 0;
    return WriteValue(state, featureIndex, byte);
}

int32_t DeviceState_SetDiscreteStateValue(XRInputDeviceState* state, uint32_t featureIndex, uint32_t value)
{
    return WriteValue(state, featureIndex, value);
}

int32_t DeviceState_SetAxis1DValue(XRInputDeviceState* state, uint32_t featureIndex, float value)
{
    return WriteValue(state, featureIndex, value);
}

int32_t DeviceState_SetAxis2DValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y)
{
    const float v[2] = {x, y};
    return WriteValue(state, featureIndex, v);
}

int32_t DeviceState_SetAxis3DValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    return WriteValue(state, featureIndex, v);
}

int32_t DeviceState_SetRotationValue(XRInputDeviceState* state, uint32_t featureIndex, float x, float y, float z,
                                     float w)
{
    const float v[4] = {x, y, z, w};
    return WriteValue(state, featureIndex, v);
}

int32_t DeviceState_SetBoneValue(XRInputDeviceState* state, uint32_t featureIndex, const void* bone32)
{
    return WriteBytes(state, featureIndex, bone32, GetFeatureTypeSize(kKolviXRInputFeatureTypeBone));
}

int32_t DeviceState_SetHandValue(XRInputDeviceState* state, uint32_t featureIndex, const void* hand104)
{
    return WriteBytes(state, featureIndex, hand104, GetFeatureTypeSize(kKolviXRInputFeatureTypeHand));
}

int32_t DeviceState_SetEyesValue(XRInputDeviceState* state, uint32_t featureIndex, const void* eyes76)
{
    return WriteBytes(state, featureIndex, eyes76, GetFeatureTypeSize(kKolviXRInputFeatureTypeEyes));
}

int32_t DeviceState_SetTime(XRInputDeviceState* state, int64_t time)
{
    // Times start at 0 after Initialize, and a negative one is refused without changing the stored
    // value.
    if (state == nullptr || time < 0)
        return kKolviXRInputResultInvalidArgument;
    state->time = time;
    return kKolviXRInputResultOk;
}
