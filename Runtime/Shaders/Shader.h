#pragma once
// Shader: the asset class of shaders. While loading it holds the parsed form and the
// program data of the device's platform; its awake builds the runtime shader
// (ShaderImpl) from them and frees both. A shader that cannot run on the device shares
// the error shader's runtime shader. The class also keeps the process-wide error and
// clear shaders and the queue of shaders to rebuild after variants went missing.
//
// Ownership: owns its runtime shader (unless it is the shared placeholder), its parsed
// form and its local keyword map. Threading: main thread (the threaded awake only resets).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ShaderImpl;
class ShaderPass;
struct SerializedShader;
struct ShaderProgramContainer;
struct ConstantBufferInfo;

// One member of the per-material constant buffer "KolviPerMaterial".
struct PerMaterialLayoutEntry
{
    int32_t nameID;
    int32_t kind; // 0 float, 1 vector, 2 matrix
    int32_t offset;
    int32_t componentCount;
    int32_t byteSize;
    int32_t componentType;
};

// A material texture some variant of the shader reads (-1: free slot).
struct ShaderMaterialTexture
{
    int32_t nameID = -1;
    int32_t dimension = -1;
};

class Shader : public NamedObject
{
    DECLARE_OBJECT_CLASS(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Shader(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;
    const char* GetName() const override { return GetNameString().c_str(); }

    // The parsed form's name while it has one, else the object's name.
    const std::string& GetNameString() const;
    // The runtime shader, or the error shader's when this one cannot run (null while
    // neither exists).
    ShaderImpl* GetShaderImpl() const;
    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    ShaderPass* GetShadowCasterPass(int subShaderIndex, int* outPassIndex) const;
    // The first pass with LightMode ShadowCaster in any sub-shader (null when none).
    ShaderPass* GetFirstShadowCasterPass() const { return m_ShadowCasterPass; }
    int FindSubShaderWithTag(int tagNameId, int tagValueId) const;
    bool GetProgramEntry(uint32_t k, const uint8_t** data, uint32_t* length) const;
    ShaderLocalKeywordMap& GetKeywordMaps() { return m_KeywordMaps; }
    const std::map<std::string, int32_t>& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    std::vector<int32_t>& GetDependencies() { return m_Dependencies; }

    // Builds the runtime shader from the parsed form now (the awake's work).
    void Build();
    void PostBuild();
    // True while Build runs: a lookup that meets it (a cycle) treats it as not found.
    bool IsBuilding() const { return m_Building; }
    void BuildIfPending();

    static Shader* GetDefault();
    static Shader* GetDefaultIfLoaded();
    // Graphics start-up: loads the error shader (and with it the placeholder).
    static void LoadDefault();
    static Shader* GetClearShader();
    // The error shader's first pass of its active sub-shader (null without one).
    static ShaderPass* GetErrorShaderFirstPass();
    static int GetShaderCompilerPlatform(int renderer);
    static void QueueForRebuild(Shader* shader);
    static void ProcessRebuildQueue();
    // Runtime cleanup: forgets queued shaders.
    static void ClearRebuildQueue();
    // Graphics shutdown: deletes the placeholder (the error shader's runtime shader) and
    // forgets the clear shader; the next shader made runs the one-time set-up again.
    static void UnloadDefaults();
    // The LOD limit of shaders without one of their own (INT_MAX unless scripts set it).
    static int GetGlobalMaximumLOD();
    // Makes `shader` the error shader (graphics start-up gives the built-in resource).
    static void SetDefault(Shader* shader);

    // What the last pass activation from scripts left for immediate-mode drawing: the
    // shader's instance ID and the vertex channels of the pass (-1 after a failure, and
    // again once that shader is rebuilt).
    static void SetScriptingSetPass(int32_t shaderInstanceID, int channels);
    static int32_t GetScriptingSetPassShader();
    static int GetScriptingSetPassChannels();

    // Decides per sub-shader whether the batched path can draw it (the sub-shader's
    // perDrawLayoutStatus, 0 = yes) and records the per-material buffer layout, the
    // material textures and each variant's binding tables. False only without a
    // runtime shader of its own. Run by Build.
    static bool AnalyseBatchingCompatibility(Shader* shader);
    int32_t GetPerMaterialSize() const { return m_PerMaterialSize; }
    const std::vector<PerMaterialLayoutEntry>& GetPerMaterialLayout() const { return m_PerMaterialLayout; }
    int GetMaterialTextureCount() const { return m_MaterialTextureCount; }
    const ShaderMaterialTexture& GetMaterialTexture(int i) const { return m_MaterialTextures[i]; }
    int32_t GetInstancingMatrices() const { return m_InstancingMatrices; }
    bool IsBatchingCompatible() const { return m_BatchingCompatible; }

  protected:
    ~Shader() override;

  private:
    void FreeLoadingData();
    void ResetScriptingSetPassCache();

    ShaderImpl* m_Impl = nullptr; // owned; null while the placeholder stands in
    bool m_UsesPlaceholder = true;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    std::vector<uint8_t> m_ProgramData;
    std::vector<int32_t> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_BuildPending = false;
    bool m_Building = false;
    bool m_ContainerDamaged = false; // the stored program container failed its checks
    SerializedShader* m_ParsedForm;
    std::map<std::string, int32_t> m_NonModifiableTextures;
    ShaderLocalKeywordMap m_KeywordMaps;
    std::vector<PerMaterialLayoutEntry> m_PerMaterialLayout;
    int32_t m_PerMaterialSize = -1;
    ShaderMaterialTexture m_MaterialTextures[64];
    int m_MaterialTextureCount = 0;
    int32_t m_InstancingMatrices = 0;
    bool m_BatchingCompatible = false;
};

// "_PassValue" and "_ObjectId" may stand in "KolviPerMaterial" without being properties.
bool IsIgnoredPerMaterialName(const char* name);
// 0 unless `buffer` is the instancing per-draw buffer; then the bits of the matrix arrays
// its one structure holds (1 object-to-world, 2 world-to-object, 4 and 8 the previous
// ones, 0x80000000 any other member or a buffer without exactly one structure) and that
// structure's size in `structSize`.
uint32_t ClassifyInstancingPerDrawBuffer(const ConstantBufferInfo& buffer, int32_t& structSize);

// Builds the runtime shader of a parsed form (null when no sub-shader is usable).
ShaderImpl* BuildShaderImpl(SerializedShader* parsed, std::vector<int32_t>& dependencies, bool baked, Shader* owner);

void RegisterShaderClass();
