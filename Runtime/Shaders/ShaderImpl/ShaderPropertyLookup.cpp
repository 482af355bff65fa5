/*
 * Resolves shader property ids to values, asking the device's built-in values, the local sheet and
 * the global sheet, and falling back to a default. The FindShader functions return references that
 * carry a pointer and the source it came from, so the sheets must outlive their use. SheetLookup
 * offers the same sheet reading to the device layer, but reports absence instead of giving a
 * default; InstallShaderPropertyLookup registers it together with the name resolver. The remaining
 * functions settle the texture of a binding when multisampling disagrees and write the time
 * vectors into the device's built-in values.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // These defaults have static storage, so a reference to one stays valid after the search
    // returns. Sixteen floats are enough for a reader that takes up to a whole matrix.
    const float kZeros[16] = {};
    const Matrix4x4f kIdentity;
    const ShaderConstantBufferValue kEmptyConstantBuffer;

    // Matrices default to identity rather than zeros, and constant buffers to an empty value of
    // their own type, because callers cast the pointer to that type.
    const void* DefaultFor(int type)
    {
        switch (type)
        {
        case kShaderPropMatrix:
            return kIdentity.GetPtr();
        case kShaderPropConstantBuffer:
            return &kEmptyConstantBuffer;
        default:
            return kZeros;
        }
    }

    // `source` lets the caller tell a property without a name from one that was named but not
    // found, although both get the same value.
    ShaderPropertyValueRef Default(int type, uint8_t source)
    {
        ShaderPropertyValueRef ref;
        ref.value = DefaultFor(type);
        ref.source = source;
        return ref;
    }

    // The generated default of the dimension (empty before graphics start-up).
    ShaderPropertyValueRef DefaultTexture(int dimension, bool alternative, uint8_t source)
    {
        ShaderPropertyValueRef ref;
        ref.value = &ShaderGraphicsService::Get().DefaultTextureValue(dimension, alternative);
        ref.source = source;
        return ref;
    }

    // Leaves `out` untouched when the sheet is null or has no such entry, so the caller can go on
    // to the next sheet with the same reference. The descriptor holds more than the offset, hence
    // the mask.
    bool FindInSheet(const ShaderPropertySheet* sheet, int nameId, int type, uint8_t source,
                     ShaderPropertyValueRef& out)
    {
        if (sheet == nullptr)
            return false;
        int index = sheet->FindPropertyIndex(FastPropertyName::FromIndex(nameId), type);
        if (index < 0)
            return false;
        out.value = sheet->GetValueData(index);
        out.offset = int32_t(sheet->GetDescriptor(index) & kDescOffsetMask);
        out.arraySize = sheet->GetArraySize(index);
        out.source = source;
        return true;
    }

    // The top two bits of a built-in id give its kind and the lower 30 its index: 0x40000003 is
    // vector 3, 0x80000002 matrix 2 and 0xC0000001 texture 1. An id with both bits clear is an
    // ordinary sheet property.
    bool FindBuiltin(int nameId, ShaderPropertyValueRef& out)
    {
        uint32_t bits = uint32_t(nameId) & 0xC0000000u;
        int index = int(uint32_t(nameId) & 0x3FFFFFFFu);
        if (bits == 0 || !HasGfxDevice())
            return false;
        const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        // Written before the index is checked, so `out` is meaningful only when the function
        // returns true; FindValue builds a fresh default otherwise.
        out.offset = index;
        out.source = kValueSourceBuiltin;
        if (bits == 0x40000000u && index < kShaderVecCount)
        {
            out.value = &values.GetVectorParam(BuiltinShaderVectorParam(index));
            out.arraySize = BuiltinParamNameRegistry::GetVectorArraySize(index);
            return true;
        }
        if (bits == 0x80000000u && index < kShaderMatCount)
        {
            out.value = values.GetMatrixParam(BuiltinShaderMatrixParam(index)).GetPtr();
            out.arraySize = BuiltinParamNameRegistry::GetMatrixArraySize(index);
            return true;
        }
        if (bits == 0xC0000000u && index < kShaderTexCount)
        {
            out.value = &values.GetTexParam(BuiltinShaderTexParam(index));
            out.arraySize = 1;
            return true;
        }
        return false;
    }

    ShaderPropertyValueRef FindValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId,
                                     int type)
    {
        // -1 has to be caught first: as an unsigned number it is 0xFFFFFFFF, whose top bits would
        // pass for a built-in texture id.
        if (nameId == -1)
            return Default(type, kValueSourceNoName);
        ShaderPropertyValueRef ref;
        // A built-in id is never looked up in the sheets, so a material cannot override it through
        // this path. Without a device it resolves to the default.
        if ((uint32_t(nameId) & 0xC0000000u) != 0)
        {
            if (FindBuiltin(nameId, ref))
                return ref;
            return Default(type, kValueSourceDefault);
        }
        // The short-circuit gives the local sheet priority: the global one is read only when the
        // local one has no entry of this type.
        if (FindInSheet(local, nameId, type, kValueSourceLocal, ref) ||
            FindInSheet(global, nameId, type, kValueSourceGlobal, ref))
            return ref;
        return Default(type, kValueSourceDefault);
    }

    // A texture entry of the device's built-in slots for a built-in texture name, or null.
    const BuiltinTextureValue* GetBuiltinTexture(int nameId, int dimension)
    {
        // The same -1 trap as in FindValue: the id has both top bits set without naming a slot.
        if (nameId == -1 || (uint32_t(nameId) & 0xC0000000u) != 0xC0000000u || !HasGfxDevice())
            return nullptr;
        int index = int(uint32_t(nameId) & 0x3FFFFFFFu);
        if (index >= kShaderTexCount)
            return nullptr;
        const BuiltinTextureValue& value =
            GetGfxDevice().GetBuiltinParamValues().GetTexParam(BuiltinShaderTexParam(index));
        // The slot's first sampling word holds its texture's dimension.
        if (!value.textureID.IsValid() || (dimension != kTexDimAny && value.samplingWords[0] != dimension))
            return nullptr;
        return &value;
    }

    // A texture entry's answer: a bound texture of a fitting dimension, else the property's
    // built-in default texture; otherwise the search stops at this sheet.
    bool SheetTextureRefAt(const ShaderPropertySheet& sheet, int index, int dimension, uint8_t source,
                           ShaderPropertyValueRef& out, bool& stop)
    {
        // An entry can exist with no texture bound, in which case textureID is 0, or with one of
        // another dimension. Both lead to the default name below.
        const ShaderTextureValue* value = reinterpret_cast<const ShaderTextureValue*>(sheet.GetValueData(index));
        if (value->texture.textureID != 0 && (dimension == kTexDimAny || dimension == value->texture.dimension))
        {
            out.value = value;
            out.offset = int32_t(sheet.GetDescriptor(index) & kDescOffsetMask);
            out.arraySize = 1;
            out.source = source;
            return true;
        }
        // The source becomes built-in although the entry was found in a sheet, and `value` then
        // points to a BuiltinTextureValue. Callers must check the source before casting it;
        // TextureAt does so.
        if (const BuiltinTextureValue* builtin = GetBuiltinTexture(value->texture.defaultName, dimension))
        {
            out.value = builtin;
            out.offset = int32_t(uint32_t(value->texture.defaultName) & 0x3FFFFFFFu);
            out.arraySize = 1;
            out.source = kValueSourceBuiltin;
            return true;
        }
        stop = true;
        return false;
    }

    bool FindSheetTextureRef(const ShaderPropertySheet* sheet, int nameId, int dimension, uint8_t source,
                             ShaderPropertyValueRef& out, bool& stop)
    {
        // Cleared on each call, so that a stop set by the local sheet does not carry over to the
        // global one.
        stop = false;
        if (sheet == nullptr)
            return false;
        int index = sheet->FindPropertyIndex(FastPropertyName::FromIndex(nameId), kShaderPropTexture);
        if (index < 0)
            return false;
        return SheetTextureRefAt(*sheet, index, dimension, source, out, stop);
    }

    // FindPosition casts a kind straight to a sheet type, so a change in the order of either
    // enumeration would search among entries of the wrong type.
    static_assert(int(kPropertyKindFloat) == kShaderPropFloat && int(kPropertyKindVector) == kShaderPropVector &&
                      int(kPropertyKindMatrix) == kShaderPropMatrix &&
                      int(kPropertyKindTexture) == kShaderPropTexture &&
                      int(kPropertyKindConstantBuffer) == kShaderPropConstantBuffer &&
                      int(kPropertyKindBuffer) == kShaderPropBuffer,
                  "the device layer's property kinds are the sheets' types");

    // Entries of one type occupy one contiguous index range, with the end exclusive. The test also
    // turns away the negative position of a failed search, which lets the Find methods pass
    // FindPosition's result on unchecked.
    bool IsEntryOfType(const ShaderPropertySheet& sheet, int index, int type)
    {
        return index >= sheet.GetTypeStart(type) && index < sheet.GetTypeEnd(type);
    }

    // The device layer's stream writer reads sheets through this. Every search by name is
    // the entry's position followed by the reading at that position (a value's offset is
    // into the sheet's value bytes).
    class SheetLookup : public ShaderPropertyLookup
    {
      public:
        bool FindValue(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind kind, const float*& values,
                       int& availableElements, int& offset) const override
        {
            // No type test is needed here, because FindPosition has just searched among entries of
            // this kind.
            const int index = FindPosition(sheet, nameID, kind);
            if (index < 0)
                return false;
            values = reinterpret_cast<const float*>(sheet.GetValueData(index));
            availableElements = sheet.GetArraySize(index);
            offset = int(sheet.GetDescriptor(index) & kDescOffsetMask);
            return true;
        }
        bool FindTexture(const ShaderPropertySheet& sheet, int nameID, TextureID& texture, int& dimension,
                         int& offset) const override
        {
            return TextureAt(sheet, FindPosition(sheet, nameID, kPropertyKindTexture), texture, dimension, offset);
        }
        bool FindConstantBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle,
                                uint64_t& rest) const override
        {
            return ConstantBufferAt(sheet, FindPosition(sheet, nameID, kPropertyKindConstantBuffer), handle, rest);
        }
        bool FindBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle, int& offset) const override
        {
            return BufferAt(sheet, FindPosition(sheet, nameID, kPropertyKindBuffer), handle, offset);
        }

        uint64_t GetLayoutKey(const ShaderPropertySheet& sheet) const override { return sheet.GetLayoutKey(); }
        int FindPosition(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind kind) const override
        {
            return sheet.FindPropertyIndex(FastPropertyName::FromIndex(nameID), int(kind));
        }
        const uint8_t* GetValueBytes(const ShaderPropertySheet& sheet, size_t& size) const override
        {
            size = sheet.GetValues().size();
            return sheet.GetValues().data();
        }
        bool TextureAt(const ShaderPropertySheet& sheet, int position, TextureID& texture, int& dimension,
                       int& offset) const override
        {
            // A position may come from the caller instead of a search by name, so its type is
            // checked before the bytes are read as a texture value.
            if (!IsEntryOfType(sheet, position, kShaderPropTexture))
                return false;
            ShaderPropertyValueRef ref;
            bool stop = false;
            // Any dimension is accepted, and the dimension found is reported back. The source
            // passed in serves only to tell a sheet texture from a built-in one below.
            if (!SheetTextureRefAt(sheet, position, kTexDimAny, kValueSourceLocal, ref, stop))
                return false;
            if (ref.source == kValueSourceBuiltin)
            {
                // A built-in default binds as what its slot holds (a cube for a probe's slot).
                const BuiltinTextureValue* builtin = static_cast<const BuiltinTextureValue*>(ref.value);
                texture = builtin->textureID;
                dimension = builtin->samplingWords[0];
            }
            else
            {
                const ShaderTextureValue* value = static_cast<const ShaderTextureValue*>(ref.value);
                texture = TextureID(uint32_t(value->texture.textureID));
                dimension = value->texture.dimension;
            }
            offset = ref.offset;
            return true;
        }
        bool ConstantBufferAt(const ShaderPropertySheet& sheet, int position, uint32_t& handle,
                              uint64_t& rest) const override
        {
            if (!IsEntryOfType(sheet, position, kShaderPropConstantBuffer))
                return false;
            ShaderConstantBufferValue value;
            // Copying the bytes out avoids assuming that the sheet's storage is aligned for this
            // struct.
            std::memcpy(&value, sheet.GetValueData(position), sizeof(value));
            // A zero handle means the property exists but has no buffer set, which is reported
            // like an absent one.
            if (value.handle == 0)
                return false;
            handle = uint32_t(value.handle);
            // Packs the offset into the low half and the size into the high half: offset 256 and
            // size 64 give 0x0000004000000100. The casts through uint32_t keep a negative offset
            // from spreading its sign into the size.
            rest = uint64_t(uint32_t(value.offset)) | (uint64_t(uint32_t(value.size)) << 32);
            return true;
        }
        TextureID GetDefaultTexture(int dimension) const override
        {
            return TextureID(
                uint32_t(ShaderGraphicsService::Get().DefaultTextureValue(dimension, false).texture.textureID));
        }
        bool BufferAt(const ShaderPropertySheet& sheet, int position, uint32_t& handle, int& offset) const override
        {
            if (!IsEntryOfType(sheet, position, kShaderPropBuffer))
                return false;
            int32_t value;
            std::memcpy(&value, sheet.GetValueData(position), sizeof(value));
            // As with constant buffers, zero means that nothing is bound.
            if (value == 0)
                return false;
            handle = uint32_t(value);
            offset = int(sheet.GetDescriptor(position) & kDescOffsetMask);
            return true;
        }

        int PropertyCount(const ShaderPropertySheet& sheet) const override { return sheet.GetPropertyCount(); }
        ShaderPropertySheet* CopySheet(const ShaderPropertySheet& sheet, MemLabelId label) const override
        {
            // The copy is a new sheet allocated under the given label, separate from the source.
            return KOLVI_NEW(ShaderPropertySheet, label)(label, sheet);
        }
        void RetainSheet(const ShaderPropertySheet& sheet) const override
        {
            // The device layer sees sheets as const, but holding one changes its reference count,
            // hence the cast. Each retain needs a matching ReleaseSheet.
            const_cast<ShaderPropertySheet&>(sheet).Retain();
        }
        void ReleaseSheet(const ShaderPropertySheet& sheet) const override
        {
            const_cast<ShaderPropertySheet&>(sheet).Release();
        }
        bool ProgramParts(ShaderSubProgram& program, GpuProgram*& gpuProgram, const GpuProgramParamRecord*& parameters,
                          ParamLookupCache*& cache) const override
        {
            // Refuses a variant that has no device program yet and leaves the outputs alone.
            // Creation can replace the parameter record, so a pointer handed out before it could
            // dangle.
            if (program.GetGpuProgram() == nullptr)
                return false;
            gpuProgram = program.GetGpuProgram();
            parameters = program.GetParametersPtr();
            cache = &program.GetLookupCache();
            return true;
        }
    };
    SheetLookup s_SheetLookup;

    class FastPropertyNames : public ShaderPropertyNameService
    {
      public:
        int ResolveName(const char* name) override { return ResolveFastPropertyNameID(name); }
    };
    FastPropertyNames s_FastPropertyNames;
} // namespace

ShaderPropertyValueRef FindShaderFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId)
{
    return FindValue(local, global, nameId, kShaderPropFloat);
}

ShaderPropertyValueRef FindShaderVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId)
{
    return FindValue(local, global, nameId, kShaderPropVector);
}

ShaderPropertyValueRef FindShaderMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId)
{
    return FindValue(local, global, nameId, kShaderPropMatrix);
}

// Differs from the plain value search in that a local entry with a zero handle does not hide the
// global one; the search goes on until it meets a set buffer.
ShaderPropertyValueRef FindShaderConstantBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                                int nameId)
{
    if (nameId == -1)
        return Default(kShaderPropConstantBuffer, kValueSourceNoName);
    ShaderPropertyValueRef ref;
    for (int pass = 0; pass < 2; ++pass)
    {
        const ShaderPropertySheet* sheet = pass == 0 ? local : global;
        // The loop index doubles as the reported source, 0 for the local sheet and 1 for the
        // global one.
        if (FindInSheet(sheet, nameId, kShaderPropConstantBuffer, uint8_t(pass), ref) &&
            static_cast<const ShaderConstantBufferValue*>(ref.value)->handle != 0)
            return ref;
    }
    return Default(kShaderPropConstantBuffer, kValueSourceDefault);
}

// Follows the constant buffer search, with the entry read as a plain 32-bit handle: a local 0 and
// a global 5 give the global entry.
ShaderPropertyValueRef FindShaderBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int nameId)
{
    if (nameId == -1)
        return Default(kShaderPropBuffer, kValueSourceNoName);
    ShaderPropertyValueRef ref;
    for (int pass = 0; pass < 2; ++pass)
    {
        const ShaderPropertySheet* sheet = pass == 0 ? local : global;
        if (FindInSheet(sheet, nameId, kShaderPropBuffer, uint8_t(pass), ref) &&
            *static_cast<const int32_t*>(ref.value) != 0)
            return ref;
    }
    return Default(kShaderPropBuffer, kValueSourceDefault);
}

// Tries the device's slot for a built-in id, then the local sheet, then the global one, and last
// the default texture of the requested dimension. Each step also requires a fitting dimension, so
// a 2D texture under the right name does not answer a search for a cube.
ShaderPropertyValueRef FindShaderTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         int nameId, int dimension, bool alternativeDefault)
{
    ShaderPropertyValueRef ref;
    if (nameId == -1)
        return DefaultTexture(dimension, alternativeDefault, kValueSourceNoName);
    // An id whose slot is empty or holds another dimension is not final here, unlike in FindValue:
    // the sheets are still searched.
    if (const BuiltinTextureValue* builtin = GetBuiltinTexture(nameId, dimension))
    {
        ref.value = builtin;
        ref.offset = int32_t(uint32_t(nameId) & 0x3FFFFFFFu);
        ref.source = kValueSourceBuiltin;
        return ref;
    }
    // A sheet whose entry has neither a fitting texture nor a built-in default ends only
    // its own search; the global sheet is still asked.
    bool stop = false;
    if (FindSheetTextureRef(local, nameId, dimension, kValueSourceLocal, ref, stop) ||
        FindSheetTextureRef(global, nameId, dimension, kValueSourceGlobal, ref, stop))
        return ref;
    return DefaultTexture(dimension, alternativeDefault, kValueSourceDefault);
}

void ResolveTextureForBinding(const ShaderTextureProperty& property, int textureSlot, int samplerSlot,
                              bool samplerIsMultisampled, TextureBinding& out)
{
    // The units are filled in before the check, so a mismatch still yields a complete binding,
    // with the default texture in place of the property's own.
    out.textureUnit = textureSlot;
    out.samplerUnit = samplerSlot;
    bool textureIsMultisampled = property.multisampled != 0;
    if (textureIsMultisampled != samplerIsMultisampled)
    {
        // Reported as the texture property's own message, whichever program binds it.
        DebugStringToFile(textureIsMultisampled
                              ? "A multisampled texture being bound to a non-multisampled sampler. Disabling in "
                                "order to avoid undefined behavior. Please use Texture2DMS in the shader."
                              : "A non-multisampled texture being bound to a multisampled sampler. Disabling in "
                                "order to avoid undefined behavior. Please enable the bindMS flag on the texture.",
                          "Runtime/Shaders/ShaderImpl/ShaderTextureProperty", __LINE__, kLogMessageFlagError);
        out.multisampled = textureIsMultisampled ? 1 : 0;
        out.texture = TextureID(ShaderGraphicsService::Get().DefaultTextureID(property.dimension));
        return;
    }
    out.multisampled = samplerIsMultisampled ? 1 : 0;
    // An unset texture is no error: it binds the default of the property's dimension.
    out.texture =
        TextureID(property.textureID != 0 ? uint32_t(property.textureID)
                                          : ShaderGraphicsService::Get().DefaultTextureID(property.dimension));
}

float RemainderOfPi(float x)
{
    const float pi = 3.1415927f;
    // 2097152 is 2^21, the limit up to which the double arithmetic below is exact. Writing the
    // test as a negated range also sends NaN to std::fmod, along with negative numbers, whose
    // remainder keeps their sign.
    if (!(x >= 0.0f && x < 2097152.0f))
        return std::fmod(x, pi);
    // In double every step is exact: pi's last bit is 2^-22 and any x of at least pi is on
    // that grid too, so q * pi and x - q * pi need at most 44 bits. Rounding in the division
    // can leave q one off near a multiple, which the one correction puts right; the true
    // remainder is then what std::fmod returns, exactly representable as a float.
    const double dx = x, dpi = pi;
    // For x = 10 the quotient is about 3.18, so q is 3 and r is 10 - 9.424778, about 0.575222.
    // Below pi, q is 0 and x comes back unchanged.
    const double q = double(int64_t(dx / dpi));
    double r = dx - q * dpi;
    if (r < 0.0)
        r += dpi;
    else if (r >= dpi)
        r -= dpi;
    return float(r);
}

// Fills six consecutive vectors starting at kShaderVecTime. A negative `time` asks for the time
// manager's current time, or 0 without a manager; other values are used as given, while the deltas
// still come from the manager.
void SetShaderTimeValues(float time)
{
    if (!HasGfxDevice())
        return;
    float t = time;
    float dt = 0.0f, sdt = 0.0f;
    if (TimeManager* manager = GetTimeManagerPtr())
    {
        if (time < 0.0f)
            t = float(manager->GetCurTime());
        dt = manager->GetDeltaTime();
        sdt = manager->GetSmoothDeltaTime();
    }
    else if (time < 0.0f)
        t = 0.0f;
    // Uses the delta before clamping, so t = 10 with a delta of 0.02 gives a previous time of
    // 9.98.
    float lt = t - dt;
    // Keeps the deltas between 0.005 and 0.2, so their reciprocals lie between 5 and 200. A zero
    // delta, as without a time manager, becomes 0.005 and 200 instead of a division by zero.
    auto clampDelta = [](float d) { return d < 0.005f ? 0.005f : std::min(d, 0.2f); };
    float cd = clampDelta(dt), csd = clampDelta(sdt);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    auto set = [&values](int index, const Vector4f& v) { values.SetVectorParam(BuiltinShaderVectorParam(index), v); };
    set(kShaderVecTime, Vector4f(t * 0.05f, t, 2 * t, 3 * t));
    set(kShaderVecTime + 1, Vector4f(lt * 0.05f, lt, 2 * lt, 3 * lt));
    set(kShaderVecTime + 2, Vector4f(std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t)));
    set(kShaderVecTime + 3, Vector4f(std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t)));
    set(kShaderVecTime + 4,
        Vector4f(RemainderOfPi(t), RemainderOfPi(2 * t), RemainderOfPi(3 * t), RemainderOfPi(4 * t)));
    set(kShaderVecTime + 5, Vector4f(cd, 1.0f / cd, csd, 1.0f / csd));
    // Marks the values as changed once all six vectors have been written.
    values.SetDirty();
}

// Both registered objects are static, so the services hold plain pointers and nothing is
// allocated.
void InstallShaderPropertyLookup()
{
    ShaderPropertyLookup::Set(&s_SheetLookup);
    ShaderPropertyNameService::Set(&s_FastPropertyNames);
}

void UninstallShaderPropertyLookup()
{
    // The lookup is cleared only while it is still this one, which leaves a replacement installed
    // since then in place.
    if (&ShaderPropertyLookup::Get() == &s_SheetLookup)
        ShaderPropertyLookup::Set(nullptr);
    ShaderPropertyNameService::Set(nullptr);
}
