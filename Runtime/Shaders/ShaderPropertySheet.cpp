/*
 * Stores shader properties as parallel name and descriptor arrays, grouped by type through
 * m_TypeStart, plus one byte array of values that the descriptors point into. Adding a property
 * inserts into the first two arrays but appends to the third, so indices shift while byte offsets
 * stay put, and much of the code depends on that difference. Setters find or add an entry and
 * write its bytes, converting flagged colours when the active space is linear. A texture entry
 * links to companion vectors. DynamicPropertySheet queues new entries until
 * CommitPendingProperties merges them.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/HashFunctions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
    const uint32_t kSheetHashSeed = 0x8F37154B;
    // Marks that no override is in force, so it cannot itself be forced as a colour space.
    const int kNoColorSpaceOverride = -100;
    int s_ColorSpaceOverride = kNoColorSpaceOverride;

    bool IsLinear()
    {
        return GetShaderActiveColorSpace() == 1;
    }

    // Packs the byte offset and the array size into one word. Both are masked, so bits beyond
    // their fields are dropped, and the gamma and companion bits start clear.
    uint32_t MakeDescriptor(uint32_t offset, int arraySize)
    {
        return (offset & kDescOffsetMask) | ((uint32_t(arraySize) & kDescArraySizeMask) << kDescArraySizeShift);
    }

    // The order matches the `which` argument used below: 0 scale and offset, 1 texel size, 2
    // decode values.
    const char* const kCompanionSuffix[3] = {"_ST", "_TexelSize", "_HDR"};
} // namespace

int GetShaderPropertyElementSize(int type)
{
    // Bytes per element, indexed by type. They must equal what the setters copy: 64 for a matrix
    // of 16 floats, 12 for the three 32-bit fields of a constant buffer value.
    static const int kSizes[kShaderPropTypeCount] = {4, 16, 64, 36, 12, 4};
    return type >= 0 && type < kShaderPropTypeCount ? kSizes[type] : 0;
}

int GetShaderActiveColorSpace()
{
    if (s_ColorSpaceOverride != kNoColorSpaceOverride)
        return s_ColorSpaceOverride;
    return GetActiveColorSpace();
}

// Keeps the value it replaces, so scopes may nest as long as they end in reverse order. The
// override is one plain global, shared by all threads.
ScopedShaderColorSpace::ScopedShaderColorSpace(int colorSpace) : m_Previous(s_ColorSpaceOverride)
{
    s_ColorSpaceOverride = colorSpace;
}

ScopedShaderColorSpace::~ScopedShaderColorSpace()
{
    s_ColorSpaceOverride = m_Previous;
}

// The sRGB curve up to 1 and a plain 2.2 power above it, so that brighter-than-white values keep
// growing. For example 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214.
float SheetGammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    // Returned exactly, without the rounding of pow.
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

// The way back from SheetGammaToLinear, with the same three ranges. Zero and anything below it
// give 0, so negative input does not survive a round trip.
float SheetLinearToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

// The first factor for linear space is the gamma one raised to 2.2: 5 becomes about 34.49 and 2
// about 4.59. Mode 4 and the default give the same values in both spaces.
Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 2:
    case 5:
    case 9:
        return linear ? Vector4f(34.493244f, 2.2f, 0, 1) : Vector4f(5, 1, 0, 1);
    case 1:
    case 7:
        return linear ? Vector4f(4.5947938f, 1, 0, 0) : Vector4f(2, 1, 0, 0);
    case 4:
        return Vector4f(2, 1, -1, 0);
    default:
        return Vector4f(1, 1, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other)
    : ThreadSharedObject(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

// ---- lookup ----

int ShaderPropertySheet::FindPropertyIndex(FastPropertyName name, int type) const
{
    // Searches the range of one type alone, so the same name may exist once per type. `type` must
    // be a valid type, since type + 1 is read as the end of the range.
    for (int i = m_TypeStart[type], end = m_TypeStart[type + 1]; i < end; ++i)
        if (m_Names[i] == name)
            return i;
    return -1;
}

int ShaderPropertySheet::GetValueOffset(FastPropertyName name, int type) const
{
    int index = FindPropertyIndex(name, type);
    // A byte offset stays valid while properties are added, because values are appended; an index
    // may move. Callers that add entries in between should keep the offset.
    return index < 0 ? -1 : int(m_Descriptors[index] & kDescOffsetMask);
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    // The last element of m_TypeStart is the total number of properties, so this covers all types.
    for (int i = 0; i < m_TypeStart[6]; ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

float ShaderPropertySheet::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, GetValueData(index), sizeof(value));
    // Undoes the conversion made by SetFloat, so the caller gets back the value it set. This holds
    // while the colour space is the same at both calls.
    if ((m_Descriptors[index] & kDescGammaBit) != 0 && IsLinear())
        value = SheetLinearToGamma(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f value;
    std::memcpy(&value, GetValueData(index), sizeof(value));
    if ((m_Descriptors[index] & kDescGammaBit) != 0 && IsLinear())
    {
        // w is left alone, as in SetVector.
        value.x = SheetLinearToGamma(value.x);
        value.y = SheetLinearToGamma(value.y);
        value.z = SheetLinearToGamma(value.z);
    }
    return value;
}

Vector4f ShaderPropertySheet::GetTextureScaleOffset(int auxIndex) const
{
    // A texture without a linked vector reads as scale 1 and offset 0.
    if (auxIndex < 0)
        return Vector4f(1, 1, 0, 0);
    Vector4f value;
    // auxIndex counts from the start of the vector range, not from the start of the sheet.
    std::memcpy(&value, GetValueData(m_TypeStart[kShaderPropVector] + auxIndex), sizeof(value));
    return value;
}

const ShaderTextureValue* ShaderPropertySheet::FindTexture(FastPropertyName name) const
{
    int index = FindPropertyIndex(name, kShaderPropTexture);
    // The pointer leads into m_Values and must not be kept past a call that adds a property, which
    // may move the buffer.
    return index < 0 ? nullptr : reinterpret_cast<const ShaderTextureValue*>(GetValueData(index));
}

// Returns a copy in temporary memory, empty when the name has no matrix. A matrix set singly comes
// back as an array of one.
dynamic_array<Matrix4x4f> ShaderPropertySheet::GetMatrixArray(FastPropertyName name) const
{
    dynamic_array<Matrix4x4f> result(kMemTempAlloc);
    int index = FindPropertyIndex(name, kShaderPropMatrix);
    if (index < 0)
        return result;
    int count = GetArraySize(index);
    result.resize_uninitialized(size_t(count));
    std::memcpy(result.data(), GetValueData(index), size_t(count) * sizeof(Matrix4x4f));
    return result;
}

// ---- adding ----

int ShaderPropertySheet::FindOrAddProperty(FastPropertyName name, int type, int arraySize, uint32_t flags)
{
    // With the no-search flag the caller vouches that the name is absent; a second entry of the
    // same name would be hidden behind the first in lookups. An entry that is found keeps its own
    // array size, whatever arraySize says.
    if ((flags & kShaderPropFlagNoSearch) == 0)
    {
        int index = FindPropertyIndex(name, type);
        if (index >= 0)
            return index;
    }
    return AddNewProperty(name, type, arraySize);
}

int ShaderPropertySheet::AddNewProperty(FastPropertyName name, int type, int arraySize)
{
    // The new entry goes to the end of its type's range and later types move up by one. With one
    // float and one texture the starts are 0 1 1 1 2 2 2; adding a vector puts it at index 1,
    // moves the texture to 2 and makes the starts 0 1 2 2 3 3 3.
    int index = m_TypeStart[type + 1];
    // Taken before the array grows: the new value begins where the old bytes end.
    uint32_t offset = uint32_t(m_Values.size());
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index, MakeDescriptor(offset, arraySize));
    for (int t = type + 1; t <= 6; ++t)
        ++m_TypeStart[t];
    LayoutChanged();
    // The new bytes are not initialised, so the caller must write the value before anything reads
    // or hashes it.
    m_Values.resize_uninitialized(m_Values.size() + size_t(arraySize) * size_t(GetShaderPropertyElementSize(type)));
    return index;
}

void ShaderPropertySheet::ReserveProperties(int count)
{
    m_Names.reserve(size_t(count));
    m_Descriptors.reserve(size_t(count));
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    m_Values.reserve(bytes);
}

// ---- setters ----

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, uint32_t flags)
{
    int index = FindOrAddProperty(name, kShaderPropFloat, 1, flags);
    // The bit sticks to the property: later calls without the flag still convert.
    if ((flags & kShaderPropFlagGamma) != 0)
        m_Descriptors[index] |= kDescGammaBit;
    if ((m_Descriptors[index] & kDescGammaBit) != 0 && IsLinear())
        value = SheetGammaToLinear(value);
    std::memcpy(GetValueData(index), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    int index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if ((flags & kShaderPropFlagGamma) != 0)
        m_Descriptors[index] |= kDescGammaBit;
    // Works on a copy because the first three parts may be converted; w is stored as given.
    Vector4f stored = value;
    if ((m_Descriptors[index] & kDescGammaBit) != 0 && IsLinear())
    {
        stored.x = SheetGammaToLinear(stored.x);
        stored.y = SheetGammaToLinear(stored.y);
        stored.z = SheetGammaToLinear(stored.z);
    }
    std::memcpy(GetValueData(index), &stored, sizeof(stored));
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    int index = FindOrAddProperty(name, kShaderPropMatrix, 1, flags);
    std::memcpy(GetValueData(index), value.GetPtr(), sizeof(float) * 16);
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags)
{
    int index = FindOrAddProperty(name, kShaderPropBuffer, 1, flags);
    std::memcpy(GetValueData(index), &handle, sizeof(handle));
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue,
                                             uint32_t flags, float value)
{
    // Read once, so that the default value and the new component are treated for the same colour
    // space.
    const bool linear = IsLinear();
    Vector4f current = defaultValue;
    int existing = FindPropertyIndex(name, kShaderPropVector);
    // Taken in stored form, already linear where that applies, so the untouched components go back
    // bit for bit.
    if (existing >= 0)
        std::memcpy(&current, GetValueData(existing), sizeof(current));
    else if ((flags & kShaderPropFlagGamma) != 0 && component != 3 && linear)
    {
        current.x = SheetGammaToLinear(current.x);
        current.y = SheetGammaToLinear(current.y);
        current.z = SheetGammaToLinear(current.z);
    }
    int index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if ((flags & kShaderPropFlagGamma) != 0)
        m_Descriptors[index] |= kDescGammaBit;
    // Just the new component is converted. Converting the others again would darken them at each
    // call.
    if (component != 3 && (m_Descriptors[index] & kDescGammaBit) != 0 && linear)
        value = SheetGammaToLinear(value);
    float* parts = &current.x;
    // A component outside 0 to 3 changes no part, but the property is still created if it was
    // missing.
    if (component >= 0 && component < 4)
        parts[component] = value;
    std::memcpy(GetValueData(index), &current, sizeof(current));
}

int ShaderPropertySheet::SetArray(FastPropertyName name, int type, const void* data, int count)
{
    // Arrays exist for the types up to matrix. A count of zero or less adds nothing and gives -1.
    if (count <= 0 || type < 0 || type > kShaderPropMatrix)
        return -1;
    if (count > kMaxShaderPropertyArraySize)
    {
        WarningStringFormat("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(),
                            count, kMaxShaderPropertyArraySize);
        count = kMaxShaderPropertyArraySize;
    }
    int index = FindOrAddProperty(name, type, count, 0);
    // An existing array cannot grow, because the bytes after it may belong to other properties. If
    // it was made with 4 elements and 10 arrive, the first 4 are written. A shorter call
    // overwrites the front and leaves the rest and the size as they were.
    int existing = GetArraySize(index);
    if (existing < count)
    {
        WarningStringFormat("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
                            name.GetName(), count, existing);
        count = existing;
    }
    size_t bytes = size_t(count) * size_t(GetShaderPropertyElementSize(type));
    // Elements are stored as given, without colour conversion; null data fills them with zeros.
    if (data != nullptr)
        std::memcpy(GetValueData(index), data, bytes);
    else
        std::memset(GetValueData(index), 0, bytes);
    return index;
}

void ShaderPropertySheet::SetConstantBuffer(FastPropertyName name, int32_t handle, int32_t offset, int32_t size,
                                            uint32_t flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsConstantBuffers)
    {
        WarningString("SetConstantBuffer: The current renderer does not support constant buffers. This call will have "
                      "no effect.");
        return;
    }
    // Must stand before the modulo below, which would otherwise divide by an alignment of zero.
    if (offset != 0 && caps.minConstantBufferOffsetAlignment == 0)
    {
        WarningString("SetConstantBuffer: The current renderer does not support binding constant buffers with "
                      "non-zero offset. This call will have no effect.");
        return;
    }
    // With an alignment of 256 an offset of 512 passes, while 300 leaves the sheet unchanged.
    if (offset != 0 && offset % int32_t(caps.minConstantBufferOffsetAlignment) != 0)
    {
        WarningString(
            "SetConstantBuffer: The offset must be a multiple of SystemInfo.minConstantBufferOffsetAlignment. "
            "This call will have no effect.");
        return;
    }
    int index = FindOrAddProperty(name, kShaderPropConstantBuffer, 1, flags);
    ShaderConstantBufferValue value{handle, offset, size};
    std::memcpy(GetValueData(index), &value, sizeof(value));
}

// ---- textures ----

int ShaderPropertySheet::FindOrAddTextureProperty(const TexturePropertyNames& names)
{
    // Returns a byte offset, not an index: the companion vectors added later may shift the
    // texture's index but not its bytes.
    int offset = GetValueOffset(names.name, kShaderPropTexture);
    if (offset >= 0)
        return offset;
    int index = AddTextureProperty(names);
    return int(m_Descriptors[index] & kDescOffsetMask);
}

int ShaderPropertySheet::AddTextureProperty(const TexturePropertyNames& names, int declaredDimension,
                                            const char* defaultName)
{
    int index = AddNewProperty(names.name, kShaderPropTexture, 1);
    ShaderTextureValue value;
    value.texture.declaredDimension = declaredDimension;
    if (defaultName != nullptr)
        value.texture.defaultName = FastPropertyName(defaultName).index;
    std::memcpy(GetValueData(index), &value, sizeof(value));
    // The texture entry must already exist here, since AddAuxiliaryVector looks it up to store the
    // link to each vector.
    AddAuxiliaryVector(names, 0, Vector4f(1, 1, 0, 0));
    AddAuxiliaryVector(names, 1, Vector4f(1, 1, 1, 1));
    AddAuxiliaryVector(names, 2, GetTextureDecodeValues(0, false));
    // Looked up again because vectors sort before textures: three new companions move the
    // texture's index up by three.
    return FindPropertyIndex(names.name, kShaderPropTexture);
}

int ShaderPropertySheet::AddAuxiliaryVector(const TexturePropertyNames& names, int which, const Vector4f& value)
{
    const FastPropertyName* ids[3] = {&names.scaleOffset, &names.texelSize, &names.hdr};
    FastPropertyName companion = *ids[which];
    // Without a ready-made companion name one is built from the texture's: "_MainTex" with `which`
    // 0 gives "_MainTex_ST".
    if (!companion.IsValid())
    {
        std::string derived = std::string(names.name.GetName()) + kCompanionSuffix[which];
        companion.Init(derived.c_str());
    }
    // A vector of that name may have been set earlier; it is then adopted as the companion and its
    // value replaced.
    int index = FindOrAddProperty(companion, kShaderPropVector, 1, 0);
    m_Descriptors[index] |= kDescAuxiliaryBit;
    std::memcpy(GetValueData(index), &value, sizeof(value));
    // Found after the vector was added, since that can both shift the texture's index and move the
    // value buffer.
    int textureIndex = FindPropertyIndex(names.name, kShaderPropTexture);
    if (textureIndex >= 0)
    {
        ShaderTextureValue* texture = reinterpret_cast<ShaderTextureValue*>(GetValueData(textureIndex));
        // Links are stored relative to the vector range. A new float moves the whole range and a
        // new vector joins its end, so in both cases existing links stay right.
        int32_t* slots[3] = {&texture->scaleOffsetIndex, &texture->texelSizeIndex, &texture->hdrIndex};
        *slots[which] = index - m_TypeStart[kShaderPropVector];
    }
    return index;
}

void ShaderPropertySheet::SetAuxiliaryVector(int offset, int which, const TexturePropertyNames& names,
                                             const Vector4f& value)
{
    // `offset` must be that of a texture value. The links are copied out, and the pointer is not
    // used after AddAuxiliaryVector, which may reallocate the bytes.
    const ShaderTextureValue* texture = reinterpret_cast<const ShaderTextureValue*>(m_Values.data() + offset);
    const int32_t slots[3] = {texture->scaleOffsetIndex, texture->texelSizeIndex, texture->hdrIndex};
    if (slots[which] >= 0)
    {
        std::memcpy(GetValueData(m_TypeStart[kShaderPropVector] + slots[which]), &value, sizeof(value));
        return;
    }
    AddAuxiliaryVector(names, which, value);
}

void ShaderPropertySheet::AssignTexture(int offset, const TexturePropertyNames& names,
                                        const ShaderTextureSource* texture, bool firstSizePair, int32_t overrideID)
{
    // Valid just until a companion has to be added, so both paths below finish their writes
    // through it before the first SetAuxiliaryVector.
    ShaderTextureValue* value = reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset);
    // A null or unusable texture resets the id, the size and the decode values, but leaves scale
    // and offset, which belong to the material rather than to the image.
    if (texture == nullptr || !texture->usable)
    {
        value->texture.textureID = 0;
        value->texture.dimension = 0;
        value->texture.auxiliary = 0;
        value->texture.multisampled = 0;
        SetAuxiliaryVector(offset, 1, names, Vector4f(1, 1, 1, 1));
        SetAuxiliaryVector(offset, 2, names, Vector4f(1, 1, 0, 0));
        return;
    }
    int32_t id = overrideID != 0 ? overrideID : texture->textureID;
    ShaderTextureProperty& property = value->texture;
    // A mismatch is reported and the texture is assigned all the same. Nothing is reported when
    // the property accepts any dimension, or when both the id and the dimension are 0.
    if ((id != 0 || texture->dimension != 0) && property.declaredDimension != kTexDimAny &&
        property.declaredDimension != texture->dimension)
    {
        // A texture of no dimension and a property of any are both named "any".
        static const char* const kDimNames[] = {"any", "any", "2D", "3D", "CUBE", "2DArray", "CubeArray"};
        auto dimName = [](int d) { return d >= 0 && d <= 6 ? kDimNames[d] : "Unknown"; };
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                          dimName(texture->dimension), dimName(property.declaredDimension), names.name.GetName());
    }
    property.textureID = id;
    property.dimension = texture->dimension;
    property.auxiliary = texture->auxiliary;
    property.multisampled = texture->multisampled ? 1 : 0;
    // Chooses between the two stored sizes. This affects z and w of the texel-size vector; x and y
    // come from the texture's texel size in both cases.
    float width = firstSizePair ? texture->width : texture->width2;
    float height = firstSizePair ? texture->height : texture->height2;
    SetAuxiliaryVector(offset, 1, names, Vector4f(texture->texelWidth, texture->texelHeight, width, height));
    // The texture's own linear flag counts only while linear space is active. In gamma space usage
    // mode 1 therefore decodes with 2, not 4.59.
    SetAuxiliaryVector(offset, 2, names,
                       GetTextureDecodeValues(texture->usageMode, IsLinear() ? texture->linearColorSpace : false));
}

void ShaderPropertySheet::SetTexture(const TexturePropertyNames& names, const ShaderTextureSource* texture)
{
    AssignTexture(FindOrAddTextureProperty(names), names, texture, true, 0);
}

void ShaderPropertySheet::SetTextureWithID(const TexturePropertyNames& names, const ShaderTextureSource* texture,
                                           int32_t overrideID)
{
    // Takes the second size pair; an overrideID of 0 falls back to the texture's own id.
    AssignTexture(FindOrAddTextureProperty(names), names, texture, false, overrideID);
}

void ShaderPropertySheet::SetTextureAndScaleOffset(const TexturePropertyNames& names,
                                                   const ShaderTextureSource* texture, float scaleX, float scaleY,
                                                   float offsetX, float offsetY, bool secondSizePair)
{
    AssignTexture(FindOrAddTextureProperty(names), names, texture, !secondSizePair, 0);
    SetTextureScaleOffset(names, scaleX, scaleY, offsetX, offsetY);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyNames& names, float sx, float sy, float ox,
                                                float oy)
{
    // Tiny errors are snapped so that an identity transform has one exact byte pattern, which
    // matters because ComputeHash works on raw bytes. Both parts must be close: (1.0000005, 1)
    // becomes (1, 1), while (1.0000005, 2) is kept.
    if (std::fabs(sx - 1.0f) <= 1e-6f && std::fabs(sy - 1.0f) <= 1e-6f)
        sx = sy = 1.0f;
    if (std::fabs(ox) <= 1e-6f && std::fabs(oy) <= 1e-6f)
        ox = oy = 0.0f;
    SetAuxiliaryVector(FindOrAddTextureProperty(names), 0, names, Vector4f(sx, sy, ox, oy));
}

void ShaderPropertySheet::SetTextureWithTexelSize(const TexturePropertyNames& names, int32_t textureID, float width,
                                                  float height, float texelX, float texelY)
{
    // Adding comes first, as it may move the value buffer; the pointer is taken from the final
    // place.
    int offset = FindOrAddTextureProperty(names);
    ShaderTextureValue* value = reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset);
    value->texture.textureID = textureID;
    value->texture.dimension = textureID != 0 ? kTexDim2D : 0;
    SetAuxiliaryVector(offset, 1, names,
                       textureID != 0 ? Vector4f(texelX, texelY, width, height) : Vector4f(1, 1, 1, 1));
    SetAuxiliaryVector(offset, 2, names, Vector4f(1, 1, 0, 0));
}

void ShaderPropertySheet::SetTextureFromBinding(const TexturePropertyNames& names, const ShaderTextureBinding& binding)
{
    if (binding.textureID == 0)
    {
        // An id of 0 goes the way of a null texture, so the companions get their neutral values
        // and the binding's own are ignored.
        AssignTexture(FindOrAddTextureProperty(names), names, nullptr, true, 0);
        return;
    }
    int offset = FindOrAddTextureProperty(names);
    ShaderTextureValue* value = reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset);
    value->texture.textureID = binding.textureID;
    value->texture.dimension = binding.dimension;
    value->texture.auxiliary = binding.auxiliary;
    value->texture.multisampled = binding.multisampled;
    SetAuxiliaryVector(offset, 1, names, binding.texelSize);
    SetAuxiliaryVector(offset, 2, names, binding.hdrDecode);
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, int32_t textureID, int dimension, int auxiliary)
{
    int index = FindPropertyIndex(name, kShaderPropTexture);
    if (index < 0)
    {
        // Adds the bare texture entry without creating companion vectors; SetAuxiliaryVector adds
        // them if they are needed later.
        index = AddNewProperty(name, kShaderPropTexture, 1);
        ShaderTextureValue fresh;
        fresh.texture.declaredDimension = 1;
        std::memcpy(GetValueData(index), &fresh, sizeof(fresh));
    }
    // Taken after the possible insertion above, so it points into the current buffer.
    ShaderTextureValue* value = reinterpret_cast<ShaderTextureValue*>(GetValueData(index));
    value->texture.textureID = textureID;
    value->texture.dimension = dimension;
    value->texture.auxiliary = auxiliary;
}

void ShaderPropertySheet::SetTextureProperty(FastPropertyName name, const ShaderTextureValue& value)
{
    int index = FindOrAddProperty(name, kShaderPropTexture, 1, 0);
    // The whole value is replaced, links included, so they must already be relative to this
    // sheet's vector range or be -1.
    std::memcpy(GetValueData(index), &value, sizeof(value));
}

void ShaderPropertySheet::ClearTextureReferences(int32_t textureID)
{
    for (int i = m_TypeStart[kShaderPropTexture]; i < m_TypeStart[kShaderPropTexture + 1]; ++i)
    {
        ShaderTextureValue* value = reinterpret_cast<ShaderTextureValue*>(GetValueData(i));
        // Just the id is cleared; the entry, its dimension and its companions stay, so indices and
        // offsets do not change.
        if (value->texture.textureID == textureID)
            value->texture.textureID = 0;
    }
}

// ---- whole sheet ----

void ShaderPropertySheet::Clear(bool keepMemory)
{
    for (int32_t& start : m_TypeStart)
        start = 0;
    // A view's arrays lie in someone else's buffer, so there is no memory of its own to keep and
    // they are detached instead.
    if (keepMemory && !m_IsView)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
    }
    m_IsView = false;
    m_ValueHash = 0;
    m_LayoutHash = 0;
    LayoutChanged();
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Copying onto itself would make assign read from the very array it is rewriting.
    if (&other == this)
        return;
    std::memcpy(m_TypeStart, other.m_TypeStart, sizeof(m_TypeStart));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    // The elements were copied, so the result does not depend on an outside buffer even if the
    // source was a view.
    m_IsView = false;
    m_ValueHash = other.m_ValueHash;
    m_LayoutHash = other.m_LayoutHash;
    LayoutChanged();
}

// Makes `sheet` fit to be changed by its holder alone. Null becomes a new empty sheet, a sheet
// with one reference is kept, and a shared one is replaced by a copy, so other holders see no
// change.
void ShaderPropertySheet::MakeUnique(ShaderPropertySheet*& sheet, MemLabelId label)
{
    if (sheet == nullptr)
    {
        sheet = KOLVI_NEW(ShaderPropertySheet, label)(label);
        return;
    }
    if (sheet->GetRefCount() == 1)
        return;
    // The copy is made before the release, while this holder's reference still keeps the source
    // alive.
    ShaderPropertySheet* copy = KOLVI_NEW(ShaderPropertySheet, label)(label, *sheet);
    sheet->Release();
    sheet = copy;
}

void ShaderPropertySheet::CopyVectorFrom(const ShaderPropertySheet& other, int index)
{
    Vector4f value;
    std::memcpy(&value, other.GetValueData(index), sizeof(value));
    FastPropertyName name = other.m_Names[index];
    // The source already holds the stored (linear) value: written as is, never converted
    // again, whatever flags this sheet's own entry carries.
    const int mine = FindOrAddProperty(name, kShaderPropVector, 1, 0);
    std::memcpy(GetValueData(mine), &value, sizeof(value));
    // Carries over how the value is to be read, so GetVector converts it back here as it would in
    // the source. The offset and size bits stay this sheet's own.
    m_Descriptors[mine] |= other.m_Descriptors[index] & (kDescGammaBit | kDescAuxiliaryBit);
}

void ShaderPropertySheet::CopyTextureFrom(const TexturePropertyNames& names, const ShaderPropertySheet& other)
{
    int otherIndex = other.FindPropertyIndex(names.name, kShaderPropTexture);
    if (otherIndex < 0)
        return;
    ShaderTextureValue value;
    std::memcpy(&value, other.GetValueData(otherIndex), sizeof(value));
    // These links count within the other sheet's vector range and mean nothing here, so they are
    // set aside and the copied value starts with none.
    const int32_t companions[3] = {value.scaleOffsetIndex, value.texelSizeIndex, value.hdrIndex};
    value.scaleOffsetIndex = value.texelSizeIndex = value.hdrIndex = -1;
    int index = FindPropertyIndex(names.name, kShaderPropTexture);
    if (index >= 0)
    {
        // Keep this sheet's own companion links.
        const ShaderTextureValue* mine = reinterpret_cast<const ShaderTextureValue*>(GetValueData(index));
        value.scaleOffsetIndex = mine->scaleOffsetIndex;
        value.texelSizeIndex = mine->texelSizeIndex;
        value.hdrIndex = mine->hdrIndex;
    }
    SetTextureProperty(names.name, value);
    for (int which = 0; which < 3; ++which)
    {
        // A companion the source lacks leaves this sheet's own link untouched.
        if (companions[which] < 0)
            continue;
        int vectorIndex = other.m_TypeStart[kShaderPropVector] + companions[which];
        CopyVectorFrom(other, vectorIndex);
        int mine = FindPropertyIndex(other.m_Names[vectorIndex], kShaderPropVector);
        // Repeated for each companion: copying a vector may insert one, which shifts the texture's
        // index and may move its bytes.
        int textureIndex = FindPropertyIndex(names.name, kShaderPropTexture);
        ShaderTextureValue* texture = reinterpret_cast<ShaderTextureValue*>(GetValueData(textureIndex));
        int32_t* slots[3] = {&texture->scaleOffsetIndex, &texture->texelSizeIndex, &texture->hdrIndex};
        *slots[which] = mine - m_TypeStart[kShaderPropVector];
    }
}

uint64_t ShaderPropertySheet::GetLayoutKey() const
{
    // Sheets are read by several threads at once: each may compute the key, all the same.
    std::atomic_ref<uint64_t> kept(m_LayoutKey);
    // Relaxed order is enough, since the number stands alone and guards no other data; at worst
    // two threads do the same work.
    uint64_t key = kept.load(std::memory_order_relaxed);
    if (key != 0)
        return key;
    const int count = m_TypeStart[6];
    // Each step seeds the next with its result, so type counts, names and placement all end up in
    // one key.
    key = ComputeXXHash64(m_TypeStart, sizeof(m_TypeStart), kSheetHashSeed);
    key = ComputeXXHash64(m_Names.data(), size_t(count) * sizeof(FastPropertyName), key);
    // The gamma and companion bits say how a value is used, not where it is.
    const uint32_t placement = kDescOffsetMask | (kDescArraySizeMask << kDescArraySizeShift);
    uint32_t chunk[64];
    // Masking in pieces of 64 needs no heap memory: 150 descriptors go through as 64, 64 and 22.
    for (int first = 0; first < count; first += 64)
    {
        const int n = std::min(64, count - first);
        for (int i = 0; i < n; ++i)
            chunk[i] = m_Descriptors[size_t(first + i)] & placement;
        key = ComputeXXHash64(chunk, size_t(n) * sizeof(uint32_t), key);
    }
    // Zero means "not computed yet", so a real result of zero is kept as 1; otherwise it would be
    // worked out again at each call.
    if (key == 0)
        key = 1;
    kept.store(key, std::memory_order_relaxed);
    return key;
}

// Unlike the layout key this takes the descriptors whole, with their gamma and companion bits.
// SetFloat and the other setters do not refresh the kept hashes, so call it after the last change.
int32_t ShaderPropertySheet::ComputeHash()
{
    int count = m_TypeStart[6];
    if (count == 0)
    {
        m_ValueHash = m_LayoutHash = 0;
        return 0;
    }
    uint32_t layout = ComputeXXHash32(m_Names.data(), size_t(count) * sizeof(int32_t), kSheetHashSeed);
    layout = ComputeXXHash32(m_Descriptors.data(), size_t(count) * sizeof(uint32_t), layout);
    m_LayoutHash = int32_t(layout);
    // Seeded with the layout hash, so equal bytes under different names give different results.
    m_ValueHash = int32_t(ComputeXXHash32(m_Values.data(), m_Values.size(), layout));
    return m_ValueHash;
}

size_t ShaderPropertySheet::GetSerializedSize() const
{
    // 36 is seven 4-byte type starts plus two 4-byte hashes, and each property adds 8 for its name
    // and descriptor. A sheet with one float takes 4 + 8 + 36 = 48 bytes.
    return m_Values.size() + 8 * size_t(m_TypeStart[6]) + 36;
}

void ShaderPropertySheet::SerializeTo(void* out) const
{
    // Writes type starts, names, descriptors, values and the two hashes, in the order
    // DeserializeFrom reads them. `out` must hold GetSerializedSize() bytes, and the hashes are
    // those last computed.
    uint8_t* p = static_cast<uint8_t*>(out);
    const size_t count = size_t(m_TypeStart[6]);
    std::memcpy(p, m_TypeStart, sizeof(m_TypeStart));
    p += sizeof(m_TypeStart);
    std::memcpy(p, m_Names.data(), count * 4);
    p += count * 4;
    std::memcpy(p, m_Descriptors.data(), count * 4);
    p += count * 4;
    std::memcpy(p, m_Values.data(), m_Values.size());
    p += m_Values.size();
    std::memcpy(p, &m_ValueHash, 4);
    std::memcpy(p + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::DeserializeFrom(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int32_t typeStart[7];
    if (size < 36)
        return false;
    std::memcpy(typeStart, p, sizeof(typeStart));
    // Each start must be at least 0 and not exceed the next, or a type's range would run
    // backwards.
    for (int t = 0; t < 6; ++t)
        if (typeStart[t] < 0 || typeStart[t] > typeStart[t + 1])
            return false;
    const size_t count = size_t(typeStart[6]);
    // Bounds the count by the space present: 48 bytes allow (48 - 36) / 8 = 1 property, which
    // leaves 4 bytes of values.
    if (typeStart[0] != 0 || count > (size - 36) / 8)
        return false;
    const size_t valueBytes = size - 36 - count * 8;
    // Comes after the checks, so refused data leaves the sheet as it was.
    Clear(false);
    std::memcpy(m_TypeStart, typeStart, sizeof(typeStart));
    uint8_t* base = const_cast<uint8_t*>(p) + sizeof(typeStart);
    // The arrays point straight into `data` and nothing is copied, so that buffer must outlive the
    // sheet or its next Clear.
    m_Names.assign_external(reinterpret_cast<FastPropertyName*>(base),
                            reinterpret_cast<FastPropertyName*>(base) + count);
    m_Descriptors.assign_external(reinterpret_cast<uint32_t*>(base + count * 4),
                                  reinterpret_cast<uint32_t*>(base + count * 4) + count);
    uint8_t* values = base + count * 8;
    m_Values.assign_external(values, values + valueBytes);
    std::memcpy(&m_ValueHash, values + valueBytes, 4);
    std::memcpy(&m_LayoutHash, values + valueBytes + 4, 4);
    m_IsView = true;
    LayoutChanged();
    return true;
}

// ---------------------------------------------------------------------------------------
// DynamicPropertySheet

DynamicPropertySheet::DynamicPropertySheet(GfxDevice& device, MemLabelId label)
    : ShaderPropertySheet(label), m_Builtins(&device.GetBuiltinParamValues())
{
}

// Packs two answers into 64 bits: the byte offset above, the index below, with 0xFFFFFFFF for an
// entry still in the queue. Offset 16 at index 3 gives 0x0000001000000003; a queued entry at
// offset 32 gives 0x00000020FFFFFFFF.
uint64_t DynamicPropertySheet::FindOrAddDynamicProperty(FastPropertyName name, int type, int valueSize, uint32_t flags,
                                                        int arraySize)
{
    if ((flags & kShaderPropFlagNoSearch) == 0)
    {
        const int index = FindPropertyIndex(name, type);
        if (index >= 0)
        {
            if (flags & kShaderPropFlagGamma)
                m_Descriptors[index] |= kDescGammaBit;
            return (uint64_t(m_Descriptors[index] & kDescOffsetMask) << 32) | uint32_t(index);
        }
        const int pending = FindPendingProperty(name, type);
        if (pending >= 0)
            return (uint64_t(m_Pending[size_t(pending)].descriptor & kDescOffsetMask) << 32) | 0xFFFFFFFFu;
    }
    const uint32_t offset = uint32_t(m_Values.size());
    const uint32_t descriptor =
        MakeDescriptor(offset, arraySize) | ((flags & kShaderPropFlagGamma) ? kDescGammaBit : 0);
    m_Pending.push_back(Pending{type, name, descriptor});
    // The bytes start at zero, and a negative size adds none. The value has its final offset
    // already, so committing never moves it.
    m_Values.resize_initialized(m_Values.size() + size_t(std::max(0, valueSize)), 0);
    return (uint64_t(offset) << 32) | 0xFFFFFFFFu;
}

void DynamicPropertySheet::SetDynamicVector(FastPropertyName name, float x, float y, float z, float w, uint32_t flags)
{
    const uint64_t found = FindOrAddDynamicProperty(name, kShaderPropVector, 16, flags, 1);
    const uint32_t offset = uint32_t(found >> 32);
    // The marker for a queued entry turns into -1 here, which keeps the descriptor lookup below
    // from using it as an index.
    const int32_t index = int32_t(uint32_t(found));
    float value[4] = {x, y, z, w};
    const bool colour = (flags & kShaderPropFlagGamma) != 0 || (index >= 0 && (m_Descriptors[index] & kDescGammaBit));
    if (colour && IsLinear())
        for (int c = 0; c < 3; ++c)
            value[c] = SheetGammaToLinear(value[c]);
    std::memcpy(m_Values.data() + offset, value, sizeof(value));
}

void DynamicPropertySheet::SetBuiltinVector(int builtinIndex, const Vector4f& value)
{
    // An index out of range is ignored, in the device's values as well as in the sheet.
    if (builtinIndex < 0 || builtinIndex >= kShaderVecCount)
        return;
    // The value goes both to the device's own table and into this sheet, under a name index that
    // is the builtin index with bit 30 set: 5 becomes 0x40000005.
    if (m_Builtins != nullptr)
        m_Builtins->GetWritableVectorParam(BuiltinShaderVectorParam(builtinIndex)) = value;
    SetDynamicVector(FastPropertyName::FromIndex(0x40000000 | builtinIndex), value.x, value.y, value.z, value.w,
                     kShaderPropFlagNoSearch);
}

int DynamicPropertySheet::FindPendingProperty(FastPropertyName name, int type) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
        if (m_Pending[i].type == type && m_Pending[i].name == name)
            return int(i);
    return -1;
}

// Gives the byte offset whether the property is committed or still queued, so callers write the
// value the same way in both cases.
int DynamicPropertySheet::FindOrAddPending(FastPropertyName name, int type, int arraySize, uint32_t flags)
{
    int index = FindPropertyIndex(name, type);
    if (index >= 0)
        return int(m_Descriptors[index] & kDescOffsetMask);
    int pending = FindPendingProperty(name, type);
    if (pending >= 0)
        return int(m_Pending[size_t(pending)].descriptor & kDescOffsetMask);
    uint32_t offset = uint32_t(m_Values.size());
    uint32_t descriptor = MakeDescriptor(offset, arraySize) | ((flags & kShaderPropFlagGamma) ? kDescGammaBit : 0);
    m_Pending.push_back(Pending{type, name, descriptor});
    // Left uninitialised, as the two callers below write the whole value straight away.
    m_Values.resize_uninitialized(m_Values.size() + size_t(arraySize) * size_t(GetShaderPropertyElementSize(type)));
    return int(offset);
}

void DynamicPropertySheet::SetFloatPending(FastPropertyName name, float value)
{
    int offset = FindOrAddPending(name, kShaderPropFloat, 1, 0);
    std::memcpy(m_Values.data() + offset, &value, sizeof(value));
}

void DynamicPropertySheet::SetVectorPending(FastPropertyName name, const Vector4f& value)
{
    int offset = FindOrAddPending(name, kShaderPropVector, 1, 0);
    std::memcpy(m_Values.data() + offset, &value, sizeof(value));
}

// Merges the queue into the sorted arrays in one pass, where adding the entries singly would shift
// the later types each time. Until it runs, FindPropertyIndex does not see queued entries. The
// value bytes stay where they are.
void DynamicPropertySheet::CommitPendingProperties()
{
    if (m_Pending.empty())
        return;
    int pendingCount[kShaderPropTypeCount] = {};
    for (const Pending& p : m_Pending)
        ++pendingCount[p.type];
    const int total = int(m_Pending.size());
    const int oldCount = m_TypeStart[6];
    m_Names.resize_uninitialized(size_t(oldCount + total));
    m_Descriptors.resize_uninitialized(size_t(oldCount + total));
    // before[t] counts the queued entries of types below t. With 2 floats and 1 vector committed
    // and one of each queued, it starts 0, 1, 2: the vector moves from index 2 to 3, the new float
    // takes 2, the new vector 4, and the starts become 0, 3, 5.
    int before[kShaderPropTypeCount + 1] = {};
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        before[t + 1] = before[t] + pendingCount[t];
    // Move each type's committed block right by the pending entries of earlier types,
    // last type first so nothing is overwritten before it moves.
    for (int t = kShaderPropTypeCount - 1; t >= 0; --t)
    {
        int shift = before[t];
        if (shift == 0)
            continue;
        // Runs from the end down, because a block moved by less than its length overlaps itself.
        for (int i = m_TypeStart[t + 1] - 1; i >= m_TypeStart[t]; --i)
        {
            m_Names[size_t(i + shift)] = m_Names[size_t(i)];
            m_Descriptors[size_t(i + shift)] = m_Descriptors[size_t(i)];
        }
    }
    int nextFree[kShaderPropTypeCount];
    // Must be worked out from the old type starts, before the next loop changes them. Each slot is
    // the first one after the type's moved block.
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        nextFree[t] = m_TypeStart[t + 1] + before[t];
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        m_TypeStart[t + 1] += before[t + 1];
    // Taken in queue order, so entries of one type keep the order in which they were added.
    for (const Pending& p : m_Pending)
    {
        int at = nextFree[p.type]++;
        m_Names[size_t(at)] = p.name;
        m_Descriptors[size_t(at)] = p.descriptor;
    }
    m_Pending.clear();
    LayoutChanged();
}
