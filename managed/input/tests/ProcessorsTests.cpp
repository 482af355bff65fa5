/*
 * Checks the way from text to a working input processor: a string is split into names and
 * parameters, each value keeps the kind its spelling implies, and the values are then set on
 * processor objects by name. The registry does all of this in one call. Other tests run the
 * processors on plain, boxed and raw buffer values. The deadzone and direction processors also
 * read shared settings and the installed screen provider, so a test that changes either must put
 * it back before it ends.
 */
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/NameAndParameters.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

namespace input_processors_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Utilities;

    TEST(NameAndParameters, ListsOfNamesWithParametersParse)
    {
        // Both a semicolon and a comma separate entries, while a comma inside parentheses
        // separates parameters. The blanks at both ends and before "flag" must not become part of
        // a name.
        const std::vector<NameAndParameters> list =
            NameAndParameters::ParseMultiple(" axisDeadzone(min=0.2,max=1, flag);invert,scale(factor=TRUE) ");
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].name, "axisDeadzone");
        ASSERT_EQ(list[0].parameters.size(), 3u);
        EXPECT_EQ(list[0].parameters[0].value, PrimitiveValue::FromDouble(0.2)) << "a decimal point makes a double";
        EXPECT_EQ(list[0].parameters[1].value, PrimitiveValue::FromInt64(1)) << "digits alone make an integer";
        EXPECT_EQ(list[0].parameters[2].name, "flag");
        EXPECT_EQ(list[0].parameters[2].value, PrimitiveValue::FromBoolean(true)) << "no value is the boolean true";
        EXPECT_EQ(list[1].name, "invert");
        EXPECT_EQ(list[2].parameters[0].value, PrimitiveValue::FromBoolean(true));
        // Writing the entry back normalises it: the blank is gone and the bare flag is spelled out
        // as true.
        EXPECT_EQ(list[0].ToString(), "axisDeadzone(min=0.2,max=1,flag=true)");

        // The vector starts with one entry so that the check can tell "left alone" from "cleared".
        // On blank text this overload reports false, while the one that returns a list gives an
        // empty one.
        std::vector<NameAndParameters> untouched(1);
        EXPECT_FALSE(NameAndParameters::ParseMultiple("   ", untouched));
        EXPECT_EQ(untouched.size(), 1u);
        EXPECT_TRUE(NameAndParameters::ParseMultiple("  ").empty());
        // An unclosed parenthesis and an entry without a name are malformed and raise
        // ArgumentException. A bare word as a value, as in "big", has a valid form but no kind to
        // become, and raises a different exception.
        EXPECT_THROW(NameAndParameters::ParseMultiple("scale(factor=2"), ArgumentException);
        EXPECT_THROW(NameAndParameters::ParseMultiple(",scale"), ArgumentException);
        EXPECT_THROW(NameAndParameters::ParseMultiple("scale(factor=big)"), NotImplementedException);
        // White space between a closing parenthesis and its comma leaves an entry without a name.
        EXPECT_THROW(NameAndParameters::ParseMultiple("scale(factor=2) ,invert"), ArgumentException);
    }

    TEST(NamedValue, ConversionsKeepTheirKinds)
    {
        EXPECT_EQ(PrimitiveValue::FromBoolean(true).ToDouble(), 1.0);
        // Any value other than zero counts as true; nothing is rounded first, or this one would
        // turn false.
        EXPECT_TRUE(PrimitiveValue::FromDouble(0.0000001).ToBoolean());
        EXPECT_FALSE(PrimitiveValue::FromDouble(0.0).ToBoolean());
        // Narrowing wraps and does not clamp: -2 modulo 65536 is 65534, which is 0xFFFE.
        EXPECT_EQ(PrimitiveValue::FromInt64(-2).ConvertTo(TypeCode::UInt16), PrimitiveValue::FromUInt16(0xFFFE));
        // Equality compares the kind as well as the number, so two ones of different kinds differ.
        EXPECT_NE(PrimitiveValue::FromInt32(1), PrimitiveValue::FromUInt32(1));
        // The text gives an integer 3, as it has no decimal point. Converting changes the value's
        // kind to a float.
        EXPECT_EQ(NamedValue::Parse("Min=3").ConvertTo(TypeCode::Single).value, PrimitiveValue::FromSingle(3.0f));
        // Names compare without regard to case, so the hash has to ignore case too; otherwise
        // equal values could land in different buckets of a hash table.
        EXPECT_TRUE(NamedValue::Parse("MIN=3") == NamedValue::Parse("min=3"));
        EXPECT_EQ(NamedValue::Parse("MIN=3").GetHashCode(), NamedValue::Parse("min=3").GetHashCode())
            << "equal values hash alike";
        EXPECT_TRUE(NamedValue::Parse("min=3") != NamedValue::Parse("min=4"));
        EXPECT_EQ((NamedValue{"", PrimitiveValue::FromInt32(5)}.GetHashCode()), PrimitiveValue::FromInt32(5).Hash());
        EXPECT_EQ(PrimitiveValue::FromInt32(0x41).ToChar(), u'A');
        EXPECT_EQ(PrimitiveValue::FromChar(u'z').ToChar(), u'z');
        EXPECT_EQ(PrimitiveValue::FromByte(0x41).ToChar(), 0) << "bytes give no character";
    }

    // Boxed values turn into their own kinds and back; a boxed value of no primitive kind is
    // refused, and compares unequal.
    TEST(PrimitiveValue, BoxedValuesKeepTheirKinds)
    {
        struct Row
        {
            const char* what;
            std::any boxed;
            PrimitiveValue value;
        };
        // The literals are cast to exact widths because std::any remembers the precise type. The
        // numbers expose a mix-up of signs: 200 does not fit a signed byte, 60000 a signed short,
        // or 4000000000 a signed int.
        const Row rows[] = {
            {"none", std::any(), PrimitiveValue()},
            {"a bool", true, PrimitiveValue::FromBoolean(true)},
            {"a character", u'x', PrimitiveValue::FromChar(u'x')},
            {"a signed byte", int8_t(-3), PrimitiveValue::FromSByte(-3)},
            {"a byte", uint8_t(200), PrimitiveValue::FromByte(200)},
            {"a short", int16_t(-300), PrimitiveValue::FromInt16(-300)},
            {"an unsigned short", uint16_t(60000), PrimitiveValue::FromUInt16(60000)},
            {"an int", int32_t(-70000), PrimitiveValue::FromInt32(-70000)},
            {"an unsigned int", uint32_t(4000000000u), PrimitiveValue::FromUInt32(4000000000u)},
            {"a long", int64_t(-5), PrimitiveValue::FromInt64(-5)},
            {"an unsigned long", uint64_t(5), PrimitiveValue::FromUInt64(5)},
            {"a float", 0.5f, PrimitiveValue::FromSingle(0.5f)},
            {"a double", 0.25, PrimitiveValue::FromDouble(0.25)},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            const PrimitiveValue value = PrimitiveValue::FromObject(row.boxed);
            EXPECT_EQ(value, row.value);
            const std::any back = value.ToObject();
            // Comparing the held types catches a value that comes back equal in number but boxed
            // as another width. For the empty row both sides report void.
            EXPECT_EQ(back.type(), row.boxed.type());
            EXPECT_EQ(PrimitiveValue::FromObject(back), row.value);
            // An empty box converts to the default value, yet comparing against it gives false.
            // Only the first row takes that path. A box that holds a PrimitiveValue itself is
            // compared directly, so the next check is true for the first row too.
            EXPECT_EQ(value.EqualsObject(row.boxed), row.boxed.has_value());
            EXPECT_TRUE(value.EqualsObject(std::any(row.value)));
        }
        // Text is parsed by the same spelling rules as parameters, whether boxed as a std::string
        // or as a character pointer, which is what a literal becomes inside std::any.
        EXPECT_EQ(PrimitiveValue::FromObject(std::string("2.5")), PrimitiveValue::FromDouble(2.5));
        EXPECT_EQ(PrimitiveValue::FromObject(std::any("TRUE")), PrimitiveValue::FromBoolean(true));
        // Conversion throws for a type it cannot represent, whereas comparison answers false. Text
        // differs between the two as well: conversion parses it, comparison does not.
        EXPECT_THROW(PrimitiveValue::FromObject(std::vector<int>{1}), ArgumentException);
        EXPECT_FALSE(PrimitiveValue::FromInt32(1).EqualsObject(std::vector<int>{1}));
        EXPECT_FALSE(PrimitiveValue::FromInt32(1).EqualsObject(uint32_t(1))) << "kinds differ";
        EXPECT_FALSE(PrimitiveValue::FromInt32(1).EqualsObject(std::string("1"))) << "a text is no primitive";
    }

    TEST(NamedValue, ApplyingValuesSetsEachParameterInOrderAndStopsAtAnUnknownOne)
    {
        struct Row
        {
            const char* values;
            float min, max;
            const char* unknown; // the parameter the error names, or none
        };
        // In the last row min becomes 0.3, "bogus" stops the run, and max keeps its initial 0.
        // Values applied before the error are not rolled back.
        const Row rows[] = {
            {"min=0.2,max=0.9", 0.2f, 0.9f, nullptr},
            {"MAX=0.5", 0.0f, 0.5f, nullptr},
            {"min=0.3,bogus=1,max=0.5", 0.3f, 0.0f, "bogus"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.values);
            AxisDeadzoneProcessor target;
            const std::vector<NamedValue> values = NamedValue::ParseMultiple(row.values);
            if (row.unknown == nullptr)
                NamedValue::ApplyAllToObject(&target, values, "processor 'axisDeadzone'");
            else
            {
                // The full message is compared, because the caller's description, here "processor
                // 'axisDeadzone'", has to appear in it along with the parameter's name.
                try
                {
                    NamedValue::ApplyAllToObject(&target, values, "processor 'axisDeadzone'");
                    ADD_FAILURE() << "no error";
                }
                catch (const ArgumentException& error)
                {
                    EXPECT_EQ(std::string(error.what()),
                              std::string("processor 'axisDeadzone' has no parameter '") + row.unknown + "'");
                }
            }
            // These checks stand outside the branch so that the partly applied state is verified
            // after an error as well.
            EXPECT_FLOAT_EQ(target.min, row.min);
            EXPECT_FLOAT_EQ(target.max, row.max);
        }
        AxisDeadzoneProcessor* none = nullptr;
        EXPECT_THROW(NamedValue::Parse("min=1").ApplyToObject(none, "processor"), ArgumentNullException);
    }

    TEST(Processors, DeadzonesRemapAgainstTheSettingsDefaults)
    {
        AxisDeadzoneProcessor axis;
        struct Case
        {
            float in, out;
        };
        // With the default limits of 0.125 and 0.925, an input of -0.5 gives (0.5 - 0.125) / 0.8 =
        // 0.46875 with the sign put back. Anything at or below the lower limit becomes 0, and
        // anything above the upper one becomes 1.
        const Case cases[] = {{0.1f, 0.0f}, {-0.5f, -0.46875f}, {0.95f, 1.0f}, {-1.0f, -1.0f}, {0.125f, 0.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.in);
            EXPECT_NEAR(axis.Process(c.in, nullptr), c.out, 1e-6f);
        }
        AxisDeadzoneProcessor custom;
        // Only min is set. The untouched max still falls back to the setting, so each limit is
        // resolved on its own.
        custom.min = 0.2f;
        EXPECT_FLOAT_EQ(custom.minOrDefault(), 0.2f);
        EXPECT_FLOAT_EQ(custom.maxOrDefault(), 0.925f);

        StickDeadzoneProcessor stick;
        // The stick's deadzone works on the vector's length, here about 0.07, which lies below the
        // lower limit and zeroes both axes.
        const Vector2 small = stick.Process({0.05f, 0.05f}, nullptr);
        EXPECT_EQ(small.x, 0.0f);
        EXPECT_EQ(small.y, 0.0f);
        const Vector2 full = stick.Process({1.0f, 0.0f}, nullptr);
        EXPECT_FLOAT_EQ(full.x, 1.0f);
        // This vector has length 1 and must keep its direction. Treating each axis separately
        // would turn 0.6 into 0.59375 and bend it.
        const Vector2 unit = stick.Process({0.6f, 0.8f}, nullptr);
        EXPECT_NEAR(unit.x, 0.6f, 1e-6f);
        EXPECT_NEAR(unit.y, 0.8f, 1e-6f);
    }

    TEST(Processors, NormaliseInvertAndCompensate)
    {
        // The last argument is the zero point. At the minimum, the range maps to 0 to 1; above it,
        // the range maps to -1 to 1, so 5 out of 10 gives 0.5 in the first call and 0 in the
        // second.
        EXPECT_FLOAT_EQ(NormalizeProcessor::Normalize(5, 0, 10, 0), 0.5f);
        EXPECT_FLOAT_EQ(NormalizeProcessor::Normalize(5, 0, 10, 5), 0.0f);
        EXPECT_FLOAT_EQ(NormalizeProcessor::Normalize(0, 0, 10, 5), -1.0f);
        const Vector3 inverted = InvertVector3Processor().Process({1, -2, 3}, nullptr);
        EXPECT_EQ(inverted.x, -1);
        EXPECT_EQ(inverted.y, 2);
        EXPECT_EQ(inverted.z, -3);

        // The provider answers 2, for which the direction comes out turned by half a circle: (1,
        // 0, 0) becomes (-1, 0, 0).
        InputScreen::Install([] { return int32_t(2); });
        const Vector3 turned = CompensateDirectionProcessor().Process({1, 0, 0}, nullptr);
        EXPECT_NEAR(turned.x, -1.0f, 1e-6f);
        EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
        InputSettings::current().compensateForScreenOrientation = false;
        EXPECT_FLOAT_EQ(CompensateDirectionProcessor().Process({1, 0, 0}, nullptr).x, 1.0f);
        // The setting and the provider are shared by the whole process, so both are put back. The
        // checks above are EXPECTs, which carry on after a failure and let these lines run.
        InputSettings::current().compensateForScreenOrientation = true;
        InputScreen::Install(nullptr);
    }

    TEST(Processors, ListsBuildProcessorsWithTheirParameters)
    {
        std::vector<std::unique_ptr<InputProcessor>> list =
            InputProcessorRegistry::CreateList("AXISDEADZONE(Min=0.2),scale(factor=2),invert");
        ASSERT_EQ(list.size(), 3u);
        auto* axis = dynamic_cast<AxisDeadzoneProcessor*>(list[0].get());
        ASSERT_NE(axis, nullptr);
        EXPECT_FLOAT_EQ(axis->min, 0.2f) << "names ignore case";
        auto* scale = dynamic_cast<ScaleProcessor*>(list[1].get());
        ASSERT_NE(scale, nullptr);
        EXPECT_FLOAT_EQ(scale->Process(1.5f, nullptr), 3.0f);
        // Building a list treats an unknown processor or parameter as an error, while creating a
        // single processor by an unknown name returns null and leaves the decision to the caller.
        EXPECT_THROW(InputProcessorRegistry::CreateList("wobble"), ArgumentException);
        EXPECT_THROW(InputProcessorRegistry::CreateList("scale(speed=2)"), ArgumentException);
        EXPECT_EQ(InputProcessorRegistry::Create("nothing"), nullptr);
    }
} // namespace input_processors_tests

namespace input_processors_tests
{
    // Two levels below the typed base, as a game's processor built on a package one may be.
    class ScaleVector3By : public TypedInputProcessor<Vector3>
    {
      public:
        ProcessorValueType valueType() const override { return ProcessorValueType::Vector3; }
        Vector3 Process(Vector3 value, const InputControl*) const override { return value; }
    };
    // Adds nothing of its own: it exists so that the value type has to be found through an
    // intermediate class.
    class HalfScaleProcessor : public ScaleVector3By
    {
    };

    TEST(Processors, TheTypedBaseRunsOnBoxedValuesAndRawBuffers)
    {
        ScaleVector2Processor scale;
        scale.x = 2.0f;
        scale.y = 3.0f;
        const std::any processed = scale.ProcessAsObject(std::any(Vector2{1.0f, 1.0f}), nullptr);
        // The pointer form of any_cast gives null on a mismatch, so a wrong result type fails this
        // check before the throwing form below is used.
        ASSERT_NE(std::any_cast<Vector2>(&processed), nullptr);
        EXPECT_FLOAT_EQ(std::any_cast<Vector2>(processed).y, 3.0f);
        EXPECT_THROW(scale.ProcessAsObject(std::any(1.0f), nullptr), ArgumentException) << "not a cast error";
        EXPECT_THROW(scale.ProcessAsObject(std::any(), nullptr), ArgumentNullException);

        struct Row
        {
            int32_t bufferSize;
            bool accepted;
        };
        // The value takes 8 bytes, two floats. A longer buffer is accepted and a shorter one
        // refused. The size is signed, so -1 has to be caught as negative; read as unsigned it
        // would pass for a huge buffer.
        for (const Row& row : {Row{8, true}, Row{7, false}, Row{12, true}, Row{-1, false}})
        {
            SCOPED_TRACE(row.bufferSize);
            // The buffer is refilled for each row because an accepted call writes into it. The
            // third float is a marker behind the value and must stay 5 even when the size covers
            // it.
            float buffer[3] = {1.0f, 1.0f, 5.0f};
            if (row.accepted)
            {
                scale.ProcessRaw(buffer, row.bufferSize, nullptr);
                EXPECT_FLOAT_EQ(buffer[1], 3.0f);
            }
            else
            {
                EXPECT_THROW(scale.ProcessRaw(buffer, row.bufferSize, nullptr), ArgumentException);
                EXPECT_FLOAT_EQ(buffer[0], 1.0f) << "nothing written";
            }
            EXPECT_FLOAT_EQ(buffer[2], 5.0f) << "bytes past the value untouched";
        }
        EXPECT_THROW(scale.ProcessRaw(nullptr, 8, nullptr), ArgumentNullException);
    }

    TEST(Processors, TheValueTypeOfAProcessorClassComesFromItsTypedBase)
    {
        // The result is a pointer to the type's type_info, which leaves null free to mean "no
        // typed base". That covers both the untyped processor base and a class that is no
        // processor at all.
        EXPECT_EQ(InputProcessor::GetValueTypeOfProcessor<ClampProcessor>(), &typeid(float));
        EXPECT_EQ(InputProcessor::GetValueTypeOfProcessor<CompensateRotationProcessor>(), &typeid(Quaternion));
        EXPECT_EQ(InputProcessor::GetValueTypeOfProcessor<HalfScaleProcessor>(), &typeid(Vector3));
        EXPECT_EQ(InputProcessor::GetValueTypeOfProcessor<InputProcessor>(), nullptr);
        EXPECT_EQ(InputProcessor::GetValueTypeOfProcessor<NameAndParameters>(), nullptr);
    }
} // namespace input_processors_tests
