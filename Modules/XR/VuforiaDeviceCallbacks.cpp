/*
 * Answers culling and distortion requests from one process-wide table of plug-in functions.
 * Loading fills the table and sets its loaded flag, which the culling, creation and fill calls
 * check first. Creation lets the plug-in fill one record per eye, and filling then copies an eye's
 * record into the caller's arrays until the records are freed.
 */
#include "Modules/XR/VuforiaDeviceCallbacks.h"

#include "Modules/XR/VRPluginHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

VuforiaPluginTable& GetVuforiaPluginTable()
{
    static VuforiaPluginTable table;
    return table;
}

bool LoadVuforiaPluginTable()
{
    VuforiaPluginTable& table = GetVuforiaPluginTable();
    // The class gets the table as an untyped pointer; the flag is set from its answer afterwards,
    // whatever it wrote there.
    table.loaded = LoadVuforiaPlugin(&table, "VuforiaWrapper");
    if (!table.loaded)
        ErrorString("VRVuforia: Loading Vuforia Plugin failed.");
    return table.loaded;
}

int32_t VuforiaGetCullingMatrices(float view[16], float projection[16])
{
    VuforiaPluginTable& table = GetVuforiaPluginTable();
    if (!table.loaded || table.getCullingMatrices == nullptr)
        return 0;
    // Received in locals, so a plug-in that answers 0 leaves the caller's matrices untouched.
    float first[16];
    float second[16];
    if (table.getCullingMatrices(first, second) == 0)
        return 0;
    std::memcpy(projection, first, sizeof(first));
    Matrix4x4f correction, current;
    std::memcpy(correction.m_Data, second, sizeof(second));
    std::memcpy(current.m_Data, view, sizeof(current.m_Data));
    // The correction stands on the left, so it applies after the view: a scale of 2 doubles a view
    // translation of 3 to 6.
    const Matrix4x4f corrected = correction * current;
    std::memcpy(view, corrected.m_Data, sizeof(corrected.m_Data));
    return 1;
}

int32_t VuforiaFillDistortionMesh(int32_t eye, int32_t columns, int32_t rows, float* positions, float* texCoords,
                                  uint32_t* indices)
{
    VuforiaPluginTable& table = GetVuforiaPluginTable();
    if (!table.loaded)
        return 0;
    const VuforiaDistortionMeshRecord* mesh = table.meshes[eye == 0 ? 0 : 1].get();
    if (mesh == nullptr)
        return 1;
    // Widened before multiplying, so large counts do not overflow 32 bits. The record holds no
    // vertex count, so columns and rows must match those the mesh was created with.
    const int64_t vertices = columns > 0 && rows > 0 ? int64_t(columns) * int64_t(rows) : 0;
    for (int64_t v = 0; v < vertices && mesh->positions != nullptr && mesh->texCoords != nullptr; ++v)
    {
        texCoords[v * 2 + 0] = mesh->texCoords[v * 2 + 0];
        texCoords[v * 2 + 1] = mesh->texCoords[v * 2 + 1];
        // Reads three floats per vertex but writes two, mapping -1, 0 and 1 to 0, 0.5 and 1.
        positions[v * 2 + 0] = mesh->positions[v * 3 + 0] * 0.5f + 0.5f;
        positions[v * 2 + 1] = mesh->positions[v * 3 + 1] * 0.5f + 0.5f;
    }
    if (mesh->indexCount > 5 && mesh->indices != nullptr)
    {
        // Integer division drops an incomplete group: 7 indices give one group, so 6 are copied.
        const int32_t groups = mesh->indexCount / 6;
        for (int32_t i = 0; i < groups * 6; ++i)
            indices[i] = mesh->indices[i];
    }
    if (table.afterDistortionRead != nullptr)
        table.afterDistortionRead();
    return 1;
}

void VuforiaFreeDistortionMeshes()
{
    VuforiaPluginTable& table = GetVuforiaPluginTable();
    for (std::unique_ptr<VuforiaDistortionMeshRecord>& mesh : table.meshes)
        mesh.reset();
}

int32_t VuforiaCreateDistortionMeshes(int32_t columns, int32_t rows)
{
    VuforiaPluginTable& table = GetVuforiaPluginTable();
    if (!table.loaded || table.prepareDistortion == nullptr)
        return 0;
    if (table.prepareDistortion(columns, rows) == 0)
        return 0;
    if (table.setUpDistortion != nullptr)
        table.setUpDistortion();
    // Reached only once the plug-in has accepted, so a refusal keeps the earlier meshes.
    VuforiaFreeDistortionMeshes();
    table.meshes[0] = std::make_unique<VuforiaDistortionMeshRecord>();
    table.meshes[1] = std::make_unique<VuforiaDistortionMeshRecord>();
    if (table.fillDistortionMeshes != nullptr)
        table.fillDistortionMeshes(table.meshes[0].get(), table.meshes[1].get());
    if (table.closeDistortion != nullptr)
        table.closeDistortion();
    return 1;
}
