/*
 * Turns the JSON capabilities of an XR device into an input layout, and supplies the device and
 * control classes that such layouts use. Initialize has to run first: it registers the classes,
 * the built-in layouts and a hook on the manager. Asked about a device, the hook parses its
 * capabilities, picks a parent layout and registers a builder, which lays the reported features
 * out one after another as controls. The devices look up their child controls in FinishSetup and
 * keep pointers to them. Haptics go the other way, as commands executed on the device.
 */
#include "input/XRSupport/XRSupport.h"

#include "input/Controls/CommonUsages.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/LayoutJsonBuilder.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"
#include "input/Utilities/JsonDocument.h"
#include "input/Utilities/StringHelpers.h"
#include "input/XRSupport/XRVendorLayouts.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace KolviEngine::InputSystem::XR
{
    namespace JsonDocument = Utilities::JsonDocument;

    namespace
    {
        // Layout names joined as the manager names namespaced layouts.
        constexpr const char* kLayoutSeparator = "::";
        // Nobody reports more features than this; a text claiming more is refused.
        constexpr size_t kMaxFeatures = 4096;

        // A missing or non-integer member reads as 0. A number above the int32 range but within
        // uint32 keeps its bits, so 4294967295 becomes -1, while 4294967296 fits neither test and
        // gives 0.
        int32_t IntMember(const rapidjson::Value& object, const char* key)
        {
            const auto it = object.FindMember(key);
            if (it == object.MemberEnd())
                return 0;
            if (it->value.IsInt())
                return it->value.GetInt();
            if (it->value.IsUint())
                return int32_t(it->value.GetUint());
            return 0;
        }
        // Negative numbers fail IsUint and read as 0 like a missing member, so -1 cannot turn into
        // a size of four billion bytes.
        uint32_t UIntMember(const rapidjson::Value& object, const char* key)
        {
            const auto it = object.FindMember(key);
            return it != object.MemberEnd() && it->value.IsUint() ? it->value.GetUint() : 0u;
        }

        // Null means that the feature gets no control: Build adds nothing for it but still steps
        // over its bytes. Custom and Hand end here, and so does a number that is no FeatureType,
        // as FromJson casts without a check.
        const char* ControlLayoutOf(FeatureType type)
        {
            switch (type)
            {
            case FeatureType::Boolean:
                return "Button";
            case FeatureType::DiscreteStates:
                return "Integer";
            case FeatureType::Axis1D:
                return "Axis";
            case FeatureType::Axis2D:
                return "Vector2";
            case FeatureType::Axis3D:
                return "Vector3";
            case FeatureType::Rotation:
                return "Quaternion";
            case FeatureType::Bone:
                return "Bone";
            case FeatureType::Eyes:
                return "Eyes";
            default:
                return nullptr;
            }
        }
        // Codes shorter than four characters are padded with a space, as in "INT ". Bone and Eyes
        // give an empty text: the layouts that Initialize registers for them name a format for
        // each of their parts.
        const char* FormatOf(FeatureType type)
        {
            switch (type)
            {
            case FeatureType::Boolean:
                return "BIT ";
            case FeatureType::DiscreteStates:
                return "INT ";
            case FeatureType::Axis1D:
                return "FLT ";
            case FeatureType::Axis2D:
                return "VEC2";
            case FeatureType::Axis3D:
                return "VEC3";
            case FeatureType::Rotation:
                return "QUAT";
            default:
                return "";
            }
        }

        std::string Lower(std::string_view text)
        {
            return Utilities::InternedString::ToLowerInvariant(text);
        }
    } // namespace

    // ---- The descriptor ----

    XRDeviceDescriptor XRDeviceDescriptor::FromJson(std::string_view json)
    {
        rapidjson::Document document;
        JsonDocument::ParseObject(json, document, "XR device descriptor");
        XRDeviceDescriptor descriptor;
        descriptor.deviceName = std::string(JsonDocument::String(document, "deviceName"));
        descriptor.manufacturer = std::string(JsonDocument::String(document, "manufacturer"));
        descriptor.serialNumber = std::string(JsonDocument::String(document, "serialNumber"));
        // The cast takes any number. A role outside the enum matches no later comparison, so it
        // selects no parent layout and adds no hand usage.
        descriptor.deviceRole = XRDeviceRole(IntMember(document, "deviceRole"));
        descriptor.deviceId = IntMember(document, "deviceId");
        const auto features = document.FindMember("inputFeatures");
        // A device without a feature list still gives a descriptor, with its names and role filled
        // in and inputFeatures empty.
        if (features == document.MemberEnd() || !features->value.IsArray())
            return descriptor;
        // Checked before any feature is read: 4096 features pass, 4097 throw.
        if (features->value.Size() > kMaxFeatures)
            throw ArgumentException("an XR device of more than " + std::to_string(kMaxFeatures) + " features");
        for (const rapidjson::Value& f : features->value.GetArray())
        {
            // Build places features by their order and size alone, so an entry skipped here takes
            // no room in the state.
            if (!f.IsObject())
                continue;
            XRFeatureDescriptor feature;
            feature.name = std::string(JsonDocument::String(f, "name"));
            feature.featureType = FeatureType(IntMember(f, "featureType"));
            feature.customSize = UIntMember(f, "customSize");
            const auto hints = f.FindMember("usageHints");
            if (hints != f.MemberEnd() && hints->value.IsArray())
                for (const rapidjson::Value& hint : hints->value.GetArray())
                    if (hint.IsObject())
                        feature.usageHints.push_back(UsageHint{std::string(JsonDocument::String(hint, "content"))});
            descriptor.inputFeatures.push_back(std::move(feature));
        }
        return descriptor;
    }

    // Writes the same keys that FromJson reads, so a descriptor can go out as text and come back.
    // Both enums are written as their int32 numbers; a key renamed here has to be renamed there
    // too.
    std::string XRDeviceDescriptor::ToJson() const
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        auto text = [&](const char* key, const std::string& value)
        {
            writer.Key(key);
            writer.String(value.c_str(), rapidjson::SizeType(value.size()));
        };
        writer.StartObject();
        text("deviceName", deviceName);
        text("manufacturer", manufacturer);
        text("serialNumber", serialNumber);
        writer.Key("deviceRole");
        writer.Int(int32_t(deviceRole));
        writer.Key("deviceId");
        writer.Int(deviceId);
        writer.Key("inputFeatures");
        writer.StartArray();
        for (const XRFeatureDescriptor& feature : inputFeatures)
        {
            writer.StartObject();
            text("name", feature.name);
            writer.Key("usageHints");
            writer.StartArray();
            for (const UsageHint& hint : feature.usageHints)
            {
                writer.StartObject();
                text("content", hint.content);
                writer.EndObject();
            }
            writer.EndArray();
            writer.Key("featureType");
            writer.Int(int32_t(feature.featureType));
            writer.Key("customSize");
            writer.Uint(feature.customSize);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // The bytes a feature takes in the device state. Build adds them up to place the next feature,
    // so a wrong size here shifts the controls after it. The two compound sizes match the layouts
    // in Initialize: Bone is 4 + 12 + 16 = 32, Eyes is 12 + 16 + 12 + 16 + 12 + 4 + 4 = 76.
    uint32_t FeatureSize(const XRFeatureDescriptor& feature)
    {
        switch (feature.featureType)
        {
        case FeatureType::Custom:
            return feature.customSize;
        case FeatureType::Boolean:
            return 1;
        case FeatureType::DiscreteStates:
        case FeatureType::Axis1D:
            return 4;
        case FeatureType::Axis2D:
            return 8;
        case FeatureType::Axis3D:
            return 12;
        case FeatureType::Rotation:
            return 16;
        case FeatureType::Hand:
            return 104;
        case FeatureType::Bone:
            return 32;
        case FeatureType::Eyes:
            return 76;
        }
        // Reached by numbers that name no feature type; such a feature takes no room and gets no
        // control.
        return 0;
    }

    // Makes a device's text usable in a layout or control name: letters and digits stay, spaces
    // and punctuation go, so "Left Grip-2" becomes "LeftGrip2". Text of nothing but punctuation
    // gives an empty string, and Build adds no control for an empty name.
    std::string SanitizeString(std::string_view text, bool allowPaths)
    {
        std::string out;
        out.reserve(text.size());
        // Letters of every script count (a device's feature names may be in its maker's
        // language); a byte that is no well-formed UTF-8 is dropped with the punctuation.
        for (size_t at = 0; at < text.size();)
        {
            const auto [code, length] = Utilities::StringHelpers::DecodeUtf8At(text, at);
            // Length 0 means that the decoder gave no character at this position. One byte is
            // consumed all the same, so the loop moves on, and it is kept only if it is an ASCII
            // letter or digit or, with allowPaths, a slash.
            if (length == 0)
            {
                const char c = text[at++];
                if (static_cast<unsigned char>(c) < 0x80 &&
                    (std::isalnum(static_cast<unsigned char>(c)) || (allowPaths && c == '/')))
                    out.push_back(c);
                continue;
            }
            if (Utilities::StringHelpers::IsLetterOrDecimalDigit(code))
                out.append(text.substr(at, length));
            at += length;
        }
        return out;
    }

    // Lets a feature reported under an alias refer to the parent's own control: if the parent has
    // a control "grip" with the alias "squeeze", then "squeeze" gives "grip". The first control
    // that matches by name or alias decides. A name that matches nothing comes back unchanged, as
    // it does for a layout without controls.
    std::string ConvertPotentialAliasToName(const Layouts::InputControlLayout& layout, const std::string& name)
    {
        const Utilities::InternedString interned(name);
        if (layout.controls == nullptr)
            return name;
        for (const Layouts::ControlItem& item : *layout.controls)
        {
            if (item.name == interned)
                return name;
            for (const Utilities::InternedString& alias : item.aliases)
                if (alias == interned)
                    return item.name.ToString();
        }
        return name;
    }

    // ---- The devices ----

    void TrackedDevice::FinishSetup()
    {
        InputDevice::FinishSetup();
        // These names have to match the controls in the TrackedDevice layout that Initialize
        // registers; a control renamed there needs the same change here. The device classes below
        // depend on their own layouts in the same way.
        trackingState = &GetChildControl<IntegerControl>("trackingState");
        isTracked = &GetChildControl<ButtonControl>("isTracked");
        devicePosition = &GetChildControl<Vector3Control>("devicePosition");
        deviceRotation = &GetChildControl<QuaternionControl>("deviceRotation");
    }

    void XRHMD::FinishSetup()
    {
        TrackedDevice::FinishSetup();
        centerEyePosition = &GetChildControl<Vector3Control>("centerEyePosition");
        centerEyeRotation = &GetChildControl<QuaternionControl>("centerEyeRotation");
        leftEyePosition = &GetChildControl<Vector3Control>("leftEyePosition");
        leftEyeRotation = &GetChildControl<QuaternionControl>("leftEyeRotation");
        rightEyePosition = &GetChildControl<Vector3Control>("rightEyePosition");
        rightEyeRotation = &GetChildControl<QuaternionControl>("rightEyeRotation");
    }

    void XRDeviceWithCapabilities::FinishSetup()
    {
        XRHMD::FinishSetup();
        // The head has no controls of its own: both pointers are copies of the centre eye pointers
        // that XRHMD has just set, so these lines must come after the base's setup.
        headPosition = centerEyePosition;
        headRotation = centerEyeRotation;
    }

    // The sizes are parsed on first demand, whichever of the two is asked for first; a device
    // nobody asks costs no parsing.
    int32_t XRDeviceWithCapabilities::eyeTextureWidth()
    {
        ReadCapabilities();
        return m_EyeTextureWidth;
    }

    int32_t XRDeviceWithCapabilities::eyeTextureHeight()
    {
        ReadCapabilities();
        return m_EyeTextureHeight;
    }

    void XRDeviceWithCapabilities::ReadCapabilities()
    {
        if (m_CapabilitiesRead)
            return;
        // Set before the text is looked at, so there is one attempt per device: with empty
        // capabilities or after a failed parse, later calls return the sizes as they stand.
        m_CapabilitiesRead = true;
        const std::string& text = description().capabilities;
        if (text.empty())
            return;
        rapidjson::Document document;
        Utilities::JsonDocument::ParseObject(text, document, "XR device capabilities");
        // The record's three values: its version, then the two sizes kept here.
        const auto read = [&](const char* key)
        {
            const auto member = document.FindMember(key);
            return member != document.MemberEnd() && member->value.IsInt() ? member->value.GetInt() : 0;
        };
        m_EyeTextureWidth = read("eyeTextureWidth");
        m_EyeTextureHeight = read("eyeTextureHeight");
    }

    void XRController::FinishSetup()
    {
        TrackedDevice::FinishSetup();
        if (description().capabilities.empty())
            return;
        // The hand comes from the role in the capabilities. The usage added here is what leftHand
        // and rightHand search the manager by; a role that is neither hand adds none.
        const XRDeviceDescriptor descriptor = XRDeviceDescriptor::FromJson(description().capabilities);
        if (descriptor.deviceRole == XRDeviceRole::RightHanded)
            AddDeviceUsage(CommonUsages::RightHand());
        else if (descriptor.deviceRole == XRDeviceRole::LeftHanded)
            AddDeviceUsage(CommonUsages::LeftHand());
    }

    XRController* XRController::leftHand(InputManager& manager)
    {
        return manager.GetDevice<XRController>(CommonUsages::LeftHand());
    }

    XRController* XRController::rightHand(InputManager& manager)
    {
        return manager.GetDevice<XRController>(CommonUsages::RightHand());
    }

    // Amplitude and duration are handed on as given, with no clamping here, and the result is
    // whatever ExecuteCommand returns.
    int64_t XRControllerWithRumble::SendImpulse(float amplitude, float duration)
    {
        SendHapticImpulseCommand command;
        command.amplitude = amplitude;
        command.duration = duration;
        return ExecuteCommand(command.baseCommand);
    }

    // ---- Bones, eyes and buffered haptics ----

    BoneControl::BoneControl()
    {
        m_StateBlock.sizeInBits = uint32_t(sizeof(BoneRecord)) * 8;
    }

    void BoneControl::FinishSetup()
    {
        parentBoneIndex = &GetChildControl<IntegerControl>("parentBoneIndex");
        position = &GetChildControl<Vector3Control>("position");
        rotation = &GetChildControl<QuaternionControl>("rotation");
        TypedInputControl<BoneRecord>::FinishSetup();
    }

    // The parts read from one and the same state pointer, which is not advanced between them: the
    // offsets belong to the child controls, as the Bone layout gives them (0, 4 and 16).
    BoneRecord BoneControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        BoneRecord record;
        record.parentBoneIndex = parentBoneIndex->ReadUnprocessedValueFromState(statePtr);
        record.position = position->ReadUnprocessedValueFromState(statePtr);
        record.rotation = rotation->ReadUnprocessedValueFromState(statePtr);
        return record;
    }

    // Mirrors the read above, part by part; a part added to the record has to be added to both
    // methods.
    void BoneControl::WriteValueIntoState(BoneRecord value, void* statePtr) const
    {
        parentBoneIndex->WriteValueIntoState(value.parentBoneIndex, statePtr);
        position->WriteValueIntoState(value.position, statePtr);
        rotation->WriteValueIntoState(value.rotation, statePtr);
    }

    EyesControl::EyesControl()
    {
        m_StateBlock.sizeInBits = uint32_t(sizeof(EyesRecord)) * 8;
    }

    void EyesControl::FinishSetup()
    {
        leftEyePosition = &GetChildControl<Vector3Control>("leftEyePosition");
        leftEyeRotation = &GetChildControl<QuaternionControl>("leftEyeRotation");
        rightEyePosition = &GetChildControl<Vector3Control>("rightEyePosition");
        rightEyeRotation = &GetChildControl<QuaternionControl>("rightEyeRotation");
        fixationPoint = &GetChildControl<Vector3Control>("fixationPoint");
        leftEyeOpenAmount = &GetChildControl<AxisControl>("leftEyeOpenAmount");
        rightEyeOpenAmount = &GetChildControl<AxisControl>("rightEyeOpenAmount");
        TypedInputControl<EyesRecord>::FinishSetup();
    }

    EyesRecord EyesControl::ReadUnprocessedValueFromState(const void* statePtr) const
    {
        EyesRecord record;
        record.leftEyePosition = leftEyePosition->ReadUnprocessedValueFromState(statePtr);
        record.leftEyeRotation = leftEyeRotation->ReadUnprocessedValueFromState(statePtr);
        record.rightEyePosition = rightEyePosition->ReadUnprocessedValueFromState(statePtr);
        record.rightEyeRotation = rightEyeRotation->ReadUnprocessedValueFromState(statePtr);
        record.fixationPoint = fixationPoint->ReadUnprocessedValueFromState(statePtr);
        record.leftEyeOpenAmount = leftEyeOpenAmount->ReadUnprocessedValueFromState(statePtr);
        record.rightEyeOpenAmount = rightEyeOpenAmount->ReadUnprocessedValueFromState(statePtr);
        return record;
    }

    // Like the read, this passes one state pointer to all seven children, whose offsets in the
    // Eyes layout run from 0 to 72.
    void EyesControl::WriteValueIntoState(EyesRecord value, void* statePtr) const
    {
        leftEyePosition->WriteValueIntoState(value.leftEyePosition, statePtr);
        leftEyeRotation->WriteValueIntoState(value.leftEyeRotation, statePtr);
        rightEyePosition->WriteValueIntoState(value.rightEyePosition, statePtr);
        rightEyeRotation->WriteValueIntoState(value.rightEyeRotation, statePtr);
        fixationPoint->WriteValueIntoState(value.fixationPoint, statePtr);
        leftEyeOpenAmount->WriteValueIntoState(value.leftEyeOpenAmount, statePtr);
        rightEyeOpenAmount->WriteValueIntoState(value.rightEyeOpenAmount, statePtr);
    }

    // Throws on null even when count is 0, so a caller without samples still needs a valid
    // pointer.
    SendBufferedHapticCommand SendBufferedHapticCommand::Create(const uint8_t* samples, size_t count)
    {
        if (samples == nullptr)
            throw ArgumentNullException("samples");
        SendBufferedHapticCommand command;
        // Clamped before the copy, which keeps memcpy to kMaxHapticBufferSize bytes at most.
        // Further samples are dropped without an error, and bufferSize carries the number actually
        // copied.
        command.bufferSize = int32_t(std::min(count, size_t(kMaxHapticBufferSize)));
        std::memcpy(command.buffer, samples, size_t(command.bufferSize));
        return command;
    }

    BufferedRumble::BufferedRumble(InputDevice* target) : device(target)
    {
        if (target == nullptr)
            throw ArgumentNullException("device");
        // The device is asked once, at construction. If it does not fill the command in,
        // capabilities holds the values the command started with.
        GetHapticCapabilitiesCommand command;
        target->ExecuteCommand(command.baseCommand);
        capabilities = command.capabilities;
    }

    void BufferedRumble::EnqueueRumble(const std::vector<uint8_t>& samples)
    {
        // An empty array is a buffer of no samples, not a missing one.
        static const uint8_t kNone = 0;
        // data() of an empty vector may be null, which Create refuses. The address of kNone takes
        // its place, and with a count of 0 nothing is read from it.
        SendBufferedHapticCommand command =
            SendBufferedHapticCommand::Create(samples.empty() ? &kNone : samples.data(), samples.size());
        device->ExecuteCommand(command.baseCommand);
    }

    // ---- The layout builder ----

    std::string XRLayoutBuilder::Build(const std::string& layoutName, const Layouts::InputControlLayout* parent) const
    {
        Layouts::LayoutJsonBuilder builder;
        builder.name = layoutName;
        builder.stateFormat = "XRS0";
        builder.extendsLayout = parentLayout;
        builder.updateBeforeRender = true;
        // A layout without base needs a device class of its own.
        if (parentLayout.empty())
            builder.type = "InputDevice";
        // Under the packed interface the features follow each other without gaps; under any other
        // name, features of 4 bytes or more start at a multiple of 4.
        const bool aligned = interfaceName != XRSupport::packedInterfaceName;
        uint32_t currentOffset = 0;
        std::vector<std::string> usages;
        for (const XRFeatureDescriptor& feature : descriptor.inputFeatures)
        {
            usages.clear();
            for (const UsageHint& hint : feature.usageHints)
                if (!hint.content.empty())
                    usages.push_back(hint.content);
            // The order matters: the name is cleaned first so that it can match the parent's names
            // and aliases, and lowered last so that a name taken from the parent is lowered too. A
            // null parent skips the alias step.
            std::string name = SanitizeString(feature.name, true);
            if (parent != nullptr)
                name = ConvertPotentialAliasToName(*parent, name);
            name = Lower(name);
            const uint32_t size = FeatureSize(feature);
            uint32_t offset = currentOffset;
            // Rounds up to the next multiple of 4 and leaves an offset alone that already is one.
            // A Boolean at 0 moves currentOffset to 1, so an Axis1D after it goes to 1 / 4 * 4 + 4
            // = 4 and ends at 8; packed, it would sit at 1 and end at 5. A second Boolean has size
            // 1 and would stay at 1.
            if (aligned && size >= 4 && currentOffset % 4 != 0)
                offset = currentOffset / 4 * 4 + 4;
            const char* controlLayout = ControlLayoutOf(feature.featureType);
            if (controlLayout != nullptr && !name.empty())
            {
                Layouts::LayoutJsonBuilder::ControlBuilder& control = builder.AddControl(name);
                control.layout = controlLayout;
                control.offset = int32_t(offset);
                control.format = FormatOf(feature.featureType);
                control.WithUsages(usages);
            }
            // Advances for features without a control as well; otherwise a Hand of 104 bytes would
            // leave the controls after it 104 bytes too early.
            currentOffset = offset + size;
        }
        return builder.ToJson();
    }

    // Nullopt means that there is no layout to offer: the device has another interface, reports no
    // capabilities, or reports some that cannot be parsed. Otherwise a builder is registered and
    // the name it is registered under is returned; the JSON is made when that builder is called.
    std::optional<std::string> XRLayoutBuilder::OnFindLayoutForDevice(InputManager& manager,
                                                                      InputDeviceDescription& description,
                                                                      const std::string& matchedLayout)
    {
        if (description.interfaceName != XRSupport::interfaceName &&
            description.interfaceName != XRSupport::packedInterfaceName)
            return std::nullopt;
        if (description.capabilities.empty())
            return std::nullopt;
        XRDeviceDescriptor descriptor;
        try
        {
            descriptor = XRDeviceDescriptor::FromJson(description.capabilities);
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
        std::string parent = matchedLayout;
        // A layout that was already matched wins over the role. Without one, Generic gives XRHMD
        // and the two hands give XRController; any other role leaves parent empty, and Build then
        // sets a device class in place of a base.
        if (parent.empty())
        {
            if (descriptor.deviceRole == XRDeviceRole::Generic)
                parent = "XRHMD";
            else if (descriptor.deviceRole == XRDeviceRole::LeftHanded ||
                     descriptor.deviceRole == XRDeviceRole::RightHanded)
                parent = "XRController";
        }
        const std::string interface = SanitizeString(description.interfaceName);
        const std::string product = SanitizeString(description.product);
        const std::string manufacturer = SanitizeString(description.manufacturer);
        // A manufacturer that is empty after cleaning is left out together with its separator, so
        // the name does not get two separators in a row. Devices that agree in these parts get the
        // same layout name.
        const std::string layoutName = manufacturer.empty()
                                           ? interface + kLayoutSeparator + product
                                           : interface + kLayoutSeparator + manufacturer + kLayoutSeparator + product;
        Layouts::InputControlLayoutCollection* layouts = &manager.layouts();
        // Takes the interface name as reported, not the cleaned one, because Build compares it
        // with packedInterfaceName. The descriptor is moved away, so its role has to be read
        // before this line.
        XRLayoutBuilder builder{parent, description.interfaceName, std::move(descriptor)};
        // The function holds its own builder and layout name, since the locals here are gone once
        // this method returns. layouts is a plain pointer to the very collection the function is
        // registered with.
        layouts->RegisterLayoutBuilder(Utilities::InternedString(layoutName), Utilities::InternedString(parent),
                                       [layouts, builder = std::move(builder), layoutName]
                                       {
                                           std::shared_ptr<Layouts::InputControlLayout> base;
                                           // The parent is looked up when the layout is built, not
                                           // when the device is found. Without a parent name, base
                                           // stays null and Build leaves the feature names
                                           // unconverted.
                                           if (!builder.parentLayout.empty())
                                               base = layouts->TryLoadLayout(
                                                   Utilities::InternedString(builder.parentLayout));
                                           return builder.Build(layoutName, base.get());
                                       });
        return layoutName;
    }

    namespace XRSupport
    {
        void Initialize(InputManager& manager)
        {
            // The classes are registered before the layouts whose "type" names them; the two
            // spellings have to agree, as in "BoneControl" for the layout "Bone".
            InputControlClasses::Register(
                "TrackedDevice", []() -> std::unique_ptr<InputControl> { return std::make_unique<TrackedDevice>(); });
            InputControlClasses::Register("XRHMD",
                                          []() -> std::unique_ptr<InputControl> { return std::make_unique<XRHMD>(); });
            InputControlClasses::Register("XRDeviceWithCapabilities",
                                          []() -> std::unique_ptr<InputControl>
                                          { return std::make_unique<XRDeviceWithCapabilities>(); });
            InputControlClasses::Register(
                "XRController", []() -> std::unique_ptr<InputControl> { return std::make_unique<XRController>(); });
            InputControlClasses::Register("XRControllerWithRumble",
                                          []() -> std::unique_ptr<InputControl>
                                          { return std::make_unique<XRControllerWithRumble>(); });
            InputControlClasses::Register(
                "BoneControl", []() -> std::unique_ptr<InputControl> { return std::make_unique<BoneControl>(); });
            InputControlClasses::Register(
                "EyesControl", []() -> std::unique_ptr<InputControl> { return std::make_unique<EyesControl>(); });
            Layouts::InputControlLayoutCollection& layouts = manager.layouts();
            // Base layouts stand before those that extend them. Bone and Eyes carry fixed offsets,
            // because their parts lie in one block whose size FeatureSize counts; the device
            // layouts give none, and Build sets offsets for the features a device reports.
            const char* const kLayouts[] = {
                R"({"name":"Bone","type":"BoneControl","controls":[
                    {"name":"parentBoneIndex","layout":"Integer","offset":0,"format":"INT","displayName":"parentBoneIndex"},
                    {"name":"position","layout":"Vector3","offset":4,"format":"VEC3","displayName":"Position"},
                    {"name":"rotation","layout":"Quaternion","offset":16,"format":"QUAT","displayName":"Rotation"}]})",
                R"({"name":"Eyes","type":"EyesControl","controls":[
                    {"name":"leftEyePosition","layout":"Vector3","offset":0,"format":"VEC3","displayName":"LeftEyePosition"},
                    {"name":"leftEyeRotation","layout":"Quaternion","offset":12,"format":"QUAT","displayName":"LeftEyeRotation"},
                    {"name":"rightEyePosition","layout":"Vector3","offset":28,"format":"VEC3","displayName":"RightEyePosition"},
                    {"name":"rightEyeRotation","layout":"Quaternion","offset":40,"format":"QUAT","displayName":"RightEyeRotation"},
                    {"name":"fixationPoint","layout":"Vector3","offset":56,"format":"VEC3","displayName":"FixationPoint"},
                    {"name":"leftEyeOpenAmount","layout":"Axis","offset":68,"format":"FLT","displayName":"LeftEyeOpenAmount"},
                    {"name":"rightEyeOpenAmount","layout":"Axis","offset":72,"format":"FLT","displayName":"RightEyeOpenAmount"}]})",
                R"({"name":"TrackedDevice","type":"TrackedDevice","displayName":"Tracked Device","isGenericDeviceType":true,"controls":[
                    {"name":"trackingState","layout":"Integer","noisy":true},
                    {"name":"isTracked","layout":"Button","noisy":true},
                    {"name":"devicePosition","layout":"Vector3","noisy":true},
                    {"name":"deviceRotation","layout":"Quaternion","noisy":true}]})",
                R"({"name":"XRHMD","extend":"TrackedDevice","type":"XRHMD","displayName":"XR HMD","isGenericDeviceType":true,"controls":[
                    {"name":"leftEyePosition","layout":"Vector3","noisy":true},
                    {"name":"leftEyeRotation","layout":"Quaternion","noisy":true},
                    {"name":"rightEyePosition","layout":"Vector3","noisy":true},
                    {"name":"rightEyeRotation","layout":"Quaternion","noisy":true},
                    {"name":"centerEyePosition","layout":"Vector3","noisy":true},
                    {"name":"centerEyeRotation","layout":"Quaternion","noisy":true}]})",
                R"({"name":"XRDeviceWithCapabilities","extend":"XRHMD","type":"XRDeviceWithCapabilities"})",
                R"({"name":"XRController","extend":"TrackedDevice","type":"XRController","displayName":"XR Controller","isGenericDeviceType":true,"commonUsages":["LeftHand","RightHand"]})",
                R"({"name":"XRControllerWithRumble","extend":"XRController","type":"XRControllerWithRumble"})",
            };
            for (const char* json : kLayouts)
                layouts.RegisterLayout(json);
            RegisterVendorLayouts(manager);
            InputManager* target = &manager;
            // The hook keeps a plain pointer to the manager it is added to. Its third argument
            // goes unused, as the description already holds the capabilities that the layout is
            // built from.
            manager.AddFindLayoutHook(
                [target](InputDeviceDescription& description, const std::string& matched,
                         const std::function<int64_t(InputDeviceCommand&)>&)
                { return XRLayoutBuilder::OnFindLayoutForDevice(*target, description, matched); });
        }
    } // namespace XRSupport
} // namespace KolviEngine::InputSystem::XR
