/*
 * Maps engine channel formats and shader attribute data types to Metal vertex format numbers
 * through fixed tables and number ranges. GetMetalVertexFormatAndSize starts from
 * GetMetalVertexFormatForDataType and then adds the one-component small types which that lookup
 * leaves at 0. No state is kept between calls, and an input without a format yields format 0.
 */
#include "Runtime/GfxDevice/metal/VertexFormatsMetal.h"

uint32_t GetMetalVertexFormat(int format, int dimension)
{
    // Rows follow the channel format and columns the component count minus one: format 1 with 3
    // components reads row 1, column 2 and gives 26.
    static const uint8_t kTable[12][4] = {
        {28, 29, 30, 31}, // float
        {0, 25, 26, 27},  // half
        {0, 7, 8, 9},     // unsigned normalised 8-bit
        {0, 10, 11, 12},  // signed normalised 8-bit
        {0, 19, 20, 21},  // unsigned normalised 16-bit
        {0, 22, 23, 24},  // signed normalised 16-bit
        {0, 1, 2, 3},     // unsigned 8-bit
        {0, 4, 5, 6},     // signed 8-bit
        {0, 13, 14, 15},  // unsigned 16-bit
        {0, 16, 17, 18},  // signed 16-bit
        {36, 37, 38, 39}, // unsigned 32-bit
        {32, 33, 34, 35}, // signed 32-bit
    };
    if (format < 0 || format > 11 || dimension < 1 || dimension > 4)
        return 0;
    return kTable[format][dimension - 1];
}

uint32_t GetMetalVertexFormatForDataType(uint64_t t)
{
    switch (t)
    {
    case 3: // float
    case 4:
    case 5:
    case 6:
        return uint32_t(28 + (t - 3));
    case 17: // half2..half4
    case 18:
    case 19:
        return uint32_t(25 + (t - 17));
    case 29: // int..int4
    case 30:
    case 31:
    case 32:
        return uint32_t(32 + (t - 29));
    case 33: // uint..uint4
    case 34:
    case 35:
    case 36:
        return uint32_t(36 + (t - 33));
    case 42: // ushort2..ushort4
    case 43:
    case 44:
        return uint32_t(13 + (t - 42));
    case 50: // uchar2..uchar4
    case 51:
    case 52:
        return uint32_t(1 + (t - 50));
    default:
        return 0;
    }
}

uint32_t GetMetalVertexFormatAndSize(uint64_t t, uint32_t* size)
{
    uint32_t format = GetMetalVertexFormatForDataType(t);
    uint32_t componentBytes = 0, components = 0;
    if (t >= 3 && t <= 6)
        componentBytes = 4, components = uint32_t(t - 2);
    else if (t >= 16 && t <= 19)
        componentBytes = 2, components = uint32_t(t - 15);
    else if (t >= 29 && t <= 36)
        componentBytes = 4, components = uint32_t((t - 29) % 4 + 1);
    else if (t >= 37 && t <= 44)
        componentBytes = 2, components = uint32_t((t - 37) % 4 + 1);
    else if (t >= 45 && t <= 52)
        componentBytes = 1, components = uint32_t((t - 45) % 4 + 1);
    // One-component half, short, ushort, char and uchar get their format only here, because the
    // lookup above returned 0 for them.
    switch (t)
    {
    case 16:
        format = 53; // half
        break;
    case 37:
        format = 50; // short
        break;
    case 41:
        format = 49; // ushort
        break;
    case 45:
        format = 46; // char
        break;
    case 49:
        format = 45; // uchar
        break;
    default:
        break;
    }
    uint32_t bytes = componentBytes * components;
    // A type outside the ranges above has no byte count; 255 makes the loop below stop at 256.
    if (bytes == 0)
        bytes = 255;
    // Doubles until the byte count fits: data type 5 has 3 components of 4 bytes, so 12 bytes
    // become 16.
    uint32_t aligned = 1;
    while (aligned < bytes)
        aligned <<= 1;
    if (size != nullptr)
        *size = aligned;
    return format;
}

uint32_t GetVertexFormatSize(int format)
{
    static const uint8_t kSizes[12] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format >= 0 && format < 12 ? kSizes[format] : 0;
}
