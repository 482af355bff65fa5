#pragma once
// ShaderPropertySheet: named shader property values (floats, vectors, matrices,
// textures, constant buffers, buffers) keyed by FastPropertyName, as materials, per-object
// overrides, the global properties of a pass context and scratch sheets hold them.
//
// Storage: properties grouped by type (`typeStart[t]` .. `typeStart[t+1]` - 1 of the
// parallel `names` and `descriptors` arrays); all values in one byte array, appended in
// the order properties are added, so a whole sheet hashes, copies and serialises as one
// block. Descriptor: bits 0-19 value offset, 20-29 array size, bit 30 gamma (the stored
// value is linear when the project is linear), bit 31 a texture's companion vector
// ("_ST", "_TexelSize", "_HDR").
// Ownership: reference counted (starts at 1); shared sheets are copied before a change
// (MakeUnique). Threading: no lock; a shared sheet is only read.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BuiltinShaderParamValues;
class GfxDevice;

enum ShaderPropertyType : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropConstantBuffer = 4,
    kShaderPropBuffer = 5,
    kShaderPropTypeCount = 6,
};

enum ShaderPropertyFlags : uint32_t
{
    kShaderPropFlagGamma = 1,   // the value is a colour in gamma space
    kShaderPropFlagNoSearch = 2 // add without looking for an existing property
};

const uint32_t kDescOffsetMask = 0xFFFFFu;
const uint32_t kDescArraySizeShift = 20;
const uint32_t kDescArraySizeMask = 0x3FFu;
const uint32_t kDescGammaBit = 1u << 30;
const uint32_t kDescAuxiliaryBit = 1u << 31;
const int kMaxShaderPropertyArraySize = 1023;

// A texture property's value (the first 24 bytes; Part of the 36-byte texture value).
struct ShaderTextureProperty
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t declaredDimension = 1; // 1: any
    int32_t auxiliary = 0;
    int32_t multisampled = 0;
    int32_t defaultName = -1; // FastPropertyName of the default texture ("white", ...)
};

struct ShaderTextureValue
{
    ShaderTextureProperty texture;
    // Companion vectors as indices among the sheet's vectors; -1 until created.
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrIndex = -1;
};
static_assert(sizeof(ShaderTextureValue) == 36, "a texture value is 36 bytes");

// A texture's name and the names of its companions (-1: derived from the texture's name).
struct TexturePropertyNames
{
    FastPropertyName name;
    FastPropertyName scaleOffset;
    FastPropertyName texelSize;
    FastPropertyName hdr;
    explicit TexturePropertyNames(FastPropertyName n) : name(n) {}
};

// What a texture tells a sheet when it is assigned (filled by the texture classes).
struct ShaderTextureSource
{
    int32_t textureID = 0;
    int32_t dimension = 2;
    int32_t auxiliary = 0;
    bool multisampled = false;
    bool usable = true;      // render textures may refuse binding in some states
    float texelWidth = 1.0f; // the stored texel-size pair
    float texelHeight = 1.0f;
    float width = 1.0f; // first size pair
    float height = 1.0f;
    float width2 = 1.0f; // second size pair
    float height2 = 1.0f;
    int usageMode = 0;
    bool linearColorSpace = false;
};

// {texture id, dimension, auxiliary, multisampled, texel size, HDR decode}.
struct ShaderTextureBinding
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t auxiliary = 0;
    uint8_t multisampled = 0;
    Vector4f texelSize{1, 1, 1, 1};
    Vector4f hdrDecode{1, 1, 0, 0};
};

struct ShaderConstantBufferValue
{
    int32_t handle = 0;
    int32_t offset = 0;
    int32_t size = 0;
};

class ShaderPropertySheet : public ThreadSharedObject
{
  public:
    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other);
    ~ShaderPropertySheet() override;
    virtual bool HasDynamicProperties() const { return false; }

    // ---- lookup ----
    int GetPropertyCount() const { return m_TypeStart[6]; }
    int GetTypeStart(int type) const { return m_TypeStart[type]; }
    int GetTypeEnd(int type) const { return m_TypeStart[type + 1]; }
    FastPropertyName GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[index]; }
    int FindPropertyIndex(FastPropertyName name, int type) const;
    // Offset of the value of that type, -1 when absent.
    int GetValueOffset(FastPropertyName name, int type) const;
    bool HasProperty(FastPropertyName name) const;
    const uint8_t* GetValueData(int index) const { return m_Values.data() + (m_Descriptors[index] & kDescOffsetMask); }
    uint8_t* GetValueData(int index) { return m_Values.data() + (m_Descriptors[index] & kDescOffsetMask); }
    int GetArraySize(int index) const
    {
        return int((m_Descriptors[index] >> kDescArraySizeShift) & kDescArraySizeMask);
    }
    // Read back with the gamma conversion (stored linear, returned as set).
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;
    // The texture's "_ST" vector, (1, 1, 0, 0) when it has none.
    Vector4f GetTextureScaleOffset(int auxIndex) const;
    const ShaderTextureValue* FindTexture(FastPropertyName name) const;
    dynamic_array<Matrix4x4f> GetMatrixArray(FastPropertyName name) const;
    const dynamic_array<uint8_t>& GetValues() const { return m_Values; }

    // ---- adding ----
    int FindOrAddProperty(FastPropertyName name, int type, int arraySize, uint32_t flags);
    int AddNewProperty(FastPropertyName name, int type, int arraySize);
    void ReserveProperties(int count);
    void ReserveValueBytes(size_t bytes);

    // ---- setters (flags: ShaderPropertyFlags) ----
    void SetFloat(FastPropertyName name, float value, uint32_t flags = 0);
    void SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags = 0);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags = 0);
    void SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags = 0);
    void SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue, uint32_t flags,
                            float value);
    // type 0..2; count 0 does nothing (-1); at most 1023 elements (warns); never grows an
    // existing array (warns). Null data zeroes the elements.
    int SetArray(FastPropertyName name, int type, const void* data, int count);
    void SetConstantBuffer(FastPropertyName name, int32_t handle, int32_t offset, int32_t size, uint32_t flags = 0);

    // ---- textures ----
    // The offset of the texture's value; adds it (with its companions) when absent.
    int FindOrAddTextureProperty(const TexturePropertyNames& names);
    // declaredDimension / defaultName come from a serialized texture description.
    int AddTextureProperty(const TexturePropertyNames& names, int declaredDimension = 1,
                           const char* defaultName = nullptr);
    // Null source: the empty texture values.
    void SetTexture(const TexturePropertyNames& names, const ShaderTextureSource* texture);
    void SetTextureWithID(const TexturePropertyNames& names, const ShaderTextureSource* texture, int32_t overrideID);
    void SetTextureAndScaleOffset(const TexturePropertyNames& names, const ShaderTextureSource* texture, float scaleX,
                                  float scaleY, float offsetX, float offsetY, bool secondSizePair = false);
    void SetTextureScaleOffset(const TexturePropertyNames& names, float scaleX, float scaleY, float offsetX,
                               float offsetY);
    void SetTextureWithTexelSize(const TexturePropertyNames& names, int32_t textureID, float width, float height,
                                 float texelX, float texelY);
    void SetTextureFromBinding(const TexturePropertyNames& names, const ShaderTextureBinding& binding);
    void SetTextureByID(FastPropertyName name, int32_t textureID, int dimension, int auxiliary);
    void SetTextureProperty(FastPropertyName name, const ShaderTextureValue& value);
    void ClearTextureReferences(int32_t textureID);

    // ---- whole sheet ----
    void Clear(bool keepMemory);
    void CopyFrom(const ShaderPropertySheet& other);
    // Copy on write: a sheet held once stays; a shared one is replaced by a private copy.
    static void MakeUnique(ShaderPropertySheet*& sheet, MemLabelId label);
    void CopyVectorFrom(const ShaderPropertySheet& other, int index);
    void CopyTextureFrom(const TexturePropertyNames& names, const ShaderPropertySheet& other);
    int32_t ComputeHash();
    int32_t GetValueHash() const { return m_ValueHash; }
    int32_t GetLayoutHash() const { return m_LayoutHash; }
    // A key of the names, types, value offsets and array sizes of the properties (never 0;
    // kept until they change). Sheets of equal keys hold every property at the same index
    // and offset. Safe to call from the threads that read a shared sheet.
    uint64_t GetLayoutKey() const;
    size_t GetSerializedSize() const;
    void SerializeTo(void* out) const;
    // Views into `data` (which must outlive the sheet's use); false when the block is malformed.
    bool DeserializeFrom(const void* data, size_t size);

  protected:
    void AssignTexture(int offset, const TexturePropertyNames& names, const ShaderTextureSource* texture,
                       bool firstSizePair, int32_t overrideID);
    int AddAuxiliaryVector(const TexturePropertyNames& names, int which, const Vector4f& value);
    void SetAuxiliaryVector(int offset, int which, const TexturePropertyNames& names, const Vector4f& value);

    int32_t m_TypeStart[7] = {};
    dynamic_array<FastPropertyName> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    // Called whenever a property is added or the sheet is cleared, copied or read.
    void LayoutChanged() { m_LayoutKey = 0; }

    int32_t m_ValueHash = 0;
    int32_t m_LayoutHash = 0;
    bool m_IsView = false;
    // 0 until asked for; read and written as an atomic (see GetLayoutKey).
    mutable uint64_t m_LayoutKey = 0;
};

// Element bytes of one value of a type.
int GetShaderPropertyElementSize(int type);

// The project's colour space as the sheets see it (0 gamma, 1 linear).
int GetShaderActiveColorSpace();
// Replaces the colour space for the life of the object (tests, tools without settings).
class ScopedShaderColorSpace
{
  public:
    explicit ScopedShaderColorSpace(int colorSpace);
    ~ScopedShaderColorSpace();

  private:
    int m_Previous;
};

// The sheets' colour conversions (a negative linear value reads back as 0).
float SheetGammaToLinear(float value);
float SheetLinearToGamma(float value);
// The HDR decode vector of a texture usage mode.
Vector4f GetTextureDecodeValues(int usageMode, bool linear);

// A sheet built on the stack for one object or draw. Besides its regular properties it
// keeps a list of dynamic properties (usually built-in vectors by their built-in ids) whose
// values are appended to the value buffer without entering the sorted name and descriptor
// ranges; render loops that want them sorted in commit them (CommitPendingProperties).
// Made from a device, it also writes built-in vectors to that device's built-in block, so
// a caller updates a built-in on the device and in the sheet together.
class DynamicPropertySheet : public ShaderPropertySheet
{
  public:
    explicit DynamicPropertySheet(MemLabelId label = kMemShader) : ShaderPropertySheet(label) {}
    explicit DynamicPropertySheet(GfxDevice& device, MemLabelId label = kMemShader);
    bool HasDynamicProperties() const override { return !m_Pending.empty(); }
    struct Pending
    {
        int32_t type;
        FastPropertyName name;
        uint32_t descriptor;
    };
    // Finds in the committed range, then the pending list; else appends a pending entry.
    // Returns the value's offset.
    int FindOrAddPending(FastPropertyName name, int type, int arraySize, uint32_t flags);
    int FindPendingProperty(FastPropertyName name, int type) const;
    // The value offset (upper 32 bits) and the index of a regular property or -1 (lower 32
    // bits). Unless kShaderPropFlagNoSearch is set, a regular property of the type is found
    // first (kShaderPropFlagGamma then marks it a colour), then a dynamic one; otherwise a
    // dynamic entry of valueSize bytes is appended.
    uint64_t FindOrAddDynamicProperty(FastPropertyName name, int type, int valueSize, uint32_t flags, int arraySize);
    // A vector property; a colour (kShaderPropFlagGamma, or a regular property marked so)
    // is stored linear in a linear project, alpha as given.
    void SetDynamicVector(FastPropertyName name, float x, float y, float z, float w, uint32_t flags);
    // The device's built-in vector and the sheet's dynamic copy of it (a sheet made without a
    // device writes only its own copy).
    void SetBuiltinVector(int builtinIndex, const Vector4f& value);
    void CommitPendingProperties();
    const dynamic_array<Pending>& GetPending() const { return m_Pending; }
    void SetFloatPending(FastPropertyName name, float value);
    void SetVectorPending(FastPropertyName name, const Vector4f& value);

  private:
    BuiltinShaderParamValues* m_Builtins = nullptr;
    dynamic_array<Pending> m_Pending{kMemShader};
};
