// Fuzzes the input package's JSON reader: the input's first line is a property path, the
// rest the JSON text. The reader navigates, compares the value found with patterns of every
// kind and parses it. Its documented errors (argument errors of the path, not-implemented
// objects and array comparisons, refused text-to-number conversions) are fine outcomes;
// anything else escaping, a crash or undefined behaviour is a finding.
#include "input/Utilities/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace KolviEngine::InputSystem::Utilities;

namespace
{
    template <class F> void Refusable(F&& step)
    {
        try
        {
            step();
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const JsonNotImplemented&)
        {
        }
        catch (const KolviEngine::InputSystem::FormatException&)
        {
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string path = newline == std::string::npos ? "type" : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);

    const JsonValue patterns[] = {
        JsonValue::FromString("Gamepad"),
        JsonValue::FromInteger(7),
        JsonValue::FromReal(0.5),
        JsonValue::FromBool(true),
        JsonValue::FromAny(int32_t(7)),
        JsonValue::FromAny(std::string("1.5")),
        JsonValue::FromAny(JsonEnumValue{"Mouse", 3}),
        JsonValue::FromAny(std::regex("^[A-Z]")),
    };
    Refusable(
        [&]
        {
            JsonParser parser(text);
            if (!parser.NavigateToProperty(path))
                return;
            for (const JsonValue& pattern : patterns)
                Refusable([&] { parser.CurrentPropertyHasValueEqualTo(pattern); });
            JsonValue value;
            if (parser.ParseValue(value))
            {
                (void)value.ToString();
                Refusable([&] { (void)value.ToBoolean(); });
                Refusable([&] { (void)value.ToInt64(); });
                Refusable([&] { (void)value.ToDouble(); });
            }
        });
    Refusable(
        [&]
        {
            JsonParser skipper(text);
            while (!skipper.isAtEnd() && skipper.SkipValue())
            {
            }
        });
    return 0;
}
