/*
 * Gives each canvas test its own graphics surroundings: SetUp replaces the devices, the threading
 * mode and the shader services, and TearDown puts the earlier ones back. The helpers build
 * canvases and elements on game objects, while the meshes, shaders, materials and textures they
 * produce go into two lists that TearDown frees. A typical test calls MakeCanvas and MakeImage,
 * runs RunCanvasFrame and then inspects what `device` recorded. InstructionFor serves tests that
 * work on instruction lists without a canvas, and its results go back through ReleaseInstructions.
 */
#pragma once
// The shared fixture of the canvas tests: the transform fixture's game objects and scene,
// a recording device made the current one (so buffers, draws and clears can be checked),
// the mesh class and the UI classes registered, and helpers that build the meshes UI
// elements draw.
//
// Test-only header.

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIModule.h"
#include "Modules/UI/UIStructs.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "tools/shaderpack/ShaderPacker.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <string>
#include <vector>
#include <optional>

class UITest : public TransformTest::Fixture
{
  protected:
    void SetUp() override
    {
        TransformTest::Fixture::SetUp();
        ResetGraphicsCaps();
        // The mode and both devices are read before they are replaced, because TearDown restores
        // exactly these values.
        m_PreviousMode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        // One recorder stands in for both the current and the real device, so calls made through
        // either end up in the same recording.
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        InitializeFastPropertyNames();
        RegisterObjectModelClasses();
        RegisterMeshClass();
        RegisterTextureClasses();
        // Each holder is built on the service current at this point, so both must exist before
        // InitializeShaderRegistries runs.
        m_PreviousLookup.emplace(&ShaderPropertyLookup::Get());
        m_PreviousNames.emplace(&ShaderPropertyNameService::Get());
        InitializeShaderRegistries();
        RegisterShaderClasses();
        // UIModule::Register and Initialize are not used: the fixture asks for the classes and the
        // manager, but not for the canvas bindings or the batch renderer pool.
        UIModule::RegisterClasses();
        UI::CanvasManager::Create();
    }
    void TearDown() override
    {
        // The base fixture goes first, so that whatever it destroys can still reach the canvas
        // manager, the meshes and the recorder.
        TransformTest::Fixture::TearDown();
        UI::CanvasManager::Destroy();
        // Newest first: ContentMaterial records a shader and then the material made from it, so
        // the material is freed while its shader still exists.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyAndFree(*it);
        m_Objects.clear();
        for (Mesh* mesh : m_Meshes)
            Object::DestroyAndFree(mesh);
        m_Meshes.clear();
        // The shader services are let go only after the materials and shaders above are gone.
        m_PreviousLookup.reset();
        m_PreviousNames.reset();
        // Both device pointers are cleared before the recorder is deleted, so neither refers to
        // freed memory in between. The deletion has to use the memory label that SetUp allocated
        // with.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KolviDeleteImpl(device, kMemGfxDevice);
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        SetGfxThreadingMode(m_PreviousMode);
        ResetGraphicsCaps();
    }

    Mesh* NewMesh()
    {
        // The fixture owns the mesh from here on; a test that destroyed it itself would have it
        // freed a second time in TearDown.
        Mesh* mesh = Object::Produce<Mesh>();
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // `quads` axis-aligned quads side by side from (x, y), each w x h, in one sub-mesh; the
    // vertex colours are `colour` when given.
    Mesh* NewQuads(float x, float y, float w, float h, int quads = 1, const ColorRGBA32* colour = nullptr,
                   bool indices32 = false)
    {
        Mesh* mesh = NewMesh();
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        std::vector<float> uvs;
        for (int q = 0; q < quads; ++q)
        {
            // Neighbours touch but share no vertices: with x = 10 and w = 5 the first quad spans
            // 10 to 15 and the second starts at 15 with four vertices of its own.
            const float left = x + w * float(q);
            // Must be read before the four pushes below; it is 0 for the first quad, 4 for the
            // second, 8 for the third.
            const uint32_t b = uint32_t(positions.size());
            positions.push_back(Vector3f(left, y, 0));
            positions.push_back(Vector3f(left, y + h, 0));
            positions.push_back(Vector3f(left + w, y + h, 0));
            positions.push_back(Vector3f(left + w, y, 0));
            // The pairs follow the corner order above: (left, y), (left, y + h), (right, y + h),
            // (right, y). Each quad therefore covers the full 0 to 1 range by itself.
            for (float uv : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f})
                uvs.push_back(uv);
            // Two triangles sharing the diagonal between corners 0 and 2; the second quad becomes
            // 4, 5, 6, 6, 7, 4.
            for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u})
                indices.push_back(b + i);
        }
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetUVs(0, uvs.data(), 2, positions.size());
        if (colour != nullptr)
        {
            std::vector<ColorRGBA32> colours(positions.size(), *colour);
            mesh->SetColors32(colours.data(), colours.size());
        }
        // The format is chosen before the indices are stored. The source values are 32-bit in both
        // cases.
        if (indices32)
            mesh->SetIndexFormat(kIndexFormatUInt32);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        // InstructionFor copies these bounds into localBounds, so they have to match the vertices
        // just set.
        mesh->RecalculateBounds();
        return mesh;
    }

    // An instruction drawing the whole of sub-mesh 0 of `mesh` with `material` and
    // `texture`, at the identity transform (the list owns one mesh reference).
    UI::CanvasInstruction InstructionFor(Mesh& mesh, int32_t material, int32_t texture)
    {
        UI::CanvasInstruction in;
        // The acquired reference travels with the returned instruction. Copying an instruction
        // copies the bare pointer without taking another reference, so only one of the copies may
        // be passed to ReleaseInstructions.
        in.meshData = mesh.AcquireSharedMeshData();
        in.subMeshCount = 1;
        in.materials[0] = material;
        in.texture = texture;
        const SubMesh& s = mesh.GetSubMesh(0);
        // The values are matched by position, so they must follow the member order of UISubMesh.
        in.subMeshes[0] = UI::UISubMesh{s.firstByte, s.indexCount, s.firstVertex, s.vertexCount};
        in.localBounds.min = mesh.GetBounds().GetMin();
        in.localBounds.max = mesh.GetBounds().GetMax();
        // Comes last because it derives the world bounds, the overlap rectangles and the flat flag
        // from localBounds and transform. A test that alters either of those afterwards has to
        // call it again.
        in.UpdateWorldRect();
        return in;
    }
    static void ReleaseInstructions(std::vector<UI::CanvasInstruction>& list)
    {
        // Instructions without mesh data hold no reference and are passed over. Clearing the list
        // afterwards removes the stale pointers, so a second call does nothing.
        for (UI::CanvasInstruction& in : list)
            if (in.meshData != nullptr)
                in.meshData->Release();
        list.clear();
    }

    // A canvas on a new game object with a RectTransform; a negative mode leaves it (a nested
    // canvas's mode is its root's).
    UI::Canvas* MakeCanvas(const char* name, int renderMode, Transform* parent = nullptr)
    {
        Transform* t = MakeRect(name, parent);
        UI::Canvas* canvas =
            static_cast<UI::Canvas*>(GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<UI::Canvas>()));
        if (renderMode >= 0)
            canvas->SetRenderMode(UI::CanvasRenderMode(renderMode));
        return canvas;
    }
    // An element showing a w x h quad at (x, y) of its parent's space with one material.
    UI::CanvasRenderer* MakeImage(const char* name, Transform* parent, float x, float y, float w, float h,
                                  Material* material, Texture* texture = nullptr)
    {
        Transform* t = MakeRect(name, parent);
        UI::CanvasRenderer* renderer = static_cast<UI::CanvasRenderer*>(
            GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<UI::CanvasRenderer>()));
        renderer->SetMesh(NewQuads(x, y, w, h));
        // The slot count is set before slot 0 is filled.
        renderer->SetMaterialCount(1);
        // Materials are handed over by instance ID, with 0 standing for none, whereas the texture
        // below is passed as a pointer.
        renderer->SetMaterial(material != nullptr ? material->GetInstanceID() : 0, 0);
        renderer->SetTexture(texture);
        return renderer;
    }
    UI::CanvasGroup* AddGroup(Transform* t, float alpha)
    {
        UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(
            GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<UI::CanvasGroup>()));
        group->SetAlpha(alpha);
        return group;
    }
    Transform* TransformOf(Kolvi::Component& c) { return c.GetGameObject().QueryComponent<Transform>(); }

    // A material of a shader packed from the project's content/shaders folder.
    Material* ContentMaterial(const char* folder)
    {
        // The project root is cut out of the path the compiler recorded for this header:
        // /work/Modules/UI/UITestFixture.h gives /work. Searching from the end keeps a root that
        // contains the same folder names intact. This needs forward slashes in the path and the
        // source tree present when the tests run.
        std::string file = __FILE__; // .../Modules/UI/UITestFixture.h
        const std::string root = file.substr(0, file.rfind("/Modules/UI/"));
        PackedShader packed;
        std::string error;
        EXPECT_TRUE(PackShaderFolder(root + "/content/shaders/" + folder, packed, error)) << error;
        Shader* shader = Object::Produce<Shader>();
        m_Objects.push_back(shader);
        // Reading fills the shader's fields and AwakeFromLoad then works on them, so both precede
        // the creation of the material.
        ReadObjectFromVector(*shader, packed.bytes);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        Material* material = Material::CreateMaterialFromShader(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    Texture2D* NewTexture(int size)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        m_Objects.push_back(texture);
        texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1);
        return texture;
    }
    // Placement, batching and overlay drawing of one frame, as the player loop runs them.
    void RunCanvasFrame()
    {
        // The overlay pass draws what the hooks have prepared, so it has to come last. Checks on
        // the recorded draws belong after this call.
        InvokeCanvasHooks();
        InvokeCanvasEmitHooks(0);
        CanvasLoopService::Get().RenderOverlays(0);
    }

    // Valid from SetUp until TearDown, which deletes it; tests read it but do not own it.
    GfxDeviceRecorder* device = nullptr;

  private:
    std::vector<Object*> m_Objects;
    // This holder and the next last as long as the fixture object itself, unlike the optional ones
    // below.
    ScopedService<ImmediateGUIDisplayService> m_PreviousGUIDisplay{&ImmediateGUIDisplayService::Get()};
    ScopedService<CachedTextDataService> m_PreviousCachedText{&CachedTextDataService::Get()};
    // Optional so that the scope can begin in the middle of SetUp and end in the middle of
    // TearDown, instead of following the fixture's construction and destruction.
    std::optional<ScopedService<ShaderPropertyLookup>> m_PreviousLookup;
    std::optional<ScopedService<ShaderPropertyNameService>> m_PreviousNames;
    std::vector<Mesh*> m_Meshes;
    GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
};
