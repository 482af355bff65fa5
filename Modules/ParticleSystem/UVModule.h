#pragma once
// UVModule: the texture-sheet animation module. It gives every particle a sheet position, a
// float in [0, 1) that says where the particle stands in the sequence of the grid's tiles
// (rows from the top of the texture), from its normalized age (Lifetime), its speed
// (Speed) or its age in seconds (FramesPerSecond), over the whole sheet or one row. The
// renderer turns the position into a frame (position × frame count) and the frame into
// the tile's texture coordinates.
//
// Stored as the particle system's field "UVModule" (version 2). Sprite-list frames are kept
// in the stored data but not drawn: a sprite-list sheet draws the whole texture.
//
// Threading: read by the main thread when the renderer snapshots the particles.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

class ParticleSystemParticles;

enum class SheetMode : int32_t
{
    Grid = 0,
    SpriteList = 1
};

enum class SheetTimeMode : int32_t
{
    Lifetime = 0,
    Speed = 1,
    FramesPerSecond = 2
};

enum class SheetAnimationType : int32_t
{
    WholeSheet = 0,
    SingleRow = 1
};

enum class SheetRowMode : int32_t
{
    CustomRow = 0,
    RandomRow = 1,
    MeshIndexRow = 2
};

// One entry of the stored sprite list.
struct SpriteData
{
    static const char* GetTypeString() { return "SpriteData"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(sprite, "sprite"); }
    PPtr<Object> sprite;
};

class UVModule : public ParticleSystemModule
{
  public:
    explicit UVModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;
    // rowIndex into 0 .. tilesY - 1.
    void CheckConsistency();

    static const char* GetTypeString() { return "UVModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The module gives sheet positions: enabled, with more than one tile or a sprite list.
    bool AnimatesSheet() const;
    // Frames in the sequence: tilesX × tilesY (the sprites' count in sprite-list mode).
    float GetFrameCount() const;
    // The sheet position of each of the first `count` particles into `out`; meshCount is
    // the renderer's (0 for quads), for MeshIndexRow.
    void ComputeSheetPositions(const ParticleSystemParticles& particles, size_t count, float* out,
                               int32_t meshCount) const;

    SheetMode mode = SheetMode::Grid;
    SheetTimeMode timeMode = SheetTimeMode::Lifetime;
    float fps = 30.0f;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    Vector2f speedRange{0.0f, 1.0f};
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    SheetAnimationType animationType = SheetAnimationType::WholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    SheetRowMode rowMode = SheetRowMode::RandomRow;
    std::vector<SpriteData> sprites;
    float flipU = 0.0f;
    float flipV = 0.0f;
};
