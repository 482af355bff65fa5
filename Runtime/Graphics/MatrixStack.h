#pragma once
// MatrixStack and the immediate-mode drawing entries of the managed GL class.
//
// Storage: a MatrixStack is 16 fixed slots and a depth (1 when new, identity in slot 0).
// The process keeps one stack each for the device's world, view and projection matrices
// and six for the stereo matrices (two eyes times the projection, view and
// world-to-camera kinds), living for the whole process: unbalanced pushes and pops
// persist across frames.
//
// Threading: main thread only; the stacks are unguarded.
//
// Failure: overflow and underflow log an error and leave the stack unchanged.

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class MatrixStack
{
  public:
    enum
    {
        kStackDepth = 16
    };

    MatrixStack();

    // Saves `matrix` into the current top slot; the depth rises by one.
    void Push(const Matrix4x4f& matrix);
    void Pop();
    Matrix4x4f& GetTop() { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }
    // Back to depth 1 with the identity (process-wide stacks between tests).
    void Reset();

  private:
    Matrix4x4f m_Matrices[kStackDepth];
    int32_t m_Depth;
};

// The process-wide stacks: 0 world, 1 view, 2 projection.
MatrixStack& GetMatrixStack(int which);
MatrixStack& GetStereoMatrixStack(int eye, int kindIndex);
void ResetMatrixStacks();

// Saves the device's view, world and projection matrices (and, in single-pass stereo,
// each eye's projection, view and world-to-camera matrices). Projections are saved as they
// were given, not in the device's clip space, since popping sets them back through the
// setters that convert them.
void GLPushMatrix();
// Restores them from the stacks; a pop that fails still restores what the top holds.
void GLPopMatrix();
// Orthographic projection over 0..1 (near -1, far 100) and an identity view.
void GLLoadOrtho();
// Starts immediate drawing for a GL primitive mode (1 lines, 2 line strip, 4 triangles,
// 5 triangle strip, 7 quads) with the vertex channels of the material pass scripts applied
// last (Shader::GetScriptingSetPassChannels); false (nothing started) for any other mode.
bool GLBegin(int mode);
void GLEnd();
