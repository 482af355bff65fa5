#pragma once
// Deformation through the device's compute kernels for skinned mesh renderers: the vertices,
// the contributing blend-shape frames of the skin info's weights (GfxDevice::ApplyBlendShape,
// frame by frame in place), the bone weights and the pose matrices go into compute buffers, the
// device's skinning kernel (GfxDevice::SkinOnGPU) writes the deformed vertices, and they are
// read back into the caller's streams (the mesh copy the renderer draws). One, two or four
// bones per vertex; the variable-count form stays on the processor.
//
// Threading: main thread (the thread whose device runs the kernels).

struct SkinMeshInfo;
struct SkinVertexStreams;
struct SkinVertexOutput;

// The bundle asks for it (boot.config "gpu-skinning" set to "1"), the current device runs
// compute kernels and the built-in skinning shader is there.
bool CanSkinMeshesOnGPU();
// Skinning alone. False, nothing written, for a form the kernels do not take, missing weights
// or a device buffer that cannot be made or read back.
bool SkinVerticesOnGPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out);
// The blend shapes, then (skin) the skinning; false, nothing written, as above or when there is
// nothing to do (no skinning and no contributing frame).
bool DeformVerticesOnGPU(const SkinMeshInfo& info, bool skin, const SkinVertexStreams& in, const SkinVertexOutput& out);
