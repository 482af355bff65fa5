/*
 * Cuts a sprite into border and middle cells along each axis, combines them into sections and
 * turns the sections into quads. A first pass counts the quads and sizes the target, and a job
 * then fills it from the same record of sections, texture rectangle and target. Both passes take
 * their tile counts from SectionTileCounts, so a change to the tile arithmetic has to keep the
 * counted and the written quads equal. Areas that yield no quads or too many are finished at once
 * as a single quad, and the record's null target then stops any job from being scheduled.
 */
#include "Runtime/2D/SpriteTiling/SpriteTiling.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // A stretch of one axis, measured from the low end both in the sprite (texture) and in the
    // drawn area (geometry). The number is its place before empty cells were dropped, 0 to 2, so
    // it can differ from its array index.
    struct AxisCell
    {
        float texturePosition;
        float textureSize;
        float geometryPosition;
        float geometrySize;
        int number;
    };

    // The emitted cells of one axis (left/bottom border, middle, right/top border).
    int CutAxis(float low, float high, float drawSize, float spriteSize, AxisCell* out)
    {
        const float size = std::fabs(drawSize);
        // Borders that do not fit share the area in proportion: two borders of 0.1 in an area of
        // 0.1 give 0.1 / 0.2 = 0.5, so 0.05 each.
        const float scale = low + high > size ? size / (low + high) : 1.0f;
        // Pairs of texture size and geometry size. The scale leaves the texture side alone, so a
        // squeezed border still shows its whole strip of pixels.
        const float cells[3][2] = {
            {low, scale * low}, {spriteSize - low - high, size - (low + high)}, {high, scale * high}};
        float textureRunning = 0.0f, geometryRunning = 0.0f;
        int count = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float textureSize = cells[i][0], geometrySize = cells[i][1];
            // SectionTileCounts divides by the texture size and relies on empty cells being left
            // out here.
            if (textureSize > 0.0f && geometrySize > 0.0f)
                out[count++] = {textureRunning, textureSize, geometryRunning, geometrySize, i};
            // A dropped cell still moves the positions by its positive extent: in a 0.64 sprite
            // with 0.1 borders the right border is read from 0.54 even if the middle has no room.
            // The clamp keeps a negative middle from pulling the right border back over the left
            // one.
            textureRunning += std::max(textureSize, 0.0f);
            geometryRunning += std::max(geometrySize, 0.0f);
        }
        return count;
    }

    // Tiles of one axis of a tiled section.
    float AdaptiveCount(float n, float textureSize, float threshold)
    {
        // With texture size 1 and threshold 0.5, 2.4 leaves 0.4 and stays at 2 tiles, while 2.6
        // becomes 3. The minimum of 1 keeps 0.3 from giving no tile at all, and the job from
        // dividing by zero when it stretches the tiles.
        const float whole = std::floor(n);
        return std::max(1.0f, n - whole > textureSize * threshold ? whole + 1.0f : whole);
    }

    float ContinuousCount(float n)
    {
        const float whole = std::floor(n);
        return n - whole > 0.0f ? whole + 1.0f : whole;
    }

    // The last flag matters for continuous tiling alone. Counting sets it to reserve a full quad
    // for a cut tile, so 2.27 becomes 3; the job leaves it off because it needs the 0.27 to know
    // where to cut.
    Vector2f SectionTileCounts(const TilingSection& section, int32_t drawMode, bool adaptive, float threshold,
                               bool wholeTiles)
    {
        if (drawMode != kSpriteDrawModeTiled)
            return Vector2f(1.0f, 1.0f);
        const float nx = section.geometrySize.x / section.textureSize.x;
        const float ny = section.geometrySize.y / section.textureSize.y;
        if (adaptive)
            return Vector2f(AdaptiveCount(nx, section.textureSize.x, threshold),
                            AdaptiveCount(ny, section.textureSize.y, threshold));
        return wholeTiles ? Vector2f(ContinuousCount(nx), ContinuousCount(ny)) : Vector2f(nx, ny);
    }

} // namespace

Vector2f GetTilingSectionTileCounts(const TilingSection& section, int32_t drawMode, bool adaptive, float threshold)
{
    return SectionTileCounts(section, drawMode, adaptive, threshold, false);
}

namespace
{
    // Has to run before ChannelPointer and SetSingleSubMesh, which read the layout and vertex
    // count it leaves. The index buffer is sized in bytes, hence the factor 2.
    void ResizeTarget(SharedMeshData& target, uint32_t vertexCount, uint32_t indexCount)
    {
        VertexData& vertices = target.vertexData;
        const uint32_t keep = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
        vertices.Resize(vertexCount, keep, kShaderChannelsAll & ~keep, vertices.GetChannelStreamOrder(),
                        kDefaultChannelFormats);
        target.indexFormat = kIndexFormatUInt16;
        target.indexBuffer.resize_initialized(size_t(indexCount) * 2, 0);
    }

    void SetSingleSubMesh(SharedMeshData& target, uint32_t indexCount)
    {
        SubMesh subMesh;
        subMesh.indexCount = indexCount;
        subMesh.topology = kPrimitiveTriangles;
        subMesh.vertexCount = target.vertexData.GetVertexCount();
        target.subMeshes.clear();
        target.subMeshes.push_back(subMesh);
    }

    // Where a channel's values start and how far apart they are.
    uint8_t* ChannelPointer(VertexData& data, int channel, uint32_t& stride)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        const VertexStream& stream = data.GetStream(info.stream);
        stride = stream.stride;
        return data.GetDataPtr() + stream.offset + info.offset;
    }

    // Corners go lower-left, lower-right, upper-right, upper-left, and both triangles wind
    // clockwise with y up. The limit of 65534 vertices in PrepareSpriteTiling is what lets the
    // vertex numbers fit in 16 bits.
    void WriteQuad(uint8_t* positions, uint32_t positionStride, uint8_t* uvs, uint32_t uvStride, uint16_t* indices,
                   uint32_t first, const float (&x)[2], const float (&y)[2], const float (&u)[2], const float (&v)[2])
    {
        const float corners[4][4] = {
            {x[0], y[0], u[0], v[0]}, {x[1], y[0], u[1], v[0]}, {x[1], y[1], u[1], v[1]}, {x[0], y[1], u[0], v[1]}};
        for (int k = 0; k < 4; ++k)
        {
            const float position[3] = {corners[k][0], corners[k][1], 0.0f};
            const float uv[2] = {corners[k][2], corners[k][3]};
            std::memcpy(positions + size_t(first + k) * positionStride, position, sizeof(position));
            std::memcpy(uvs + size_t(first + k) * uvStride, uv, sizeof(uv));
        }
        const uint16_t b = uint16_t(first);
        const uint16_t quad[6] = {b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)};
        std::memcpy(indices, quad, sizeof(quad));
    }

    // Owns the copied record as well as the target reference, so each path through the loop has to
    // end at the two releases at the bottom.
    void SpriteTilingJob(void* userData)
    {
        SpriteTilingData* data = static_cast<SpriteTilingData*>(userData);
        SharedMeshData& target = *data->target;
        uint32_t positionStride = 0, uvStride = 0;
        uint8_t* positions = ChannelPointer(target.vertexData, kShaderChannelVertex, positionStride);
        uint8_t* uvs = ChannelPointer(target.vertexData, kShaderChannelTexCoord0, uvStride);
        uint16_t* indices = reinterpret_cast<uint16_t*>(target.indexBuffer.data());
        const float vertexCapacity = float(target.vertexData.GetVertexCount());
        const float indexCapacity = float(target.indexBuffer.size() / 2);
        uint32_t m = 0, i = 0;
        const float* uvRect = data->uvRect;
        for (int32_t s = 0; s < data->sectionCount; ++s)
        {
            const TilingSection& section = data->sections[s];
            const Vector2f counts =
                SectionTileCounts(section, data->drawMode, data->adaptive, data->adaptiveThreshold, false);
            // Adaptive tiles stretch to fill the section exactly: 2.6 units in 3 tiles gives about
            // 0.867 each. Continuous tiles keep the sprite's size and the last one is cut. In
            // sliced mode the single tile is the whole section.
            Vector2f tile = section.geometrySize;
            if (data->drawMode == kSpriteDrawModeTiled)
                tile = data->adaptive ? Vector2f(section.geometrySize.x / counts.x, section.geometrySize.y / counts.y)
                                      : section.textureSize;
            // Partial tiles count whole: each still takes a quad.
            const float quads = std::ceil(counts.x) * std::ceil(counts.y);
            // Tested before any quad of the section is written, so a record scheduled with a
            // different draw mode than it was counted with cannot run past the buffers. Floats
            // keep huge counts from wrapping round.
            if (float(m) + 4.0f * quads > vertexCapacity || float(i) + 6.0f * quads > indexCapacity)
            {
                ErrorStringFormat("Only allocated %d,%d but needs %d, %d for Sprite tiling generation",
                                  int(vertexCapacity), int(indexCapacity), int(float(m) + 4.0f * quads),
                                  int(float(i) + 6.0f * quads));
                break;
            }
            if (counts.y <= 0.0f)
                continue;
            // Interpolates the section's edges within uvRect. For a sprite packed flipped the
            // differences are negative, and the section flips along without a special case.
            const float su0 = uvRect[0] + section.texturePosition.x / data->spriteSize.x * (uvRect[2] - uvRect[0]);
            const float sv0 = uvRect[1] + section.texturePosition.y / data->spriteSize.y * (uvRect[3] - uvRect[1]);
            const float su1 = uvRect[0] + (section.texturePosition.x + section.textureSize.x) / data->spriteSize.x *
                                              (uvRect[2] - uvRect[0]);
            const float sv1 = uvRect[1] + (section.texturePosition.y + section.textureSize.y) / data->spriteSize.y *
                                              (uvRect[3] - uvRect[1]);
            for (int r = 0; float(r) < counts.y; ++r)
            {
                const float fy = counts.y - float(r) > 1.0f ? 1.0f : (data->adaptive ? 1.0f : counts.y - float(r));
                const float vTop = sv1 * fy + sv0 * (1.0f - fy);
                for (int c = 0; float(c) < counts.x; ++c)
                {
                    const float fx = counts.x - float(c) > 1.0f ? 1.0f : (data->adaptive ? 1.0f : counts.x - float(c));
                    // Texture and geometry are cut by the same fraction, so pixels keep their
                    // size: 0.44 wide tiles over 1 unit give the third column fx = 0.27, a width
                    // of 0.12 and the first 27% of the texture.
                    const float uRight = su1 * fx + su0 * (1.0f - fx);
                    const float x[2] = {section.geometryPosition.x + float(c) * tile.x,
                                        section.geometryPosition.x + (float(c) + fx) * tile.x};
                    const float y[2] = {section.geometryPosition.y + float(r) * tile.y,
                                        section.geometryPosition.y + (float(r) + fy) * tile.y};
                    const float u[2] = {su0, uRight};
                    const float v[2] = {sv0, vTop};
                    WriteQuad(positions, positionStride, uvs, uvStride, indices + i, m, x, y, u, v);
                    m += 4;
                    i += 6;
                }
            }
        }
        target.Release();
        KOLVI_FREE(kMemTempJobAlloc, data);
    }
} // namespace

// The array needs room for nine entries. They are packed without gaps, bottom row first, while
// index keeps the place in the full grid: with the middle column dropped the indices are 0, 2, 3,
// 5, 6, 8.
void CalculateTilingSections(const float borders[4], const Vector2f& origin, const Vector2f& drawSize,
                             const Vector2f& spriteSize, TilingSection* sections, int32_t& sectionCount)
{
    AxisCell columns[3], rows[3];
    const int columnCount = CutAxis(borders[0], borders[2], drawSize.x, spriteSize.x, columns);
    const int rowCount = CutAxis(borders[1], borders[3], drawSize.y, spriteSize.y, rows);
    // A negative size puts the area on the low side of the origin, so the start moves down by that
    // size: -2 at origin 0 covers -2 to 0. The cells keep their left-to-right order, which leaves
    // the texture unmirrored.
    const Vector2f flip(drawSize.x < 0.0f ? drawSize.x : 0.0f, drawSize.y < 0.0f ? drawSize.y : 0.0f);
    sectionCount = 0;
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
        {
            TilingSection& section = sections[sectionCount++];
            section.index = columns[c].number + 3 * rows[r].number;
            section.texturePosition = Vector2f(columns[c].texturePosition, rows[r].texturePosition);
            section.textureSize = Vector2f(columns[c].textureSize, rows[r].textureSize);
            section.geometryPosition =
                Vector2f(origin.x + columns[c].geometryPosition + flip.x, origin.y + rows[r].geometryPosition + flip.y);
            section.geometrySize = Vector2f(columns[c].geometrySize, rows[r].geometrySize);
        }
}

void CountTilingGeometry(float adaptiveThreshold, int32_t drawMode, bool adaptive, const TilingSection* sections,
                         int32_t sectionCount, uint32_t& vertexCount, uint32_t& indexCount)
{
    float vertices = 0.0f, indices = 0.0f;
    for (int32_t s = 0; s < sectionCount; ++s)
    {
        const Vector2f counts = SectionTileCounts(sections[s], drawMode, adaptive, adaptiveThreshold, true);
        const float quads = counts.x * counts.y;
        // Accumulated in float and truncated after each section; absurd sizes saturate.
        vertices = std::trunc(std::min(vertices + 4.0f * quads, 4294967040.0f));
        indices = std::trunc(std::min(indices + 6.0f * quads, 4294967040.0f));
    }
    // The cap in the loop is the largest float below 2^32, which keeps these conversions in range.
    vertexCount = uint32_t(vertices);
    indexCount = uint32_t(indices);
}

// On true the target is sized but its quads are still to be written by the job. On false the mesh
// is complete, the reference is released and data.target is null. The draw mode is used for
// counting but not stored, so the same one has to be passed to ScheduleSpriteTilingJob.
bool PrepareSpriteTiling(SharedMeshData* target, const Vector2f& drawSize, int32_t drawMode, bool adaptive,
                         const Sprite& sprite, SpriteTilingData& data, float adaptiveThreshold)
{
    const float k = 1.0f / sprite.GetPixelsToUnits();
    const Vector4f& border = sprite.GetBorder();
    const float borders[4] = {border.x * k, border.y * k, border.z * k, border.w * k};
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    data.spriteSize = Vector2f(rect.width * k, rect.height * k);
    // Places the pivot at local zero: pivot 0.5 and width 2 start the area at -1. An empty
    // rectangle would otherwise divide by zero.
    const Vector2f origin(rect.width != 0.0f ? -(rect.width * pivot.x * drawSize.x) / rect.width : 0.0f,
                          rect.height != 0.0f ? -(rect.height * pivot.y * drawSize.y) / rect.height : 0.0f);
    CalculateTilingSections(borders, origin, drawSize, data.spriteSize, data.sections, data.sectionCount);
    data.adaptiveThreshold = adaptiveThreshold;
    data.adaptive = adaptive;
    uint32_t vertexCount = 0, indexCount = 0;
    CountTilingGeometry(adaptiveThreshold, drawMode, adaptive, data.sections, data.sectionCount, vertexCount,
                        indexCount);

    // The sprite rectangle's lower-left and upper-right corners in texture coordinates, mapped
    // as the sprite's own mesh is: a sprite packed flipped gets a flipped rectangle.
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.texture;
    const Vector2f texel = texture != nullptr ? texture->GetTexelSize() : Vector2f(1.0f, 1.0f);
    // Taken at the sprite's natural size, not at drawSize, because the texture mapping belongs to
    // the unstretched sprite. Each corner fills one (u, v) pair of uvRect.
    const Vector3f spriteCorners[2] = {
        Vector3f(-pivot.x * rect.width * k, -pivot.y * rect.height * k, 0.0f),
        Vector3f((rect.width - rect.width * pivot.x) * k, (rect.height - rect.height * pivot.y) * k, 0.0f)};
    float uvRect[4] = {};
    GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uvRect), 2 * sizeof(float),
                      reinterpret_cast<const uint8_t*>(spriteCorners), sizeof(Vector3f), 2, texel, pivot, rect,
                      rd.uvTransform, rd.textureRect, rd.downscaleMultiplier, rd.textureRectOffset,
                      rd.GetPackingRotation());

    // With four vertices and six indices per quad the vertex limit is met first: 16383 quads take
    // 65532 vertices but just 98298 indices.
    if (vertexCount >= 1 && vertexCount <= 65534 && indexCount >= 1 && indexCount <= 196604)
    {
        std::memcpy(data.uvRect, uvRect, sizeof(uvRect));
        data.target = target;
        ResizeTarget(*target, vertexCount, indexCount);
        return true;
    }
    if (vertexCount != 0 && indexCount != 0)
        // Log readers know this message by its source file, named without the extension.
        PostFormattedLogEntry("Runtime/2D/SpriteTiling/SpriteTiling", __LINE__, kLogMessageFlagError, 0,
                              "Cannot generate 9 slice most likely because the size is too big. Requires %d vertices "
                              "and %d indices",
                              int(vertexCount), int(indexCount));
    ResizeTarget(*target, 4, 6);
    uint32_t positionStride = 0, uvStride = 0;
    uint8_t* positions = ChannelPointer(target->vertexData, kShaderChannelVertex, positionStride);
    uint8_t* uvs = ChannelPointer(target->vertexData, kShaderChannelTexCoord0, uvStride);
    // Goes lower-left, upper-left, upper-right, lower-right for positive sizes, unlike WriteQuad,
    // so the index pattern below differs while the winding stays the same.
    const float corners[4][4] = {{origin.x, origin.y, uvRect[0], uvRect[1]},
                                 {origin.x, origin.y + drawSize.y, uvRect[0], uvRect[3]},
                                 {origin.x + drawSize.x, origin.y + drawSize.y, uvRect[2], uvRect[3]},
                                 {origin.x + drawSize.x, origin.y, uvRect[2], uvRect[1]}};
    for (int v = 0; v < 4; ++v)
    {
        const float position[3] = {corners[v][0], corners[v][1], 0.0f};
        std::memcpy(positions + size_t(v) * positionStride, position, sizeof(position));
        std::memcpy(uvs + size_t(v) * uvStride, &corners[v][2], 2 * sizeof(float));
    }
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(target->indexBuffer.data(), quad, sizeof(quad));
    SetSingleSubMesh(*target, 6);
    data.target = nullptr;
    target->Release();
    return false;
}

// The record is copied for the job, so the caller's may go out of scope right away. With a null
// target nothing is scheduled and the fence is left as it was.
bool ScheduleSpriteTilingJob(JobFence& fence, int32_t drawMode, const SpriteTilingData& data)
{
    if (data.target == nullptr)
        return false;
    SpriteTilingData* job =
        static_cast<SpriteTilingData*>(KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteTilingData), 16));
    *job = data;
    job->drawMode = drawMode;
    SharedMeshData& target = *data.target;
    // Done before scheduling, because from then on the job may be writing to the target or may
    // already have released it.
    SetSingleSubMesh(target, uint32_t(target.indexBuffer.size() / target.GetIndexSize()));
    ScheduleJob(fence, &SpriteTilingJob, job);
    return true;
}
