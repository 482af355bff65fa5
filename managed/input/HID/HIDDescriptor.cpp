#include "input/HID/HIDDescriptor.h"

#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <limits>
#include <string>

namespace KolviEngine::InputSystem::HID
{
    namespace
    {
        struct HIDItemStateGlobal
        {
            std::optional<int32_t> usagePage, logicalMinimum, logicalMaximum, physicalMinimum, physicalMaximum,
                unitExponent, unit, reportSize, reportCount, reportId;
        };

        struct HIDItemStateLocal
        {
            std::optional<int32_t> usage, usageMinimum, usageMaximum;
            // The earlier usage items of the current main item, in order.
            std::vector<int32_t> usageList;

            void Reset()
            {
                usage.reset();
                usageMinimum.reset();
                usageMaximum.reset();
                usageList.clear();
            }

            int32_t GetUsage(int32_t index) const
            {
                if (usageMinimum && usageMaximum)
                {
                    const int64_t range = int64_t(*usageMaximum) - int64_t(*usageMinimum);
                    if (range < 0)
                        return 0;
                    return index < range ? int32_t(int64_t(*usageMinimum) + index) : *usageMaximum;
                }
                if (!usageList.empty())
                    return size_t(index) < usageList.size() ? usageList[size_t(index)] : usage.value_or(0);
                return usage.value_or(0);
            }
        };

        struct HIDReportData
        {
            int32_t reportId;
            HIDReportType reportType;
            int32_t currentBitOffset;
        };

        enum ItemTag : uint8_t
        {
            kInput = 0x80,
            kOutput = 0x90,
            kCollection = 0xA0,
            kFeature = 0xB0,
            kEndCollection = 0xC0,
            kUsagePage = 0x04,
            kLogicalMinimum = 0x14,
            kLogicalMaximum = 0x24,
            kPhysicalMinimum = 0x34,
            kPhysicalMaximum = 0x44,
            kUnitExponent = 0x54,
            kUnit = 0x64,
            kReportSize = 0x74,
            kReportId = 0x84,
            kReportCount = 0x94,
            kUsage = 0x08,
            kUsageMinimum = 0x18,
            kUsageMaximum = 0x28,
        };
        constexpr uint8_t kLongItem = 0xFE;

        // Data bytes of a size code: 0, 1, 2 or 4.
        size_t DataSize(uint8_t sizeCode)
        {
            return sizeCode == 3 ? 4 : sizeCode;
        }

        // Little-endian, not sign-extended; 0 when its bytes run past the end.
        int32_t ReadData(uint8_t sizeCode, const uint8_t* p, const uint8_t* end)
        {
            const size_t size = DataSize(sizeCode);
            if (size == 0 || size_t(end - p) < size)
                return 0;
            uint32_t value = 0;
            for (size_t i = 0; i < size; ++i)
                value |= uint32_t(p[i]) << (8 * i);
            return int32_t(value);
        }

        // The page of an extended usage (its high half) when no usage page is set.
        UsagePage PageOf(const HIDItemStateGlobal& global, int32_t usage)
        {
            return global.usagePage ? UsagePage(*global.usagePage) : UsagePage(uint32_t(usage) >> 16);
        }

        class ReportDescriptorParser
        {
          public:
            // False for a descriptor that does not describe a device (see the header).
            bool Parse(const uint8_t* bytes, size_t length)
            {
                const uint8_t* p = bytes;
                const uint8_t* end = bytes + length;
                while (p < end)
                {
                    const uint8_t prefix = *p;
                    if (prefix == kLongItem)
                        throw NotImplementedException("long HID items are not supported");
                    const uint8_t sizeCode = prefix & 3;
                    const int32_t data = ReadData(sizeCode, p + 1, end);
                    if (!Item(uint8_t(prefix & 0xFC), data))
                        return false;
                    const size_t advance = 1 + DataSize(sizeCode);
                    if (size_t(end - p) <= advance)
                        break;
                    p += advance;
                }
                return true;
            }

            std::vector<HIDElementDescriptor> elements;
            std::vector<HIDCollectionDescriptor> collections;

          private:
            bool Item(uint8_t tag, int32_t data)
            {
                switch (tag)
                {
                case kUsagePage:
                    m_Global.usagePage = data;
                    return true;
                case kLogicalMinimum:
                    m_Global.logicalMinimum = data;
                    return true;
                case kLogicalMaximum:
                    m_Global.logicalMaximum = data;
                    return true;
                case kPhysicalMinimum:
                    m_Global.physicalMinimum = data;
                    return true;
                case kPhysicalMaximum:
                    m_Global.physicalMaximum = data;
                    return true;
                case kUnitExponent:
                    m_Global.unitExponent = data;
                    return true;
                case kUnit:
                    m_Global.unit = data;
                    return true;
                case kReportSize:
                    m_Global.reportSize = data;
                    return true;
                case kReportId:
                    m_Global.reportId = data;
                    return true;
                case kReportCount:
                    m_Global.reportCount = data;
                    return true;
                case kUsage:
                    if (m_Local.usage)
                        m_Local.usageList.push_back(*m_Local.usage);
                    m_Local.usage = data;
                    return true;
                case kUsageMinimum:
                    m_Local.usageMinimum = data;
                    return true;
                case kUsageMaximum:
                    m_Local.usageMaximum = data;
                    return true;
                case kInput:
                    return AddFields(HIDReportType::kInput, data);
                case kOutput:
                    return AddFields(HIDReportType::kOutput, data);
                case kFeature:
                    return AddFields(HIDReportType::kFeature, data);
                case kCollection:
                    OpenCollection(data);
                    return true;
                case kEndCollection:
                    return CloseCollection();
                default:
                    return true; // push, pop, designator, string, delimiter, reserved
                }
            }

            HIDReportData& FindOrAddReport(int32_t id, HIDReportType type)
            {
                for (HIDReportData& report : m_Reports)
                    if (report.reportId == id && report.reportType == type)
                        return report;
                m_Reports.push_back({id, type, 0});
                return m_Reports.back();
            }

            bool AddFields(HIDReportType type, int32_t flags)
            {
                const int32_t id = m_Global.reportId.value_or(1);
                HIDReportData& report = FindOrAddReport(id, type);
                int64_t offset = report.currentBitOffset != 0 ? report.currentBitOffset : (m_Global.reportId ? 8 : 0);
                const int64_t count = m_Global.reportCount ? uint32_t(*m_Global.reportCount) : 1;
                const int32_t size = m_Global.reportSize.value_or(8);
                // Counts and sizes beyond any device's refuse the descriptor.
                if (count > int64_t(kMaxHIDElements - elements.size()) || size < 0 ||
                    offset + count * int64_t(size) > std::numeric_limits<int32_t>::max())
                    return false;
                const bool physical = m_Global.physicalMinimum && m_Global.physicalMaximum &&
                                      (*m_Global.physicalMinimum != 0 || *m_Global.physicalMaximum != 0);
                for (int32_t i = 0; i < int32_t(count); ++i)
                {
                    const int32_t usage = m_Local.GetUsage(i);
                    HIDElementDescriptor element;
                    element.usage = usage & 0xFFFF;
                    element.usagePage = PageOf(m_Global, usage);
                    element.reportType = type;
                    element.reportId = id;
                    element.reportSizeInBits = size;
                    element.reportOffsetInBits = int32_t(offset);
                    element.flags = flags;
                    element.logicalMin = m_Global.logicalMinimum.value_or(0);
                    element.logicalMax = m_Global.logicalMaximum.value_or(0);
                    element.unit = m_Global.unit.value_or(0);
                    element.unitExponent = m_Global.unitExponent.value_or(0);
                    element.physicalMin = physical ? *m_Global.physicalMinimum : m_Global.logicalMinimum.value_or(0);
                    element.physicalMax = physical ? *m_Global.physicalMaximum : m_Global.logicalMaximum.value_or(0);
                    elements.push_back(element);
                    offset += size;
                }
                report.currentBitOffset = int32_t(offset);
                m_Local.Reset();
                return true;
            }

            void OpenCollection(int32_t type)
            {
                HIDCollectionDescriptor collection;
                collection.type = type;
                collection.usage = m_Local.GetUsage(0);
                collection.usagePage = PageOf(m_Global, collection.usage);
                collection.parent = m_Current;
                collection.firstChild = int32_t(elements.size());
                collections.push_back(collection);
                m_Local.Reset();
                m_Current = int32_t(collections.size()) - 1;
            }

            bool CloseCollection()
            {
                if (m_Current == -1)
                    return false;
                HIDCollectionDescriptor& collection = collections[size_t(m_Current)];
                collection.childCount = int32_t(elements.size()) - collection.firstChild;
                m_Local.Reset();
                m_Current = collection.parent;
                return true;
            }

            HIDItemStateGlobal m_Global;
            HIDItemStateLocal m_Local;
            std::vector<HIDReportData> m_Reports;
            int32_t m_Current = -1;
        };
    } // namespace

    namespace
    {
        // 2^(size - 1) for a signed field, else 2^size - 1; sizes are clamped to what 64 bits
        // can shift.
        float ValueDivisor(const HIDElementDescriptor& e)
        {
            const int64_t whole = int64_t(1) << std::clamp(e.reportSizeInBits, 0, 62);
            return e.isSigned() ? float(whole / 2) : float(whole - 1);
        }
    } // namespace

    float HIDElementDescriptor::minFloatValue() const
    {
        return float(logicalMin) / ValueDivisor(*this);
    }

    float HIDElementDescriptor::maxFloatValue() const
    {
        return float(logicalMax) / ValueDivisor(*this);
    }

    bool ParseReportDescriptor(const uint8_t* bytes, size_t length, HIDDeviceDescriptor& descriptor)
    {
        if (bytes == nullptr && length != 0)
            throw ArgumentNullException("bytes");
        ReportDescriptorParser parser;
        if (!parser.Parse(bytes, length))
            return false;
        descriptor.elements = std::move(parser.elements);
        descriptor.collections = std::move(parser.collections);
        for (const HIDCollectionDescriptor& collection : descriptor.collections)
            if (collection.parent == -1 && collection.type == 1)
            {
                descriptor.usage = collection.usage;
                descriptor.usagePage = collection.usagePage;
                break;
            }
        return true;
    }

    bool ParseReportDescriptor(const std::vector<uint8_t>* bytes, HIDDeviceDescriptor& descriptor)
    {
        if (bytes == nullptr)
            throw ArgumentNullException("buffer");
        return ParseReportDescriptor(bytes->data(), bytes->size(), descriptor);
    }

    // ---- Builder ----

    HIDDeviceDescriptorBuilder::HIDDeviceDescriptorBuilder(UsagePage page, int32_t usageValue)
        : usagePage(page), usage(usageValue)
    {
    }

    HIDDeviceDescriptorBuilder::HIDDeviceDescriptorBuilder(GenericDesktop usageValue)
        : HIDDeviceDescriptorBuilder(UsagePage::kGenericDesktop, int32_t(usageValue))
    {
    }

    HIDDeviceDescriptorBuilder& HIDDeviceDescriptorBuilder::StartReport(HIDReportType type, int32_t reportId)
    {
        m_CurrentReportType = type;
        m_CurrentReportId = reportId;
        // The first field follows the report-id byte.
        m_CurrentReportOffsetInBits = 8;
        return *this;
    }

    HIDDeviceDescriptorBuilder& HIDDeviceDescriptorBuilder::AddElement(UsagePage page, int32_t usageValue,
                                                                       int32_t sizeInBits)
    {
        for (const HIDElementDescriptor& e : m_Elements)
            if (e.usagePage == page && e.usage == usageValue && e.reportId == m_CurrentReportId &&
                e.reportType == m_CurrentReportType)
                throw InvalidOperationException("Cannot add two elements with the same usage page '" +
                                                std::to_string(int32_t(page)) + "' and usage '" +
                                                std::to_string(usageValue) + "' to one report");
        HIDElementDescriptor element;
        element.usage = usageValue;
        element.usagePage = page;
        element.reportType = m_CurrentReportType;
        element.reportId = m_CurrentReportId;
        element.reportSizeInBits = sizeInBits;
        element.reportOffsetInBits = m_CurrentReportOffsetInBits;
        m_Elements.push_back(element);
        m_CurrentReportOffsetInBits += sizeInBits;
        return *this;
    }

    HIDDeviceDescriptorBuilder& HIDDeviceDescriptorBuilder::AddElement(GenericDesktop usageValue, int32_t sizeInBits)
    {
        return AddElement(UsagePage::kGenericDesktop, int32_t(usageValue), sizeInBits);
    }

    HIDDeviceDescriptorBuilder& HIDDeviceDescriptorBuilder::WithLogicalMinMax(int32_t min, int32_t max)
    {
        if (m_Elements.empty())
            throw InvalidOperationException("No element has been added to the descriptor yet");
        m_Elements.back().logicalMin = min;
        m_Elements.back().logicalMax = max;
        return *this;
    }

    HIDDeviceDescriptorBuilder& HIDDeviceDescriptorBuilder::WithPhysicalMinMax(int32_t min, int32_t max)
    {
        if (m_Elements.empty())
            throw InvalidOperationException("No element has been added to the descriptor yet");
        m_Elements.back().physicalMin = min;
        m_Elements.back().physicalMax = max;
        return *this;
    }

    HIDDeviceDescriptor HIDDeviceDescriptorBuilder::Finish() const
    {
        HIDDeviceDescriptor descriptor;
        descriptor.usage = usage;
        descriptor.usagePage = usagePage;
        descriptor.elements = m_Elements;
        descriptor.collections = m_Collections;
        return descriptor;
    }
} // namespace KolviEngine::InputSystem::HID
