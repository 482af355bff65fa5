#pragma once
// ShaderVariantCollection: per shader, the keyword variants and pass types a game uses.
// Warming a collection up applies every listed variant's passes and draws one degenerate
// triangle with each, so the device makes their programs and states before a frame needs
// them. The graphics settings warm up their preloaded collections before the first scene.
//
// Stored form: "m_Shaders", a list of {"first": PPtr<Shader>, "second": [{"keywords":
// space-separated keyword names, "passType": a light-mode index}]} in the collection's order.
// A name the shader declares as a local keyword means that keyword; others are global.
// An instancing variant draws its triangle once (no sweep over instance counts).
//
// Threading: main thread; the draws go to the current device.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

#include <cstdint>
#include <string>
#include <vector>

class Shader;

struct ShaderVariantRecord
{
    std::string keywords;
    int32_t passType = 0;
    static const char* GetTypeString() { return "ShaderVariant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ShaderVariantCollectionShaderRef
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Shader>"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

struct ShaderVariantCollectionEntry
{
    ShaderVariantCollectionShaderRef shader;
    std::vector<ShaderVariantRecord> variants;
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ShaderVariantCollection : public NamedObject
{
    DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);

    std::vector<ShaderVariantCollectionEntry>& GetShaders() { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }
    // No variants, and not warmed up.
    void Clear();

    // Once unless forced, the shaders in their id order (one listed twice warms up once, with
    // all its variants). Returns the number of variant passes drawn (tests).
    int WarmUp(bool force);

  protected:
    ~ShaderVariantCollection() override;

  private:
    std::vector<ShaderVariantCollectionEntry> m_Shaders;
    bool m_WarmedUp = false;
};

void RegisterShaderVariantCollectionClass();

// Warms up every variant of every loaded shader: each keyword set its passes' vertex
// programs were built for, under the pass's light mode. The number of variant passes drawn.
int WarmupAllLoadedShaders();
