// Fuzzes composite formatting and number formats: the input's text (UTF-8) is used as a
// composite format over a fixed set of arguments and as a number format for floats,
// doubles and integers. A refused format (FormatException) is a fine outcome; anything
// else escaping, or a crash, is a finding.
#include "xk/format.h"
#include "xk/test/collect.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
    template <class F> void Refusable(F&& format)
    {
        try
        {
            format();
        }
        catch (const xk::Thrown<System::FormatException>&)
        {
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    xk::test::EnsureRuntime();
    const xk::Ref<System::String> text = xk::NewStringUtf8(reinterpret_cast<const char*>(data), size);
    Refusable([&]
              { xk::Format(text, 1.5f, int32_t(-42), xk::NewStringUtf8("arg"), xk::Ref<System::String>(), -2.5e300); });
    const float floats[] = {0.0f,
                            -0.0f,
                            1234.5678f,
                            -1e-30f,
                            3e38f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min()};
    for (float value : floats)
        Refusable([&] { xk::FormatSingle(value, text); });
    const double doubles[] = {0.1 + 0.2, -1.7976931348623157e308, 4.9406564584124654e-324, 123456789.125};
    for (double value : doubles)
        Refusable([&] { xk::FormatDouble(value, text); });
    Refusable([&] { xk::FormatInteger(std::numeric_limits<int64_t>::min(), 8, text); });
    Refusable([&] { xk::FormatInteger(-7, 2, text); });
    Refusable([&] { xk::FormatUnsigned(std::numeric_limits<uint64_t>::max(), 8, text); });
    return 0;
}
