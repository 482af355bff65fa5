#pragma once
// The Vuforia VR device's last four callbacks: its culling matrices and its lens-distortion
// meshes, answered from the function table the Vuforia start-up loads through the Vuforia
// integration class ("VuforiaWrapper", LoadVuforiaPlugin). Each answers 0 (failure) and writes
// nothing while the table is not loaded. Main thread.

#include "Modules/XR/XRMemory.h"

#include <cstdint>
#include <memory>

// One eye's distortion mesh as the plug-in fills it: per vertex three position floats (x and
// y in -1..1) and two texture-coordinate floats, and 16-bit indices. The plug-in owns the
// arrays; the record itself is the engine's.
struct VuforiaDistortionMeshRecord
{
    KOLVI_XR_COUNTED_UNDER_VR

    const float* positions = nullptr;
    const float* texCoords = nullptr;
    const uint16_t* indices = nullptr;
    int32_t indexCount = 0;
};

// The table LoadVuforiaPlugin fills. The engine keeps the two mesh records it hands the
// plug-in's fill function.
struct VuforiaPluginTable
{
    bool loaded = false;
    // Two 4x4 matrices (column-major): the culling projection, then the view's correction.
    int32_t (*getCullingMatrices)(float projection[16], float viewCorrection[16]) = nullptr;
    // Distortion set-up: preparation (0 refuses), its second step, the fill of both eyes'
    // records, the closing step; the follow-up after the engine has read one eye.
    int32_t (*prepareDistortion)(int32_t columns, int32_t rows) = nullptr;
    void (*setUpDistortion)() = nullptr;
    void (*fillDistortionMeshes)(VuforiaDistortionMeshRecord* left, VuforiaDistortionMeshRecord* right) = nullptr;
    void (*closeDistortion)() = nullptr;
    void (*afterDistortionRead)() = nullptr;
    std::unique_ptr<VuforiaDistortionMeshRecord> meshes[2];
};

// The process's table (empty until the Vuforia start-up loads it).
VuforiaPluginTable& GetVuforiaPluginTable();
// The Vuforia device's start-up step: the integration class fills the table; false, with
// "VRVuforia: Loading Vuforia Plugin failed.", when it is not linked or cannot load.
bool LoadVuforiaPluginTable();

// The view matrix becomes the plug-in's correction times it; the projection is the plug-in's.
int32_t VuforiaGetCullingMatrices(float view[16], float projection[16]);
// Writes rows x columns vertices of the eye's mesh (eye 0 the left, any other the right):
// positions mapped to 0..1 (x and y; z dropped), texture coordinates as given, and, past five
// indices, the index groups of six widened to 32 bits. Nothing is written without the mesh.
int32_t VuforiaFillDistortionMesh(int32_t eye, int32_t columns, int32_t rows, float* positions, float* texCoords,
                                  uint32_t* indices);
int32_t VuforiaCreateDistortionMeshes(int32_t columns, int32_t rows);
void VuforiaFreeDistortionMeshes();
