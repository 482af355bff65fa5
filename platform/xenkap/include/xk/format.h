#pragma once
// Composite and numeric formatting of the class library, always under the invariant
// culture: "." decimal point, "," group separator, "-" sign, "NaN", "Infinity",
// "-Infinity", the currency sign U+00A4.
//
// Numeric format texts:
// - standard: one letter C, D, E, F, G, N, P, R or X (either case; the case of the
//   letter gives the case of "E" and of hexadecimal digits) with an optional precision
//   of one or two digits. D and X take integers only, R floating-point numbers only; a
//   letter that does not apply, or an unknown one, raises FormatException. Without a
//   precision G prints 7 significant digits of a float, 15 of a double and every digit
//   of an integer; R prints the fewest digits that read back as the same value.
// - custom: anything else, built from 0 # . , % U+2030 E0 E+0 E-0 \x 'text' "text" and
//   up to three sections separated by ';' (positive; negative; zero).
// A result whose printed digits are all zero carries no minus sign.
//
// Composite format: literal text with items "{index[,alignment][:format]}" and the
// escapes "{{" and "}}". A malformed item, or an index past the arguments, raises
// FormatException; a null format or argument array raises ArgumentNullException. A
// null argument prints as nothing; a boxed number applies the item's format; any other
// argument prints through its ToString() and ignores the format.
//
// Thread-safe: no shared state.

#include "xk/array.h"
#include "xk/register.h"
#include "xk/string.h"

namespace xk
{
    // byteSize (1, 2, 4 or 8) gives the width of hexadecimal output of negative values.
    Ref<String> FormatInteger(int64_t value, int32_t byteSize, Ref<String> format);
    Ref<String> FormatUnsigned(uint64_t value, int32_t byteSize, Ref<String> format);
    Ref<String> FormatSingle(float value, Ref<String> format);
    Ref<String> FormatDouble(double value, Ref<String> format);

    // A boxed primitive number formatted by `format` (null or empty: "G"); any other
    // object through ToString(); null gives null.
    Ref<String> FormatObject(Ref<System::Object> value, Ref<String> format);

    Ref<String> FormatComposite(Ref<String> format, Ref<Array<Ref<System::Object>>> args);

    template <class T> Ref<System::Object> BoxArgument(const T& value)
    {
        if constexpr (requires { value.raw(); })
            return Ref<System::Object>::FromRaw(value.raw());
        else
            return Ref<System::Object>::FromRaw(BoxValue(ClassOf<T>(), &value));
    }

    // Composite formatting of C++ values: references pass as they are, values are boxed.
    template <class... A> Ref<String> Format(Ref<String> format, const A&... args)
    {
        Ref<Array<Ref<System::Object>>> boxed = Array<Ref<System::Object>>::New(int32_t(sizeof...(A)));
        int32_t i = 0;
        ((boxed->at_unchecked(i++) = BoxArgument(args)), ...);
        return FormatComposite(format, boxed);
    }
} // namespace xk
