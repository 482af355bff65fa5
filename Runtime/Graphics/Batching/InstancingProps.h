#pragma once
// The per-instance properties of an instanced shader pass and their filling.
//
// An instanced pass declares, in constant buffers whose names begin "KolviInstancing",
// arrays of structs with one element per instance. The layout lists every struct member
// the engine can fill (an InstancedProperty, sorted by buffer and offset); members whose
// names are rows of InstancedBuiltinArrays are filled from the instance itself (matrices,
// sprite colour and flip, LOD fade, probe data), every other member from the property
// sheets. Rows that lie back to back in one struct form a group and are written together.
//
// Filling writes instance first + k of every entry at entry offset + k * stride of its
// buffer; two sources exist: render nodes batched by the render loop, and the element
// arrays of one property sheet (a draw with per-instance arrays).
//
// Threading: the built-in table is filled once at start-up; layouts are built on the
// thread that prepares a batch and read by the filling jobs, which write only their own
// instances' bytes.

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNode;

enum InstancedBaseType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};

enum InstancedTypeFlags : uint8_t
{
    kInstancedBaseTypeMask = 0x0F,
    kInstancedVector = 0x10,
    kInstancedMatrix = 0x20,
};

// Rows of InstancedBuiltinArrays (the row number is the built-in index).
enum InstancedBuiltin : uint8_t
{
    kInstancedRenderingLayer = 0,
    kInstancedLODFade = 1,
    kInstancedSpriteFlip = 2,
    kInstancedSpriteColor = 3,
    kInstancedSHAr = 4,
    kInstancedSHAg = 5,
    kInstancedSHAb = 6,
    kInstancedSHBr = 7,
    kInstancedSHBg = 8,
    kInstancedSHBb = 9,
    kInstancedSHC = 10,
    kInstancedProbesOcclusion = 11,
    kInstancedLightmapST = 12,
    kInstancedDynamicLightmapST = 13,
    kInstancedObjectToWorld = 14,
    kInstancedWorldToObject = 15,
    kInstancedBuiltinCount = 16,
    kInstancedNotBuiltin = 255,
};

struct InstancedProperty
{
    int32_t nameID;
    uint8_t constantBuffer;
    uint8_t builtin;
    uint8_t typeFlags;
    uint8_t componentCount;
    uint16_t offset;
    uint16_t stride;

    InstancedBaseType GetBaseType() const { return InstancedBaseType(typeFlags & kInstancedBaseTypeMask); }
    // Property-sheet kind of the member: 0 float, 1 vector, 2 matrix.
    int GetKind() const { return (typeFlags & 0xF0) / 16; }
};

struct InstancedPropertyLayout
{
    InstancedPropertyLayout() : properties(kMemGfxDevice) {}
    dynamic_array<InstancedProperty> properties;
    // Bit k: the group starting at built-in row k lies back to back.
    uint32_t groupMask = 0;
};

struct InstancedBuiltinArray
{
    int32_t propertyNameID;
    int32_t arrayNameID;
    uint8_t componentCount;
    uint8_t groupSize;
    const char* propertyName;
    const char* arrayName;
    const char* typeName;
};
// The 16 rows; the names are resolved on first use.
const InstancedBuiltinArray* GetInstancedBuiltinArrays();

// Inserts a struct member (sorted by buffer, then offset) and returns it; null (nothing
// inserted) for a member at an offset the buffer already has, or of a parameter type
// other than float, half and 32-bit integer. `parameterType` uses ShaderParamType.
const InstancedProperty* AddInstancedProperty(InstancedPropertyLayout& layout, int32_t nameID, int constantBuffer,
                                              int parameterType, int rows, int columns, int arrayStride, int offset);
// Sets the layout's group mask.
void DetectInstancedBuiltinGroups(InstancedPropertyLayout& layout);
// Bytes of one component of a base type.
inline uint32_t GetInstancedComponentSize(InstancedBaseType type)
{
    return type == kInstancedHalf ? 2u : 4u;
}

// Where a render-node batch keeps what the instances carry beside their node.
struct InstancedRenderNodeBatch
{
    uint32_t excludedGroups = 0;
    // entriesPerInstance 16-byte entries per instance; entry 0 is {node index (u32),
    // sub-mesh index (i32), two words}, the others 4 floats each.
    const void* entries = nullptr;
    uint32_t entriesPerInstance = 1;
    uint32_t shSlot = 0;
    uint32_t occlusionSlot = 0;
    uint32_t lightmapSlot = 0;
    const RenderNodeQueue* nodes = nullptr;
};

// What a draw with per-instance arrays in one sheet adds for the built-ins.
class InstancedDrawBuiltins
{
  public:
    enum Sources : uint8_t
    {
        kSourceSHL0L1 = 1,
        kSourceSHL2 = 2,
        kSourceOcclusion = 4,
    };

    InstancedDrawBuiltins();
    // Takes a reference on `sheet`; the optional parts are copied.
    InstancedDrawBuiltins(ShaderPropertySheet& sheet, const float* shL0L1 = nullptr, const float* shL2 = nullptr,
                          const float* occlusion = nullptr, int32_t occlusionChannel = 0,
                          int32_t instanceIndexCount = -1, const uint32_t* instanceIndices = nullptr);
    ~InstancedDrawBuiltins();
    InstancedDrawBuiltins(const InstancedDrawBuiltins& other);
    InstancedDrawBuiltins& operator=(const InstancedDrawBuiltins& other);

    uint32_t excludedGroups;
    ShaderPropertySheet* sheet;
    float sh[7][4];
    float probeOcclusion[4];
    int32_t occlusionChannel;
    uint8_t sources;
    int32_t instanceIndexCount;
    const uint32_t* instanceIndices;
};

// Fills instances [first, first + count) of every entry of `layout` into `buffers` (one
// pointer per constant buffer of the layout; instance first + k at entry offset + k *
// stride) from render nodes.
void FillInstancedPropertiesFromRenderNodes(const InstancedPropertyLayout& layout, uint8_t* const* buffers,
                                            uint32_t first, uint32_t count, const ShaderPropertySheet* defaults,
                                            const InstancedRenderNodeBatch& batch);
// The same from the element arrays of one sheet (element i belongs to instance i).
void FillInstancedPropertiesFromSheet(const InstancedPropertyLayout& layout, uint8_t* const* buffers, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* defaults,
                                      const InstancedDrawBuiltins& builtins);

enum InstancedValueSource
{
    kInstancedValueInSheet = 0,
    kInstancedValueInDefaults = 1,
    kInstancedValueAbsent = 2,
};
// Looks a property of `kind` (0 float, 1 vector, 2 matrix) up in the instance sheet, then
// in the defaults; gives the property index and the value's byte offset in that sheet.
InstancedValueSource FindInstancedPropertyValue(int32_t nameID, int kind, const ShaderPropertySheet* instanceSheet,
                                                const ShaderPropertySheet* defaults, int& propertyIndex,
                                                uint32_t& valueOffset);

// The colour and flips of a sprite renderer's node, for the instanced sprite arrays. The
// sprite module installs the accessor; without it no node is a sprite instance.
struct InstancedSpriteData
{
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
};
typedef bool (*InstancedSpriteAccessor)(const RenderNode& node, InstancedSpriteData& out);
void SetInstancedSpriteAccessor(InstancedSpriteAccessor accessor);
bool IsSpriteRendererInstance(const void* instanceEntry, const RenderNodeQueue& nodes);

// Writers of the object matrices of element `index` of `matrices` (16 floats each).
void WriteInstanceObjectToWorld(uint32_t index, uint8_t* destination, const float* matrices);
void WriteInstanceWorldToObject(uint32_t index, uint8_t* destination, const float* matrices);
void WriteInstanceObjectMatrices(uint32_t index, uint8_t* destination, const float* matrices);
