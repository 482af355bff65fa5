/*
 * Feeds raw HID report descriptors to the parser and compares the elements and collections it
 * produces with values worked out by hand. Accepted descriptors are checked through a compact text
 * form of their fields; refused ones must leave the caller's descriptor unchanged, while long
 * items and null input throw. The builder is checked the same way, since it lays out the same kind
 * of elements in code. No state is shared between the tests.
 */
#include "input/HID/HIDDescriptor.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::HID;

namespace
{
    // "usage:page" for each element, with its offset and size.
    std::vector<std::string> Fields(const HIDDeviceDescriptor& d)
    {
        // Example: "1:48@8/16 r1 t1" is page 1, usage 48 (X), starting at bit 8, 16 bits wide, in
        // report 1, of type 1 (input). An output field ends in t2.
        std::vector<std::string> out;
        for (const HIDElementDescriptor& e : d.elements)
            out.push_back(std::to_string(int32_t(e.usagePage)) + ":" + std::to_string(e.usage) + "@" +
                          std::to_string(e.reportOffsetInBits) + "/" + std::to_string(e.reportSizeInBits) + " r" +
                          std::to_string(e.reportId) + " t" + std::to_string(int32_t(e.reportType)));
        return out;
    }
} // namespace

TEST(HIDDescriptorTest, ReportDescriptorsGiveTheirFields)
{
    // In the first row 0x85 gives a report id, whose byte takes bits 0 to 7, so two 8-bit fields
    // land at bits 8 and 16. Without that item they start at 0, and the report still counts as 1.
    // The extended usage is the four-byte value 0x00090001: page 9 in the high half, usage 1 in
    // the low half.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> fields;
    } cases[] = {
        {"report id 1: X and Y after the id byte",
         {0x05, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x09, 0x30, 0x09, 0x31, 0x81, 0x02},
         {"1:48@8/8 r1 t1", "1:49@16/8 r1 t1"}},
        {"no report id: from bit 0",
         {0x05, 0x01, 0x75, 0x08, 0x95, 0x02, 0x09, 0x30, 0x09, 0x31, 0x81, 0x02},
         {"1:48@0/8 r1 t1", "1:49@8/8 r1 t1"}},
        {"count 3 with two usages repeats the last",
         {0x05, 0x01, 0x75, 0x08, 0x95, 0x03, 0x09, 0x30, 0x09, 0x31, 0x81, 0x02},
         {"1:48@0/8 r1 t1", "1:49@8/8 r1 t1", "1:49@16/8 r1 t1"}},
        {"buttons 1 to 8 from a usage range",
         {0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02},
         {"9:1@0/1 r1 t1", "9:2@1/1 r1 t1", "9:3@2/1 r1 t1", "9:4@3/1 r1 t1", "9:5@4/1 r1 t1", "9:6@5/1 r1 t1",
          "9:7@6/1 r1 t1", "9:8@7/1 r1 t1"}},
        {"an extended usage carries its page", {0x0B, 0x01, 0x00, 0x09, 0x00, 0x81, 0x02}, {"9:1@0/8 r1 t1"}},
        {"two inputs continue one report; an output starts its own",
         {0x05, 0x01, 0x85, 0x02, 0x75, 0x04, 0x09, 0x30, 0x81, 0x02, 0x09, 0x31, 0x81, 0x02, 0x09, 0x32, 0x91, 0x02},
         {"1:48@8/4 r2 t1", "1:49@12/4 r2 t1", "1:50@8/4 r2 t2"}},
        {"data in the last two bytes is read",
         {0x05, 0x01, 0x09, 0x30, 0x75, 0x10, 0x81, 0x02, 0x26, 0xFF, 0x7F},
         {"1:48@0/16 r1 t1"}},
    };
    for (const Case& c : cases)
    {
        HIDDeviceDescriptor d;
        ASSERT_TRUE(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), d)) << c.name;
        EXPECT_EQ(c.fields, Fields(d)) << c.name;
    }
}

// The minimum's bytes 00 80 FF FF read as 0xFFFF8000, which is -32768 as a signed 32-bit value.
TEST(HIDDescriptorTest, FourByteDataIsLittleEndianAndTheApplicationCollectionNamesTheDevice)
{
    // Gamepad application collection; logical extents -32768..32767 in four bytes each.
    const std::vector<uint8_t> bytes = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x30, 0x17, 0x00, 0x80, 0xFF,
                                        0xFF, 0x27, 0xFF, 0x7F, 0x00, 0x00, 0x75, 0x10, 0x81, 0x02, 0xC0};
    HIDDeviceDescriptor d;
    ASSERT_TRUE(ParseReportDescriptor(&bytes, d));
    EXPECT_EQ(int32_t(GenericDesktop::kGamepad), d.usage);
    EXPECT_EQ(UsagePage::kGenericDesktop, d.usagePage);
    ASSERT_EQ(1u, d.elements.size());
    const HIDElementDescriptor& x = d.elements[0];
    EXPECT_EQ(-32768, x.logicalMin);
    EXPECT_EQ(32767, x.logicalMax);
    EXPECT_TRUE(x.isSigned());
    // The negative minimum makes the field signed, and -32768 / 32768 gives exactly -1.
    EXPECT_FLOAT_EQ(-1.0f, x.minFloatValue());
    EXPECT_EQ(-32768, x.physicalMin); // no physical extents: the logical ones
    EXPECT_FALSE(x.isConstant());
    EXPECT_TRUE(x.hasPreferredState());
    ASSERT_EQ(1u, d.collections.size());
    // -1 marks a collection with no parent; firstChild is an index into elements, here the X
    // field.
    EXPECT_EQ(-1, d.collections[0].parent);
    EXPECT_EQ(1, d.collections[0].childCount);
    EXPECT_EQ(0, d.collections[0].firstChild);
}

TEST(HIDDescriptorTest, DescriptorsNoDeviceHasAreRefusedAndLeaveTheResultAsItWas)
{
    // The large count is 0x00010000, or 65536 fields. The limit covers the whole descriptor, so
    // 4096 fields and then one more are refused too. In the last row two fields of 0x40000000 bits
    // add up to 2^31, one past the largest int32_t.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"End Collection first", {0xC0}},
        {"a count past any device", {0x75, 0x01, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x02}},
        {"4097 fields in two items", {0x75, 0x01, 0x96, 0x00, 0x10, 0x81, 0x02, 0x95, 0x01, 0x81, 0x02}},
        {"a negative count", {0x75, 0x01, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}},
        {"bits past 32-bit offsets", {0x77, 0x00, 0x00, 0x00, 0x40, 0x95, 0x02, 0x81, 0x02}},
    };
    for (const Case& c : cases)
    {
        HIDDeviceDescriptor d;
        // Recognisable values put in beforehand: a parser that wrote its result before finding the
        // error would overwrite them.
        d.usage = 77;
        d.elements.resize(1);
        EXPECT_FALSE(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), d)) << c.name;
        EXPECT_EQ(77, d.usage) << c.name;
        EXPECT_EQ(1u, d.elements.size()) << c.name;
    }
    HIDDeviceDescriptor d;
    const std::vector<uint8_t> longItem = {0xFE, 0x00, 0x00};
    EXPECT_THROW(ParseReportDescriptor(&longItem, d), NotImplementedException);
    // The cast gives the null its pointer type, so the vector overload is called.
    EXPECT_THROW(ParseReportDescriptor(static_cast<const std::vector<uint8_t>*>(nullptr), d), ArgumentNullException);
    // Exactly 4096 fields are a device.
    const std::vector<uint8_t> most = {0x75, 0x01, 0x96, 0x00, 0x10, 0x81, 0x02};
    ASSERT_TRUE(ParseReportDescriptor(&most, d));
    EXPECT_EQ(kMaxHIDElements, d.elements.size());
}

TEST(HIDDescriptorTest, TheBuilderLaysFieldsAfterTheReportIdAndRefusesDuplicates)
{
    HIDDeviceDescriptorBuilder builder(GenericDesktop::kJoystick);
    // No element has been added yet, so there is none for the extents to apply to.
    EXPECT_THROW(builder.WithLogicalMinMax(0, 1), InvalidOperationException);
    builder.StartReport(HIDReportType::kInput)
        .AddElement(GenericDesktop::kX, 16)
        .WithLogicalMinMax(-32768, 32767)
        .AddElement(GenericDesktop::kY, 16)
        .WithPhysicalMinMax(0, 255)
        .AddElement(UsagePage::kButton, 1, 1);
    // X is already in this report. The refused call adds nothing: the result below still has three
    // fields.
    EXPECT_THROW(builder.AddElement(GenericDesktop::kX, 8), InvalidOperationException);
    const HIDDeviceDescriptor d = builder.Finish();
    EXPECT_EQ(int32_t(GenericDesktop::kJoystick), d.usage);
    EXPECT_EQ(UsagePage::kGenericDesktop, d.usagePage);
    EXPECT_EQ((std::vector<std::string>{"1:48@8/16 r1 t1", "1:49@24/16 r1 t1", "9:1@40/1 r1 t1"}), Fields(d));
    // The extents go to the element added last, so index 1 (Y) has them.
    EXPECT_EQ(255, d.elements[1].physicalMax);
    // The largest value is 32767 / 32768, just under 1; the factor undoes that.
    EXPECT_FLOAT_EQ(1.0f, d.elements[0].maxFloatValue() * 32768.0f / 32767.0f);
    // Another report may use the same usage.
    builder.StartReport(HIDReportType::kOutput).AddElement(GenericDesktop::kX, 8);
    // Finish leaves the builder usable: three input fields plus the new output field make four.
    EXPECT_EQ(4u, builder.Finish().elements.size());
}
