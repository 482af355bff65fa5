#pragma once
// Stored forms of SphericalHarmonicsL2 and ColorRGBA32, shared by every transfer back end
// (type trees, streamed read and write, the safe reader by name, reference remapping).
//
// SphericalHarmonicsL2: 27 "float" fields "sh[ 0]" .. "sh[26]" (one-digit indices padded
// with a space), field k being float k of the value; 108 bytes. An array of them is the
// usual "vector" whose "Array" elements are named "data" with type "SphericalHarmonicsL2".
// A field missing from an older file leaves the value as it was (new array elements start
// at zero), a field stored as another numeric type is converted by the safe reader.
//
// ColorRGBA32: one "unsigned int" field "rgba" holding the four bytes (r lowest); version 2.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The field names in coefficient order.
extern const char* const kSphericalHarmonicsFieldNames[SphericalHarmonicsL2::kCoefficientCount];

template <> struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            transfer.Transfer(data.sh[i], kSphericalHarmonicsFieldNames[i]);
    }
};

template <> struct SerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = data.AsUInt32();
        transfer.Transfer(packed, "rgba");
        if (transfer.IsReading())
            data = ColorRGBA32::FromUInt32(packed);
    }
};
