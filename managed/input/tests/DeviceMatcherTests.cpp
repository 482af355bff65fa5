/*
 * Checks how a matcher rates a device description, and how a description is compared, printed and
 * read from JSON. A matcher is a list of patterns, and its rating is the share of the
 * description's filled fields that it covers, or zero as soon as one pattern fails. Capability
 * patterns are looked up by path inside the JSON text that a description carries. The limits on
 * JSON from outside are tested right at their edges.
 */
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace input_device_matcher_tests
{
    using namespace KolviEngine::InputSystem;

    // Three fields are filled, which is the denominator of the ratings below; a test that fills a
    // fourth changes the share.
    InputDeviceDescription Pad()
    {
        InputDeviceDescription d;
        d.interfaceName = "Linux";
        d.product = "Test Pad";
        d.manufacturer = "Kolvi";
        return d;
    }

    TEST(InputDeviceMatcher, RatesTheShareOfFilledFieldsItMatches)
    {
        // Two of the three filled fields are covered, which gives 2/3. The lower-case product
        // shows that text is compared without regard to case.
        const InputDeviceMatcher matcher = InputDeviceMatcher().WithInterface("Linux").WithProduct("test pad");
        EXPECT_NEAR(matcher.MatchPercentage(Pad()), 2.0f / 3.0f, 1e-6f);
        InputDeviceDescription noProduct = Pad();
        // A pattern on an empty field fails the whole match. The interface still fits, yet the
        // rating is 0 and not a smaller share.
        noProduct.product.clear();
        EXPECT_EQ(matcher.MatchPercentage(noProduct), 0.0f);
        EXPECT_EQ(InputDeviceMatcher().MatchPercentage(Pad()), 0.0f);

        EXPECT_GT(InputDeviceMatcher().WithProduct("te.*PAD").MatchPercentage(Pad()), 0.0f) << "an expression";
        InputDeviceDescription longer = Pad();
        longer.product = "Test Pad Pro";
        EXPECT_EQ(InputDeviceMatcher().WithProduct("Test Pad").MatchPercentage(longer), 0.0f) << "plain text is whole";
        InputDeviceDescription versioned = Pad();
        versioned.version = "1.25";
        EXPECT_GT(InputDeviceMatcher().WithVersion("1.25").MatchPercentage(versioned), 0.0f);
        // Taken as an expression, "1.2" would be found inside "1.25". As text it must equal the
        // whole field.
        EXPECT_EQ(InputDeviceMatcher().WithVersion("1.2").MatchPercentage(versioned), 0.0f) << "a number stays text";
    }

    TEST(InputDeviceMatcher, OnePatternFitsOneFieldsTextByItsKind)
    {
        struct Row
        {
            // Each matcher here holds exactly one pattern, because the loop tests patterns()[0]
            // alone. An expression is searched for anywhere in the text unless it is anchored,
            // while plain text has to match from end to end. Passing false keeps "te.*PAD"
            // literal, so it fits only that same text. Number and boolean patterns do not fit a
            // text field even when it spells the same value.
            InputDeviceMatcher matcher;
            const char* text;
            bool fits;
        };
        const Row rows[] = {
            {InputDeviceMatcher().WithProduct("test PAD"), "Test Pad", true},
            {InputDeviceMatcher().WithProduct("Test Pad"), "Test Pad Pro", false},
            {InputDeviceMatcher().WithProduct("te.*PAD"), "My Test Pad Pro", true},
            {InputDeviceMatcher().WithProduct("^pad"), "Test Pad", false},
            {InputDeviceMatcher().WithProduct("te.*PAD", false), "te.*pad", true},
            {InputDeviceMatcher().With(InputDeviceMatcher::ProductKey(), int32_t(1)), "1", false},
            {InputDeviceMatcher().With(InputDeviceMatcher::ProductKey(), true), "true", false},
        };
        for (const Row& row : rows)
            EXPECT_EQ(InputDeviceMatcher::MatchSingleProperty(row.matcher.patterns()[0], row.text), row.fits)
                << row.matcher.ToString() << " on " << row.text;
    }

    TEST(InputDeviceMatcher, CapabilityPathsAreLookedUpInTheCapabilitiesJson)
    {
        InputDeviceDescription d = Pad();
        d.capabilities = R"({"controllerType":1,"usages":["GamePad","Joystick"],"vendor":{"id":"4C"}})";
        EXPECT_GT(InputDeviceMatcher().WithCapability("controllerType", int32_t(1)).MatchPercentage(d), 0.0f);
        EXPECT_EQ(InputDeviceMatcher().WithCapability("controllerType", int32_t(2)).MatchPercentage(d), 0.0f);
        // Empty brackets match when one of the array's elements fits, here the second. A slash
        // steps into a nested object, and values are compared without regard to case.
        EXPECT_GT(InputDeviceMatcher().WithCapability("usages[]", std::string("joystick")).MatchPercentage(d), 0.0f);
        EXPECT_GT(InputDeviceMatcher().WithCapability("vendor/id", std::string("4c")).MatchPercentage(d), 0.0f);
        EXPECT_EQ(InputDeviceMatcher().WithCapability("usages[0]", std::string("x")).MatchPercentage(d), 0.0f)
            << "an unsupported path is no match, not an error";
        // A property that is absent counts as equal to an empty text and to no other.
        EXPECT_TRUE(InputDeviceDescription::ComparePropertyToDeviceDescriptor("missing", "", d.capabilities));
        EXPECT_FALSE(InputDeviceDescription::ComparePropertyToDeviceDescriptor("missing", "x", d.capabilities));
    }

    TEST(InputDeviceMatcher, EqualityIgnoresOrderButNotExpressionIdentity)
    {
        const InputDeviceMatcher a = InputDeviceMatcher().WithInterface("Linux").WithProduct("Pad");
        const InputDeviceMatcher b = InputDeviceMatcher().WithProduct("Pad").WithInterface("Linux");
        EXPECT_TRUE(a == b);
        // Plain patterns are compared by their content, but two separately built expressions
        // differ even when their source text is the same.
        EXPECT_FALSE(InputDeviceMatcher().WithProduct("P.d") == InputDeviceMatcher().WithProduct("P.d"));
        const InputDeviceMatcher fromDescription =
            InputDeviceMatcher::FromDeviceDescription(InputDeviceDescription{"Linux", "", "", "Pad.Pro", "", "", ""});
        ASSERT_EQ(fromDescription.patterns().size(), 2u);
        // Only the two filled fields become patterns. The dot in "Pad.Pro" would otherwise make
        // the second one an expression that also fits other names.
        EXPECT_EQ(fromDescription.patterns()[1].expression, nullptr) << "descriptions give plain text";
    }

    TEST(InputDeviceDescription, JsonRoundTripsAndEqualityIgnoresCase)
    {
        InputDeviceDescription d = Pad();
        d.capabilities = R"({"controllerType":1})";
        const InputDeviceDescription back = InputDeviceDescription::FromJson(d.ToJson());
        EXPECT_TRUE(back == d);
        InputDeviceDescription other = d;
        other.product = "TEST PAD";
        EXPECT_TRUE(other == d);
        // Descriptions that compare equal must hash alike, so the hash has to ignore case just as
        // the comparison does.
        EXPECT_EQ(other.GetHashCode(), d.GetHashCode());
        EXPECT_EQ(d.ToString(), "Kolvi Test Pad (Linux)");
        EXPECT_EQ(InputDeviceDescription().ToString(), "<Empty Device Description>");
        EXPECT_THROW(InputDeviceDescription::FromJson(""), ArgumentException);
        EXPECT_THROW(InputDeviceDescription::FromJson("[1]"), ArgumentException);
        EXPECT_THROW(InputDeviceDescription::FromJson(std::string(40, '[') + std::string(40, ']')), ArgumentException);
    }

    TEST(InputDeviceDescription, ADescriptionFromOutsideIsRefusedPastItsSizeAndDepthLimits)
    {
        // The object itself is the first level: 31 arrays inside it make 32 levels.
        const auto nested = [](int arrays)
        {
            // The nesting sits in a field the description has no use for, which shows that skipped
            // content counts towards the depth too.
            return R"({"product":"Pad","capabilities":"","extra":)" + std::string(size_t(arrays), '[') +
                   std::string(size_t(arrays), ']') + "}";
        };
        const auto sized = [](size_t bytes)
        {
            // The head is 12 bytes and the tail 2, so the filler is the wanted size less 14 and
            // the whole text comes out at exactly that size.
            const std::string head = R"({"product":")";
            const std::string tail = "\"}";
            return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
        };
        struct Row
        {
            const char* what;
            std::string json;
            bool accepted;
        };
        const Row rows[] = {
            {"32 levels", nested(31), true},
            {"33 levels", nested(32), false},
            {"exactly 1 MB", sized(1024 * 1024), true},
            {"one byte over 1 MB", sized(1024 * 1024 + 1), false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // Both generated texts begin with the same 12-byte head, so three characters from
            // position 12 are the start of the product: "Pad" for the nested rows and "xxx" for
            // the sized ones.
            if (row.accepted)
                EXPECT_EQ(InputDeviceDescription::FromJson(row.json).product.substr(0, 3), row.json.substr(12, 3));
            else
                EXPECT_THROW(InputDeviceDescription::FromJson(row.json), ArgumentException);
        }
    }
} // namespace input_device_matcher_tests
