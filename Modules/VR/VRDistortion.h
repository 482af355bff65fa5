#pragma once
// VRDistortion: the lens distortion of the eye images mirrored in mirror mode 5. The back
// end describes one grid per eye (positions, texture coordinates, triangle indices); the
// distortion builds engine meshes from them (one per eye for separate eye textures, one
// combined for a double-wide texture), keeps one material on "Hidden/VR/Internal-VRDistortion"
// and draws the meshes full screen with the eye textures.
//
// Contract:
// - Meshes are built on first use and rebuilt only when the back end's
//   SetupDistortionMaterial asks for it.
// - Without the back end's GetDistortionMesh no mesh is built and nothing is drawn.
// Ownership: the meshes and the material are this object's, destroyed by Release and the
// destructor. Threading: main thread.

#include "Modules/VR/VRDeviceRecords.h"

#include <cstdint>

class Mesh;
class RenderTexture;

inline constexpr uint32_t kVRDistortionDefaultGrid = 40;

class VRDistortion
{
  public:
    VRDistortion() = default;
    ~VRDistortion() { Release(); }
    VRDistortion(const VRDistortion&) = delete;
    VRDistortion& operator=(const VRDistortion&) = delete;

    // Separate eye textures: one mesh per eye.
    void PrepareEyeMeshes(const VRDeviceContext& context);
    void DrawEyeMeshes(RenderTexture* left, RenderTexture* right, RenderTexture* target);
    // A double-wide eye texture: both eyes in one mesh.
    void PrepareCombinedMesh(const VRDeviceContext& context);
    void DrawCombinedMesh(RenderTexture* eyeTexture);
    void Release();

    // Builds the eye's grid into the mesh; false without the back end's grid.
    static bool BuildDistortionMesh(const VRDeviceContext& context, int eye, Mesh& mesh, bool doubleWide,
                                    float uvScale);

    Mesh* GetEyeMesh(int eye) const { return m_EyeMeshes[eye]; }
    Mesh* GetCombinedMesh() const { return m_CombinedMesh; }

  private:
    // Finds the shader and makes the material; true when the back end asks for new meshes.
    bool SetupMaterial(const VRDeviceContext& context);
    void DestroyEyeMesh(int eye);
    Mesh* MakeEyeMesh(const VRDeviceContext& context, int eye, bool doubleWide, float uvScale);
    void Draw(Mesh& mesh, RenderTexture* texture);

    class Shader* m_Shader = nullptr;
    int32_t m_Material = 0;
    Mesh* m_EyeMeshes[2] = {nullptr, nullptr};
    Mesh* m_CombinedMesh = nullptr;
};
