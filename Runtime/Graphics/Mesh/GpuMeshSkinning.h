#pragma once
// Skinning through the device's compute kernels (GfxDevice::SkinOnGPU) for skinned mesh
// renderers: the vertices (after their blend shapes), the bone weights and the pose matrices go
// into compute buffers, the device's skinning kernel writes the deformed vertices, and they
// are read back into the caller's streams (the mesh copy the renderer draws). One, two or four
// bones per vertex; the variable-count form stays on the processor.
//
// Threading: main thread (the thread whose device runs the kernels).

struct SkinMeshInfo;
struct SkinVertexStreams;
struct SkinVertexOutput;

// The bundle asks for it (boot.config "gpu-skinning" set to "1"), the current device runs
// compute kernels and the built-in skinning shader is there.
bool CanSkinMeshesOnGPU();
// False, nothing written, for a form the kernels do not take, missing weights or a device
// buffer that cannot be made or read back.
bool SkinVerticesOnGPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out);
