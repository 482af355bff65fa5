/*
 * Translates between engine formats and Metal pixel formats by table, answers per-format questions
 * from fixed lists of Metal values, and fills the usage masks of a capability record. One table is
 * indexed by engine format and the other is searched by Metal value, so a format new to both sides
 * needs an entry in each. A result of 0 means no format in either direction. The masks reflect the
 * device, system version and extended-range capability at the moment InitMetalFormatCaps runs,
 * while GetMetalDepthFormat asks the global capability record what can render.
 */
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"

#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/metal/Device.h"

#include <algorithm>

namespace
{
    // Rows are found by position, so a row added or removed in the middle shifts the formats after
    // it. A metal value of 0 marks a format with no Metal counterpart.
    struct FormatRow
    {
        uint16_t metal;
        uint8_t actual; // 0: the format itself
    };

    // Indexed by GraphicsFormat 0..150.
    const FormatRow kMetalByGraphicsFormat[kGraphicsFormatCount] = {
        /*0*/ {0, 0},     {11, 0},   {31, 0},   {71, 4},   {71, 0},
        {10, 0},          {30, 0},   {70, 8},   {70, 0},   {12, 0},
        /*10*/ {32, 0},   {72, 12},  {72, 0},   {13, 0},   {33, 0},
        {73, 16},         {73, 0},   {14, 0},   {34, 0},   {74, 20},
        /*20*/ {74, 0},   {20, 0},   {60, 0},   {110, 24}, {110, 0},
        {22, 0},          {62, 0},   {112, 28}, {112, 0},  {23, 0},
        /*30*/ {63, 0},   {113, 32}, {113, 0},  {24, 0},   {64, 0},
        {114, 36},        {114, 0},  {53, 0},   {103, 0},  {123, 40},
        /*40*/ {123, 0},  {54, 0},   {104, 0},  {124, 44}, {124, 0},
        {25, 0},          {65, 0},   {115, 48}, {115, 0},  {55, 0},
        /*50*/ {105, 0},  {125, 52}, {125, 0},  {10, 0},   {1, 0},
        {20, 0},          {71, 4},   {81, 0},   {70, 8},   {80, 0},
        /*60*/ {72, 12},  {72, 12},  {73, 16},  {73, 16},  {74, 20},
        {74, 20},         {42, 0},   {42, 66},  {40, 0},   {40, 0},
        /*70*/ {41, 0},   {41, 70},  {43, 0},   {93, 0},   {92, 0},
        {90, 0},          {91, 0},   {0, 0},    {94, 0},   {0, 0},
        /*80*/ {0, 0},    {555, 83}, {554, 84}, {555, 0},  {554, 0},
        {553, 0},         {552, 0},  {71, 4},   {70, 8},   {125, 0},
        /*90*/ {0, 0},    {0, 0},    {0, 0},    {252, 0},  {260, 0},
        {253, 0},         {0, 0},    {0, 0},    {0, 0},    {0, 0},
        /*100*/ {0, 0},   {0, 0},    {0, 0},    {0, 0},    {0, 0},
        {0, 0},           {0, 0},    {0, 0},    {0, 0},    {0, 0},
        /*110*/ {161, 0}, {160, 0},  {163, 0},  {162, 0},  {165, 0},
        {164, 0},         {167, 0},  {166, 0},  {180, 0},  {181, 0},
        /*120*/ {180, 0}, {183, 0},  {182, 0},  {179, 0},  {178, 0},
        {170, 0},         {172, 0},  {174, 0},  {176, 0},  {186, 0},
        /*130*/ {204, 0}, {188, 0},  {206, 0},  {190, 0},  {208, 0},
        {194, 0},         {212, 0},  {198, 0},  {216, 0},  {200, 0},
        /*140*/ {218, 0}, {240, 0},  {260, 0},  {252, 0},  {240, 0},
        {0, 0},           {0, 0},    {0, 0},    {0, 0},    {0, 0},
        /*150*/ {0, 0},
    };

    struct MetalToGraphics
    {
        uint16_t metal;
        uint8_t graphics;
    };
    // Each Metal value appears once, which settles what a shared one means: formats 68 and 69 both
    // translate to 40, and 40 comes back as 69. Formats stored in another layout are left out, so
    // 3 goes to 71 and returns as 4.
    const MetalToGraphics kGraphicsByMetal[] = {
        {1, 54},    {10, 5},    {11, 1},    {12, 9},    {13, 13},   {14, 17},   {20, 21},   {22, 25},   {23, 29},
        {24, 33},   {25, 45},   {30, 6},    {31, 2},    {32, 10},   {33, 14},   {34, 18},   {40, 69},   {41, 70},
        {42, 66},   {43, 72},   {53, 37},   {54, 41},   {55, 49},   {60, 22},   {62, 26},   {63, 30},   {64, 34},
        {65, 46},   {70, 8},    {71, 4},    {72, 12},   {73, 16},   {74, 20},   {80, 59},   {81, 57},   {90, 75},
        {91, 76},   {92, 74},   {93, 73},   {94, 78},   {103, 38},  {104, 42},  {105, 50},  {110, 24},  {112, 28},
        {113, 32},  {114, 36},  {115, 48},  {123, 40},  {124, 44},  {125, 52},  {160, 111}, {161, 110}, {162, 113},
        {163, 112}, {164, 115}, {165, 114}, {166, 117}, {167, 116}, {170, 125}, {172, 126}, {174, 127}, {176, 128},
        {178, 124}, {179, 123}, {180, 120}, {181, 119}, {182, 122}, {183, 121}, {186, 129}, {188, 131}, {190, 133},
        {194, 135}, {198, 137}, {200, 139}, {204, 130}, {206, 132}, {208, 134}, {212, 136}, {216, 138}, {218, 140},
        {240, 141}, {252, 93},  {253, 95},  {260, 94},  {552, 86},  {553, 85},  {554, 84},  {555, 83},
    };

    bool InList(uint32_t v, std::initializer_list<uint32_t> list)
    {
        return std::find(list.begin(), list.end(), v) != list.end();
    }

    bool InRange(uint32_t v, uint32_t lo, uint32_t hi)
    {
        return v >= lo && v <= hi;
    }
} // namespace

// Format 67 gives 42 and sets actual to 66, because its row names another layout. When the result
// is 0, actual still holds the format passed in.
uint32_t GetMetalPixelFormat(GraphicsFormat format, GraphicsFormat* actual)
{
    // Written before the early returns, so the caller's variable is set even for an unknown
    // format.
    if (actual != nullptr)
        *actual = format;
    // The table has no row past the last format, so this test has to come before the indexing.
    if (uint32_t(format) >= kGraphicsFormatCount)
        return 0;
    const FormatRow& row = kMetalByGraphicsFormat[format];
    // The row holds 94, but the value is refused below system version 11.
    // GetGraphicsFormatFromMetal and InitMetalFormatCaps apply the same limit, and the three must
    // change together.
    if (format == 78 && !MetalOSAtLeast(11))
        return 0;
    if (row.actual != 0 && actual != nullptr)
        *actual = GraphicsFormat(row.actual);
    return row.metal;
}

GraphicsFormat GetGraphicsFormatFromMetal(uint32_t metalFormat)
{
    if (metalFormat == 94 && !MetalOSAtLeast(11))
        return GraphicsFormat(0);
    for (const MetalToGraphics& e : kGraphicsByMetal)
        if (e.metal == metalFormat)
            return GraphicsFormat(e.graphics);
    return GraphicsFormat(0);
}

int GetTextureFormatFromMetal(uint32_t m)
{
    switch (m)
    {
    case 1:
        return 1;
    case 10:
    case 11:
        return 63;
    case 20:
        return 9;
    case 25:
        return 15;
    case 30:
    case 31:
    case 60:
        return 62;
    case 40:
        return 7;
    case 42:
        return 13;
    case 55:
        return 18;
    case 65:
        return 16;
    case 70:
    case 71:
        return 4;
    case 93:
        return 22;
    case 105:
        return 19;
    case 115:
        return 17;
    case 125:
        return 20;
    // Whatever has no case, compressed formats and unknown values included, falls to 14, so 14
    // does not prove that a format was recognised.
    default:
        return 14;
    }
}

// For ASTC and PVRTC values the figure is per block, not per pixel: 16 and 8 bytes. The lists do
// not overlap, so the order of the tests is free. An unlisted value gives 0, which a caller must
// check before dividing by it.
uint32_t GetMetalBytesPerPixel(uint32_t m)
{
    if (m == 1 || InRange(m, 10, 14) || m == 253)
        return 1;
    if (m == 20 || InRange(m, 22, 25) || InRange(m, 30, 34) || InRange(m, 40, 42))
        return 2;
    if (m == 180 || m == 181)
        return 3;
    if (InRange(m, 53, 55) || m == 60 || InRange(m, 62, 65) || InRange(m, 70, 74) || m == 80 || m == 81 ||
        InRange(m, 90, 94) || InList(m, {170, 172, 178, 179, 182, 183, 252, 554, 555}))
        return 4;
    if (InRange(m, 103, 105) || m == 110 || InRange(m, 112, 115) || InRange(m, 160, 167) ||
        InList(m, {174, 176, 260, 552, 553}))
        return 8;
    if (InRange(m, 123, 125) || InList(m, {186, 188, 190, 194, 198, 200, 204, 206, 208, 212, 216, 218}))
        return 16;
    return 0;
}

// The ASTC values come in pairs 18 apart that share one size, as 188 and 206 share 5. A format
// outside the block-compressed groups gives 1.
uint32_t GetMetalMinimumMipSize(uint32_t m)
{
    if (InList(m, {160, 161, 164, 165}))
        return 16;
    if (InList(m, {162, 163, 166, 167}))
        return 8;
    if (InList(m, {170, 172, 174, 176}) || InRange(m, 178, 183))
        return 4;
    switch (m)
    {
    case 186:
    case 204:
        return 4;
    case 188:
    case 206:
        return 5;
    case 190:
    case 208:
        return 6;
    case 194:
    case 212:
        return 8;
    case 198:
    case 216:
        return 10;
    case 200:
    case 218:
        return 12;
    default:
        return 1;
    }
}

bool IsMetalFormatCopyConvertible(uint32_t m)
{
    return InList(m, {10, 11, 20, 25, 30, 31, 40, 41,  42,  53,  55,  60,  65,
                      70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125}) ||
           InRange(m, 552, 555);
}

// Derived from the copy list, so a format added there becomes blendable too unless it is also
// excluded here. 53 passes the first test and is turned away by the second.
bool IsMetalFormatBlendable(uint32_t m)
{
    return IsMetalFormatCopyConvertible(m) && !InList(m, {53, 103, 123, 125});
}

bool IsMetalFormatASTC(uint32_t m)
{
    return InRange(m, 186, 218);
}

bool IsMetalFormatPVRTC(uint32_t m)
{
    return InRange(m, 160, 167);
}

bool IsMetalFormatWithStencil(uint32_t m)
{
    return m == 253 || m == 260 || m == 261;
}

// Prefers the narrow format and takes float depth when that cannot render. InitMetalFormatCaps
// gives 90 and 92 no usage, so with its masks 2 ends at format 94 (Metal 260) and 1 at format 93
// (Metal 252). Other inputs return 0.
uint32_t GetMetalDepthFormat(int d)
{
    GraphicsFormat format = GraphicsFormat(0);
    if (d == 2)
        format = GraphicsFormat(GetGraphicsCaps().IsFormatSupported(GraphicsFormat(92), kUsageRender) ? 92 : 94);
    else if (d == 1)
        format = GraphicsFormat(GetGraphicsCaps().IsFormatSupported(GraphicsFormat(90), kUsageRender) ? 90 : 93);
    return GetMetalPixelFormat(format);
}

void InitMetalFormatCaps(GraphicsCaps& caps)
{
    // The code below writes only the formats it names, so the masks must be cleared first or a
    // refilled record would keep usages that no longer apply.
    for (uint32_t& mask : caps.formatUsage)
        mask = 0;
    mtl::Device* device = MetalPlatformService::Get().MetalDevice();
    uint32_t samples = 0;
    if (device != nullptr)
    {
        samples |= device->supportsTextureSampleCount(2) ? 0x800u : 0u;
        samples |= device->supportsTextureSampleCount(4) ? 0x1000u : 0u;
        samples |= device->supportsTextureSampleCount(8) ? 0x2000u : 0u;
    }
    // The two masks differ by bit 0x20, which the integer group lacks. With 2 and 4 samples
    // supported, full is 0x433 | 0x800 | 0x1000 = 0x1C33.
    const uint32_t full = 0x433u | samples;
    const uint32_t integer = 0x413u | samples;
    auto set = [&](std::initializer_list<uint32_t> formats, uint32_t mask)
    {
        for (uint32_t f : formats)
            caps.formatUsage[f] = mask;
    };
    set({1,  2,  4,  5,  6,  8,  9,  10, 12, 21, 22, 24, 25, 26, 28, 45, 46, 48, 49,  53,  55,
         57, 59, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 87, 88, 89, 93, 94, 95, 142, 143, 144},
        full);
    set({13, 14, 16, 17, 18, 20, 29, 30, 32, 33, 34, 36, 76}, integer);
    set({37, 38, 40, 41, 42, 44, 52}, 0x413u);
    set({50}, 0x433u);
    set({54, 141}, 3u);
    for (uint32_t f = 110; f <= 128; ++f)
        caps.formatUsage[f] = 3u;
    if (device != nullptr && device->supportsFeatureSet(mtl::FeatureSet_iOS_GPUFamily2_v1))
        for (uint32_t f = 129; f <= 140; ++f)
            caps.formatUsage[f] = 3u;
    if (MetalCapsExtendedRangeFormats())
        set({83, 84, 85, 86}, full);
    if (MetalOSAtLeast(11))
        set({78}, full);
    // Runs last because it adds bits on top of the finished masks: pixel access needs bit 0 and
    // read-back needs 0x10, so a format left at 0 gains nothing.
    for (uint32_t f = 0; f < kGraphicsFormatCount; ++f)
    {
        uint32_t& mask = caps.formatUsage[f];
        if ((mask & 1u) != 0)
        {
            const GraphicsFormat g = GraphicsFormat(f);
            mask |= IsFormatUsableForGetPixels(g) ? 0x40u : 0u;
            mask |= IsFormatUsableForSetPixels(g) ? 0x80u : 0u;
            mask |= IsFormatUsableForSetPixels32(g) ? 0x100u : 0u;
        }
        if ((mask & 0x10u) != 0 && IsFormatUsableForReadPixels(caps, GraphicsFormat(f)))
            mask |= 0x200u;
    }
}
