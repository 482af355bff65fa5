#pragma once
// The package's flattened form of a HID report descriptor: one element per field of a
// report, and the collections, in descriptor order. ParseReportDescriptor turns the raw
// descriptor bytes of a device (outside input) into it; HIDDeviceDescriptorBuilder assembles
// one in code.
//
// The parser is bounded: a descriptor whose report counts or sizes run past what its bytes
// could describe, or that would give more than kMaxHIDElements elements, stops the parse
// with false and leaves the result as it was, as does an End Collection with no collection
// open. A long item (prefix 0xFE) throws NotImplementedException.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace KolviEngine::InputSystem::HID
{
    enum class HIDReportType : int32_t
    {
        kUnknown = 0,
        kInput = 1,
        kOutput = 2,
        kFeature = 3,
    };

    enum class UsagePage : int32_t
    {
        kUndefined = 0,
        kGenericDesktop = 1,
        kSimulation = 2,
        kButton = 9,
        kVendorDefined = 0xFF00,
    };

    enum class GenericDesktop : int32_t
    {
        kJoystick = 0x04,
        kGamepad = 0x05,
        kMultiAxisController = 0x08,
        kX = 0x30,
        kY = 0x31,
        kZ = 0x32,
        kRx = 0x33,
        kRy = 0x34,
        kRz = 0x35,
        kSlider = 0x36,
        kDial = 0x37,
        kWheel = 0x38,
        kHatSwitch = 0x39,
        kStart = 0x3D,
        kSelect = 0x3E,
        kVx = 0x40,
        kVy = 0x41,
        kVz = 0x42,
        kVbrx = 0x43,
        kVbry = 0x44,
        kVbrz = 0x45,
        kDpadUp = 0x90,
        kDpadDown = 0x91,
        kDpadRight = 0x92,
        kDpadLeft = 0x93,
    };

    // More elements than this refuse the descriptor: no real device has as many fields, and a
    // few bytes of report count must not make millions.
    inline constexpr size_t kMaxHIDElements = 4096;

    struct HIDElementDescriptor
    {
        int32_t usage = 0;
        UsagePage usagePage = UsagePage::kUndefined;
        int32_t unit = 0;
        int32_t unitExponent = 0;
        int32_t logicalMin = 0;
        int32_t logicalMax = 0;
        int32_t physicalMin = 0;
        int32_t physicalMax = 0;
        HIDReportType reportType = HIDReportType::kUnknown;
        int32_t collectionIndex = 0;
        int32_t reportId = 0;
        int32_t reportSizeInBits = 0;
        // From the start of the report, its report-id byte included.
        int32_t reportOffsetInBits = 0;
        // The data of the main item that declared the field (the HID input, output or
        // feature bits).
        int32_t flags = 0;
        std::optional<int32_t> usageMin;
        std::optional<int32_t> usageMax;

        bool isConstant() const { return (flags & 1) != 0; }
        bool isArray() const { return (flags & 2) == 0; }
        bool isRelative() const { return (flags & 4) != 0; }
        bool isWrapping() const { return (flags & 8) != 0; }
        bool isNonLinear() const { return (flags & 16) != 0; }
        bool hasPreferredState() const { return (flags & 32) == 0; }
        bool hasNullState() const { return (flags & 64) != 0; }
        bool isSigned() const { return logicalMin < 0; }
        float minFloatValue() const;
        float maxFloatValue() const;
        bool Is(UsagePage page, int32_t value) const { return usagePage == page && usage == value; }
    };

    struct HIDCollectionDescriptor
    {
        int32_t type = 0; // the collection item's data: 0 physical, 1 application, 2 logical, ...
        int32_t usage = 0;
        UsagePage usagePage = UsagePage::kUndefined;
        int32_t parent = -1; // index of the enclosing collection, -1 at top level
        int32_t childCount = 0;
        int32_t firstChild = 0;
    };

    struct HIDDeviceDescriptor
    {
        int32_t vendorId = 0;
        int32_t productId = 0;
        int32_t usage = 0;
        UsagePage usagePage = UsagePage::kUndefined;
        int32_t inputReportSize = 0;
        int32_t outputReportSize = 0;
        int32_t featureReportSize = 0;
        std::vector<HIDElementDescriptor> elements;
        std::vector<HIDCollectionDescriptor> collections;
    };

    // The parse over `length` bytes; `bytes` may be null only with length 0.
    bool ParseReportDescriptor(const uint8_t* bytes, size_t length, HIDDeviceDescriptor& descriptor);
    // A missing array (null) throws ArgumentNullException.
    bool ParseReportDescriptor(const std::vector<uint8_t>* bytes, HIDDeviceDescriptor& descriptor);

    class HIDDeviceDescriptorBuilder
    {
      public:
        HIDDeviceDescriptorBuilder(UsagePage page, int32_t usage);
        explicit HIDDeviceDescriptorBuilder(GenericDesktop usage);

        HIDDeviceDescriptorBuilder& StartReport(HIDReportType type, int32_t reportId = 1);
        // A second element of one page and usage in the same report throws
        // InvalidOperationException.
        HIDDeviceDescriptorBuilder& AddElement(UsagePage page, int32_t usage, int32_t sizeInBits);
        HIDDeviceDescriptorBuilder& AddElement(GenericDesktop usage, int32_t sizeInBits);
        // On the last element added; InvalidOperationException before any.
        HIDDeviceDescriptorBuilder& WithLogicalMinMax(int32_t min, int32_t max);
        HIDDeviceDescriptorBuilder& WithPhysicalMinMax(int32_t min, int32_t max);
        HIDDeviceDescriptor Finish() const;

        UsagePage usagePage;
        int32_t usage;

      private:
        int32_t m_CurrentReportId = 0;
        HIDReportType m_CurrentReportType = HIDReportType::kUnknown;
        int32_t m_CurrentReportOffsetInBits = 0;
        std::vector<HIDElementDescriptor> m_Elements;
        std::vector<HIDCollectionDescriptor> m_Collections;
    };
} // namespace KolviEngine::InputSystem::HID
