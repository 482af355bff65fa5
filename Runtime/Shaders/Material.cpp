/*
 * Keeps a material's values in two forms and turns them into what a draw needs. The saved
 * properties and the keyword string are what gets serialized, while a reference-counted
 * SharedMaterialData holds the built sheet, keyword bits, hash keys, texture table and constant
 * buffer. Building lays the shader's defaults into the sheet and the saved values over them, then
 * computes the keys; setters write both forms where they can and only raise dirty flags.
 * AcquireSharedMaterialData settles those flags and hands out a retained block. Code that writes
 * to the block calls UnshareSharedData first, so a holder of an earlier reference goes on reading
 * the values it was given.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_REGISTER_CLASS(Material, "Material", 21)
IMPLEMENT_OBJECT_SERIALIZE(Material)

// ---------------------------------------------------------------------------------------
// SharedMaterialData

SharedMaterialData::SharedMaterialData(MemLabelId label) : ThreadSharedObject(label), properties(label) {}

// Copies the values and keys but not the constant buffer or the texture table, which are missing
// from the list below. The mask on the flags keeps their low three bits.
SharedMaterialData::SharedMaterialData(MemLabelId label, const SharedMaterialData& other)
    : ThreadSharedObject(label), shader(other.shader), properties(label, other.properties), keywords(other.keywords),
      shadowCasterKey(other.shadowCasterKey), stateKey(other.stateKey), flags(uint8_t(other.flags & 7)),
      ownerID(other.ownerID), disabledPasses(other.disabledPasses), overrideTags(other.overrideTags)
{
}

namespace
{
    // Process-wide switch. While it is off, AcquireSharedMaterialData fills neither texture tables
    // nor constant buffers and leaves the material's dirty flags set, so the work is caught up on
    // the first acquire after it is turned on.
    bool s_PerMaterialConstantBuffers = false;

    // The float's bits into a half by truncation: the exponent keeps its low five bits plus
    // 16, the mantissa its top ten; out-of-range values, denormals and -0 are not special.
    uint16_t FloatBitsToHalf(uint32_t f)
    {
        // Zero needs its own case: the exponent bias added below would turn an all-zero float into
        // 0x4000, which is 2.0 as a half.
        if (f == 0)
            return 0;
        // For 1.0f, 0x3F800000, the masked exponent 0x0F800000 plus 0x08000000 is 0x17800000;
        // shifted by 13 and masked this gives 0x3C00, the half for 1.0. For -2.5f, 0xC0200000, the
        // parts are sign 0x8000, exponent 0x4000 and mantissa 0x100, together 0xC100.
        return uint16_t(((f >> 16) & 0x8000u) | ((((f & 0x0F800000u) + 0x08000000u) >> 13) & 0x7C00u) |
                        ((f >> 13) & 0x3FFu));
    }

    // Writes `count` floats as elements of the component type at `out`.
    void WritePerMaterialComponents(uint8_t* out, const float* values, int count, int componentType)
    {
        for (int i = 0; i < count; ++i)
        {
            // Elements are packed with no padding, at a stride equal to the component size, and go
            // through memcpy because the offsets in a layout need not be aligned for the type.
            const float v = values[i];
            switch (componentType)
            {
            case 0:
                std::memcpy(out + 4 * i, &v, 4);
                break;
            case 1:
            case 5:
            {
                // The step through int64_t keeps negative values and values above the int32_t
                // range defined: -1.0f becomes 0xFFFFFFFF, where a direct cast from float to
                // uint32_t would be undefined.
                const uint32_t u = uint32_t(int64_t(v));
                std::memcpy(out + 4 * i, &u, 4);
                break;
            }
            case 2:
                // The fraction is cut off and the low eight bits are kept, so 1.9 is stored as 1
                // and 300.0 as 44.
                out[i] = uint8_t(int32_t(v));
                break;
            case 3:
            {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                const uint16_t h = FloatBitsToHalf(bits);
                std::memcpy(out + 2 * i, &h, 2);
                break;
            }
            case 4:
            {
                const uint16_t u = uint16_t(int32_t(v));
                std::memcpy(out + 2 * i, &u, 2);
                break;
            }
            default:
                break;
            }
        }
    }

    // These sizes must agree with the strides in WritePerMaterialComponents, since the bounds
    // check in WritePerMaterialValues relies on them. Types 0, 1 and 5 take the four-byte default.
    size_t PerMaterialComponentSize(int componentType)
    {
        switch (componentType)
        {
        case 2:
            return 1;
        case 3:
        case 4:
            return 2;
        default:
            return 4;
        }
    }
} // namespace

// Fills a block of `size` bytes from the sheet, member by member. Bytes that no member writes are
// left as they were, so the caller clears the block beforehand.
void WritePerMaterialValues(const ShaderPropertySheet& sheet, const std::vector<PerMaterialLayoutEntry>& layout,
                            int32_t size, uint8_t* out)
{
    for (const PerMaterialLayoutEntry& entry : layout)
    {
        // Kinds 0 to 2 are the ones with a known float count below, and types 0 to 5 the ones the
        // writer can store; an entry outside these ranges is skipped.
        if (entry.kind < 0 || entry.kind > 2 || entry.componentType < 0 || entry.componentType > 5)
            continue;
        // The lookup takes the kind as well as the name, so a property that exists under another
        // kind counts as absent and its bytes stay untouched.
        const int index = sheet.FindPropertyIndex(FastPropertyName::FromIndex(entry.nameID), entry.kind);
        if (index < 0)
            continue;
        // The layout comes from the shader's own analysis; a member outside the buffer is dropped.
        const int count = std::max(entry.componentCount, 0);
        // Both negatives are ruled out before the casts to size_t, which would turn them into huge
        // numbers. With size 16, an entry at offset 12 with two four-byte components ends at 20
        // and is dropped whole, not cut short.
        if (entry.offset < 0 || size < 0 ||
            size_t(entry.offset) + size_t(count) * PerMaterialComponentSize(entry.componentType) > size_t(size))
            continue;
        // The number of floats the sheet holds for the kind: one for a float, four for a vector,
        // sixteen for a matrix. Copying more would read past the value.
        const int available = entry.kind == 0 ? 1 : entry.kind == 1 ? 4 : 16;
        float values[16] = {};
        std::memcpy(values, sheet.GetValueData(index), sizeof(float) * size_t(available));
        // The smaller count wins: a vector read by a three-component member writes three values,
        // and a float behind a four-component member writes just the first and leaves the other
        // three.
        WritePerMaterialComponents(out + entry.offset, values, std::min(count, available), entry.componentType);
    }
}

void SharedMaterialData::SetPerMaterialConstantBuffers(bool enabled)
{
    s_PerMaterialConstantBuffers = enabled;
}

bool SharedMaterialData::UsesPerMaterialConstantBuffers()
{
    return s_PerMaterialConstantBuffers;
}

// Resolves the shader's texture slots to texture IDs. Every slot handled gets a value, since one
// without a usable texture takes the default texture for the dimension the shader expects.
void SharedMaterialData::UpdateTextureTable(const Shader& source)
{
    // At most 64 slots are filled; slots beyond that are ignored.
    const int count = std::min(source.GetMaterialTextureCount(), 64);
    for (int i = 0; i < count; ++i)
    {
        const ShaderMaterialTexture& entry = source.GetMaterialTexture(i);
        const ShaderTextureValue* value =
            entry.nameID != -1 ? properties.FindTexture(FastPropertyName::FromIndex(entry.nameID)) : nullptr;
        // A texture is used if it has a nonzero ID and its dimension fits the slot. One of the
        // wrong dimension is replaced by the default as if it were missing.
        if (value != nullptr && value->texture.textureID != 0 &&
            (entry.dimension == kTexDimAny || value->texture.dimension == entry.dimension))
            textureTable[i] = value->texture.textureID;
        else
            textureTable[i] = int32_t(ShaderGraphicsService::Get().DefaultTextureID(entry.dimension));
    }
}

// Assembles the block in CPU memory and sends it to the device in one update. The buffer is taken
// on the first upload and kept for later ones until ReleaseConstantBuffer.
void SharedMaterialData::UploadConstantBuffer(const Shader& source)
{
    const int32_t size = source.GetPerMaterialSize();
    // A negative size ends the call before any buffer is taken.
    if (size < 0)
        return;
    // Small buffers are assembled on the stack.
    alignas(16) uint8_t stackBlock[1984];
    dynamic_array<uint8_t> heapBlock(kMemTempAlloc);
    uint8_t* scratch = nullptr;
    if (size > 0)
    {
        // The test admits sizes up to 1984, exactly the length of stackBlock; 1985 + 15 is 2000
        // and goes to the heap.
        if (size_t(size) + 15 <= 1999)
            scratch = stackBlock;
        else
        {
            // The 15 spare bytes leave room to round the start up to a multiple of 16: an address
            // ending in 0x9 moves up 7 bytes to one ending in 0x0, and the block still fits.
            heapBlock.resize_initialized(size_t(size) + 15, 0);
            scratch = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(heapBlock.data()) + 15) & ~uintptr_t(15));
        }
        // Clears the padding and the members that have no matching property, which would otherwise
        // carry leftover stack bytes to the device.
        std::memset(scratch, 0, size_t(size));
    }
    if (scratch != nullptr)
        WritePerMaterialValues(properties, source.GetPerMaterialLayout(), size, scratch);
    if (constantBuffer == nullptr)
    {
        constantBuffer = ShaderGraphicsService::Get().GetTempConstantBuffer(uint64_t(size));
    }
    if (constantBuffer != nullptr && HasGfxDevice())
        GetGfxDevice().UpdateBuffer(constantBuffer, scratch, 0);
}

// Clearing the pointer makes a second call harmless and lets the next upload take a buffer of the
// right size.
void SharedMaterialData::ReleaseConstantBuffer()
{
    if (constantBuffer == nullptr)
        return;
    ShaderGraphicsService::Get().ReleaseTempConstantBuffer(constantBuffer);
    constantBuffer = nullptr;
}

// Applies the pass with this block's sheet and state key. It uses the key as it stands, so the
// owning material must have settled a dirty state beforehand.
int SharedMaterialData::ApplyPass(ShaderPassContext& context, Shader* shaderToUse, ShaderPass& pass,
                                  ShaderSubProgram** programsOut, GrabPassSet* grabSet,
                                  const RenderStateBlock* stateBlock)
{
    // Collected locally because the caller may pass null for programsOut; if it does not, its
    // array must have room for six pointers. They are copied out whatever the result.
    ShaderSubProgram* programs[6] = {};
    int result = pass.Apply(int(stateKey), &properties, context, shaderToUse, programs, grabSet, stateBlock);
    if (programsOut != nullptr)
        std::copy(programs, programs + 6, programsOut);
    return result;
}

// Same as ApplyPass, but with the material's keywords added to those of the context for the length
// of the call.
int SharedMaterialData::ApplyPassWithKeywords(ShaderPassContext& context, Shader* shaderToUse, ShaderPass& pass,
                                              ShaderSubProgram** programsOut, GrabPassSet* grabSet,
                                              const RenderStateBlock* stateBlock)
{
    // The context's keywords are restored however the call ends.
    struct Restore
    {
        ShaderPassContext& context;
        // A copy taken before the keywords are merged; the reference above is what the destructor
        // writes it back through.
        ShaderKeywordSet saved;
        ~Restore() { context.keywords = saved; }
    } restore{context, context.keywords};
    // The union only adds: a keyword already on in the context stays on even if the material does
    // not have it.
    context.keywords.Or(keywords);
    return ApplyPass(context, shaderToUse, pass, programsOut, grabSet, stateBlock);
}

// ---------------------------------------------------------------------------------------
// Material

namespace
{
    // Lets the bare instance ID in m_Shader be serialized as a typed shader pointer. It holds a
    // reference, so reading a file writes straight into the material's field.
    struct MaterialShaderRef
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Shader>"; }
        static bool MightContainPPtr() { return true; }
        template <class T> void Transfer(T& transfer) { transfer.TransferPPtr(instanceID); }
    };
} // namespace

Material::Material(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// MainThreadCleanup clears the pointer after releasing it, so this reference is given up once
// whichever of the two comes first.
Material::~Material()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

Material* Material::CreateEmpty(AwakeFromLoadMode mode)
{
    Material* material = Object::Produce<Material>();
    material->Reset();
    material->AwakeFromLoad(mode);
    return material;
}

// A null shader is allowed: the ID stays 0, the name is left as it was, and the properties are
// built from the default shader that GetShader falls back to.
Material* Material::CreateMaterialFromShader(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateEmpty();
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    material->EnsureSharedData();
    material->m_SharedData->shader = shader;
    // Keywords come before the build, because UpdateStateKeys, which the build runs, hashes them
    // into the shadow-caster key.
    material->ApplyKeywordString();
    material->BuildProperties();
    return material;
}

// Produces a new material with the same shader, saved values and settings.
Material* Material::CreateMaterialCopy(const Material& source, uint32_t hideFlags)
{
    Material* material = CreateEmpty();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->EnsureSharedData();
    material->m_SharedData->shader = source.GetShader();
    // The saved values must be in place before BuildProperties, which lays them over the shader's
    // defaults.
    material->m_SavedProperties.MergeMissingFrom(source.m_SavedProperties);
    material->ApplyKeywordString();
    material->BuildProperties();
    // Comes last because it replaces the keyword string, tags and queue, and parses the keywords
    // again against the shader set above.
    material->CopySettingsFrom(source);
    return material;
}

// Copies what is not a property value: keywords, render queue, lighting and instancing settings,
// tags and disabled passes. The shader and the saved properties are left to the caller.
void Material::CopySettingsFrom(const Material& other)
{
    BuildIfNeeded();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_EnableInstancingVariants = other.m_EnableInstancingVariants;
    m_DoubleSidedGI = other.m_DoubleSidedGI;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    m_LightmapFlags = other.m_LightmapFlags;
    EnsureSharedData();
    UnshareSharedData();
    m_TexturesDirty = m_ValuesDirty = true;
    // After the unsharing above the two blocks are the same only when a material is copied onto
    // itself, and then there is nothing to take over.
    if (other.m_SharedData != nullptr && other.m_SharedData != m_SharedData)
    {
        m_SharedData->overrideTags = other.m_SharedData->overrideTags;
        m_SharedData->disabledPasses = other.m_SharedData->disabledPasses;
        // Just the instancing bit is taken from the other material. The built and state-dirty bits
        // describe this material's own sheet and keys and must not be overwritten.
        m_SharedData->flags = uint8_t((m_SharedData->flags & ~kSharedMaterialInstancing) |
                                      (other.m_SharedData->flags & kSharedMaterialInstancing));
    }
    ApplyKeywordString();
}

// Takes over values and settings but not the shader: m_Shader keeps its ID.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    if (&other != this)
        m_SavedProperties = other.m_SavedProperties;
    EnsureSharedData();
    UnshareSharedData();
    m_TexturesDirty = m_ValuesDirty = true;
    // The source may not have been built yet. Building it here, which is why it is not const,
    // ensures that its sheet is filled in before it is copied, provided it has a shader to build
    // from.
    other.BuildIfNeeded();
    if (&other != this && other.m_SharedData != nullptr)
        m_SharedData->properties.CopyFrom(other.m_SharedData->properties);
    // Marks the copied sheet as built. Without this, the BuildIfNeeded call at the start of
    // CopySettingsFrom would build it again from the defaults.
    m_SharedData->flags |= kSharedMaterialBuilt;
    CopySettingsFrom(other);
}

namespace
{
    const uint32_t kBuiltinMaterialHideFlags = 61;
    // Held by instance ID: whatever destroys them leaves no dangling pointer here.
    int32_t s_DefaultMaterial = 0;
    int32_t s_DefaultStandardMaterial = 0;
    int32_t s_StencilWriteMaterial = 0;

    // Falls back to the default shader if there is no mapper or the name is unknown, so a missing
    // shader still yields a material.
    Material* MakeBuiltinMaterial(const char* shaderName)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        return Material::CreateMaterialFromShader(shader != nullptr ? shader : Shader::GetDefault(),
                                                  kBuiltinMaterialHideFlags);
    }

    // Turns a cached ID back into a material, or null if it is 0 or no longer leads to one.
    Material* Alive(int32_t id)
    {
        Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
        return object != nullptr && object->IsDerivedFrom<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    // The ID is taken by reference so that the caller's static is updated when a new material has
    // to be made in place of a lost one.
    Material* Cached(int32_t& id, const char* shaderName)
    {
        Material* material = Alive(id);
        if (material == nullptr)
        {
            material = MakeBuiltinMaterial(shaderName);
            id = material->GetInstanceID();
        }
        return material;
    }
} // namespace

// Gives a renderer its own copy of a material. A null material stands for the pipeline's default,
// and `quiet` silences just the edit-mode error, not the copying.
Material* Material::GetInstanceForRenderer(Material* material, const Object& renderer, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultMaterialForRenderPipeline();
    if (material == nullptr)
        return nullptr;
    // A copy made earlier for this renderer is returned as it is, so repeated calls do not pile up
    // instances. The instance of another renderer is copied again and its name gains a second "
    // (Instance)".
    if (material->m_OwnerRendererID == renderer.GetInstanceID())
        return material;
    if (!quiet && !IsPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          renderer.GetInstanceID());
    // Built first, so that the block copied below already holds a full sheet and the copy need not
    // build its own.
    material->BuildIfNeeded();
    Material* copy = CreateEmpty();
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRendererID = renderer.GetInstanceID();
    // CreateEmpty has already given the copy a block; its reference must be dropped before the
    // pointer is replaced, or the block would leak.
    if (copy->m_SharedData != nullptr)
        copy->m_SharedData->Release();
    copy->m_SharedData = material->m_SharedData != nullptr
                             ? KOLVI_NEW(SharedMaterialData, kMemShader)(kMemShader, *material->m_SharedData)
                             : KOLVI_NEW(SharedMaterialData, kMemShader)(kMemShader);
    // The copy constructor carried over the source's owner, so it is replaced here.
    copy->m_SharedData->ownerID = copy->GetInstanceID();
    // Needs the copy's m_Shader to be set already, because parsing the keywords asks the assigned
    // shader for its keyword map.
    copy->CopySettingsFrom(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

// Does not create anything: it returns null until CreateDefaultMaterial has run, and again if that
// material has been destroyed.
Material* Material::GetDefaultMaterial()
{
    return Alive(s_DefaultMaterial);
}

void Material::CreateDefaultMaterial()
{
    if (Alive(s_DefaultMaterial) != nullptr)
        return;
    Material* material = CreateEmpty();
    material->SetHideFlags(kBuiltinMaterialHideFlags);
    s_DefaultMaterial = material->GetInstanceID();
}

Material* Material::GetDefaultStandardMaterial()
{
    return Cached(s_DefaultStandardMaterial, "Standard");
}

Material* Material::GetStencilWriteMaterial()
{
    return Cached(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

Material* Material::GetDefaultMaterialForRenderPipeline()
{
    if (Material* material = GetRenderPipelineDefaultMaterial(0))
        return material;
    return GetDefaultStandardMaterial();
}

// Asks the active render pipeline asset for one of its default materials by calling a managed
// getter. Returns null on any failure, so GetDefaultMaterialForRenderPipeline can go on to its
// fallback.
Material* Material::GetRenderPipelineDefaultMaterial(int kind)
{
    static const char* const kGetters[8] = {"get_defaultMaterial",
                                            "get_defaultParticleMaterial",
                                            "get_defaultLineMaterial",
                                            "get_defaultTerrainMaterial",
                                            "get_defaultUIMaterial",
                                            "get_defaultUIOverdrawMaterial",
                                            "get_defaultUIETC1SupportedMaterial",
                                            "get_default2DMaterial"};
    // The unsigned compare covers both ends: -1 becomes 4294967295 and is rejected along with 8
    // and above.
    if (unsigned(kind) > 7u)
        return nullptr;
    const int32_t assetID = ShaderGraphicsService::Get().RenderPipelineAssetID();
    MonoBehaviour* asset =
        assetID != 0 ? dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(assetID)) : nullptr;
    ScriptingObjectPtr instance = asset != nullptr ? asset->GetInstance() : nullptr;
    if (instance == nullptr)
        return nullptr;
    // A pipeline without the getter gives no material, quietly.
    ScriptingMethodPtr getter = ScriptingClassFindMethodByName(ScriptingObjectGetClass(instance), kGetters[kind], 0);
    if (getter == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, getter);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // An exception from the script is swallowed here and counts as no material.
    if (exception != nullptr || result == nullptr)
        return nullptr;
    return dynamic_kolvi_object_cast<Material>(Scripting::GetEngineObjectFromWrapper(result));
}

// Only drops the IDs; the materials are not destroyed. The next request for a cached one creates a
// new material.
void Material::ForgetBuiltinMaterials()
{
    s_DefaultMaterial = 0;
    s_DefaultStandardMaterial = 0;
    s_StencilWriteMaterial = 0;
}

// Removes a dying shader's pointer from the loaded materials' blocks. m_Shader keeps its ID.
void Material::OnShaderDestroyed(Shader* shader)
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(TypeOf<Material>(), materials);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        if (material.m_SharedData == nullptr)
            continue;
        material.UnshareSharedData();
        // The default shader may be the one being destroyed, in which case null is stored.
        // BuildIfNeeded treats a null shader like an unbuilt block, so the next use builds again.
        if (material.m_SharedData->shader == shader)
            material.m_SharedData->shader =
                Shader::GetDefaultIfLoaded() != shader ? Shader::GetDefaultIfLoaded() : nullptr;
        // The buffer's layout was the old shader's; the next use takes and fills a new one.
        material.m_SharedData->ReleaseConstantBuffer();
        material.m_ValuesDirty = material.m_TexturesDirty = true;
    }
}

// Counts the sheet only while it is built. With 200 value bytes and 10 properties the addition is
// 200 + 80 + 196 = 476 bytes. A block shared by several holders is counted in full.
size_t Material::GetRuntimeMemorySize() const
{
    size_t size = Super::GetRuntimeMemorySize();
    if (m_SharedData != nullptr && (m_SharedData->flags & kSharedMaterialBuilt) != 0)
    {
        const ShaderPropertySheet& sheet = m_SharedData->properties;
        // The value bytes, a name and a descriptor word for each property, and the shared
        // data's own fixed part.
        size += sheet.GetValues().size() + 4 * 2 * size_t(sheet.GetPropertyCount()) + 196;
    }
    return size;
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = KOLVI_NEW(SharedMaterialData, kMemShader)(kMemShader);
}

// Copy on write: afterwards this material is the sole holder and may change the block. Pointers or
// references into the old block must be fetched again after this call.
void Material::UnshareSharedData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    // The copy is made before the release below, which may free the source.
    SharedMaterialData* copy = KOLVI_NEW(SharedMaterialData, kMemShader)(kMemShader, *m_SharedData);
    m_SharedData->ReleaseConstantBuffer();
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(m_Shader != 0 ? GetShader() : nullptr);
}

// Starts over with the given shader: unlike SetShader it also drops the saved values, so none of
// the old ones carry over.
void Material::ResetWithShader(Shader* shader)
{
    EnsureSharedData();
    UnshareSharedData();
    m_SharedData->properties.Clear(false);
    m_SharedData->flags &= uint8_t(~kSharedMaterialBuilt);
    m_SavedProperties.Clear();
    m_SharedData->shader = shader;
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    // With neither a shader nor a loaded default there is nothing to build from. The block stays
    // marked unbuilt, and a later BuildIfNeeded tries again.
    if (shader == nullptr && Shader::GetDefaultIfLoaded() == nullptr)
        return;
    OnShaderChanged();
}

// The saved properties are kept, so a value whose name the new shader also declares survives the
// switch.
void Material::SetShader(Shader* shader)
{
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    // A queue chosen for the previous shader does not outlive it.
    m_CustomRenderQueue = -1;
    SetOverrideTag("RenderType", "");
    ApplyKeywordString();
    BuildProperties();
}

// Turns freshly loaded fields into a usable block. It can run on a material that was built before,
// so the old sheet is thrown away first.
void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EnsureSharedData();
    // The file holds keywords only as a string; the bits are needed before the build hashes them.
    ApplyKeywordString();
    UnshareSharedData();
    m_SharedData->properties.Clear(false);
    m_SharedData->flags &= uint8_t(~kSharedMaterialBuilt);
    if (m_EnableInstancingVariants)
        m_SharedData->flags |= kSharedMaterialInstancing;
    else
        m_SharedData->flags &= uint8_t(~kSharedMaterialInstancing);
    BuildProperties();
}

void Material::MainThreadCleanup()
{
    if (m_SharedData != nullptr)
    {
        // Someone else may still hold this block. Clearing the bit tells them that its sheet is no
        // longer backed by a live material.
        m_SharedData->flags &= uint8_t(~kSharedMaterialBuilt);
        // The pool would otherwise keep the buffer taken for good.
        m_SharedData->ReleaseConstantBuffer();
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    Super::MainThreadCleanup();
}

// The shader to draw with, which falls back to the default. Code concerned with keywords or state
// keys uses GetAssignedShader, which returns null in that case.
Shader* Material::GetShader() const
{
    Shader* shader = GetAssignedShader();
    return shader != nullptr ? shader : Shader::GetDefault();
}

Shader* Material::GetAssignedShader() const
{
    if (m_Shader == 0)
        return nullptr;
    Object* object = DereferenceObjectByInstanceID(m_Shader);
    return object != nullptr && object->IsDerivedFrom<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

const ShaderLocalKeywordMap& Material::KeywordMaps() const
{
    Shader* shader = GetAssignedShader();
    return shader != nullptr ? shader->GetKeywordMaps() : *GetDefaultLocalKeywordMap();
}

// The block can still be null afterwards: BuildProperties returns before creating one if there is
// no usable shader. Callers check for this or call EnsureSharedData.
void Material::BuildIfNeeded()
{
    if (m_SharedData == nullptr || (m_SharedData->flags & kSharedMaterialBuilt) == 0 || m_SharedData->shader == nullptr)
        BuildProperties();
}

// Rebuilds the sheet from scratch. With a shader default of 0.5 and a saved 0.8 the sheet ends at
// 0.8; a property without a saved value gets the default in both the sheet and the saved set.
void Material::BuildProperties()
{
    Shader* shader = GetShader();
    ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    // Leaves the block as it is, so an unbuilt material stays unbuilt and is tried again on next
    // use.
    if (runtime == nullptr)
        return;
    EnsureSharedData();
    UnshareSharedData();
    m_TexturesDirty = m_ValuesDirty = true;
    if (runtime->defaultProperties != nullptr)
        m_SharedData->properties.CopyFrom(*runtime->defaultProperties);
    else
        m_SharedData->properties.Clear(true);
    // Gives declared properties a saved entry. The setters update a saved value only where an
    // entry exists, and GetTexture reads from the saved set.
    if (runtime->defaultProperties != nullptr)
        m_SavedProperties.AddMissingFromSheet(*runtime->defaultProperties);
    m_SavedProperties.ApplyToSheet(m_SharedData->properties);
    // The shader and the built bit are set before the calls below. UpdateStateKeys would otherwise
    // leave the keys at 0, and SetTexture would find the block unbuilt and enter this method
    // again.
    m_SharedData->shader = shader;
    m_SharedData->flags |= kSharedMaterialBuilt;
    m_SharedData->ownerID = GetInstanceID();
    UpdateStateKeys();
    // Textures the shader fixes always win over saved ones.
    for (const auto& entry : shader->GetNonModifiableTextures())
        SetTexture(FastPropertyName(entry.first.c_str()), entry.second);
}

// Recomputes both hash keys from the current keywords and values, and clears the dirty bit that
// asked for it.
void Material::UpdateStateKeys()
{
    EnsureSharedData();
    UnshareSharedData();
    m_TexturesDirty = m_ValuesDirty = true;
    m_SharedData->flags &= uint8_t(~kSharedMaterialStateDirty);
    m_SharedData->shadowCasterKey = 0;
    m_SharedData->stateKey = 0;
    // A material without a shader of its own keeps keys 0, even while it draws with the
    // error shader.
    Shader* shader = GetAssignedShader();
    ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    // The keys were zeroed above, so leaving here means keys of 0 and not stale ones.
    if (runtime == nullptr || (m_SharedData->flags & kSharedMaterialBuilt) == 0)
        return;
    // No device of this engine draws instanced, so neither instancing keyword is added.
    if (ShaderPass* shadowPass = shader->GetFirstShadowCasterPass())
        m_SharedData->shadowCasterKey =
            shadowPass->ComputeParameterValuesHash(m_SharedData->keywords, &m_SharedData->properties, shader);
    ShaderPropertySheet& global = GetDefaultPassContext().properties;
    m_SharedData->stateKey = ComputePropertyValuesHash(runtime->stateProperties, &m_SharedData->properties, &global);
    // Prepared under the same key that ApplyPass later hands to the pass, so the two must be
    // updated together.
    runtime->PrepareStateBlocks(int(m_SharedData->stateKey), &m_SharedData->properties, &global);
}

// Called after a value changes. It marks the keys stale if a hash depends on that property, and
// the hashing waits for the next acquire or SetPass, so ten changes in a row cost one
// recomputation.
void Material::UpdateStateDirtyForProperty(FastPropertyName name)
{
    Shader* shader = GetAssignedShader();
    ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    // An unbuilt block needs no mark, because building computes the keys anyway.
    if (runtime == nullptr || m_SharedData == nullptr || (m_SharedData->flags & kSharedMaterialBuilt) == 0)
        return;
    UnshareSharedData();
    m_TexturesDirty = m_ValuesDirty = true;
    m_SharedData->shader = shader;
    // The shadow-caster key hashes what its pass reads; the state key the state properties.
    const ShaderPass* shadowPass = shader->GetFirstShadowCasterPass();
    const bool readByShadowPass =
        shadowPass != nullptr && std::find(shadowPass->usedProperties.begin(), shadowPass->usedProperties.end(),
                                           name.index) != shadowPass->usedProperties.end();
    if (readByShadowPass || std::find(runtime->stateProperties.begin(), runtime->stateProperties.end(), name.index) !=
                                runtime->stateProperties.end())
        m_SharedData->flags |= kSharedMaterialStateDirty;
}

// Returns the block ready for drawing with one reference added for the caller, who must release
// it. While that reference is held, the next setter sees a count above 1 and changes a copy.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    BuildIfNeeded();
    if (m_SharedData == nullptr)
        return nullptr;
    if ((m_SharedData->flags & kSharedMaterialStateDirty) != 0)
        UpdateStateKeys();
    m_SharedData->Retain();
    const Shader* shader = m_SharedData->shader;
    // The table and the buffer are filled just for shaders that can batch; for others the dirty
    // flags stay set.
    if (SharedMaterialData::UsesPerMaterialConstantBuffers() && shader != nullptr && shader->IsBatchingCompatible())
    {
        if (m_TexturesDirty)
        {
            m_SharedData->UpdateTextureTable(*shader);
            m_TexturesDirty = false;
        }
        if (m_ValuesDirty)
        {
            m_SharedData->UploadConstantBuffer(*shader);
            m_ValuesDirty = false;
        }
    }
    return m_SharedData;
}

// Tests the flags AcquireSharedMaterialData would act on, but changes nothing. Dirty textures or
// values matter only when per-material buffers are in use for this shader.
bool Material::IsSharedMaterialDataReady() const
{
    const SharedMaterialData* data = m_SharedData;
    if (data == nullptr || (data->flags & kSharedMaterialBuilt) == 0 || (data->flags & kSharedMaterialStateDirty) != 0)
        return false;
    const Shader* shader = data->shader;
    if (SharedMaterialData::UsesPerMaterialConstantBuffers() && shader != nullptr && shader->IsBatchingCompatible() &&
        (m_TexturesDirty || m_ValuesDirty))
        return false;
    return true;
}

// The variant that does no building. Null means the block is not ready and has to come from
// AcquireSharedMaterialData; otherwise the caller owns a reference.
SharedMaterialData* Material::TryAcquireBuiltSharedMaterialData() const
{
    if (!IsSharedMaterialDataReady())
        return nullptr;
    m_SharedData->Retain();
    return m_SharedData;
}

// The format must contain exactly one %s, for the property name. Longer messages are cut to fit
// the buffer.
void Material::ReportMissing(const char* format, FastPropertyName name)
{
    // Nothing is missing from a material that has no shader of its own.
    Shader* shader = GetAssignedShader();
    if (shader == nullptr || !shader->IsSupported())
        return;
    char text[512];
    std::snprintf(text, sizeof(text), format, name.GetName());
    ErrorStringObject(text, GetInstanceID());
}

// Looks in the built sheet, so a property counts even if the shader's default is its sole source.
bool Material::HasProperty(FastPropertyName name)
{
    BuildIfNeeded();
    return m_SharedData != nullptr && m_SharedData->properties.HasProperty(name);
}

// The saved entry is changed before BuildIfNeeded, so a build triggered here already picks up the
// new value. A name without a saved entry reaches just the sheet and is lost at the next rebuild.
void Material::SetFloat(FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.floats.find(name);
    if (saved != m_SavedProperties.floats.end())
        saved->second = value;
    BuildIfNeeded();
    EnsureSharedData();
    UnshareSharedData();
    m_ValuesDirty = true;
    m_SharedData->properties.SetFloat(name, value, 0);
    UpdateStateDirtyForProperty(name);
}

float Material::GetFloat(FastPropertyName name)
{
    BuildIfNeeded();
    int index = m_SharedData != nullptr ? m_SharedData->properties.FindPropertyIndex(name, kShaderPropFloat) : -1;
    if (index >= 0)
        return m_SharedData->properties.GetFloat(index);
    ReportMissing("Material doesn't have a float or range property '%s'", name);
    return 0.0f;
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.colors.find(name);
    if (saved != m_SavedProperties.colors.end())
        saved->second = color;
    // Colors are stored in the sheet as vectors, which is why GetColor looks for the vector kind.
    SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    BuildIfNeeded();
    int index = m_SharedData != nullptr ? m_SharedData->properties.FindPropertyIndex(name, kShaderPropVector) : -1;
    if (index >= 0)
    {
        Vector4f v = m_SharedData->properties.GetVector(index);
        return ColorRGBAf(v.x, v.y, v.z, v.w);
    }
    ReportMissing("Material doesn't have a color property '%s'", name);
    return ColorRGBAf(0, 0, 0, 0);
}

// Writes the sheet and not the saved set, so a rebuild brings back the saved color or the default.
// SetColor also updates the saved entry.
void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareSharedData();
    m_ValuesDirty = true;
    m_SharedData->properties.SetVector(name, value, 0);
    UpdateStateDirtyForProperty(name);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareSharedData();
    m_ValuesDirty = true;
    m_SharedData->properties.SetMatrix(name, value, 0);
    UpdateStateDirtyForProperty(name);
}

// Shared by the three typed setters. `values` must point to `count` elements of the kind named by
// `type`; the arrays go into the sheet and not into the saved set.
void Material::SetArray(FastPropertyName name, int type, const void* values, int count)
{
    BuildIfNeeded();
    EnsureSharedData();
    UnshareSharedData();
    m_ValuesDirty = true;
    m_SharedData->properties.SetArray(name, type, values, count);
    UpdateStateDirtyForProperty(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int count)
{
    SetArray(name, kShaderPropFloat, values, count);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int count)
{
    SetArray(name, kShaderPropVector, values, count);
}

void Material::SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int count)
{
    SetArray(name, kShaderPropMatrix, values, count);
}

// Drops the sheet but keeps the saved values, from which the next BuildIfNeeded restores it.
void Material::ClearBuiltProperties()
{
    if (m_SharedData == nullptr)
        return;
    UnshareSharedData();
    m_SharedData->properties.Clear(false);
    m_SharedData->flags &= uint8_t(~kSharedMaterialBuilt);
}

// Updates the saved entry if there is one, then the sheet. Without a usable shader the saved entry
// is all that changes.
void Material::SetTexture(FastPropertyName name, int32_t textureInstanceID)
{
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.texture = textureInstanceID;
    Shader* shader = GetShader();
    if (shader != nullptr && shader->GetShaderImpl() != nullptr)
    {
        BuildIfNeeded();
        UnshareSharedData();
        m_TexturesDirty = true;
        ShaderTextureSource source;
        bool found = DescribeTextureForSheet(textureInstanceID, source);
        // A texture that cannot be described is passed as null, so the slot is still updated and
        // does not keep the previous texture.
        m_SharedData->properties.SetTexture(TexturePropertyNames(name), found ? &source : nullptr);
    }
    UpdateStateDirtyForProperty(name);
    TextureStreamingService::Get().OnMaterialTextureChanged(*this);
}

void Material::SetTextureWithTexelSize(FastPropertyName name, int32_t textureInstanceID)
{
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.texture = textureInstanceID;
    Shader* shader = GetShader();
    ShaderTextureSource source;
    // Unlike SetTexture, this leaves the sheet alone if the texture cannot be described or has ID
    // 0. The saved entry above has been changed even then.
    if (shader != nullptr && shader->GetShaderImpl() != nullptr && DescribeTextureForSheet(textureInstanceID, source) &&
        source.textureID != 0)
    {
        BuildIfNeeded();
        UnshareSharedData();
        m_TexturesDirty = true;
        m_SharedData->properties.SetTexture(TexturePropertyNames(name), &source);
    }
    UpdateStateDirtyForProperty(name);
}

void Material::SetSavedTexture(FastPropertyName name, int32_t textureInstanceID)
{
    // Indexing creates the entry if it is missing, so the texture is kept across rebuilds even if
    // the shader does not declare the name.
    m_SavedProperties.texEnvs[name].texture = textureInstanceID;
    SetTexture(name, textureInstanceID);
}

// Reads the saved set because it holds the instance ID, while the sheet holds a device-side
// texture ID. Building first lets the shader's declared textures gain saved entries.
int32_t Material::GetTexture(FastPropertyName name)
{
    BuildIfNeeded();
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
        return saved->second.texture;
    ReportMissing("Material doesn't have a texture property '%s'", name);
    return 0;
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        saved->second.scale = scale;
        saved->second.offset = offset;
    }
    BuildIfNeeded();
    EnsureSharedData();
    UnshareSharedData();
    m_ValuesDirty = true;
    m_SharedData->properties.SetTextureScaleOffset(TexturePropertyNames(name), scale.x, scale.y, offset.x, offset.y);
    UpdateStateDirtyForProperty(name);
}

Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    BuildIfNeeded();
    // The sheet comes first; the saved entry serves when the sheet lacks the texture. If both lack
    // it, the result is scale 1 and offset 0.
    if (m_SharedData != nullptr)
        if (const ShaderTextureValue* value = m_SharedData->properties.FindTexture(name))
            return m_SharedData->properties.GetTextureScaleOffset(value->scaleOffsetIndex);
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
        return Vector4f(saved->second.scale.x, saved->second.scale.y, saved->second.offset.x, saved->second.offset.y);
    ReportMissing("Material doesn't have a texture property '%s'", name);
    return Vector4f(1, 1, 0, 0);
}

// ---- keywords ----
// Keywords belong to the material's own shader: without one, every keyword operation does
// nothing (the error shader it draws with has no say).

void Material::ApplyKeywordString()
{
    EnsureSharedData();
    UnshareSharedData();
    if (GetAssignedShader() == nullptr)
        return;
    ParseKeywordString(KeywordMaps(), m_ShaderKeywords, m_SharedData->keywords);
    // The shadow-caster key hashes the keywords, so it has to be computed again before the next
    // draw.
    m_SharedData->flags |= kSharedMaterialStateDirty;
}

// The reverse of ApplyKeywordString: rewrites the serialized string from the bits. It must follow
// a change to the bits, or the next parse would undo that change.
void Material::UpdateKeywordString()
{
    if (GetAssignedShader() != nullptr && m_SharedData != nullptr)
        m_ShaderKeywords = GetKeywordString(KeywordMaps(), m_SharedData->keywords);
    if (m_SharedData != nullptr)
    {
        UnshareSharedData();
        m_SharedData->flags |= kSharedMaterialStateDirty;
    }
}

void Material::EnableKeyword(const std::string& name)
{
    EnsureSharedData();
    UnshareSharedData();
    // The leading :: selects the free function, since the member of the same name would hide it.
    // It writes into the block's keywords directly, which is why the block is unshared beforehand.
    if (GetAssignedShader() != nullptr && ::EnableKeyword(KeywordMaps(), m_SharedData->keywords, name.c_str()))
        UpdateKeywordString();
}

void Material::DisableKeyword(const std::string& name)
{
    EnsureSharedData();
    UnshareSharedData();
    if (GetAssignedShader() != nullptr && ::DisableKeyword(KeywordMaps(), m_SharedData->keywords, name.c_str()))
        UpdateKeywordString();
}

bool Material::IsKeywordEnabled(const std::string& name)
{
    return GetAssignedShader() != nullptr && m_SharedData != nullptr &&
           ::IsKeywordEnabled(KeywordMaps(), m_SharedData->keywords, name.c_str());
}

void Material::SetEnableInstancingVariants(bool enable)
{
    // The field is what gets serialized and the flag is its copy in the block; AwakeFromLoad
    // restores the flag from the field.
    m_EnableInstancingVariants = enable;
    EnsureSharedData();
    UnshareSharedData();
    if (enable)
        m_SharedData->flags |= kSharedMaterialInstancing;
    else
        m_SharedData->flags &= uint8_t(~kSharedMaterialInstancing);
}

// Replaces the whole set: keywords not in the string are turned off.
void Material::SetShaderKeywords(const std::string& names)
{
    if (GetAssignedShader() == nullptr)
        return;
    ShaderKeywordSet set;
    ParseKeywordString(KeywordMaps(), names, set);
    SetKeywordSet(set);
}

void Material::SetShaderKeywordList(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
    {
        // Joined with single spaces, so "A" and "B" become "A B", and an empty list gives an empty
        // string that clears the set.
        if (!joined.empty())
            joined += ' ';
        joined += name;
    }
    SetShaderKeywords(joined);
}

std::vector<std::string> Material::GetShaderKeywords()
{
    std::vector<std::string> names;
    if (GetAssignedShader() != nullptr && m_SharedData != nullptr)
        GetKeywordNames(KeywordMaps(), m_SharedData->keywords, names);
    return names;
}

void Material::SetKeywordSet(const ShaderKeywordSet& set)
{
    EnsureSharedData();
    UnshareSharedData();
    // An unchanged set returns early, which spares the string rewrite and a recomputation of the
    // state keys.
    if (m_SharedData->keywords == set)
        return;
    m_SharedData->keywords = set;
    UpdateKeywordString();
}

void Material::SetCustomRenderQueue(int queue)
{
    if (m_CustomRenderQueue != queue)
        m_CustomRenderQueue = queue;
}

void Material::SetOverrideTag(const std::string& tag, const std::string& value)
{
    SetOverrideTagID(GetShaderTagID(tag.c_str()), GetShaderTagID(value.c_str()));
}

// Keeps the list sorted by tag ID with one entry per tag, which the binary search here depends on.
// A value ID of 0 or less removes the tag.
void Material::SetOverrideTagID(ShaderTagID tagID, ShaderTagID valueID)
{
    EnsureSharedData();
    UnshareSharedData();
    auto& tags = m_SharedData->overrideTags;
    // The very low second value makes the search stop at the tag's entry whatever its value. In
    // {(3,9),(7,2)}, looking for 7 lands on (7,2); looking for 5 lands there too, which is where 5
    // belongs.
    auto it = std::lower_bound(tags.begin(), tags.end(), std::make_pair(tagID, ShaderTagID(-0x7FFFFFFF)));
    bool present = it != tags.end() && it->first == tagID;
    if (valueID > 0)
    {
        if (present)
            it->second = valueID;
        else
            tags.insert(it, std::make_pair(tagID, valueID));
    }
    else if (present)
        tags.erase(it);
}

// ---- passes ----

int Material::GetPassCount()
{
    Shader* shader = GetShader();
    ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShader().GetPassCount() : 0;
}

// Returns -1 if there is no usable shader or an index is out of range. A negative subShaderIndex
// selects the active subshader.
int Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    int sub = subShaderIndex < 0 ? runtime->activeSubShader : subShaderIndex;
    if (sub >= runtime->GetSubShaderCount())
        return -1;
    SubShader& subShader = runtime->GetSubShader(sub);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    return SetPassWithShader(*subShader.GetPass(passIndex), context, shader);
}

int Material::SetPassWithShader(ShaderPass& pass, ShaderPassContext& context, Shader* shader)
{
    BuildIfNeeded();
    if (m_SharedData == nullptr)
        return -1;
    // ApplyPass uses the stored state key, so it must match the current values before the call.
    if ((m_SharedData->flags & kSharedMaterialStateDirty) != 0)
        UpdateStateKeys();
    return m_SharedData->ApplyPassWithKeywords(context, shader, pass, nullptr);
}

// Hashes settings and saved values without building, so the result can change once a build adds
// missing properties. Instance and tag IDs go into it, so it suits comparison within a run rather
// than storage.
uint32_t Material::ComputeCRC()
{
    uint32_t crc = CRC32::kInitial;
    auto add = [&crc](const void* data, size_t size) { crc = CRC32::Update(crc, data, size); };
    Shader* shader = GetShader();
    int32_t shaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    add(&shaderID, 4);
    add(&m_CustomRenderQueue, 4);
    add(&m_EnableInstancingVariants, 1);
    add(&m_DoubleSidedGI, 1);
    add(&m_LightmapFlags, 4);
    if (m_SharedData != nullptr)
    {
        add(m_SharedData->keywords.words, sizeof(m_SharedData->keywords.words));
        for (ShaderTagID id : m_SharedData->disabledPasses)
            add(&id, 4);
        for (const auto& pair : m_SharedData->overrideTags)
        {
            add(&pair.first, 4);
            add(&pair.second, 4);
        }
    }
    // The name's index goes in ahead of the values, so swapping the values of two properties
    // changes the result.
    for (const auto& e : m_SavedProperties.texEnvs)
    {
        add(&e.first.index, 4);
        add(&e.second.scale, 8);
        add(&e.second.offset, 8);
        add(&e.second.texture, 4);
    }
    for (const auto& e : m_SavedProperties.floats)
    {
        add(&e.first.index, 4);
        add(&e.second, 4);
    }
    for (const auto& e : m_SavedProperties.colors)
    {
        add(&e.first.index, 4);
        add(&e.second, 16);
    }
    return ~crc;
}

// Reads and writes the serialized form. The order of the transfers and the alignment steps define
// the stream's layout and must stay as they are for existing data to load.
template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if (transfer.IsWriting() && (m_SharedData == nullptr || (m_SharedData->flags & kSharedMaterialBuilt) == 0))
    {
        // Files list every property of the shader, built or not.
        Shader* shader = GetShader();
        ShaderImpl* runtime = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (runtime != nullptr && runtime->defaultProperties != nullptr)
            m_SavedProperties.AddMissingFromSheet(*runtime->defaultProperties);
    }
    MaterialShaderRef shaderRef{m_Shader};
    transfer.Transfer(shaderRef, "m_Shader");
    // A remap pass is concerned with object references alone, which sit in the shader pointer and
    // the saved textures.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    // A safe binary read of data stored at version 3 or lower skips this field and leaves the
    // keyword string as it was.
    if (!transfer.IsSafeBinaryRead() || !transfer.StoredVersionAtMost(3))
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    std::map<std::string, std::string> tagMap;
    std::vector<std::string> disabled;
    if (!transfer.IsReading() && m_SharedData != nullptr)
    {
        // Tags and passes are written by name, since their IDs are assigned at run time; the names
        // are turned back into IDs when reading.
        for (const auto& pair : m_SharedData->overrideTags)
            tagMap[GetShaderTagName(pair.first)] = GetShaderTagName(pair.second);
        for (ShaderTagID id : m_SharedData->disabledPasses)
            disabled.emplace_back(GetShaderTagName(id));
    }
    transfer.Transfer(tagMap, "stringTagMap");
    transfer.Transfer(disabled, "disabledShaderPasses");
    transfer.Align();
    if (transfer.IsReading())
    {
        EnsureSharedData();
        UnshareSharedData();
        m_SharedData->overrideTags.clear();
        for (const auto& pair : tagMap)
        {
            std::pair<ShaderTagID, ShaderTagID> ids(GetShaderTagID(pair.first.c_str()),
                                                    GetShaderTagID(pair.second.c_str()));
            // The map is ordered by name but the list must be ordered by ID, so each pair is
            // inserted at its sorted place. SetOverrideTagID searches the list on that assumption.
            auto it = std::lower_bound(m_SharedData->overrideTags.begin(), m_SharedData->overrideTags.end(), ids);
            if (it == m_SharedData->overrideTags.end() || it->first != ids.first)
                m_SharedData->overrideTags.insert(it, ids);
        }
        m_SharedData->disabledPasses.clear();
        for (const std::string& name : disabled)
            m_SharedData->disabledPasses.push_back(GetShaderTagID(name.c_str()));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

void RegisterMaterialClass()
{
    // Makes repeated calls harmless, as the class is registered once.
    if (TypeOf<Material>()->IsRegistered())
        return;
    RegisterClass_Material();
}
