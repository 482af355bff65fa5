#pragma once
// UVModule: the texture-sheet animation module. It gives every particle a sheet position, a
// float in [0, 1) that says where the particle stands in the sequence of the grid's tiles
// (rows from the top of the texture), from its normalized age (Lifetime), its speed
// (Speed) or its age in seconds (FramesPerSecond), over the whole sheet or one row. The
// renderer turns the position into a frame (position × frame count) and the frame into
// the tile's texture coordinates.
//
// In sprite-list mode the frames are the listed sprites instead: before each draw the renderer
// has the module build its frame table (each sprite's rectangle in its texture, pivot and
// size relative to the first sprite) and draws with the sprites' texture.
//
// Stored as the particle system's field "UVModule" (version 2).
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

class Texture2D;

// One frame of a sprite-list sheet.
struct SpriteFrame
{
    // The sprite's rectangle in texture coordinates.
    Vector2f uvMin{0.0f, 0.0f}, uvMax{0.0f, 0.0f};
    // (0.5, 0.5) minus the sprite's normalized pivot.
    Vector2f pivotOffset{0.0f, 0.0f};
    // The sprite's width and height over the width of the first valid sprite.
    Vector2f sizeScale{1.0f, 1.0f};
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
    // Frames in the sequence: tilesX × tilesY (the frame table's count in sprite-list mode).
    float GetFrameCount() const;
    // Rebuilds spriteFrames from the sprite list while enabled in sprite-list mode (the table
    // stays as it was otherwise): null, non-sprite and textureless entries are left out, a
    // list of sprites on different textures shows its first sprite in every frame (one draw
    // has one texture), and a list with no valid sprite gets one empty frame. Returns the
    // texture of the first sprite's render data, the one the sheet draws with (null when
    // none, or outside sprite-list mode). Main thread.
    Texture2D* BuildSpriteFrameTable();
    // The sheet position of each of the first `count` particles into `out`; meshCount is
    // the renderer's (0 for quads), for MeshIndexRow.
    void ComputeSheetPositions(const ParticleSystemParticles& particles, size_t count, float* out,
                               int32_t meshCount) const;
    // The three kernels it picks by timeMode: the frame-over-time curve at the normalized age,
    // the speed's place in speedRange, and the age in seconds at fps over the sheet's frames.
    void ComputeSheetPositionsOverLifetime(const ParticleSystemParticles& particles, size_t count, float* out,
                                           int32_t meshCount) const;
    void ComputeSheetPositionsBySpeed(const ParticleSystemParticles& particles, size_t count, float* out,
                                      int32_t meshCount) const;
    void ComputeSheetPositionsByFrameRate(const ParticleSystemParticles& particles, size_t count, float* out,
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
    // Not stored: built by BuildSpriteFrameTable.
    std::vector<SpriteFrame> spriteFrames;
    float flipU = 0.0f;
    float flipV = 0.0f;

  private:
    // Particle i's sheet position after `advance` frames-worth of the sequence from its start
    // frame: the fraction, placed in its row for single-row sheets.
    float SheetPositionAt(const ParticleSystemParticles& particles, size_t i, float advance, int32_t meshCount) const;
};
