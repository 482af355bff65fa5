/*
 * Turns the report descriptor of a HID device into a generated control layout and keeps the set of
 * device usages that get one. Initialize fills that set, registers the HID class and plain layout,
 * and hooks OnFindLayoutForDevice into the manager's layout search. The hook obtains a descriptor,
 * from the description's capabilities or by querying the device, names a layout after the product
 * or its ids, and registers a HIDLayoutBuilder to run when the layout is wanted. Build walks the
 * elements and asks the Determine functions for each one's layout, name, format, parameters and
 * default state. The capabilities JSON ties the parts together: ToJson writes it, FromJson reads
 * it, and a HID device parses it again lazily.
 */
#include "input/HID/HIDSupport.h"

#include "input/Controls/CommonUsages.h"
#include "input/Controls/InputControl.h"
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/LayoutJsonBuilder.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/JsonDocument.h"
#include "input/Utilities/StringHelpers.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace KolviEngine::InputSystem::HID
{
    namespace JsonDocument = Utilities::JsonDocument;

    namespace
    {
        // Begins each generated layout name, which sets those names apart from plain ones such as
        // "Joystick".
        constexpr const char* kLayoutPrefix = "HID::";
        constexpr const char* kHatName = "hat";

        // A missing key, a value of another type and a number outside the int32 range all give the
        // fallback, so a sloppy descriptor still loads instead of failing.
        int32_t Int(const rapidjson::Value& object, const char* key, int32_t fallback = 0)
        {
            const auto it = object.FindMember(key);
            return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
        }
        // Unlike Int, this keeps "not given" apart from 0. A JSON null also ends up as no value,
        // because IsInt is false for it.
        std::optional<int32_t> OptionalInt(const rapidjson::Value& object, const char* key)
        {
            const auto it = object.FindMember(key);
            if (it == object.MemberEnd() || !it->value.IsInt())
                return std::nullopt;
            return it->value.GetInt();
        }

        template <class Writer> void Field(Writer& writer, const char* key, int32_t value)
        {
            writer.Key(key);
            writer.Int(value);
        }
        // An empty optional is written as an explicit null, which OptionalInt reads back as empty,
        // so the round trip through JSON loses nothing.
        template <class Writer> void Field(Writer& writer, const char* key, const std::optional<int32_t>& value)
        {
            writer.Key(key);
            if (value)
                writer.Int(*value);
            else
                writer.Null();
        }

        // Floats as the shortest text that reads back the same, with a point, whatever the locale.
        std::string Number(float value)
        {
            // 32 characters are ample for the shortest form of a float, so the result's error code
            // is not looked at. to_chars writes no terminating zero, hence the string is built
            // from the two pointers.
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
            return std::string(buffer, result.ptr);
        }

        // Joins the non-empty parts with commas. Empty parts leave no stray comma: "invert" with
        // an empty normalisation gives just "invert".
        std::string JoinParameters(std::initializer_list<std::string> parts)
        {
            std::string joined;
            for (const std::string& part : parts)
                if (!part.empty())
                    joined += (joined.empty() ? "" : ",") + part;
            return joined;
        }

        // Returns null for a usage without a name here; UsageName then falls back to the number
        // and UsageToString to an empty string. The names end up in control names and layout name
        // suffixes, so changing one renames generated layouts and breaks bindings that refer to
        // them.
        const char* GenericDesktopName(int32_t usage)
        {
            switch (GenericDesktop(usage))
            {
            case GenericDesktop::kJoystick:
                return "Joystick";
            case GenericDesktop::kGamepad:
                return "Gamepad";
            case GenericDesktop::kMultiAxisController:
                return "MultiAxisController";
            case GenericDesktop::kX:
                return "X";
            case GenericDesktop::kY:
                return "Y";
            case GenericDesktop::kZ:
                return "Z";
            case GenericDesktop::kRx:
                return "Rx";
            case GenericDesktop::kRy:
                return "Ry";
            case GenericDesktop::kRz:
                return "Rz";
            case GenericDesktop::kSlider:
                return "Slider";
            case GenericDesktop::kDial:
                return "Dial";
            case GenericDesktop::kWheel:
                return "Wheel";
            case GenericDesktop::kHatSwitch:
                return "HatSwitch";
            case GenericDesktop::kStart:
                return "Start";
            case GenericDesktop::kSelect:
                return "Select";
            case GenericDesktop::kVx:
                return "Vx";
            case GenericDesktop::kVy:
                return "Vy";
            case GenericDesktop::kVz:
                return "Vz";
            case GenericDesktop::kVbrx:
                return "Vbrx";
            case GenericDesktop::kVbry:
                return "Vbry";
            case GenericDesktop::kVbrz:
                return "Vbrz";
            case GenericDesktop::kDpadUp:
                return "DpadUp";
            case GenericDesktop::kDpadDown:
                return "DpadDown";
            case GenericDesktop::kDpadRight:
                return "DpadRight";
            case GenericDesktop::kDpadLeft:
                return "DpadLeft";
            }
            return nullptr;
        }

        // Follows the same contract as GenericDesktopName: null means the usage has no name here.
        const char* SimulationName(int32_t usage)
        {
            switch (SimulationUsage(usage))
            {
            case SimulationUsage::kFlightSimulationDevice:
                return "FlightSimulationDevice";
            case SimulationUsage::kAutomobileSimulationDevice:
                return "AutomobileSimulationDevice";
            case SimulationUsage::kAileron:
                return "Aileron";
            case SimulationUsage::kElevator:
                return "Elevator";
            case SimulationUsage::kRudder:
                return "Rudder";
            case SimulationUsage::kThrottle:
                return "Throttle";
            case SimulationUsage::kAccelerator:
                return "Accelerator";
            case SimulationUsage::kBrake:
                return "Brake";
            case SimulationUsage::kSteering:
                return "Steering";
            }
            return nullptr;
        }

        // Decides three things at once: whether an element gets the Axis layout, whether it gets
        // the dead zone, and whether its parameters begin with "invert".
        enum class AxisKind
        {
            kNone,
            kAxis,         // X-like: normalised
            kInvertedAxis, // Y-like: inverted and normalised
        };
        AxisKind AxisKindOf(const HIDElementDescriptor& element)
        {
            if (element.usagePage != UsagePage::kGenericDesktop)
                return AxisKind::kNone;
            switch (GenericDesktop(element.usage))
            {
            case GenericDesktop::kX:
            case GenericDesktop::kZ:
            case GenericDesktop::kRx:
            case GenericDesktop::kRz:
            case GenericDesktop::kSlider:
            case GenericDesktop::kDial:
            case GenericDesktop::kWheel:
            case GenericDesktop::kVx:
            case GenericDesktop::kVz:
            case GenericDesktop::kVbrx:
            case GenericDesktop::kVbrz:
                return AxisKind::kAxis;
            // HID Y values grow downwards, while the stick's "up" direction reads the positive
            // half of the axis, so the Y-like usages have to be flipped.
            case GenericDesktop::kY:
            case GenericDesktop::kRy:
            case GenericDesktop::kVy:
            case GenericDesktop::kVbry:
                return AxisKind::kInvertedAxis;
            default:
                return AxisKind::kNone;
            }
        }
        // Accepts just hats with eight positions, since the direction ranges in Build are laid out
        // for exactly that many. Both 0..7 and 1..8 pass, as the difference is 7 either way; a
        // four-way hat of 0..3 does not. The subtraction is done in 64 bits so that extreme limits
        // cannot overflow.
        bool IsHatSwitch(const HIDElementDescriptor& element)
        {
            return element.Is(UsagePage::kGenericDesktop, int32_t(GenericDesktop::kHatSwitch)) &&
                   int64_t(element.logicalMax) - element.logicalMin == 7;
        }
        bool IsNamedButton(const HIDElementDescriptor& element)
        {
            if (element.usagePage != UsagePage::kGenericDesktop)
                return false;
            // The D-pad is tested as a range, which relies on its four usages being numbered
            // consecutively from kDpadUp to kDpadLeft.
            const GenericDesktop usage = GenericDesktop(element.usage);
            return usage == GenericDesktop::kStart || usage == GenericDesktop::kSelect ||
                   (element.usage >= int32_t(GenericDesktop::kDpadUp) &&
                    element.usage <= int32_t(GenericDesktop::kDpadLeft));
        }

        // Gives "Slider" for a named generic desktop usage and the bare number for an unnamed one.
        // On other pages the page name and number are run together, so usage 5 on the simulation
        // page becomes "Simulation5".
        std::string UsageName(const HIDElementDescriptor& element)
        {
            if (element.usagePage == UsagePage::kGenericDesktop)
            {
                const char* name = GenericDesktopName(element.usage);
                return name != nullptr ? name : std::to_string(element.usage);
            }
            return HID::UsagePageToString(element.usagePage) + std::to_string(element.usage);
        }

        // 2^size as a wide integer (sizes of up to 32 bits are read).
        int64_t PowerOfTwo(int32_t bits)
        {
            // Shifting by a negative count, or into the sign bit, must not happen with a size read
            // from a descriptor, so sizes outside 0..62 give 2^62 instead. A size of 8 gives 256.
            return bits >= 0 && bits < 63 ? (int64_t(1) << bits) : int64_t(1) << 62;
        }

        // Finds a raw value that a hat can report when nothing is pressed, which has to lie
        // outside its logical range yet fit the field. The value below the minimum is preferred:
        // 1..8 gives 0. Otherwise the one above the maximum is taken: 0..7 in 4 bits gives 8,
        // since 8 <= 15. With 0..7 in 3 bits the limit is 7, so there is no such value and the hat
        // gets no direction buttons.
        std::optional<int32_t> NullValue(const HIDElementDescriptor& element)
        {
            if (!element.hasNullState())
                return std::nullopt;
            if (int64_t(element.logicalMin) - 1 >= 0)
                return element.logicalMin - 1;
            if (int64_t(element.logicalMax) + 1 <= PowerOfTwo(element.reportSizeInBits) - 1)
                return element.logicalMax + 1;
            return std::nullopt;
        }

        // The usages whose devices get generated layouts (HIDSupport::Initialize sets the defaults).
        std::vector<HIDPageUsage> s_SupportedHIDUsages;
        // There is one list for the whole process, shared by all managers. The reference is
        // mutable because Initialize and SetSupportedHIDUsages replace the contents through it.
        std::vector<HIDPageUsage>& SupportedUsages()
        {
            return s_SupportedHIDUsages;
        }
        // Page and usage must both match, as the same usage number means different things on
        // different pages.
        bool IsSupported(UsagePage page, int32_t usage)
        {
            const std::vector<HIDPageUsage>& usages = SupportedUsages();
            return std::find(usages.begin(), usages.end(), HIDPageUsage{page, usage}) != usages.end();
        }

        // The layout name constant doubles as the interface name that a device description has to
        // carry to be handled here.
        bool IsHIDInterface(const InputDeviceDescription& description)
        {
            return description.interfaceName == HID::kLayoutName;
        }

        void LogParseFailure(const InputDeviceDescription& description, const std::exception& error)
        {
            InputLog::Error("could not read the HID descriptor of " + description.ToString() + ": " + error.what());
        }

        using Layouts::LayoutJsonBuilder;
        using Item = LayoutJsonBuilder::ControlBuilder;

        // The layout builder holds formats as text, whereas DetermineFormat answers with a FourCC.
        std::string FormatText(Utilities::FourCC format)
        {
            return format.ToString();
        }
    } // namespace

    // ---- JSON form ----

    std::string ToJson(const HIDDeviceDescriptor& descriptor)
    {
        // The keys must stay the same as those FromJson looks up: a key renamed on one side would
        // not fail, it would quietly read as 0. The vendorId, productId, usage and usagePage keys
        // are also the ones the device matcher uses.
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        Field(writer, "vendorId", descriptor.vendorId);
        Field(writer, "productId", descriptor.productId);
        Field(writer, "usage", descriptor.usage);
        Field(writer, "usagePage", int32_t(descriptor.usagePage));
        Field(writer, "inputReportSize", descriptor.inputReportSize);
        Field(writer, "outputReportSize", descriptor.outputReportSize);
        Field(writer, "featureReportSize", descriptor.featureReportSize);
        writer.Key("elements");
        writer.StartArray();
        for (const HIDElementDescriptor& e : descriptor.elements)
        {
            writer.StartObject();
            Field(writer, "usage", e.usage);
            // Enums are stored as plain numbers, so pages and report types that have no enumerator
            // survive the round trip.
            Field(writer, "usagePage", int32_t(e.usagePage));
            Field(writer, "unit", e.unit);
            Field(writer, "unitExponent", e.unitExponent);
            Field(writer, "logicalMin", e.logicalMin);
            Field(writer, "logicalMax", e.logicalMax);
            Field(writer, "physicalMin", e.physicalMin);
            Field(writer, "physicalMax", e.physicalMax);
            Field(writer, "reportType", int32_t(e.reportType));
            Field(writer, "collectionIndex", e.collectionIndex);
            Field(writer, "reportId", e.reportId);
            Field(writer, "reportSizeInBits", e.reportSizeInBits);
            Field(writer, "reportOffsetInBits", e.reportOffsetInBits);
            Field(writer, "flags", e.flags);
            Field(writer, "usageMin", e.usageMin);
            Field(writer, "usageMax", e.usageMax);
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("collections");
        writer.StartArray();
        for (const HIDCollectionDescriptor& c : descriptor.collections)
        {
            writer.StartObject();
            Field(writer, "type", c.type);
            Field(writer, "usage", c.usage);
            Field(writer, "usagePage", int32_t(c.usagePage));
            Field(writer, "parent", c.parent);
            Field(writer, "childCount", c.childCount);
            Field(writer, "firstChild", c.firstChild);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        // The size is passed along so the text is copied without searching for its end.
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // Reads the form ToJson writes, and also what the device backend delivers as a parsed
    // descriptor. Missing or mistyped fields become 0. An oversized array throws, so callers that
    // handle untested device data wrap the call in a try block.
    HIDDeviceDescriptor FromJson(std::string_view json)
    {
        rapidjson::Document document;
        JsonDocument::ParseObject(json, document, "HID descriptor");
        HIDDeviceDescriptor descriptor;
        descriptor.vendorId = Int(document, "vendorId");
        descriptor.productId = Int(document, "productId");
        descriptor.usage = Int(document, "usage");
        descriptor.usagePage = UsagePage(Int(document, "usagePage"));
        descriptor.inputReportSize = Int(document, "inputReportSize");
        descriptor.outputReportSize = Int(document, "outputReportSize");
        descriptor.featureReportSize = Int(document, "featureReportSize");
        const auto elements = document.FindMember("elements");
        if (elements != document.MemberEnd() && elements->value.IsArray())
        {
            // The count is checked before the first element is copied, so an absurd descriptor is
            // refused as a whole and not cut short.
            if (elements->value.Size() > kMaxHIDElements)
                throw ArgumentException("a HID descriptor of more than " + std::to_string(kMaxHIDElements) +
                                        " elements");
            for (const rapidjson::Value& e : elements->value.GetArray())
            {
                // An entry that is not an object is dropped, and the rest of the array is still
                // read.
                if (!e.IsObject())
                    continue;
                HIDElementDescriptor element;
                element.usage = Int(e, "usage");
                element.usagePage = UsagePage(Int(e, "usagePage"));
                element.unit = Int(e, "unit");
                element.unitExponent = Int(e, "unitExponent");
                element.logicalMin = Int(e, "logicalMin");
                element.logicalMax = Int(e, "logicalMax");
                element.physicalMin = Int(e, "physicalMin");
                element.physicalMax = Int(e, "physicalMax");
                element.reportType = HIDReportType(Int(e, "reportType"));
                element.collectionIndex = Int(e, "collectionIndex");
                element.reportId = Int(e, "reportId");
                element.reportSizeInBits = Int(e, "reportSizeInBits");
                element.reportOffsetInBits = Int(e, "reportOffsetInBits");
                element.flags = Int(e, "flags");
                // These stay empty when absent or null, because 0 is a possible usage and could
                // not stand for "no range".
                element.usageMin = OptionalInt(e, "usageMin");
                element.usageMax = OptionalInt(e, "usageMax");
                descriptor.elements.push_back(element);
            }
        }
        const auto collections = document.FindMember("collections");
        if (collections != document.MemberEnd() && collections->value.IsArray())
        {
            // Collections share the limit of the elements.
            if (collections->value.Size() > kMaxHIDElements)
                throw ArgumentException("a HID descriptor of more than " + std::to_string(kMaxHIDElements) +
                                        " collections");
            for (const rapidjson::Value& c : collections->value.GetArray())
            {
                if (!c.IsObject())
                    continue;
                HIDCollectionDescriptor collection;
                collection.type = Int(c, "type");
                collection.usage = Int(c, "usage");
                collection.usagePage = UsagePage(Int(c, "usagePage"));
                // A missing parent means a top-level collection. The fallback must be -1, as 0
                // would be the index of the first collection.
                collection.parent = Int(c, "parent", -1);
                collection.childCount = Int(c, "childCount");
                collection.firstChild = Int(c, "firstChild");
                descriptor.collections.push_back(collection);
            }
        }
        return descriptor;
    }

    // ---- Per-element decisions ----

    std::optional<std::string> DetermineLayout(const HIDElementDescriptor& element)
    {
        // Output and feature elements carry no input state, so they get no control.
        if (element.reportType != HIDReportType::kInput)
            return std::nullopt;
        if (AxisKindOf(element) != AxisKind::kNone)
            return std::string("Axis");
        // This must return here for both outcomes: a hat without exactly eight positions gets no
        // layout at all and is left out of the device.
        if (element.Is(UsagePage::kGenericDesktop, int32_t(GenericDesktop::kHatSwitch)))
            return IsHatSwitch(element) ? std::optional<std::string>("Dpad") : std::nullopt;
        if (IsNamedButton(element) || element.usagePage == UsagePage::kButton)
            return std::string("Button");
        return std::nullopt;
    }

    // The result need not be unique, for instance when a device has two sliders; Build passes it
    // through MakeUniqueName. Button 1 is "trigger" and button 5 is "button5".
    std::string DetermineName(const HIDElementDescriptor& element)
    {
        if (element.usagePage == UsagePage::kButton)
            return element.usage == 1 ? std::string("trigger") : "button" + std::to_string(element.usage);
        if (IsHatSwitch(element))
            return kHatName;
        // The first letter is lowered for the generic desktop page alone, so "Slider" becomes
        // "slider" and "Rx" becomes "rx". An unnamed usage is a number, which tolower leaves as it
        // is.
        std::string name = UsageName(element);
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        if (element.usagePage == UsagePage::kGenericDesktop && !name.empty())
            name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
        return name;
    }

    // Pages other than button and generic desktop give an empty text.
    std::string DetermineDisplayName(const HIDElementDescriptor& element)
    {
        if (element.usagePage == UsagePage::kButton)
            return element.usage == 1 ? std::string("Trigger") : "Button " + std::to_string(element.usage);
        if (element.usagePage == UsagePage::kGenericDesktop)
            return UsageName(element);
        return {};
    }

    // Whole 8, 16 and 32 bit fields get a primitive format chosen by sign; all other widths, such
    // as a one-bit button or a 10-bit axis, become a bit field whose width comes from sizeInBits.
    Utilities::FourCC DetermineFormat(const HIDElementDescriptor& element)
    {
        const bool isSigned = element.isSigned();
        switch (element.reportSizeInBits)
        {
        case 32:
            return isSigned ? Utilities::FourCC('I', 'N', 'T', ' ') : Utilities::FourCC('U', 'I', 'N', 'T');
        case 16:
            return isSigned ? Utilities::FourCC('S', 'H', 'R', 'T') : Utilities::FourCC('U', 'S', 'H', 'T');
        case 8:
            return isSigned ? Utilities::FourCC('S', 'B', 'Y', 'T') : Utilities::FourCC('B', 'Y', 'T', 'E');
        default:
            return Utilities::FourCC('B', 'I', 'T', ' ');
        }
    }

    // Buttons 1 and 2 get two usages each, so bindings to either the trigger or the action find
    // them. Rz is taken as the twist of a joystick.
    std::vector<std::string> DetermineUsages(const HIDElementDescriptor& element)
    {
        if (element.usagePage == UsagePage::kButton && element.usage == 1)
            return {CommonUsages::PrimaryTrigger(), CommonUsages::PrimaryAction()};
        if (element.usagePage == UsagePage::kButton && element.usage == 2)
            return {CommonUsages::SecondaryTrigger(), CommonUsages::SecondaryAction()};
        if (element.Is(UsagePage::kGenericDesktop, int32_t(GenericDesktop::kRz)))
            return {CommonUsages::Twist()};
        return {};
    }

    // Describes the logical range as fractions of what the field can hold, with the rest position
    // halfway between them. An unsigned 8-bit axis of 0..255 gives 0 to 1 with zero at 0.5. A
    // signed one of -127..127 is divided by 128, which gives -0.9921875 to 0.9921875 with zero at
    // 0. An axis using just 0..1023 of 16 bits gets a maximum of about 0.0156, so that its full
    // travel still reaches the end of the output range.
    std::string DetermineAxisNormalizationParameters(const HIDElementDescriptor& element)
    {
        const int32_t lo = element.logicalMin, hi = element.logicalMax;
        const int64_t range = PowerOfTwo(element.reportSizeInBits);
        float min = 0, max = 0;
        if (lo != 0)
        {
            // A negative minimum marks two's complement data, which spans half the range on either
            // side of zero. A positive minimum is treated as unsigned and divided by the largest
            // value of the field, as in the branch below.
            const float d = float(lo < 0 ? range / 2 : range - 1);
            min = float(lo) / d;
            max = float(hi) / d;
        }
        else
        {
            // With both limits 0 the descriptor says nothing about the range, so no normalisation
            // is asked for.
            if (hi == 0)
                return {};
            max = float(hi) / float(range - 1);
        }
        constexpr float kEpsilon = 1e-6f;
        // A range this narrow cannot be told from zero, and normalising over it would divide by
        // almost nothing. A maximum of 1 in a 32-bit field is about 2.3e-10 and lands here.
        if (std::fabs(min) < kEpsilon && std::fabs(max) < kEpsilon)
            return {};
        const float zero = min + (max - min) * 0.5f;
        return "normalize,normalizeMin=" + Number(min) + ",normalizeMax=" + Number(max) +
               ",normalizeZero=" + Number(zero);
    }

    std::string DetermineParameters(const HIDElementDescriptor& element)
    {
        switch (AxisKindOf(element))
        {
        case AxisKind::kAxis:
            return DetermineAxisNormalizationParameters(element);
        case AxisKind::kInvertedAxis:
            // The normalisation can be empty, in which case "invert" stands alone.
            return JoinParameters({"invert", DetermineAxisNormalizationParameters(element)});
        default:
            return {};
        }
    }

    std::string DetermineProcessors(const HIDElementDescriptor& element)
    {
        // Resting HID axes wander by a few counts; the dead zone keeps them at zero.
        return AxisKindOf(element) != AxisKind::kNone ? std::string("axisDeadzone") : std::string();
    }

    // Gives the raw value a control holds at rest, where that is not plain zero. An unsigned axis
    // rests in the middle, so 0..255 gives 127; without this, cleared state would read as the
    // stick pushed fully to one side. A hat rests at its null value, because 0 may be a real
    // direction.
    std::optional<int32_t> DetermineDefaultState(const HIDElementDescriptor& element)
    {
        if (AxisKindOf(element) != AxisKind::kNone)
        {
            const int32_t lo = element.logicalMin, hi = element.logicalMax;
            // A range that begins below zero is taken to rest at 0, so it needs no default.
            if (lo < 0)
                return std::nullopt;
            // The difference is taken in 64 bits, since the distance between two int32 limits may
            // not fit in 32. A midpoint of 0 is reported as no default.
            const int64_t mid = int64_t(lo) + (int64_t(hi) - lo) / 2;
            return mid != 0 ? std::optional<int32_t>(int32_t(mid)) : std::nullopt;
        }
        if (IsHatSwitch(element))
            return NullValue(element);
        return std::nullopt;
    }

    // Used by OnFindLayoutForDevice to skip devices that would end up without controls. X and Y
    // are accepted before DetermineLayout is asked.
    bool IsUsableElement(const HIDElementDescriptor& element)
    {
        if (element.Is(UsagePage::kGenericDesktop, int32_t(GenericDesktop::kX)) ||
            element.Is(UsagePage::kGenericDesktop, int32_t(GenericDesktop::kY)))
            return true;
        return DetermineLayout(element).has_value();
    }

    // ---- The layout ----

    std::string HIDLayoutBuilder::Build(const std::string& layoutName) const
    {
        // Runs when the manager needs the layout, not at registration. It works from the builder's
        // own members and the given name, and so does not depend on the device description still
        // being around.
        LayoutJsonBuilder builder;
        builder.name = layoutName;
        builder.displayName = displayName;
        builder.type = deviceType;
        builder.extendsLayout = parentLayout;
        builder.stateFormat = "HID ";

        // Collects the names given out so far, which MakeUniqueName checks new ones against.
        std::vector<std::string> names;
        const std::vector<HIDElementDescriptor>& elements = hidDescriptor.elements;
        // Returns the first match. A second X or Y on the device is handled by the element loop
        // below as an axis of its own.
        auto find = [&](GenericDesktop usage) -> const HIDElementDescriptor*
        {
            for (const HIDElementDescriptor& e : elements)
                if (e.Is(UsagePage::kGenericDesktop, int32_t(usage)))
                    return &e;
            return nullptr;
        };
        const HIDElementDescriptor* x = find(GenericDesktop::kX);
        const HIDElementDescriptor* y = find(GenericDesktop::kY);
        // Needs both axes; a lone X or Y becomes an ordinary axis in the loop below.
        const bool hasStick = x != nullptr && y != nullptr;
        if (hasStick)
        {
            // The stick covers the bits from the start of the earlier axis to the end of the later
            // one, whichever order they come in and whatever lies between. With X at bit 8 and Y
            // at bit 18, both 10 bits wide, start is 8 and size is 18 + 10 - 8 = 20.
            const int32_t start = std::min(x->reportOffsetInBits, y->reportOffsetInBits);
            const HIDElementDescriptor& later = x->reportOffsetInBits > y->reportOffsetInBits ? *x : *y;
            const int32_t size = later.reportOffsetInBits + later.reportSizeInBits - start;
            Item stick;
            stick.name = "stick";
            stick.displayName = "Stick";
            stick.layout = "Stick";
            stick.format = "BIT ";
            stick.bit = start % 8;
            stick.offset = start / 8;
            stick.sizeInBits = size;
            stick.usages = {CommonUsages::Primary2DMotion()};
            builder.controls.push_back(stick);
            // Reserves the name, so that no element in the loop below can take it.
            names.push_back("stick");
            for (const auto& [axis, childName] : {std::pair{x, "x"}, std::pair{y, "y"}})
            {
                Item child;
                child.name = std::string("stick/") + childName;
                child.format = FormatText(DetermineFormat(*axis));
                // The byte offset is relative to the stick, but the bit is counted within that
                // byte. With X at bit 8 and Y at bit 18, X gets offset 0 and bit 0, and Y gets 2 -
                // 1 = 1 and bit 2.
                child.offset = axis->reportOffsetInBits / 8 - start / 8;
                child.bit = axis->reportOffsetInBits % 8;
                child.sizeInBits = axis->reportSizeInBits;
                child.parameters = DetermineParameters(*axis);
                child.defaultState = DetermineDefaultState(*axis);
                child.processors = DetermineProcessors(*axis);
                builder.controls.push_back(child);
            }
            // The directions read the axes' raw state: each takes its axis's parameters and the
            // clamp the stick gives it.
            const struct
            {
                const char* name;
                const HIDElementDescriptor* axis;
                const char* clamp;
            } directions[] = {{"up", y, "clamp=2,clampMin=0,clampMax=1"},
                              {"down", y, "clamp=2,clampMin=-1,clampMax=0,invert"},
                              {"left", x, "clamp=2,clampMin=-1,clampMax=0,invert"},
                              {"right", x, "clamp=2,clampMin=0,clampMax=1"}};
            for (const auto& direction : directions)
            {
                Item child;
                child.name = std::string("stick/") + direction.name;
                // The axis parameters come first, followed by the clamp that leaves one half of
                // the travel. "down" and "left" keep the negative half and invert it, so pressing
                // them gives a positive value.
                child.parameters = JoinParameters({DetermineParameters(*direction.axis), direction.clamp});
                builder.controls.push_back(child);
            }
        }

        for (const HIDElementDescriptor& element : elements)
        {
            if (element.reportType != HIDReportType::kInput)
                continue;
            // These two are already part of the stick. They are compared by address, so other
            // elements with the same usage still get controls.
            if (hasStick && (&element == x || &element == y))
                continue;
            const std::optional<std::string> layout = DetermineLayout(element);
            if (!layout)
                continue;
            Item item;
            item.name = Utilities::StringHelpers::MakeUniqueName(DetermineName(element), names);
            names.push_back(item.name);
            item.displayName = DetermineDisplayName(element);
            item.layout = *layout;
            // Splits the bit offset into a byte and a bit within it: 19 becomes byte 2, bit 3.
            item.offset = element.reportOffsetInBits >> 3;
            item.bit = element.reportOffsetInBits & 7;
            item.sizeInBits = element.reportSizeInBits;
            item.format = FormatText(DetermineFormat(element));
            item.defaultState = DetermineDefaultState(element);
            item.processors = DetermineProcessors(element);
            item.parameters = DetermineParameters(element);
            for (const std::string& usage : DetermineUsages(element))
                item.usages.push_back(usage);
            builder.controls.push_back(item);

            // A hat switch with a null state: four discrete buttons over its value.
            const std::optional<int32_t> nullValue = IsHatSwitch(element) ? NullValue(element) : std::nullopt;
            // Without a value for "nothing pressed" the up button could not be told from the hat
            // at rest, so such a hat gets its own control but no direction buttons from here.
            if (!nullValue)
                continue;
            const int32_t lo = element.logicalMin, hi = element.logicalMax;
            // Positions run clockwise from up, and neighbouring ranges share their end value so
            // that a diagonal presses two buttons. With 0..7 and null value 8, right is 1..3, down
            // 3..5 and left 5..7, so 3 is both right and down. Up is 7..1: its minimum is above
            // its maximum because it wraps past 7 to 0, which is why it needs wrapAtValue, and
            // nullValue to leave out the resting state.
            const struct
            {
                const char* name;
                std::string parameters;
            } hat[] = {{"up", "minValue=" + std::to_string(hi) + ",maxValue=" + std::to_string(lo + 1) +
                                  ",nullValue=" + std::to_string(*nullValue) + ",wrapAtValue=" + std::to_string(hi)},
                       {"right", "minValue=" + std::to_string(lo + 1) + ",maxValue=" + std::to_string(lo + 3)},
                       {"down", "minValue=" + std::to_string(lo + 3) + ",maxValue=" + std::to_string(lo + 5)},
                       {"left", "minValue=" + std::to_string(lo + 5) + ",maxValue=" + std::to_string(lo + 7)}};
            for (const auto& direction : hat)
            {
                Item child;
                // Uses the unique name of the hat, so a second hat's buttons are attached to that
                // one and not to the first.
                child.name = item.name + "/" + direction.name;
                child.format = "BIT ";
                child.layout = "DiscreteButton";
                child.bit = element.reportOffsetInBits % 8;
                child.sizeInBits = element.reportSizeInBits;
                child.parameters = direction.parameters;
                builder.controls.push_back(child);
            }
        }
        // Controls are written in the order they were added, with each parent ahead of its
        // children.
        return builder.ToJson();
    }

    // ---- The device and the support ----

    const HIDDeviceDescriptor& HID::hidDescriptor()
    {
        if (!m_HaveParsedHIDDescriptor)
        {
            if (!description().capabilities.empty())
                m_HIDDescriptor = FromJson(description().capabilities);
            // Set after parsing, so if FromJson throws, the next call tries again. Without
            // capabilities the descriptor keeps its default values, and this is remembered too.
            m_HaveParsedHIDDescriptor = true;
        }
        return m_HIDDescriptor;
    }

    std::string HID::UsagePageToString(UsagePage page)
    {
        // The HID standard reserves pages from 0xFF00 up for vendors. They share one name and are
        // caught before the switch, which would otherwise print their number.
        if (int32_t(page) > 0xFEFF)
            return "Vendor-Defined";
        switch (page)
        {
        case UsagePage::kUndefined:
            return "Undefined";
        case UsagePage::kGenericDesktop:
            return "GenericDesktop";
        case UsagePage::kSimulation:
            return "Simulation";
        case UsagePage::kButton:
            return "Button";
        default:
            return std::to_string(int32_t(page));
        }
    }

    // Returns an empty string for unnamed usages and for other pages, in contrast to UsageName,
    // which falls back to a number.
    std::string HID::UsageToString(UsagePage page, int32_t usage)
    {
        const char* name = page == UsagePage::kSimulation       ? SimulationName(usage)
                           : page == UsagePage::kGenericDesktop ? GenericDesktopName(usage)
                                                                : nullptr;
        return name != nullptr ? name : std::string();
    }

    // Tries three sources in turn: the capabilities already in the description, the raw report
    // descriptor, and a descriptor the backend has parsed to JSON. Success with a query is stored
    // back in description.capabilities, so later readers need no further query. Failure gives an
    // empty descriptor, which the caller recognises by its missing elements. The executor may be
    // empty, which counts as a failed command.
    HIDDeviceDescriptor HID::ReadHIDDeviceDescriptor(InputDeviceDescription& description,
                                                     const CommandExecutor& executor)
    {
        if (!IsHIDInterface(description))
            throw ArgumentException("not a HID device: " + description.ToString());
        if (!description.capabilities.empty())
        {
            try
            {
                HIDDeviceDescriptor descriptor = FromJson(description.capabilities);
                // Capabilities that parse but list no elements are not enough to build a layout,
                // so the device is still asked.
                if (!descriptor.elements.empty())
                    return descriptor;
            }
            catch (const std::exception& error)
            {
                // Logged and not rethrown: the queries below can still supply a descriptor.
                LogParseFailure(description, error);
            }
        }
        QueryHIDReportDescriptorSizeCommand sizeCommand;
        // The answer is the size of the raw descriptor in bytes. Zero or a negative value means
        // there is none to fetch, and the parsed form is tried instead.
        const int64_t size = executor ? executor(sizeCommand.baseCommand) : InputDeviceCommand::kGenericFailure;
        if (size > 0)
        {
            // A raw descriptor that no field count could need is not asked for.
            if (size > QueryHIDParsedReportDescriptorCommand::kMaxPayloadSize)
                return {};
            // The buffer holds the command header followed by the payload. The command below is a
            // view into it, so the record has to outlive every use of that reference.
            const std::unique_ptr<uint8_t[]> record =
                InputDeviceCommand::AllocateNative(QueryHIDReportDescriptorCommand::Type, int32_t(size));
            auto& command = *reinterpret_cast<InputDeviceCommand*>(record.get());
            HIDDeviceDescriptor descriptor;
            // The device must return exactly the announced number of bytes; a short or failed read
            // is not parsed. Once a size was announced, a failure here ends the search and does
            // not fall through to the parsed form.
            if (executor(command) == size && ParseReportDescriptor(command.payloadPtr(), size_t(size), descriptor))
            {
                description.capabilities = ToJson(descriptor);
                return descriptor;
            }
            return {};
        }
        // The length of the JSON is not known beforehand, so the largest allowed payload is
        // offered.
        const std::unique_ptr<uint8_t[]> record = InputDeviceCommand::AllocateNative(
            QueryHIDParsedReportDescriptorCommand::Type, QueryHIDParsedReportDescriptorCommand::kMaxPayloadSize);
        auto& command = *reinterpret_cast<InputDeviceCommand*>(record.get());
        const int64_t written = executor ? executor(command) : InputDeviceCommand::kGenericFailure;
        if (written < 0)
            return {};
        // The text is taken by length, not up to a terminating zero, and the length is capped at
        // the payload size so that a larger returned count cannot lead past the buffer.
        const std::string json(reinterpret_cast<const char*>(command.payloadPtr()),
                               size_t(std::min<int64_t>(written, command.payloadSizeInBytes())));
        try
        {
            HIDDeviceDescriptor descriptor = FromJson(json);
            // Stored after parsing has succeeded, so text that FromJson rejects does not end up in
            // the description.
            description.capabilities = json;
            return descriptor;
        }
        catch (const std::exception& error)
        {
            LogParseFailure(description, error);
            return {};
        }
    }

    // Returns the name of the layout to use, or nothing to leave the decision to others. The
    // description is passed by reference because reading the descriptor may fill in its
    // capabilities.
    std::optional<std::string> HID::OnFindLayoutForDevice(InputManager& manager, InputDeviceDescription& description,
                                                          const std::string& matchedLayout,
                                                          const CommandExecutor& executor)
    {
        // A device that already has a more specific layout is left alone, and no query is sent to
        // it.
        if (!matchedLayout.empty() || !IsHIDInterface(description))
            return std::nullopt;
        const HIDDeviceDescriptor hid = ReadHIDDeviceDescriptor(description, executor);
        // Unsupported usages, failed reads and devices without a usable element all stop here,
        // before anything is registered.
        if (!IsSupported(hid.usagePage, hid.usage) || hid.elements.empty() ||
            std::none_of(hid.elements.begin(), hid.elements.end(), IsUsableElement))
            return std::nullopt;

        // Gamepads are treated as joysticks, since a generic descriptor does not tell which button
        // or axis sits where on the pad.
        const bool joystick =
            hid.usagePage == UsagePage::kGenericDesktop &&
            (hid.usage == int32_t(GenericDesktop::kJoystick) || hid.usage == int32_t(GenericDesktop::kGamepad));
        const std::string baseLayout = joystick ? "Joystick" : kLayoutName;
        std::string suffix;
        // Keeps the name apart from that of a joystick of the same product: a multi-axis
        // controller gets "-MultiAxisController" and usage 1 on the simulation page gets
        // "-Simulation1".
        if (!joystick)
            suffix = hid.usagePage == UsagePage::kGenericDesktop
                         ? "-" + UsageName(HIDElementDescriptor{hid.usage, hid.usagePage})
                         : "-" + UsagePageToString(hid.usagePage) + std::to_string(hid.usage);

        // Built after the descriptor was read. WithCapability returns the extended matcher, so its
        // result has to be assigned back.
        InputDeviceMatcher matcher = InputDeviceMatcher::FromDeviceDescription(description);
        std::string layoutName;
        if (!description.manufacturer.empty() && !description.product.empty())
            layoutName = kLayoutPrefix + description.manufacturer + " " + description.product + suffix;
        else if (description.product.empty())
        {
            // With neither a product name nor a vendor id, nothing identifies the device well
            // enough to name a layout for it.
            if (hid.vendorId == 0)
                return std::nullopt;
            // The masks limit each id to four hex digits, so the text is at most 18 characters and
            // fits easily. Ids 0x12AB and 0x0034 give "HID::0x12AB-0x0034".
            char ids[40];
            std::snprintf(ids, sizeof(ids), "%s0x%04X-0x%04X", kLayoutPrefix, unsigned(hid.vendorId) & 0xFFFFu,
                          unsigned(hid.productId) & 0xFFFFu);
            layoutName = ids + suffix;
            // Without a product name the ids are what separates this device from others, so the
            // matcher must require them too.
            matcher = matcher.WithCapability("vendorId", hid.vendorId).WithCapability("productId", hid.productId);
        }
        else
            layoutName = kLayoutPrefix + description.product + suffix;
        // One product can appear as several HID devices with different usages. Requiring usage and
        // page stops the layout of one from being applied to another.
        matcher = matcher.WithCapability("usage", hid.usage).WithCapability("usagePage", int32_t(hid.usagePage));

        HIDLayoutBuilder builder{description.product, hid, baseLayout, joystick ? "Joystick" : kLayoutName};
        const Utilities::InternedString name(layoutName);
        // A layout the manager knows by that name (a built-in or one registered before) stays.
        if (!manager.layouts().HasLayout(name))
            manager.RegisterGeneratedControlLayout(name, Utilities::InternedString(baseLayout),
                                                   [builder = std::move(builder), layoutName]
                                                   { return builder.Build(layoutName); });
        else if (!manager.layouts().IsGeneratedLayout(name))
            return std::nullopt;
        // Also reached when the generated layout already exists, so a further device that shares
        // its name but differs in its description gets a matcher as well.
        manager.RegisterLayoutMatcher(name, matcher);
        return layoutName;
    }

    namespace HIDSupport
    {
        const std::vector<HIDPageUsage>& supportedHIDUsages()
        {
            return SupportedUsages();
        }

        // Replaces the list and brings the present devices in line with it: newly supported ones
        // are added first, then those no longer supported are removed. The list has to be stored
        // before either step, because the layout hook and the check below both read it.
        void SetSupportedHIDUsages(InputManager& manager, std::vector<HIDPageUsage> usages)
        {
            SupportedUsages() = std::move(usages);
            manager.AddAvailableDevicesThatAreNowRecognized();
            // A copy, since the removals below change the manager's own list while this loop is
            // running.
            const std::vector<InputDevice*> devices = manager.devices();
            for (InputDevice* device : devices)
            {
                // Removing one generated layout may have taken later devices of the list with it.
                const std::vector<InputDevice*>& added = manager.devices();
                // Compares addresses without touching the object, which may already have been
                // destroyed. The check must come before the dynamic_cast, which does read the
                // device.
                if (std::find(added.begin(), added.end(), device) == added.end())
                    continue;
                if (auto* hid = dynamic_cast<HID*>(device))
                {
                    const HIDDeviceDescriptor& descriptor = hid->hidDescriptor();
                    if (IsSupported(descriptor.usagePage, descriptor.usage))
                        continue;
                    // Its generated layout goes, with every device built from it, or its matcher
                    // would still give the next such device a layout though the usage is no
                    // longer supported. The reports stay: supported again, the devices come
                    // back. A layout registered any other way (the plain HID one) is not the
                    // support's to drop: only the device goes.
                    const Utilities::InternedString layout = hid->internedLayout();
                    if (manager.layouts().IsGeneratedLayout(layout))
                        manager.RemoveControlLayout(layout.ToString());
                    else
                        manager.RemoveDevice(*hid, true);
                }
            }
        }

        // Resets the supported usages to the defaults, so a custom list has to be set after this
        // call.
        void Initialize(InputManager& manager)
        {
            SupportedUsages() = {{UsagePage::kGenericDesktop, int32_t(GenericDesktop::kJoystick)},
                                 {UsagePage::kGenericDesktop, int32_t(GenericDesktop::kGamepad)},
                                 {UsagePage::kGenericDesktop, int32_t(GenericDesktop::kMultiAxisController)}};
            InputControlClasses::Register(HID::kLayoutName,
                                          []() -> std::unique_ptr<InputControl> { return std::make_unique<HID>(); });
            // A HID layout that is already registered is kept, which lets a project supply its
            // own.
            if (!manager.layouts().HasLayout(Utilities::InternedString(HID::kLayoutName)))
                manager.layouts().RegisterLayout(R"({"name":"HID","type":"HID"})");
            // The hook keeps a plain pointer to the manager and does not extend its life. It is
            // stored in that same manager, which passes in the description, the layout matched so
            // far and the executor for device commands.
            InputManager* target = &manager;
            manager.AddFindLayoutHook([target](InputDeviceDescription& description, const std::string& matched,
                                               const std::function<int64_t(InputDeviceCommand&)>& executor)
                                      { return HID::OnFindLayoutForDevice(*target, description, matched, executor); });
        }
    } // namespace HIDSupport
} // namespace KolviEngine::InputSystem::HID
