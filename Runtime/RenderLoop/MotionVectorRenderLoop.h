#pragma once
// The motion-vector step of a camera render, after its opaque geometry: a full-screen pass
// writes the motion the camera alone causes into the camera's motion-vector texture (two
// half floats: the screen-space motion since the last frame, in texture coordinates), then
// every opaque object that moved in this frame (or asks to) draws its own motion over it.
// The texture is published as "_CameraMotionVectorsTexture" and this frame's
// view-projection becomes the camera's previous one for the next frame.
//
// Threading: main thread, inside the camera render; the draws run as render jobs through
// the graphics device.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"

#include <cstdint>

class Camera;
struct CameraStereoEyes;

// A renderer's motion-vector mode (its flags' bits 10-11).
enum MotionVectorGenerationMode : uint32_t
{
    kMotionVectorsCameraOnly = 0,
    kMotionVectorsPerObject = 1,
    kMotionVectorsForceNoMotion = 2,
};

// Whether an object draws its own motion: never for camera-only renderers; always with
// last-position data; when its transform changed in this frame and its matrix moved by more
// than 1e-5 in some element; otherwise only when its shader has a motion-vector pass or it
// forces no motion.
bool ObjectDrawsMotionVectors(uint32_t rendererFlags, bool transformChangedThisFrame, const Matrix4x4f& world,
                              const Matrix4x4f& previousWorld, bool shaderHasMotionPass);

// The draw order: sorting key, render queue, the top byte of the sort distance ascending;
// instancing key, sort distance and canvas batch order descending; list position ascending.
bool CompareMotionVectorObjects(const RenderObjectData& a, const RenderObjectData& b, uint16_t canvasOrderA,
                                uint16_t canvasOrderB, uint32_t positionA, uint32_t positionB);

// How the records go to render jobs: one job per worker thread (one below two workers), at
// least 128 records a job, so fewer jobs run when the records run out.
struct MotionVectorJobSlices
{
    int jobCount = 0;
    int perJob = 0;
};
MotionVectorJobSlices SliceMotionVectorJobs(int records, int workerThreads);

// The built-in motion-vector shader is set, resolves and runs here, and the device renders
// two-channel half floats.
bool MotionVectorsSupported();

// The camera's non-jittered projection in the device's clip space times its view; for eye 0
// or 1 while the camera draws both eyes in one pass, that eye's projection and view (eye by
// eye the camera holds the eye's own matrices). Eye 2 is mono.
Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera, int eye = 2);

// The view-projections of one motion pass: last frame's (the camera keeps one per eye and one
// for mono) and this frame's non-jittered ones, which the pass stores back for the next frame.
// Both eyes in single-pass stereo, the device's current eye while the camera draws its eyes
// one at a time, else mono (the first entry).
struct MotionVectorMatrices
{
    enum Eyes
    {
        kMono,
        kCurrentEye,
        kBothEyes,
    };
    Eyes eyes = kMono;
    int eye = 2;
    Matrix4x4f previous[2];
    Matrix4x4f nonJittered[2];
};
// `singlePassEyes`: both eyes' matrices when the camera draws them in one pass (else null);
// `eyeByEye`: the camera draws its eyes one at a time, `currentEye` being drawn.
MotionVectorMatrices ChooseMotionVectorMatrices(Camera& camera, const CameraStereoEyes* singlePassEyes, bool eyeByEye,
                                                int currentEye);
void StoreMotionVectorMatrices(Camera& camera, const MotionVectorMatrices& matrices);

// The whole step; nothing unless the camera's depth texture mode asks for depth and motion
// vectors and the step is supported.
void RenderMotionVectors(RenderLoopContext& context);
