/*
 * Turns each particle's age or speed into a position along a texture sheet, and keeps the settings
 * that steer it. ComputeSheetPositions picks one of three kernels by timeMode; each works out how
 * far the particle has advanced and hands that to SheetPositionAt, which adds the start frame,
 * keeps the fraction and, for single-row grids, squeezes it into one row. Transfer repairs most
 * stored values as it reads them, but the row index waits for CheckConsistency. In sprite-list
 * mode BuildSpriteFrameTable must run before GetFrameCount for the count to match the table, since
 * unusable entries are dropped.
 */
#include "Modules/ParticleSystem/UVModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
    // Each offset is paired with the particle's own seed, so one seed gives separate random values
    // for curve, start frame, row and mesh, the same on every call. Changing an offset changes
    // what existing seeds produce.
    constexpr uint32_t kFrameOverTimeOffset = 0x13740583u;
    constexpr uint32_t kStartFrameOffset = 0x56B3DBB0u;
    constexpr uint32_t kRandomRowOffset = 0xAF502044u;
    constexpr uint32_t kMeshIndexOffset = 0xBC524E5Fu;

    // v - floor(v), the floor taken through a truncation to 32-bit integers that saturates:
    // in [0, 1) over the integer range; beyond it the saturated part is taken off (the sheet's
    // readers clamp to its last frame).
    float SheetFraction(float v)
    {
        // Only a NaN differs from itself; it is returned here because converting it to an integer
        // is undefined.
        if (!(v == v))
            return v;
        // The bounds are tested first because converting an out-of-range float to int32_t is
        // undefined.
        const int32_t whole = v >= 2147483647.0f    ? std::numeric_limits<int32_t>::max()
                              : v <= -2147483648.0f ? std::numeric_limits<int32_t>::min()
                                                    : int32_t(v);
        float t = float(whole);
        // Truncation rounds toward zero, so negative fractions need one more step down: -0.25
        // truncates to 0, t becomes -1 and the result is 0.75.
        if (t > v)
            t -= 1.0f;
        return v - t;
    }

    template <class TransferFunction> void TransferPositiveFloat(float& v, const char* name, TransferFunction& t)
    {
        TransferStoredFloat(v, name, t);
        // The negated comparison is also true for a NaN, so one that is still in v becomes 0.0001
        // instead of passing through std::min.
        v = !(v >= 0.0001f) ? 0.0001f : std::min(v, 100000.0f);
    }

    template <class TransferFunction> void TransferPositiveInt(int32_t& v, const char* name, TransferFunction& t)
    {
        t.Transfer(v, name);
        // Tile counts are divisors in the frame-rate and row arithmetic, so neither may be 0.
        if (v < 1)
            v = 1;
    }

    template <class TransferFunction, class Enum>
    void TransferSheetEnum(Enum& value, const char* name, int32_t highest, TransferFunction& t)
    {
        // The transfer works on an unclamped integer copy and the member is clamped afterwards:
        // with highest 1, a stored 5 becomes 1 and a stored -3 becomes 0.
        int32_t stored = int32_t(value);
        t.Transfer(stored, name);
        value = Enum(std::clamp(stored, int32_t(0), highest));
    }

    // Needs meshCount of at least 1, for the modulo and for the clamp's upper bound;
    // SheetPositionAt checks this before calling. The random pick expands the seed into four words
    // and takes one xorshift step, so a particle keeps its mesh without storing it.
    uint32_t ComputeParticleMeshIndices(uint32_t meshCount, uint32_t seed, int32_t stored)
    {
        const uint32_t x = seed + kMeshIndexOffset;
        const uint32_t y = 1812433253u * x + 1u;
        const uint32_t z = 1812433253u * y + 1u;
        const uint32_t w = 1812433253u * z + 1u;
        const uint32_t t = x ^ (x << 11);
        const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
        // -1 means no stored choice. Any other value wins over the random pick and is clamped:
        // with 3 meshes, 7 gives mesh 2 and -5 gives mesh 0.
        if (stored != -1)
            return uint32_t(std::clamp<int64_t>(stored, 0, int64_t(meshCount) - 1));
        return r % meshCount;
    }
} // namespace

UVModule::UVModule(MemLabelId label) : ParticleSystemModule(label), frameOverTime(label), startFrame(label)
{
    ResetToDefaults();
}

void UVModule::ResetToDefaults()
{
    enabled = false;
    mode = SheetMode::Grid;
    timeMode = SheetTimeMode::Lifetime;
    fps = 30.0f;
    // Just under 1, so the end of life stays on the last frame: 0.9999 × 4 tiles is frame 3, while
    // a full 1 would wrap to frame 0.
    frameOverTime.Reset(MinMaxCurveMode::Curve, 0.9999f);
    startFrame.Reset(MinMaxCurveMode::Constant, 0.0f);
    speedRange = Vector2f(0.0f, 1.0f);
    tilesX = tilesY = 1;
    animationType = SheetAnimationType::WholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    rowMode = SheetRowMode::RandomRow;
    // One slot: the list's first sprite stays, a new slot is empty.
    sprites.resize(1);
    flipU = flipV = 0.0f;
}

void UVModule::CheckConsistency()
{
    // Relies on tilesY being at least 1, which Transfer ensures, so run it after reading.
    rowIndex = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1);
}

template <class TransferFunction> void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(2);
    TransferSheetEnum(mode, "mode", 1, transfer);
    TransferSheetEnum(timeMode, "timeMode", 2, transfer);
    TransferPositiveFloat(fps, "fps", transfer);
    TransferClampedCurve(frameOverTime, "frameOverTime", ClampScalarsToFrameRange, transfer);
    TransferClampedCurve(startFrame, "startFrame", ClampScalarsToFrameRange, transfer);
    // The proxy writes through to speedRange, which is why the clamp after the transfer sees the
    // values just read.
    MathTransfer::Vector2 range{speedRange};
    transfer.Transfer(range, "speedRange", kTransferUsingFlowMappingStyle);
    speedRange = Vector2f(ClampNonNegativeFloat(speedRange.x), ClampNonNegativeFloat(speedRange.y));
    TransferPositiveInt(tilesX, "tilesX", transfer);
    TransferPositiveInt(tilesY, "tilesY", transfer);
    TransferSheetEnum(animationType, "animationType", 1, transfer);
    transfer.Transfer(rowIndex, "rowIndex");
    TransferPositiveFloat(cycles, "cycles", transfer);
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    // Only the safe binary reader can meet version 1 data here. If the old switch is absent, the
    // local's initial true stands and the row is random.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // The older form chose between a random and the custom row.
        bool randomRow = true;
        transfer.Transfer(randomRow, "randomRow");
        rowMode = randomRow ? SheetRowMode::RandomRow : SheetRowMode::CustomRow;
    }
    else
        TransferSheetEnum(rowMode, "rowMode", 2, transfer);
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
}

INSTANTIATE_TEMPLATE_TRANSFER(UVModule)

bool UVModule::AnimatesSheet() const
{
    return enabled && (tilesX >= 2 || tilesY >= 2 || mode == SheetMode::SpriteList);
}

float UVModule::GetFrameCount() const
{
    // Until the table is built the list's size stands in for it. The minimum of 1 keeps the count
    // usable for an empty list.
    if (mode == SheetMode::SpriteList)
        return float(std::max<size_t>(spriteFrames.empty() ? sprites.size() : spriteFrames.size(), 1));
    // Multiplied as floats, since large tile counts would overflow a 32-bit product.
    return float(tilesX) * float(tilesY);
}

Texture2D* UVModule::BuildSpriteFrameTable()
{
    if (!enabled || mode != SheetMode::SpriteList)
        return nullptr;
    spriteFrames.clear();
    const SpriteRenderData* firstData = nullptr;
    const Texture2D* firstTexture = nullptr;
    float firstWidth = -1.0f;
    bool sameTexture = true;
    for (const SpriteData& entry : sprites)
    {
        const Sprite* sprite = dynamic_kolvi_object_cast<Sprite>(static_cast<Object*>(entry.sprite));
        if (sprite == nullptr)
            continue;
        const SpriteRenderData& data = sprite->GetRenderData();
        // Remembered before the texture check, so the returned texture follows the first sprite in
        // the list, textured or not.
        if (firstData == nullptr)
            firstData = &data;
        const Texture2D* texture = data.texture;
        if (texture == nullptr)
        {
            // A sprite without a texture counts as a mismatch, so the remaining frames all become
            // copies of the first one.
            sameTexture = false;
            continue;
        }
        // The rectangle is scaled before it is divided by the texture's size: x 64 and width 128
        // at multiplier 0.5 on a 256-wide texture give u from 0.125 to 0.375.
        const float m = data.downscaleMultiplier;
        const float x = data.textureRect.x * m, y = data.textureRect.y * m;
        const float w = data.textureRect.width * m, h = data.textureRect.height * m;
        // A negative width marks that no textured sprite has been met yet; this one becomes the
        // reference for texture and size.
        if (firstWidth < 0.0f)
        {
            firstTexture = texture;
            firstWidth = w;
        }
        else if (texture != firstTexture)
            sameTexture = false;
        const float W = float(texture->GetDataWidth()), H = float(texture->GetDataHeight());
        SpriteFrame frame;
        frame.uvMin = Vector2f(x / W, y / H);
        frame.uvMax = Vector2f((x + w) / W, (y + h) / H);
        frame.pivotOffset = Vector2f(0.5f - sprite->GetPivot().x, 0.5f - sprite->GetPivot().y);
        // Both axes are divided by the first width, which keeps proportions: after a 64 × 32 first
        // sprite (1, 0.5), a 128 × 64 one gets (2, 1).
        frame.sizeScale = Vector2f(w / firstWidth, h / firstWidth);
        spriteFrames.push_back(frame);
    }
    if (spriteFrames.empty())
    {
        SpriteFrame none;
        none.sizeScale = Vector2f(1.0f, 1.0f);
        spriteFrames.push_back(none);
    }
    else if (!sameTexture)
        std::fill(spriteFrames.begin() + 1, spriteFrames.end(), spriteFrames[0]);
    return firstData != nullptr ? static_cast<Texture2D*>(firstData->texture) : nullptr;
}

void UVModule::ComputeSheetPositions(const ParticleSystemParticles& particles, size_t count, float* out,
                                     int32_t meshCount) const
{
    switch (timeMode)
    {
    case SheetTimeMode::Speed:
        ComputeSheetPositionsBySpeed(particles, count, out, meshCount);
        break;
    case SheetTimeMode::FramesPerSecond:
        ComputeSheetPositionsByFrameRate(particles, count, out, meshCount);
        break;
    // Lifetime lands here, as would any value outside the enum.
    default:
        ComputeSheetPositionsOverLifetime(particles, count, out, meshCount);
        break;
    }
}

void UVModule::ComputeSheetPositionsOverLifetime(const ParticleSystemParticles& particles, size_t count, float* out,
                                                 int32_t meshCount) const
{
    for (size_t i = 0; i < count; ++i)
    {
        const float age = particles.agePercent[i] * 0.01f;
        const float factor =
            frameOverTime.Evaluate(age, ParticleRandom01(particles.randomSeed[i], kFrameOverTimeOffset));
        // More than one cycle wraps in SheetPositionAt: 2 cycles at factor 0.75 advance 1.5, which
        // is position 0.5.
        out[i] = SheetPositionAt(particles, i, cycles * factor, meshCount);
    }
}

void UVModule::ComputeSheetPositionsBySpeed(const ParticleSystemParticles& particles, size_t count, float* out,
                                            int32_t meshCount) const
{
    float speedScale = 0.0f, speedOffset = 0.0f;
    ComputeRangeScaleOffset(speedRange, speedScale, speedOffset);
    // Slightly below cycles, so a speed at the top of the range stays on the last frame instead of
    // wrapping to the first.
    const float rate = cycles * 0.999999f;
    for (size_t i = 0; i < count; ++i)
    {
        const float vx = particles.velocityX[i] + particles.animatedVelocityX[i];
        const float vy = particles.velocityY[i] + particles.animatedVelocityY[i];
        const float vz = particles.velocityZ[i] + particles.animatedVelocityZ[i];
        const float speed = std::sqrt(vx * vx + (vy * vy + vz * vz));
        // The constants come first on purpose: std::max returns its first argument when the second
        // is NaN, so a NaN speed gives factor 0.
        const float factor = std::min(1.0f, std::max(0.0f, speedOffset + speed * speedScale));
        out[i] = SheetPositionAt(particles, i, rate * factor, meshCount);
    }
}

void UVModule::ComputeSheetPositionsByFrameRate(const ParticleSystemParticles& particles, size_t count, float* out,
                                                int32_t meshCount) const
{
    // The tile count in 64 bits: a stored 65536 x 65536 sheet would wrap a 32-bit product to
    // 0 and every position would be a division by zero.
    const float rate = fps / float(int64_t(tilesX) * int64_t(tilesY));
    for (size_t i = 0; i < count; ++i)
    {
        // Age as a share of life over the inverse lifetime gives seconds: 50 percent at 0.5 is 1
        // s. Negative ages count as 0.
        const float seconds = std::max(particles.agePercent[i] * 0.01f / particles.invStartLifetime[i], 0.0f);
        out[i] = SheetPositionAt(particles, i, rate * seconds, meshCount);
    }
}

float UVModule::SheetPositionAt(const ParticleSystemParticles& particles, size_t i, float advance,
                                int32_t meshCount) const
{
    const uint32_t seed = particles.randomSeed[i];
    // Evaluated at time 0 whatever the age, so the start frame holds for the particle's whole
    // life.
    const float start = startFrame.Evaluate(0.0f, ParticleRandom01(seed, kStartFrameOffset));
    const float f = SheetFraction(start + advance);
    if (mode != SheetMode::Grid || animationType != SheetAnimationType::SingleRow)
        return f;
    // One row's share of the sheet, 1 / tilesY.
    const float rowHeight = float(tilesX) * (1.0f / (float(tilesX) * float(tilesY)));
    float rowStart;
    if (rowMode == SheetRowMode::CustomRow)
    {
        // Clamped again here, so a row index that has not been through CheckConsistency still
        // lands on an existing row.
        const float customRow = float(rowIndex < 0 ? 0 : std::min(tilesY - 1, rowIndex));
        rowStart = std::floor(float(tilesY) * (rowHeight * customRow)) * rowHeight;
    }
    else if (rowMode == SheetRowMode::RandomRow)
        rowStart = std::floor(float(tilesY) * ParticleRandom01(seed, kRandomRowOffset)) * rowHeight;
    else
    {
        const uint32_t mesh = meshCount >= 1
                                  ? ComputeParticleMeshIndices(uint32_t(meshCount), seed,
                                                               particles.usesMeshIndex ? particles.meshIndex[i] : -1)
                                  : 0u;
        // Spreads the meshes evenly over the rows: with 4 meshes and 2 rows, meshes 0 and 1 use
        // row 0, 2 and 3 use row 1. Without meshes it is row 0.
        rowStart = meshCount >= 1 ? std::floor(float(tilesY) * (float(mesh) / float(meshCount))) * rowHeight : 0.0f;
    }
    // Interpolates from the row's start to its end: row 1 of a 2 × 2 sheet starts at 0.5, so f of
    // 0.98 gives 0.99, which is frame 3.
    return rowStart + f * ((rowHeight + rowStart) - rowStart);
}
