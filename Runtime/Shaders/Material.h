#pragma once
// Material: the asset that pairs a shader with values of its properties. It saves the
// shader reference, the saved values (KolviPropertySheet), the keyword list, override
// tags, disabled passes, a custom queue and a few flags; and it owns a SharedMaterialData
// with the built, render-ready state (the property sheet resolved against the shader's
// defaults, the keyword set and the state keys) that rendering holds by reference while
// the material keeps changing: a change to shared data held elsewhere copies it first.
//
// Threading: main thread; job workers only read built shared data (TryAcquire...).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/KolviPropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadSharedObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GfxBuffer;
class GrabPassSet;
class Shader;
class ShaderPass;
class ShaderSubProgram;
struct PerMaterialLayoutEntry;
struct RenderStateBlock;
struct ShaderPassContext;

enum SharedMaterialFlags : uint8_t
{
    kSharedMaterialBuilt = 1,
    kSharedMaterialInstancing = 2,
    kSharedMaterialStateDirty = 4,
};

class SharedMaterialData : public ThreadSharedObject
{
  public:
    explicit SharedMaterialData(MemLabelId label);
    SharedMaterialData(MemLabelId label, const SharedMaterialData& other);

    // Applies `pass` with this data's state key and sheet; programsOut may be null. The grab
    // set and the render-state override go to the pass as given.
    int ApplyPass(ShaderPassContext& context, Shader* shader, ShaderPass& pass, ShaderSubProgram** programsOut,
                  GrabPassSet* grabSet = nullptr, const RenderStateBlock* stateBlock = nullptr);
    // As ApplyPass, with this data's keywords added to the context's for the call.
    int ApplyPassWithKeywords(ShaderPassContext& context, Shader* shader, ShaderPass& pass,
                              ShaderSubProgram** programsOut, GrabPassSet* grabSet = nullptr,
                              const RenderStateBlock* stateBlock = nullptr);

    // Per-material constant buffers (a process-wide mode, off unless switched on): the
    // shader's material textures as device IDs in its per-material order, and the values of
    // its "KolviPerMaterial" buffer in a pooled GPU buffer.
    static void SetPerMaterialConstantBuffers(bool enabled);
    static bool UsesPerMaterialConstantBuffers();
    // Each of the shader's material textures as the sheet holds it for its dimension, else
    // that dimension's default texture (0 when there is none).
    void UpdateTextureTable(const Shader& shader);
    // Writes the sheet's values in the shader's per-material layout into the buffer (taken
    // from the render-buffer pool on first use); nothing for a shader without the buffer.
    void UploadConstantBuffer(const Shader& shader);
    // Gives the buffer back to the pool.
    void ReleaseConstantBuffer();

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterKey = 0;
    uint32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t ownerID = 0;
    std::vector<ShaderTagID> disabledPasses;
    std::vector<std::pair<ShaderTagID, ShaderTagID>> overrideTags;
    int32_t textureTable[64] = {};
    GfxBuffer* constantBuffer = nullptr;

  protected:
    // The constant buffer is not released here (ReleaseConstantBuffer is).
    ~SharedMaterialData() override = default;
};

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Material(MemLabelId label, ObjectCreationMode mode);

    static Material* CreateEmpty(AwakeFromLoadMode mode = AwakeFromLoadMode(4));
    static Material* CreateMaterialFromShader(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(const Material& source, uint32_t hideFlags);

    // The renderer's own copy of `material` (its name followed by " (Instance)"), made
    // on first use; `material` itself when it already is that renderer's copy. Null
    // stands for the render pipeline's default material. Outside play mode the copy is
    // still made, with an error about leaking materials unless `quiet`.
    static Material* GetInstanceForRenderer(Material* material, const Object& renderer, bool quiet = false);
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }

    // Built-in materials (hidden, made once): the empty default material that render
    // nodes use for empty slots (made when graphics start), the "Standard" and stencil
    // write materials (the error shader when their shader is missing), and the render
    // pipeline's default (the active pipeline asset's default material, else the standard
    // one).
    static Material* GetDefaultMaterial();
    static Material* GetDefaultStandardMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetDefaultMaterialForRenderPipeline();
    // What the active render pipeline asset gives as its default material of a kind: 0
    // meshes, 1 particles, 2 lines, 3 terrain, 4 UI, 5 UI overdraw, 6 UI with ETC1 alpha,
    // 7 2D. Null for a kind outside 0..7 (the pipeline is not asked), without an active
    // asset or such a getter, or when it gives none.
    static Material* GetRenderPipelineDefaultMaterial(int kind);
    // Makes the empty default material (graphics start-up).
    static void CreateDefaultMaterial();
    // Forgets the cached built-in materials (shutdown; the objects go with the others).
    static void ForgetBuiltinMaterials();

    // Points the shared data of every material whose shader is `shader` at the error
    // shader (also repoints shared data without a shader when `shader` is null) and gives
    // every material's per-material GPU buffer back (the next use fills a new one).
    static void OnShaderDestroyed(Shader* shader);

    void Reset() override;
    void ResetWithShader(Shader* shader);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // The object's size and, once built, its sheet's values, names and descriptors.
    size_t GetRuntimeMemorySize() const override;

    Shader* GetShader() const;
    void SetShader(Shader* shader);

    bool HasProperty(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    // Arrays of 1..1023 elements (the sheet's limits and messages apply).
    void SetFloatArray(FastPropertyName name, const float* values, int count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int count);
    void SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int count);
    // The texture by instance ID (0: none).
    void SetTexture(FastPropertyName name, int32_t textureInstanceID);
    int32_t GetTexture(FastPropertyName name);
    // As SetTexture, but the built sheet takes the texture (with its texel size) only when it
    // has a device texture; the saved entry is updated either way.
    void SetTextureWithTexelSize(FastPropertyName name, int32_t textureInstanceID);
    // Stores a texture in the saved properties, adding the property when the material has
    // none of that name (tools make materials for shaders that are not loaded).
    void SetSavedTexture(FastPropertyName name, int32_t textureInstanceID);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    Vector4f GetTextureScaleAndOffset(FastPropertyName name);

    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);
    bool IsKeywordEnabled(const std::string& name);
    void SetShaderKeywords(const std::string& names);
    // The names joined with one blank, then SetShaderKeywords.
    void SetShaderKeywordList(const std::vector<std::string>& names);
    std::vector<std::string> GetShaderKeywords();
    const std::string& GetShaderKeywordString() const { return m_ShaderKeywords; }
    void SetKeywordSet(const ShaderKeywordSet& set);
    // Whether the material may draw with its shader's instanced variants.
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    void SetEnableInstancingVariants(bool enable);

    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue);
    void SetOverrideTag(const std::string& tag, const std::string& value);
    // A value ID above 0 sets the tag's override; any other removes it.
    void SetOverrideTagID(ShaderTagID tagID, ShaderTagID valueID);

    int GetPassCount();
    // Applies a pass of the shader's sub-shader with the material's values (vertex
    // channel mask, or -1 when nothing was bound).
    int SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex = -1);
    int SetPassWithShader(ShaderPass& pass, ShaderPassContext& context, Shader* shader);

    void BuildProperties();
    // Empties the built sheet (its memory released) and clears the built flag; the next use
    // builds again. For unloading everything.
    void ClearBuiltProperties();
    void UpdateStateKeys();
    void UnshareSharedData();
    // Built shared data with one more reference (release it when done); builds, re-keys
    // and refreshes the per-material buffers as needed. Main thread.
    SharedMaterialData* AcquireSharedMaterialData();
    // Whether the shared data can be taken as it is (built, keys current, per-material
    // buffers current). Any thread; changes nothing.
    bool IsSharedMaterialDataReady() const;
    // The shared data with one more reference when it is ready, else null. Any thread.
    SharedMaterialData* TryAcquireBuiltSharedMaterialData() const;
    const SharedMaterialData* GetSharedMaterialData() const { return m_SharedData; }
    const KolviPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    uint32_t ComputeCRC();

    // Takes `other`'s saved values, built sheet and settings.
    void CopyPropertiesFromMaterial(Material& other);
    // Takes `other`'s keywords, flags, queue, override tags and disabled passes.
    void CopySettingsFrom(const Material& other);

    // The instance ID of the material's shader reference.
    int32_t GetShaderInstanceID() const { return m_Shader; }
    // Realtime emissive 1, baked emissive 2, emissive is black 4.
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }

  protected:
    ~Material() override;

  private:
    void EnsureSharedData();
    void SetArray(FastPropertyName name, int type, const void* values, int count);
    void BuildIfNeeded();
    void ApplyKeywordString();
    void UpdateKeywordString();
    void UpdateStateDirtyForProperty(FastPropertyName name);
    void OnShaderChanged();
    void ReportMissing(const char* format, FastPropertyName name);
    // The shader reference resolved, null when the material has none (GetShader gives the
    // error shader then).
    Shader* GetAssignedShader() const;
    const ShaderLocalKeywordMap& KeywordMaps() const;

    int32_t m_Shader = 0;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRendererID = 0;
    KolviPropertySheet m_SavedProperties;
    std::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    bool m_TexturesDirty = true;
    bool m_ValuesDirty = true;
    SharedMaterialData* m_SharedData = nullptr;
};

// Converts the sheet's values of every layout member into the per-material buffer `out`
// of `size` bytes: component type 0 float, 1 and 5 unsigned 32-bit, 2 signed 8-bit, 3 half
// (truncated), 4 signed 16-bit (integers truncated toward zero). Members the sheet lacks,
// of another kind or reaching past the buffer are left as they are.
void WritePerMaterialValues(const ShaderPropertySheet& sheet, const std::vector<PerMaterialLayoutEntry>& layout,
                            int32_t size, uint8_t* out);

void RegisterMaterialClass();
