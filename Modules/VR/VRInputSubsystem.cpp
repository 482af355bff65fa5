#include "Modules/VR/VRInputSubsystem.h"

#include "Modules/VR/VRHapticBuffers.h"
#include "Modules/VR/VRInput.h"

#include <cstdio>
#include <cstring>

namespace
{
    VRInputSubsystem* g_VRInputSubsystem = nullptr;

    struct VRInputFeatureRow
    {
        const char* name;
        uint32_t type;
        const char* usage;
    };

    // The head-mounted display: tracking, then the device's and each eye's six pose values.
    constexpr VRInputFeatureRow kVRHmdFeatures[] = {
        {"TrackingState", kKolviXRInputFeatureTypeDiscreteStates, "TrackingState"},
        {"IsTracked", kKolviXRInputFeatureTypeBinary, "IsTracked"},
        {"Device - Position", kKolviXRInputFeatureTypeAxis3D, "DevicePosition"},
        {"Device - Rotation", kKolviXRInputFeatureTypeRotation, "DeviceRotation"},
        {"Device - Velocity", kKolviXRInputFeatureTypeAxis3D, "DeviceVelocity"},
        {"Device - AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularVelocity"},
        {"Device - Acceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAcceleration"},
        {"Device - AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularAcceleration"},
        {"LeftEye - Position", kKolviXRInputFeatureTypeAxis3D, "LeftEyePosition"},
        {"LeftEye - Rotation", kKolviXRInputFeatureTypeRotation, "LeftEyeRotation"},
        {"LeftEye - Velocity", kKolviXRInputFeatureTypeAxis3D, "LeftEyeVelocity"},
        {"LeftEye - AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "LeftEyeAngularVelocity"},
        {"LeftEye - Acceleration", kKolviXRInputFeatureTypeAxis3D, "LeftEyeAcceleration"},
        {"LeftEye - AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "LeftEyeAngularAcceleration"},
        {"RightEye - Position", kKolviXRInputFeatureTypeAxis3D, "RightEyePosition"},
        {"RightEye - Rotation", kKolviXRInputFeatureTypeRotation, "RightEyeRotation"},
        {"RightEye - Velocity", kKolviXRInputFeatureTypeAxis3D, "RightEyeVelocity"},
        {"RightEye - AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "RightEyeAngularVelocity"},
        {"RightEye - Acceleration", kKolviXRInputFeatureTypeAxis3D, "RightEyeAcceleration"},
        {"RightEye - AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "RightEyeAngularAcceleration"},
        {"CenterEye - Position", kKolviXRInputFeatureTypeAxis3D, "CenterEyePosition"},
        {"CenterEye - Rotation", kKolviXRInputFeatureTypeRotation, "CenterEyeRotation"},
        {"CenterEye - Velocity", kKolviXRInputFeatureTypeAxis3D, "CenterEyeVelocity"},
        {"CenterEye - AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "CenterEyeAngularVelocity"},
        {"CenterEye - Acceleration", kKolviXRInputFeatureTypeAxis3D, "CenterEyeAcceleration"},
        {"CenterEye - AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "CenterEyeAngularAcceleration"},
    };
    constexpr VRInputFeatureRow kVRNodeFeatures[] = {
        {"TrackingState", kKolviXRInputFeatureTypeDiscreteStates, "TrackingState"},
        {"IsTracked", kKolviXRInputFeatureTypeBinary, "IsTracked"},
        {"Device - Position", kKolviXRInputFeatureTypeAxis3D, "DevicePosition"},
        {"Device - Rotation", kKolviXRInputFeatureTypeRotation, "DeviceRotation"},
        {"Device - Velocity", kKolviXRInputFeatureTypeAxis3D, "DeviceVelocity"},
        {"Device - AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularVelocity"},
        {"Device - Acceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAcceleration"},
        {"Device - AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularAcceleration"},
    };
    // Follows a controller's axes and buttons.
    constexpr VRInputFeatureRow kVRControllerPoseFeatures[] = {
        {"Position", kKolviXRInputFeatureTypeAxis3D, "DevicePosition"},
        {"Rotation", kKolviXRInputFeatureTypeRotation, "DeviceRotation"},
        {"Velocity", kKolviXRInputFeatureTypeAxis3D, "DeviceVelocity"},
        {"AngularVelocity", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularVelocity"},
        {"Acceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAcceleration"},
        {"AngularAcceleration", kKolviXRInputFeatureTypeAxis3D, "DeviceAngularAcceleration"},
        {"TrackingState", kKolviXRInputFeatureTypeDiscreteStates, "TrackingState"},
        {"IsTracked", kKolviXRInputFeatureTypeBinary, "IsTracked"},
    };
    const char* const kVRPoseGroupPrefixes[] = {"Device", "LeftEye", "RightEye", "CenterEye"};
    const char* const kVRPoseValueNames[] = {"Position",        "Rotation",     "Velocity",
                                             "AngularVelocity", "Acceleration", "AngularAcceleration"};

    template <size_t N>
    void AddVRInputFeatures(KolviXRInputDeviceDefinition& definition, const VRInputFeatureRow (&rows)[N])
    {
        for (const VRInputFeatureRow& row : rows)
        {
            const uint32_t index = definition.AddFeature(row.name, row.type);
            if (index != kKolviXRInputFeatureUnset)
                definition.AddUsage(index, row.usage);
        }
    }

    int32_t FeatureIndexOf(const KolviXRInputDeviceDefinition& definition, const char* usage)
    {
        const int32_t index = FindFeatureByUsage(definition, XRInputFeatureUsage(usage));
        return index == int32_t(kKolviXRInputFeatureUnset) ? -1 : index;
    }

    bool IsListening()
    {
        return !XRInputSubsystemRegistry::Get().GetListeners().empty();
    }

    // The writers drop a value whose slot is missing or too small.
    void WriteVector(XRInputDeviceState& state, int32_t index, const float v[3])
    {
        if (index >= 0)
            DeviceState_SetAxis3DValue(&state, uint32_t(index), v[0], v[1], v[2]);
    }

    void WriteNodeGroup(VRInputDeviceEntry& entry, int group, const TrackedNodeState& record)
    {
        const int32_t* indices = entry.poseGroups[group];
        XRInputDeviceState& state = entry.device.currentState;
        const uint32_t bits = record.availableData;
        if (bits & kVRNodePosition)
            WriteVector(state, indices[0], record.position);
        if ((bits & kVRNodeRotation) && indices[1] >= 0)
            DeviceState_SetRotationValue(&state, uint32_t(indices[1]), record.rotation[0], record.rotation[1],
                                         record.rotation[2], record.rotation[3]);
        if (bits & kVRNodeVelocity)
            WriteVector(state, indices[2], record.velocity);
        if (bits & kVRNodeAngularVelocity)
            WriteVector(state, indices[3], record.angularVelocity);
        if (bits & kVRNodeAcceleration)
            WriteVector(state, indices[4], record.acceleration);
        if (bits & kVRNodeAngularAcceleration)
            WriteVector(state, indices[5], record.angularAcceleration);
    }

    // The controller's present axes and buttons, in index order, into the features in order.
    void WriteController(VRInputDeviceEntry& entry, const ControllerState& record)
    {
        const KolviXRInputDeviceDefinition& definition = entry.device.definition;
        XRInputDeviceState& state = entry.device.currentState;
        const size_t featureCount = definition.features.size();
        float present[kVRControllerAxisCount];
        int presentCount = 0;
        for (float axis : record.axes)
            if (axis < kVRAbsentAxis)
                present[presentCount++] = axis;
        // A feature of several axes takes the next present ones; missing ones read 0.
        auto axis = [&](int k) { return k < presentCount ? present[k] : 0.0f; };
        size_t i = 0;
        for (int j = 0; j < presentCount && i < featureCount;)
        {
            switch (definition.features[i].featureType)
            {
            case kKolviXRInputFeatureTypeCustom:
                // The same axis is tried with the next feature.
                ++i;
                break;
            case kKolviXRInputFeatureTypeAxis1D:
                DeviceState_SetAxis1DValue(&state, uint32_t(i++), axis(j));
                j += 1;
                break;
            case kKolviXRInputFeatureTypeAxis2D:
                DeviceState_SetAxis2DValue(&state, uint32_t(i++), axis(j), axis(j + 1));
                j += 2;
                break;
            case kKolviXRInputFeatureTypeAxis3D:
                DeviceState_SetAxis3DValue(&state, uint32_t(i++), axis(j), axis(j + 1), axis(j + 2));
                j += 3;
                break;
            default:
                // A feature that takes no axis keeps its place; the axis is used up.
                ++j;
                break;
            }
        }
        for (int n = 0; n < kVRControllerButtonCount && i < featureCount;)
        {
            if (record.buttons[n] == kVRAbsentButton)
            {
                ++n;
                continue;
            }
            if (definition.features[i].featureType == kKolviXRInputFeatureTypeCustom)
            {
                ++i;
                continue;
            }
            DeviceState_SetBinaryValue(&state, uint32_t(i), record.buttons[n] != 0);
            ++i;
            ++n;
        }
    }

    // The name a back end wrote into a fixed field, terminated within it.
    void CopyRecordName(char (&out)[129], const char* name, size_t size)
    {
        const size_t length = strnlen(name, size < 128 ? size : 128);
        std::memcpy(out, name, length);
        out[length] = '\0';
    }
} // namespace

VRInputDeviceEntry::VRInputDeviceEntry(const KolviXRInputDeviceDefinition& definition)
    : deviceId(uint32_t(definition.deviceId & 0xFFFFFFFFu)), device(definition)
{
    for (int group = 0; group < 4; ++group)
        for (int value = 0; value < 6; ++value)
        {
            char usage[64];
            std::snprintf(usage, sizeof(usage), "%s%s", kVRPoseGroupPrefixes[group], kVRPoseValueNames[value]);
            poseGroups[group][value] = FeatureIndexOf(device.definition, usage);
        }
    trackingState = FeatureIndexOf(device.definition, "TrackingState");
    isTracked = FeatureIndexOf(device.definition, "IsTracked");
}

VRInputSubsystem& VRInputSubsystem::Get()
{
    if (g_VRInputSubsystem == nullptr)
        g_VRInputSubsystem = new VRInputSubsystem();
    return *g_VRInputSubsystem;
}

void VRInputSubsystem::Destroy()
{
    if (g_VRInputSubsystem != nullptr)
        g_VRInputSubsystem->Shutdown();
    delete g_VRInputSubsystem;
    g_VRInputSubsystem = nullptr;
}

VRInputSubsystem::~VRInputSubsystem() = default;

KolviXRInputDeviceDefinition VRInputSubsystem::MakeDefinition(uint32_t deviceId, const char* name) const
{
    KolviXRInputDeviceDefinition definition;
    definition.deviceId = (uint64_t(uint32_t(m_ProviderIndex)) << 32) | deviceId;
    if (name != nullptr)
        definition.SetName(name);
    return definition;
}

void VRInputSubsystem::Initialize(const VRDeviceDefinition*, VRDeviceContext* context, VRHapticBuffers* haptics)
{
    if (m_ProviderIndex >= 0)
        Shutdown();
    m_Context = context;
    m_ProviderIndex = XRInputSubsystemRegistry::Get().AddSubsystem(this);
    m_Haptics = haptics;
    SyncConnection();
    const uint32_t hmd = context != nullptr ? context->hmdDeviceId : 0;
    KolviXRInputDeviceDefinition definition = MakeDefinition(hmd, nullptr);
    if (context != nullptr && context->RegisterInputFeatures != nullptr)
        context->RegisterInputFeatures(hmd, &definition);
    else
    {
        definition.SetName("HMD");
        definition.SetRole(kKolviXRInputDeviceRoleGeneric);
        AddVRInputFeatures(definition, kVRHmdFeatures);
    }
    AddEntry(definition, m_Connected);
}

void VRInputSubsystem::Shutdown()
{
    m_Context = nullptr;
    while (!m_Entries.empty())
        RemoveEntry(m_Entries.size() - 1);
    if (m_ProviderIndex >= 0)
        XRInputSubsystemRegistry::Get().RemoveSubsystem(m_ProviderIndex);
    m_ProviderIndex = -1;
    m_Haptics = nullptr;
    m_NodesUpdated = false;
}

VRInputDeviceEntry& VRInputSubsystem::AddEntry(const KolviXRInputDeviceDefinition& definition, bool connect)
{
    m_Entries.push_back(std::make_unique<VRInputDeviceEntry>(definition));
    VRInputDeviceEntry& entry = *m_Entries.back();
    if (connect)
        XRInputSubsystemRegistry::Get().OnDeviceConnected(&entry.device);
    return entry;
}

void VRInputSubsystem::RemoveEntry(size_t index)
{
    // Node and controller entries connect whatever the listening state said, so every entry
    // is disconnected before it goes (the registry ignores one it does not hold): a listener
    // never keeps an entry that is gone.
    XRInputSubsystemRegistry::Get().OnDeviceDisconnected(&m_Entries[index]->device);
    m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(index));
}

VRInputDeviceEntry* VRInputSubsystem::FindEntry(uint32_t deviceId)
{
    for (const std::unique_ptr<VRInputDeviceEntry>& entry : m_Entries)
        if (entry->deviceId == deviceId)
            return entry.get();
    return nullptr;
}

void VRInputSubsystem::SyncConnection()
{
    const bool listening = IsListening();
    if (listening == m_Connected)
        return;
    XRInputSubsystemRegistry& registry = XRInputSubsystemRegistry::Get();
    for (const std::unique_ptr<VRInputDeviceEntry>& entry : m_Entries)
    {
        if (listening)
            registry.OnDeviceConnected(&entry->device);
        else
            registry.OnDeviceDisconnected(&entry->device);
    }
    m_Connected = listening;
}

void VRInputSubsystem::UpdateNodes(const TrackedNodeState* records, int count)
{
    for (int r = 0; r < count; ++r)
    {
        const TrackedNodeState& record = records[r];
        if (record.nodeType == kVRNodeKindUnused)
            continue;
        const uint32_t id = uint32_t(record.uniqueId);
        VRInputDeviceEntry* entry = FindEntry(id);
        if (entry == nullptr)
        {
            char name[129];
            CopyRecordName(name, record.name, sizeof(record.name));
            KolviXRInputDeviceDefinition definition = MakeDefinition(id, name);
            if (m_Context != nullptr && m_Context->RegisterInputFeatures != nullptr)
                m_Context->RegisterInputFeatures(id, &definition);
            else
                AddVRInputFeatures(definition, kVRNodeFeatures);
            if (m_Haptics != nullptr)
                m_Haptics->RegisterDevice(id);
            entry = &AddEntry(definition, true);
        }
        switch (record.nodeType)
        {
        case 0:
            WriteNodeGroup(*entry, kGroupLeftEye, record);
            break;
        case 1:
            WriteNodeGroup(*entry, kGroupRightEye, record);
            break;
        case 2:
            WriteNodeGroup(*entry, kGroupCenterEye, record);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            WriteNodeGroup(*entry, kGroupDevice, record);
            if (entry->isTracked >= 0)
                DeviceState_SetBinaryValue(&entry->device.currentState, uint32_t(entry->isTracked),
                                           record.tracked != 0);
            if (entry->trackingState >= 0)
                DeviceState_SetDiscreteStateValue(&entry->device.currentState, uint32_t(entry->trackingState),
                                                  record.availableData);
            break;
        default:
            break;
        }
        entry->updated = true;
    }
    m_NodesUpdated = true;
}

void VRInputSubsystem::UpdateControllers(const ControllerState* records, int count)
{
    for (int r = 0; r < count; ++r)
    {
        const ControllerState& record = records[r];
        if (record.name[0] == '\0')
            continue;
        char name[129];
        CopyRecordName(name, record.name, sizeof(record.name));
        const uint32_t id = uint32_t(record.deviceId);
        VRInputDeviceEntry* entry = nullptr;
        for (const std::unique_ptr<VRInputDeviceEntry>& candidate : m_Entries)
            if (candidate->deviceId == id &&
                std::strncmp(candidate->device.definition.deviceName.c_str(), name, 128) == 0)
            {
                entry = candidate.get();
                break;
            }
        if (entry == nullptr)
        {
            KolviXRInputDeviceDefinition definition = MakeDefinition(id, name);
            if (m_Context != nullptr && m_Context->RegisterInputFeatures != nullptr)
                m_Context->RegisterInputFeatures(id, &definition);
            else
            {
                char feature[128];
                for (int j = 0; j < kVRControllerAxisCount; ++j)
                    if (record.axes[j] < kVRAbsentAxis)
                    {
                        std::snprintf(feature, sizeof(feature), "Axis%d", j);
                        definition.AddFeature(feature, kKolviXRInputFeatureTypeAxis1D);
                    }
                for (int n = 0; n < kVRControllerButtonCount; ++n)
                    if (record.buttons[n] != kVRAbsentButton)
                    {
                        std::snprintf(feature, sizeof(feature), "Button%d", n);
                        definition.AddFeature(feature, kKolviXRInputFeatureTypeBinary);
                    }
                AddVRInputFeatures(definition, kVRControllerPoseFeatures);
            }
            if (m_Haptics != nullptr)
                m_Haptics->RegisterDevice(id);
            entry = &AddEntry(definition, true);
        }
        WriteController(*entry, record);
        entry->updated = true;
    }
    if (!m_NodesUpdated)
        return;
    for (size_t i = 0; i < m_Entries.size();)
    {
        if (m_Entries[i]->updated)
            m_Entries[i++]->updated = false;
        else
            RemoveEntry(i);
    }
    m_NodesUpdated = false;
}

const KolviXRInputDeviceDefinition* VRInputSubsystem::GetDeviceDefinition(uint32_t legacyId)
{
    const VRInputDeviceEntry* entry = FindEntry(legacyId);
    return entry != nullptr ? &entry->device.definition : nullptr;
}

std::vector<uint64_t> VRInputSubsystem::GetDeviceIds() const
{
    std::vector<uint64_t> ids;
    ids.reserve(m_Entries.size());
    for (const std::unique_ptr<VRInputDeviceEntry>& entry : m_Entries)
        ids.push_back(entry->device.definition.deviceId);
    return ids;
}

XRInputDeviceEntry* VRInputSubsystem::FindDevice(uint64_t deviceId)
{
    VRInputDeviceEntry* entry = FindEntry(uint32_t(deviceId & 0xFFFFFFFFu));
    return entry != nullptr ? &entry->device : nullptr;
}

VRInputCommandStatus VRInputSubsystem::HandleDeviceCommand(uint32_t deviceId, uint32_t command, void* buffer,
                                                           uint32_t size)
{
    constexpr VRInputCommandStatus kHandled = VRInputCommandStatus::kHandled;
    constexpr VRInputCommandStatus kNotHandled = VRInputCommandStatus::kNotHandled;
    auto* bytes = static_cast<uint8_t*>(buffer);
    VRHapticCapabilities capabilities;
    std::memset(&capabilities, 0, sizeof(capabilities));
    auto readCapabilities = [&] { return m_Haptics != nullptr && m_Haptics->GetCapabilities(deviceId, capabilities); };
    switch (VRInputCommand(command))
    {
    case VRInputCommand::kHapticCapabilities:
        if (size != sizeof(VRHapticCapabilities) || bytes == nullptr || !readCapabilities())
            return kNotHandled;
        capabilities.bufferMaxSize = kVRHapticCommandMaxSamples;
        std::memcpy(bytes, &capabilities, sizeof(capabilities));
        return kHandled;
    case VRInputCommand::kHapticImpulse:
    {
        if (size != 12 || bytes == nullptr || !readCapabilities() || capabilities.supportsImpulse == 0)
            return kNotHandled;
        uint32_t channel = 0;
        float amplitude = 0.0f, duration = 0.0f;
        std::memcpy(&channel, bytes, 4);
        std::memcpy(&amplitude, bytes + 4, 4);
        std::memcpy(&duration, bytes + 8, 4);
        m_Haptics->SendImpulse(deviceId, int(channel), amplitude, duration);
        return kHandled;
    }
    case VRInputCommand::kHapticChannelState:
    {
        if (size != 12 || bytes == nullptr || m_Haptics == nullptr)
            return kNotHandled;
        uint32_t channel = 0, readPosition = 0, bufferSize = 0;
        std::memcpy(&channel, bytes, 4);
        if (!m_Haptics->GetChannelPlayback(deviceId, int(channel), readPosition, bufferSize))
            return kNotHandled;
        std::memcpy(bytes + 4, &readPosition, 4);
        std::memcpy(bytes + 8, &bufferSize, 4);
        return kHandled;
    }
    case VRInputCommand::kHapticStop:
        if (m_Haptics == nullptr)
            return kNotHandled;
        m_Haptics->Stop(deviceId);
        return kHandled;
    case VRInputCommand::kHapticBuffer:
    {
        if (size != 8 + kVRHapticCommandMaxSamples || bytes == nullptr || !readCapabilities() ||
            capabilities.supportsBuffer == 0)
            return kNotHandled;
        uint32_t channel = 0, length = 0;
        std::memcpy(&channel, bytes, 4);
        std::memcpy(&length, bytes + 4, 4);
        if (length > kVRHapticCommandMaxSamples)
            return VRInputCommandStatus::kBadLength;
        m_Haptics->SendBuffer(deviceId, int(channel), bytes + 8, length);
        return kHandled;
    }
    case VRInputCommand::kRecenter:
        if (m_Context == nullptr || m_Context->OnEvent == nullptr)
            return kNotHandled;
        m_Context->OnEvent(int(VRDeviceEvent::kRecenter), intptr_t(deviceId));
        return kHandled;
    }
    return kNotHandled;
}
