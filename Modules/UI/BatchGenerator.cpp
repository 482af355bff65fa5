/*
 * Turns a canvas's ordered instructions into draw batches and the vertex and index data they draw
 * from. ScheduleCanvasBatchBuild expands the instructions into entries on the calling thread,
 * sizes the buffers and starts two jobs. The first gives the entries depths, sorts them and cuts
 * them into batches and sub-batches; the second waits for it, writes the geometry and frees the
 * shared job data. Mesh data is reference counted on the way, with entries and geometry items
 * holding separate references. The output belongs to the jobs until CompleteCanvasBatchBuild has
 * returned.
 */
#include "Modules/UI/BatchGenerator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace UI
{
    namespace
    {
        struct BatchPropertyNames
        {
            FastPropertyName mainTex{"_MainTex"};
            FastPropertyName mainTexTexelSize{"_MainTex_TexelSize"};
            FastPropertyName alphaTex{"_AlphaTex"};
            FastPropertyName textureSampleAdd{"_TextureSampleAdd"};
            FastPropertyName useClipRect{"_UseClipRect"};
            FastPropertyName clipRect{"_ClipRect"};
        };

        // Equal edges count as empty, so a rectangle of zero width or height is dropped too.
        // UpdateWorldRect explains what z and w hold.
        bool RectIsEmpty(const Vector4f& lo, const Vector4f& hi)
        {
            return lo.x >= hi.x || lo.y >= hi.y || lo.z >= hi.z || lo.w >= hi.w;
        }

        // The tolerance is absolute, not relative. From 16 upward neighbouring floats are about
        // 0.0000019 apart, so for such coordinates the test amounts to equality.
        bool ClipRectsEqual(const Vector4f& a, const Vector4f& b)
        {
            return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f &&
                   std::fabs(a.z - b.z) <= 0.000001f && std::fabs(a.w - b.w) <= 0.000001f;
        }

        // The lookup used when the caller of ExpandInstructions passes no query of its own.
        bool DefaultMaterialExists(int32_t instanceID)
        {
            return Object::IDToPointer(instanceID) != nullptr;
        }

        // Reads of one vertex channel of a mesh; absent when the channel is missing or of a
        // component format this writer does not read.
        struct ChannelReader
        {
            // A null base is the mark of an absent channel, so Present must be checked before At
            // is used.
            const uint8_t* base = nullptr;
            uint32_t stride = 0;
            uint8_t format = 0;
            uint8_t dimension = 0;

            bool Present() const { return base != nullptr; }
            const uint8_t* At(uint32_t vertex) const { return base + size_t(vertex) * stride; }
        };

        // Succeeds only on an exact format match with at least minDimension components; otherwise
        // the reader comes back with its null base. Callers use that to fall back to a default or
        // to try a second format, as the colour read in WriteCanvasGeometry does.
        ChannelReader ReadChannel(const VertexData& data, int channel, uint8_t wantFormat, uint8_t minDimension)
        {
            ChannelReader reader;
            const ChannelInfo& info = data.GetChannel(channel);
            // Only the low four bits of the dimension are the component count, so they are masked
            // out before the comparison.
            if (!info.IsValid() || info.format != wantFormat || (info.dimension & 0xF) < minDimension)
                return reader;
            reader.base = data.GetChannelDataPtr(channel);
            reader.stride = data.GetChannelStride(channel);
            reader.format = info.format;
            reader.dimension = info.dimension & 0xF;
            return reader;
        }

        // Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and a tint
        // of 1.7 ends at 255 instead of wrapping.
        uint8_t ToByte(float v)
        {
            v = std::min(std::max(v, 0.0f), 1.0f);
            return uint8_t(v * 255.0f + 0.5f);
        }

        // Copied bytewise because a vertex stream gives no promise that p is aligned for a float.
        float Load(const uint8_t* p)
        {
            float v;
            std::memcpy(&v, p, sizeof(v));
            return v;
        }

        // Moves the caller's pointer on by four bytes, so the order of the Store calls is the
        // vertex layout.
        void Store(uint8_t*& out, float v)
        {
            std::memcpy(out, &v, sizeof(v));
            out += sizeof(v);
        }
    } // namespace

    // Boxes all eight transformed corners, because under a rotation any of them may become an
    // extreme. The result encloses the content but can be larger than it.
    UIBounds TransformBounds(const UIBounds& local, const Matrix4x4f& transform)
    {
        UIBounds result;
        // An empty box has no meaningful corners; transforming them would turn nothing into a real
        // box.
        if (local.IsEmpty())
            return result;
        for (int i = 0; i < 8; ++i)
        {
            // Bits 0, 1 and 2 of i choose max or min for x, y and z, so i = 5 is the corner
            // (max.x, min.y, max.z).
            const Vector3f corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                                  (i & 4) ? local.max.z : local.min.z);
            result.Encapsulate(transform.MultiplyPoint3(corner));
        }
        return result;
    }

    // Refreshes all values derived from localBounds and transform. It has to run after either
    // changes, since batching reads only the derived bounds, rectangles and flat flag.
    void CanvasInstruction::UpdateWorldRect()
    {
        bounds = TransformBounds(localBounds, transform);
        // The far edges are stored negated in z and w, so lo < hi holds in all four components of
        // a non-empty rectangle. For x from 10 to 30, lo has x = 10 and z = -30, and hi has x = 30
        // and z = -10.
        rectLo = Vector4f(bounds.min.x, bounds.min.y, -bounds.max.x, -bounds.max.y);
        rectHi = Vector4f(bounds.max.x, bounds.max.y, -bounds.min.x, -bounds.min.y);
        // Flat means lying in the canvas plane z = 0 within 0.001, not merely being thin: an
        // element at z = 5 is not flat. Only flat entries can go through the depth grid.
        flat = std::fabs(bounds.min.z) <= 0.001f && std::fabs(bounds.max.z) <= 0.001f;
    }

    InstructionList::InstructionList() : handles(kMemRenderer), instructions(kMemRenderer), owners(kMemRenderer) {}

    void CanvasBuffers::Release()
    {
        // fetch_sub returns the count before the decrement, so only the holder that sees 1 was the
        // last and goes on to delete. The acquire-release order makes the other holders' writes
        // visible to it first.
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // Once the device is gone there is nothing to return the buffers to, and only the object
        // itself is freed.
        if (HasGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            if (vertexBuffer != nullptr)
                device.DeleteBuffer(vertexBuffer);
            if (indexBuffer != nullptr)
                device.DeleteBuffer(indexBuffer);
        }
        CanvasBuffers* self = this;
        KOLVI_DELETE(self, kMemRenderer);
    }

    // Bytes per vertex. The base of 24 is position (12), colour (4) and the first texture
    // coordinate (8); with every optional channel it reaches 24 + 12 + 16 + 24 = 76, the size of
    // UIVertex. WriteCanvasGeometry must store exactly this many bytes per vertex.
    uint32_t CanvasVertexStride(uint32_t flags)
    {
        uint32_t stride = 24;
        if (flags & kCanvasChannelNormal)
            stride += 12;
        if (flags & kCanvasChannelTangent)
            stride += 16;
        for (uint32_t bit : {kCanvasChannelTexCoord1, kCanvasChannelTexCoord2, kCanvasChannelTexCoord3})
            if (flags & bit)
                stride += 8;
        return stride;
    }

    // 0x19 sets bits 0, 3 and 4, for the channels present whatever the flags are. Adding the
    // normal gives 0x1B. The mask has to be extended together with CanvasVertexStride and
    // WriteCanvasGeometry, or the layout and the data disagree.
    uint32_t CanvasVertexChannelMask(uint32_t flags)
    {
        uint32_t mask = 0x19;
        if (flags & kCanvasChannelNormal)
            mask |= 1u << 1;
        if (flags & kCanvasChannelTangent)
            mask |= 1u << 2;
        if (flags & kCanvasChannelTexCoord1)
            mask |= 1u << 5;
        if (flags & kCanvasChannelTexCoord2)
            mask |= 1u << 6;
        if (flags & kCanvasChannelTexCoord3)
            mask |= 1u << 7;
        return mask;
    }

    // The sRGB decoding curve for one channel: 0.5 becomes about 0.214. Alpha must not go through
    // it.
    float GammaToLinearChannel(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        // Values above 1 lie outside the sRGB curve and follow a plain power instead, so bright
        // tints keep growing instead of being clamped here.
        return std::pow(c, 2.2f);
    }

    // Looks at the vertices of the whole mesh, not of one sub-mesh, and stops at the first visible
    // one. A mesh with no four-component colours, or with colours in a format not handled here,
    // counts as visible.
    bool IsMeshFullyTransparent(const SharedMeshData& mesh)
    {
        const VertexData& data = mesh.vertexData;
        const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
        if (!info.IsValid() || (info.dimension & 0xF) != 4)
            return false;
        const uint32_t count = data.GetVertexCount();
        const uint8_t* base = data.GetChannelDataPtr(kShaderChannelColor);
        const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
        if (base == nullptr)
            return false;
        if (info.format == kChannelFormatFloat32)
        {
            // Alpha is the fourth float, 12 bytes into the colour. Values up to 0.001 still count
            // as transparent, whereas the byte format below requires exactly 0.
            for (uint32_t v = 0; v < count; ++v)
                if (Load(base + size_t(v) * stride + 12) > 0.001f)
                    return false;
            return true;
        }
        if (info.format == kChannelFormatUNorm8)
        {
            for (uint32_t v = 0; v < count; ++v)
                if (base[size_t(v) * stride + 3] != 0)
                    return false;
            return true;
        }
        return false;
    }

    // Makes one entry per drawable sub-mesh and one per nested canvas, in paint order. Vertex and
    // index counts are added to the caller's sums and bounds grows with each drawable entry;
    // nested canvases add to neither. Each drawable entry holds a mesh reference that
    // ReleaseEntries must give back.
    void ExpandInstructions(const CanvasInstruction* instructions, size_t count, const BatchBuildSettings& settings,
                            MaterialExistsQuery materialExists, dynamic_array<BatchEntry>& entries, uint32_t& vertexSum,
                            uint32_t& indexSum, UIBounds& bounds)
    {
        if (materialExists == nullptr)
            materialExists = &DefaultMaterialExists;
        for (size_t i = 0; i < count; ++i)
        {
            const CanvasInstruction& in = instructions[i];
            // The k == 0 test lets an instruction without sub-meshes in once, which a nested
            // canvas needs to get its entry.
            for (int k = 0; k == 0 || k < in.subMeshCount; ++k)
            {
                BatchEntry entry;
                entry.transform = in.transform;
                entry.colour = in.colour;
                entry.inheritedAlpha = in.inheritedAlpha;
                if (in.nestedCanvas)
                {
                    entry.nestedCanvas = true;
                    entry.renderable = true;
                    entry.flat = in.flat;
                    entry.rectLo = in.rectLo;
                    entry.rectHi = in.rectHi;
                    entry.bounds = in.bounds;
                    // The entry's place in paint order, kept so that SortEntries can fall back on
                    // it.
                    entry.entryIndex = int32_t(entries.size());
                    entries.push_back(entry);
                    break;
                }
                // The tests that break reject the whole instruction; those that continue reject
                // one sub-mesh or its material and let the next one be tried.
                if (in.culled || in.meshData == nullptr || k >= in.subMeshCount)
                    break;
                if (settings.notWorldSpace && RectIsEmpty(in.rectLo, in.rectHi))
                    break;
                // Written as a negated comparison so that a NaN alpha is rejected along with zero
                // and negative ones.
                if (!(in.inheritedAlpha > 0.0f) || !(in.colour.w > 0.0f))
                    break;
                const UISubMesh& sub = in.subMeshes[k];
                if (sub.vertexCount == 0 || sub.indexCount == 0)
                    continue;
                if (in.materials[k] == 0 || !materialExists(in.materials[k]))
                    continue;
                // Placed after the cheap tests because it may have to read every vertex colour of
                // the mesh.
                if (in.cullTransparentMesh && IsMeshFullyTransparent(*in.meshData))
                    break;
                entry.material = in.materials[k];
                entry.texture = in.texture;
                entry.alphaTexture = in.alphaTexture;
                entry.texelSize = in.texelSize;
                entry.subMesh = sub;
                entry.rectLo = in.rectLo;
                entry.rectHi = in.rectHi;
                entry.bounds = in.bounds;
                entry.clipRect = in.clipRect;
                entry.alpha8Texture = in.alpha8Texture;
                entry.clipEnabled = in.clipEnabled;
                entry.flat = in.flat;
                entry.renderable = true;
                entry.meshData = in.meshData;
                // The jobs read the mesh after this call has returned, so the entry needs a
                // reference of its own.
                in.meshData->Retain();
                entry.entryIndex = int32_t(entries.size());
                vertexSum += sub.vertexCount;
                indexSum += sub.indexCount;
                bounds.Encapsulate(in.bounds);
                entries.push_back(entry);
            }
        }
    }

    namespace
    {
        // 0 when an earlier entry o may share a draw with e; else the first failing test.
        int BatchIncompatibility(const BatchEntry& o, const BatchEntry& e)
        {
            if (&o == &e)
                return 0;
            if (!e.flat)
                return 1;
            if (e.nestedCanvas)
                return 2;
            if (o.material != e.material)
                return 4;
            if (o.clipEnabled != e.clipEnabled)
                return 8;
            if (o.texture != e.texture)
                return 16;
            if (o.alpha8Texture != e.alpha8Texture)
                return 32;
            if (o.clipEnabled && e.clipEnabled && !ClipRectsEqual(o.clipRect, e.clipRect))
                return 64;
            return 0;
        }

        // The cast truncates toward zero, so negative quotients need the step down: -50 / 120 is
        // about -0.42, truncates to 0 and becomes cell -1. The clamp keeps the cast within the
        // range of int32_t.
        int32_t FloorDiv(float value, int32_t cell)
        {
            const float q = value / float(cell);
            const double clamped = std::min(std::max(double(q), -1.0e9), 1.0e9);
            int32_t t = int32_t(clamped);
            if (float(t) > q)
                --t;
            return t;
        }

        // Used for the exclusive far edge. With cells of 120, an edge at 240 gives 2 and an edge
        // at 250 gives 3; the caller subtracts 1 to get the last cell touched.
        int32_t CeilDiv(float value, int32_t cell)
        {
            const float q = value / float(cell);
            const double clamped = std::min(std::max(double(q), -1.0e9), 1.0e9);
            int32_t t = int32_t(clamped);
            if (float(t) < q)
                ++t;
            return t;
        }

        // One flat entry as noted in a grid cell: its index in the entry array and its depth
        // relative to the current grid base.
        struct GridRecord
        {
            int32_t entry;
            int32_t depth;
        };

        // Scales the cell with the larger side of the content, so the number of cells across the
        // canvas stays roughly constant whatever its size.
        int32_t CellSizeFor(const UIBounds& bounds, float bucketFactor)
        {
            if (bounds.IsEmpty())
                return 120;
            const float extent =
                std::max(std::fabs(bounds.max.x - bounds.min.x), std::fabs(bounds.max.y - bounds.min.y));
            // 2147483520 is the largest float below 2^31, so the cast to int32_t cannot overflow.
            const double scaled = std::min(double(extent) * bucketFactor, 2147483520.0);
            return int32_t(scaled);
        }
    } // namespace

    // Gives each entry the level at which it is drawn. A flat entry looks in the grid for earlier
    // entries beneath it: it may stay on the level of the topmost ones if it can share a draw with
    // all of them, and otherwise goes one level higher. The grid limits the search to entries in
    // the same cells.
    void ComputeEntryDepths(const dynamic_array<BatchEntry>& entries, const UIBounds& contentBounds,
                            const BatchBuildSettings& settings, dynamic_array<int32_t>& depths)
    {
        depths.resize_uninitialized(entries.size());
        // The final 1 keeps the cell size positive, as FloorDiv and CeilDiv divide by it.
        const int32_t cell =
            std::max(std::max(CellSizeFor(contentBounds, settings.bucketFactor), settings.minimumCellSize), 1);
        std::unordered_map<int64_t, std::vector<GridRecord>> grid;
        int32_t maxDepth = 0;
        int32_t gridBase = 0;
        // A run of entries that cannot go through the grid ends before the next flat one,
        // which starts a new grid layer above everything so far.
        bool inRun = false;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const BatchEntry& e = entries[i];
            const bool gridded = e.flat && !e.nestedCanvas;
            if (!gridded)
            {
                // Each such entry gets a level of its own. For a flat entry at 0, a nested canvas
                // and another flat entry, the depths are 0, 1 and 2.
                depths[i] = ++maxDepth;
                inRun = true;
                continue;
            }
            if (inRun)
            {
                ++maxDepth;
                // Everything recorded so far lies below the new base, so comparing with it again
                // would gain nothing.
                grid.clear();
                gridBase = maxDepth;
                inRun = false;
            }
            const float minX = e.rectLo.x, minY = e.rectLo.y, maxX = e.rectHi.x, maxY = e.rectHi.y;
            // Subtracting 1 turns the exclusive edge into the last cell: a rectangle from 0 to 240
            // with cells of 120 covers cells 0 and 1, and does not spill into cell 2.
            const int32_t x0 = FloorDiv(minX, cell), x1 = CeilDiv(maxX, cell) - 1;
            const int32_t y0 = FloorDiv(minY, cell), y1 = CeilDiv(maxY, cell) - 1;
            int32_t depth = 0;
            // Guards against rectangles so large that the cell walk would not end in time:
            // such an entry is layered above everything in the grid.
            const int64_t cellCount = (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
            // The product fits in 64 bits because cell coordinates are held to about a billion
            // either way. It can be 0: with cells of 120, a zero-width rectangle at x = 120 gives
            // x0 = 1 and x1 = 0. Such an entry takes depth 0 above the base and is not recorded.
            const bool walk = cellCount > 0 && cellCount <= 4096;
            if (walk)
            {
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x)
                    {
                        // Row in the high half, the column's 32 bits in the low half, so distinct
                        // cells get distinct keys for negative columns as well.
                        auto found = grid.find((int64_t(y) << 32) ^ uint32_t(x));
                        if (found == grid.end())
                            continue;
                        int32_t highest = -1;
                        bool incompatible = false;
                        for (const GridRecord& r : found->second)
                        {
                            const BatchEntry& o = entries[size_t(r.entry)];
                            // Strict comparisons: rectangles that only share an edge do not
                            // overlap and do not push each other to another level.
                            const bool overlap =
                                maxX > o.rectLo.x && maxY > o.rectLo.y && minX < o.rectHi.x && minY < o.rectHi.y;
                            if (!overlap)
                                continue;
                            // Only the topmost overlapping level matters, so a higher record
                            // discards what was found out about lower ones. This must come before
                            // the compatibility test, which then judges the same record against
                            // the new level.
                            if (r.depth > highest)
                            {
                                highest = r.depth;
                                incompatible = false;
                            }
                            if (r.depth == highest && BatchIncompatibility(o, e) != 0)
                                incompatible = true;
                        }
                        // Say the entry covers material A at depth 0 and material B at depth 1,
                        // and itself uses A. The highest level is 1 and incompatible, so it goes
                        // to 2; over A alone it would stay at 0 and could share that draw.
                        if (highest >= 0)
                            depth = std::max(depth, highest + (incompatible ? 1 : 0));
                    }
            }
            else if (cellCount > 0)
            {
                for (const auto& pair : grid)
                    for (const GridRecord& r : pair.second)
                        depth = std::max(depth, r.depth + 1);
            }
            // Recorded only after the search, so the entry never meets itself. The depth is stored
            // without gridBase, as the search compares it within the current grid.
            if (walk)
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x)
                        grid[(int64_t(y) << 32) ^ uint32_t(x)].push_back(GridRecord{int32_t(i), depth});
            depths[i] = gridBase + depth;
            maxDepth = std::max(maxDepth, depths[i]);
        }
    }

    // Orders by depth and, within a depth, brings equal materials and textures together so that
    // they can be merged. Overlapping entries found through the grid share a depth only when
    // material and texture match, so between them entryIndex decides and paint order is kept.
    void SortEntries(const dynamic_array<BatchEntry>& entries, const dynamic_array<int32_t>& depths,
                     dynamic_array<BatchEntry>& sorted)
    {
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b)
                  {
                      if (depths[a] != depths[b])
                          return depths[a] < depths[b];
                      if (entries[a].material != entries[b].material)
                          return entries[a].material < entries[b].material;
                      // Compared as unsigned, so a negative id sorts after the positive ones. Any
                      // fixed order would do here, since only the grouping matters.
                      if (entries[a].texture != entries[b].texture)
                          return uint32_t(entries[a].texture) < uint32_t(entries[b].texture);
                      // The index is unique within a build. It makes the order complete, which
                      // std::sort needs to give a repeatable result because it is not stable.
                      return entries[a].entryIndex < entries[b].entryIndex;
                  });
        sorted.clear();
        sorted.reserve(entries.size());
        // The copies take no mesh reference of their own, so they are valid only while the source
        // entries still hold theirs.
        for (size_t i : order)
            sorted.push_back(entries[i]);
    }

    namespace
    {
        // Prepares the slot's property sheet and copies the same settings into the slot's fields.
        // The entry s stands for the whole sub-batch, as the others join only if they agree with
        // it in JoinsSubBatch.
        void FillSubBatchSheet(CanvasSubBatch& slot, const BatchEntry& s, const BatchPropertyNames& names)
        {
            // A count of 2 or more means someone else still holds the sheet from an earlier build.
            // It is left to them unchanged and a new one is made; a sheet held only by the slot is
            // reused.
            if (slot.properties != nullptr && slot.properties->GetRefCount() >= 2)
            {
                slot.properties->Release();
                slot.properties = nullptr;
            }
            if (slot.properties == nullptr)
                slot.properties = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
            ShaderPropertySheet& sheet = *slot.properties;
            sheet.Clear(true);
            // Six is the number of properties set below.
            sheet.ReserveProperties(6);
            if (names.mainTex.IsValid())
            {
                sheet.SetTextureByID(names.mainTex, s.texture, 2, 0);
                sheet.SetVector(names.mainTexTexelSize, s.texelSize);
                sheet.SetTextureByID(names.alphaTex, s.alphaTexture, 2, 0);
                // An alpha-8 texture carries no colour. A shader that adds this vector to its
                // sample gets white with the texture's alpha, and for other textures adds nothing.
                sheet.SetVector(names.textureSampleAdd, s.alpha8Texture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
                sheet.SetFloat(names.useClipRect, s.clipEnabled ? 1.0f : 0.0f);
                const float inf = std::numeric_limits<float>::infinity();
                // Converts position and size to two corners: x 10, y 20, width 100, height 50
                // become (10, 20, 110, 70). With clipping off the rectangle is infinite, so a
                // shader that tests it regardless cuts nothing away.
                sheet.SetVector(names.clipRect, s.clipEnabled
                                                    ? Vector4f(s.clipRect.x, s.clipRect.y, s.clipRect.x + s.clipRect.z,
                                                               s.clipRect.y + s.clipRect.w)
                                                    : Vector4f(-inf, -inf, inf, inf));
            }
            slot.texture = s.texture;
            slot.alphaTexture = s.alphaTexture;
            slot.texelSize = s.texelSize;
            slot.alpha8Texture = s.alpha8Texture;
            slot.clipEnabled = s.clipEnabled;
            slot.clipRect = s.clipRect;
        }

        // Material is not compared, because GenerateBatches calls this only within a run of one
        // material. Clip rectangles matter only when clipping is on.
        bool JoinsSubBatch(const BatchEntry& s, const BatchEntry& t)
        {
            return t.clipEnabled == s.clipEnabled && t.texture == s.texture && t.alpha8Texture == s.alpha8Texture &&
                   (!s.clipEnabled || ClipRectsEqual(s.clipRect, t.clipRect));
        }
    } // namespace

    void GenerateBatches(const dynamic_array<BatchEntry>& sorted, BatchOutput& output,
                         dynamic_array<GeometryItem>& items, bool linearColorSpace, uint32_t& vertexTotal,
                         uint32_t& indexTotal)
    {
        uint32_t V = 0, I = 0;
        UIBounds content;
        // One item per sorted entry, at the same index. Entries that are skipped or draw nothing
        // leave their item as initialised here, so they take no space in the buffers.
        items.resize_initialized(sorted.size(), GeometryItem());
        bool warned = false;
        // Resolved per build: the name registry may be rebuilt between runs of the module.
        const BatchPropertyNames names;
        size_t i = 0;
        while (i < sorted.size())
        {
            const BatchEntry& first = sorted[i];
            if (first.nestedCanvas)
            {
                // A nested canvas is a batch without sub-batches; it keeps its place in the draw
                // order and ends the material run before it.
                CanvasBatch batch;
                batch.nestedCanvas = true;
                output.batches.push_back(batch);
                ++i;
                continue;
            }
            CanvasBatch batch;
            batch.material = first.material;
            batch.firstSubBatch = output.usedSubBatches;
            size_t batchEnd = i;
            // The run may go across several depths: the entries are already in draw order, so
            // neighbours with one material can be joined whatever their depth.
            while (batchEnd < sorted.size() && !sorted[batchEnd].nestedCanvas &&
                   sorted[batchEnd].material == first.material)
                ++batchEnd;
            size_t s = i;
            while (s < batchEnd)
            {
                // An entry that alone exceeds a sub-batch's 16-bit range is skipped.
                if (sorted[s].renderable && sorted[s].subMesh.vertexCount > kMaxSubBatchVertices)
                {
                    if (!warned)
                    {
                        WarningString("A UI element has more than 65535 vertices and cannot be drawn by its canvas; "
                                      "it is skipped.");
                        warned = true;
                    }
                    ++s;
                    continue;
                }
                // Slots outlive a build so that their property sheets can be reused. Only the
                // first usedSubBatches are current, and the array grows only when those run out.
                if (output.usedSubBatches == int32_t(output.subBatches.size()))
                    output.subBatches.push_back(CanvasSubBatch());
                CanvasSubBatch& slot = output.subBatches[size_t(output.usedSubBatches++)];
                FillSubBatchSheet(slot, sorted[s], names);
                slot.range = UIDrawRange();
                slot.range.topology = 0;
                // Indices are 16 bits wide, so the byte offset is twice the index count so far.
                slot.range.firstIndexByte = 2 * I;
                // Indices are written relative to this vertex. That is why 16 bits are enough for
                // a canvas of any size, as long as each sub-batch stays within the limit.
                slot.range.baseVertex = V;
                slot.range.firstVertex = 0;
                const uint32_t baseVertex = V;
                size_t t = s;
                while (t < batchEnd && JoinsSubBatch(sorted[s], sorted[t]))
                {
                    const BatchEntry& e = sorted[t];
                    if (e.renderable)
                    {
                        // Ends the sub-batch in front of an oversized entry. The check at the top
                        // of the outer loop then steps over it; without that check s would stay on
                        // this entry forever.
                        if (e.subMesh.vertexCount > kMaxSubBatchVertices)
                            break;
                        // With entries of 40000 and 30000 vertices the sum of 70000 is over 65535,
                        // so the second opens a new sub-batch with base vertex 40000.
                        if (V - baseVertex + e.subMesh.vertexCount > kMaxSubBatchVertices)
                            break;
                        GeometryItem& item = items[t];
                        item.meshData = e.meshData;
                        // The item needs its own reference: BatchJob releases the entries when it
                        // ends, while the geometry job still has to read the mesh.
                        if (item.meshData != nullptr)
                            item.meshData->Retain();
                        item.firstVertex = e.subMesh.firstVertex;
                        item.vertexCount = e.subMesh.vertexCount;
                        item.firstIndexByte = e.subMesh.firstByte;
                        item.indexCount = e.subMesh.indexCount;
                        item.transform = e.transform;
                        // In linear colour space the tint is converted here and the vertex colour
                        // in WriteCanvasGeometry, so that both are linear when multiplied. Alpha
                        // is left as it is.
                        item.r = linearColorSpace ? GammaToLinearChannel(e.colour.x) : e.colour.x;
                        item.g = linearColorSpace ? GammaToLinearChannel(e.colour.y) : e.colour.y;
                        item.b = linearColorSpace ? GammaToLinearChannel(e.colour.z) : e.colour.z;
                        item.alpha = e.colour.w * e.inheritedAlpha;
                        item.baseVertex = baseVertex;
                        item.valid = true;
                        V += e.subMesh.vertexCount;
                        I += e.subMesh.indexCount;
                        content.Encapsulate(e.bounds);
                    }
                    ++t;
                }
                slot.range.vertexCount = V - baseVertex;
                slot.range.indexCount = I - slot.range.firstIndexByte / 2;
                s = t;
            }
            // May be 0 when all entries of the run were oversized; the batch is added all the
            // same.
            batch.subBatchCount = output.usedSubBatches - batch.firstSubBatch;
            output.batches.push_back(batch);
            i = batchEnd;
        }
        // Covers only entries that produced geometry, so skipped ones do not widen the bounds.
        output.contentBounds = content;
        vertexTotal = V;
        indexTotal = I;
    }

    // Copies each valid item into the shared buffers, transformed into canvas space and tinted.
    // Missing channels get defaults, and bad vertex or index ranges get harmless filler, so an
    // item always fills exactly the space GenerateBatches reserved for it.
    void WriteCanvasGeometry(const GeometryItem* items, size_t count, uint32_t flags, bool linear, uint8_t* vertexOut,
                             uint32_t vertexCapacity, uint16_t* indexOut, uint32_t indexCapacity)
    {
        const uint32_t stride = CanvasVertexStride(flags);
        uint32_t P = 0, Q = 0;
        for (size_t n = 0; n < count; ++n)
        {
            const GeometryItem& item = items[n];
            if (!item.valid || item.meshData == nullptr)
                continue;
            // Stops altogether instead of skipping the item, since the items after it would land
            // at offsets that no longer match their sub-batches.
            if (P + item.vertexCount > vertexCapacity || Q + item.indexCount > indexCapacity)
                break;
            const SharedMeshData& mesh = *item.meshData;
            const VertexData& data = mesh.vertexData;
            // Added in 64 bits, because a 32-bit sum could wrap around and pass the test.
            const bool verticesInRange = uint64_t(item.firstVertex) + item.vertexCount <= data.GetVertexCount();
            const ChannelReader pos = ReadChannel(data, kShaderChannelVertex, kChannelFormatFloat32, 3);
            const ChannelReader nrm = ReadChannel(data, kShaderChannelNormal, kChannelFormatFloat32, 3);
            const ChannelReader tan = ReadChannel(data, kShaderChannelTangent, kChannelFormatFloat32, 4);
            // Colours are accepted as four bytes or four floats; the byte form is tried first.
            ChannelReader col = ReadChannel(data, kShaderChannelColor, kChannelFormatUNorm8, 4);
            if (!col.Present())
                col = ReadChannel(data, kShaderChannelColor, kChannelFormatFloat32, 4);
            ChannelReader uv[4];
            for (int c = 0; c < 4; ++c)
                uv[c] = ReadChannel(data, kShaderChannelTexCoord0 + c, kChannelFormatFloat32, 2);
            const Matrix4x4f& m = item.transform;

            uint8_t* out = vertexOut + size_t(P) * stride;
            for (uint32_t v = 0; v < item.vertexCount; ++v)
            {
                const uint32_t src = item.firstVertex + v;
                uint8_t* w = out + size_t(v) * stride;
                if (!verticesInRange)
                {
                    // The vertices are zeroed, not left out, so the following items keep their
                    // places. The index loop below makes this item's triangles degenerate as well.
                    std::memset(w, 0, stride);
                    continue;
                }
                Vector3f p(0, 0, 0);
                if (pos.Present())
                    p = Vector3f(Load(pos.At(src)), Load(pos.At(src) + 4), Load(pos.At(src) + 8));
                const Vector3f wp = m.MultiplyPoint3(p);
                Store(w, wp.x);
                Store(w, wp.y);
                Store(w, wp.z);
                // From here on the order has to be normal, tangent, colour and texture
                // coordinates, each present under the same flags that CanvasVertexStride counts.
                if (flags & kCanvasChannelNormal)
                {
                    // The default is stored without being transformed and equals the one in
                    // UIVertex. A normal from the mesh is stored as the matrix leaves it, with no
                    // normalising here.
                    Vector3f nv(0, 0, -1);
                    if (nrm.Present())
                        nv = m.MultiplyVector3(
                            Vector3f(Load(nrm.At(src)), Load(nrm.At(src) + 4), Load(nrm.At(src) + 8)));
                    Store(w, nv.x);
                    Store(w, nv.y);
                    Store(w, nv.z);
                }
                if (flags & kCanvasChannelTangent)
                {
                    Vector3f tv(1, 0, 0);
                    float tw = -1.0f;
                    if (tan.Present())
                    {
                        tv = m.MultiplyVector3(
                            Vector3f(Load(tan.At(src)), Load(tan.At(src) + 4), Load(tan.At(src) + 8)));
                        tw = Load(tan.At(src) + 12);
                    }
                    Store(w, tv.x);
                    Store(w, tv.y);
                    Store(w, tv.z);
                    Store(w, tw);
                }
                // White, so a mesh without colours shows the item's tint unchanged.
                uint8_t rgba[4] = {255, 255, 255, 255};
                if (col.Present() && col.format == kChannelFormatUNorm8)
                    std::memcpy(rgba, col.At(src), 4);
                else if (col.Present())
                    for (int c = 0; c < 4; ++c)
                        rgba[c] = ToByte(Load(col.At(src) + 4 * c));
                float rgb[3];
                for (int c = 0; c < 3; ++c)
                {
                    const float byte = rgba[c] / 255.0f;
                    rgb[c] = linear ? GammaToLinearChannel(byte) : byte;
                }
                // For a vertex byte of 128 and a tint of 0.5 outside linear space, 128 / 255 * 0.5
                // is about 0.251, which is stored as 64.
                w[0] = ToByte(rgb[0] * item.r);
                w[1] = ToByte(rgb[1] * item.g);
                w[2] = ToByte(rgb[2] * item.b);
                w[3] = ToByte(rgba[3] / 255.0f * item.alpha);
                w += 4;
                for (int c = 0; c < 4; ++c)
                {
                    // The first set is always written. The shift relies on the three flags being
                    // neighbouring bits in ascending order.
                    if (c > 0 && !(flags & (kCanvasChannelTexCoord1 << (c - 1))))
                        continue;
                    float u = 0, t = 0;
                    if (uv[c].Present())
                    {
                        u = Load(uv[c].At(src));
                        t = Load(uv[c].At(src) + 4);
                    }
                    Store(w, u);
                    Store(w, t);
                }
            }

            // Indices are read in the mesh's own format. A triangle that names a vertex
            // outside the item's range (or that lies past the index data) becomes a
            // degenerate one on the item's first vertex, so the sub-batch's ranges stay
            // whole and nothing is read or drawn out of bounds.
            const uint32_t indexSize = mesh.GetIndexSize();
            const uint64_t indexEnd = uint64_t(item.firstIndexByte) + uint64_t(item.indexCount) * indexSize;
            const bool indicesInRange = indexEnd <= mesh.indexBuffer.size();
            // With the range out of bounds the offset is left off, so no pointer past the data is
            // formed; nothing is read through it then, as ok starts out false.
            const uint8_t* indexBase = mesh.indexBuffer.data() + (indicesInRange ? item.firstIndexByte : 0);
            // Distance of the item's first vertex from its sub-batch's base. With P = 40100, a
            // base of 40000 and firstVertex 4, mesh index 7 becomes 7 - 4 + 100 = 103.
            const uint32_t rebase = P - item.baseVertex;
            const uint16_t degenerate = uint16_t(rebase);
            uint16_t* iw = indexOut + Q;
            for (uint32_t j = 0; j < item.indexCount; j += 3)
            {
                // The last group may be shorter than three when the count is no multiple of 3;
                // only the indices that exist are read and written.
                const uint32_t corners = std::min<uint32_t>(3, item.indexCount - j);
                uint32_t values[3] = {0, 0, 0};
                bool ok = indicesInRange && verticesInRange;
                for (uint32_t c = 0; c < corners && ok; ++c)
                {
                    uint32_t index;
                    if (indexSize == 4)
                        std::memcpy(&index, indexBase + size_t(j + c) * 4, 4);
                    else
                    {
                        uint16_t small;
                        std::memcpy(&small, indexBase + size_t(j + c) * 2, 2);
                        index = small;
                    }
                    // Tested before the subtraction's result is used, since an index below
                    // firstVertex would wrap to a huge unsigned value.
                    if (index < item.firstVertex || index - item.firstVertex >= item.vertexCount)
                        ok = false;
                    values[c] = index;
                }
                // All corners are written after the whole triangle has been checked, so one bad
                // index collapses the triangle instead of leaving it half valid. The sub-batch
                // vertex limit keeps the sum within 16 bits.
                for (uint32_t c = 0; c < corners; ++c)
                    iw[j + c] = ok ? uint16_t(values[c] - item.firstVertex + rebase) : degenerate;
            }
            P += item.vertexCount;
            Q += item.indexCount;
        }
    }

    // Gives back the references taken in ExpandInstructions. Call it on the expanded array only,
    // not on the sorted copies, which share those references.
    void ReleaseEntries(dynamic_array<BatchEntry>& entries)
    {
        for (BatchEntry& e : entries)
            if (e.meshData != nullptr)
            {
                e.meshData->Release();
                e.meshData = nullptr;
            }
        entries.clear();
    }

    // Gives back the references GenerateBatches took for the items; those of the entries are
    // separate.
    void ReleaseItems(dynamic_array<GeometryItem>& items)
    {
        for (GeometryItem& item : items)
            if (item.meshData != nullptr)
            {
                item.meshData->Release();
                item.meshData = nullptr;
            }
        items.clear();
    }

    // Leaves output with buffers large enough for the totals, or with none when there is nothing
    // to store, no device, or a size beyond 32 bits. Callers must therefore expect a null
    // output.buffers. The channel mask and flags are updated in every case.
    void EnsureCanvasBuffers(BatchOutput& output, uint32_t vertexTotal, uint32_t indexTotal, uint32_t flags)
    {
        output.channelMask = CanvasVertexChannelMask(flags);
        output.channelFlags = flags;
        const uint32_t stride = CanvasVertexStride(flags);
        const uint64_t vertexBytes = uint64_t(vertexTotal) * stride;
        const uint64_t indexBytes = uint64_t(indexTotal) * 2;
        if (CanvasBuffers* held = output.buffers)
        {
            // Reuse needs sole ownership, because another holder may still draw from the old
            // contents. The stride must match exactly, while the sizes may be larger than asked
            // for.
            if (held->refCount.load() == 1 && held->vertexBytes >= vertexBytes && held->stride == stride &&
                held->indexBytes >= indexBytes)
                return;
            // This drops only the output's own reference; another holder keeps the old buffers
            // alive until it releases them too.
            output.buffers = nullptr;
            held->Release();
        }
        if ((vertexBytes == 0 && indexBytes == 0) || !HasGfxDevice() || vertexBytes > 0xFFFFFFFFu ||
            indexBytes > 0xFFFFFFFFu)
            return;
        GfxDevice& device = GetGfxDevice();
        GfxBufferDesc vdesc;
        // If only one of the two sizes is zero, that buffer is still created with one byte, so a
        // buffer of size 0 is never requested.
        vdesc.size = vertexBytes == 0 ? 1 : vertexBytes;
        vdesc.stride = stride;
        vdesc.target = kGfxBufferTargetVertex;
        vdesc.mode = kGfxBufferModeDynamic;
        GfxBufferDesc idesc;
        idesc.size = indexBytes == 0 ? 1 : indexBytes;
        idesc.stride = 2;
        idesc.target = kGfxBufferTargetIndex;
        idesc.mode = kGfxBufferModeDynamic;
        GfxBuffer* vb = device.CreateBuffer(vdesc);
        GfxBuffer* ib = device.CreateBuffer(idesc);
        // Either creation may yield null; the pair is stored regardless, and
        // CanvasBuffers::Release checks each pointer.
        if (vb != nullptr)
            device.InitializeBuffer(vb, nullptr, 0);
        if (ib != nullptr)
            device.InitializeBuffer(ib, nullptr, 0);
        CanvasBuffers* buffers = KOLVI_NEW(CanvasBuffers, kMemRenderer)();
        buffers->vertexBuffer = vb;
        buffers->indexBuffer = ib;
        buffers->vertexBytes = uint32_t(vdesc.size);
        buffers->indexBytes = uint32_t(idesc.size);
        buffers->stride = stride;
        output.buffers = buffers;
    }

    namespace
    {
        // The data of one build, shared by its batch job and its geometry job; the geometry
        // job frees it.
        struct BuildJobData
        {
            // Must stay the first member: the device is given the address of this header, and
            // GeometryJob casts it back to the whole structure.
            GeometryJobData header;
            // A copy of the caller's fence, so the geometry job can wait without touching
            // BatchBuildState.
            JobFence batchFence;
            BatchOutput* output = nullptr;
            dynamic_array<BatchEntry> entries{kMemTempJobAlloc};
            UIBounds contentBounds;
            BatchBuildSettings settings;
            dynamic_array<GeometryItem> items{kMemTempJobAlloc};
            uint32_t vertexCapacity = 0;
            uint32_t indexCapacity = 0;
        };

        // Runs the middle of the build: depths, order, batches. The totals go into locals, as the
        // buffers were already sized before the job was scheduled.
        void BatchJob(void* data)
        {
            BuildJobData& job = *static_cast<BuildJobData*>(data);
            dynamic_array<int32_t> depths(kMemTempJobAlloc);
            ComputeEntryDepths(job.entries, job.contentBounds, job.settings, depths);
            dynamic_array<BatchEntry> sorted(kMemTempJobAlloc);
            SortEntries(job.entries, depths, sorted);
            uint32_t v = 0, i = 0;
            GenerateBatches(sorted, *job.output, job.items, job.settings.linearColorSpace, v, i);
            // The sorted copies share the expanded entries' references.
            ReleaseEntries(job.entries);
        }

        // Last user of the job data, whether run by the device or called directly, so nothing may
        // touch the job after it.
        void GeometryJob(void* data)
        {
            BuildJobData* job = static_cast<BuildJobData*>(data);
            // The items are filled by the batch job, so they must not be read or released before
            // it has finished.
            job->batchFence.Complete();
            // Without both write pointers the copy is left out, but the references and the job
            // data below still have to be released.
            if (job->header.vertexWrite != nullptr && job->header.indexWrite != nullptr)
                WriteCanvasGeometry(job->items.data(), job->items.size(), job->settings.channelFlags,
                                    job->settings.linearColorSpace, static_cast<uint8_t*>(job->header.vertexWrite),
                                    job->vertexCapacity, static_cast<uint16_t*>(job->header.indexWrite),
                                    job->indexCapacity);
            ReleaseItems(job->items);
            KOLVI_DELETE(job, kMemTempJobAlloc);
        }
    } // namespace

    // Waits for both jobs of the last build; after that the output may be read or changed. Calling
    // it with nothing pending is fine, since the geometry fence is reset to the invalid value each
    // time.
    void CompleteCanvasBatchBuild(BatchBuildState& state)
    {
        state.batchFence.Complete();
        if (state.geometryFence != kInvalidGeometryJobFence && HasGfxDevice())
            GetGfxDevice().WaitOnGeometryJob(state.geometryFence);
        state.geometryFence = kInvalidGeometryJobFence;
    }

    // Starts a build and returns without waiting for its jobs when there are buffers to fill. The
    // instructions are read only during the call, because the entries copy their values and retain
    // the meshes. The output must stay in place until CompleteCanvasBatchBuild, as the batch job
    // writes to it.
    void ScheduleCanvasBatchBuild(BatchOutput& output, BatchBuildState& state, const CanvasInstruction* instructions,
                                  size_t count, uint32_t vertexTotal, uint32_t indexTotal,
                                  const BatchBuildSettings& settings)
    {
        // The previous build's jobs may still be writing to this output, so they have to end
        // before it is cleared.
        CompleteCanvasBatchBuild(state);
        output.batches.clear();
        output.usedSubBatches = 0;
        output.contentBounds = UIBounds();
        // An empty canvas needs no jobs, but the buffers and channel data are still brought in
        // line with the settings.
        if (count == 0 || vertexTotal == 0 || indexTotal == 0)
        {
            EnsureCanvasBuffers(output, vertexTotal, indexTotal, settings.channelFlags);
            return;
        }
        BuildJobData* job = KOLVI_NEW(BuildJobData, kMemTempJobAlloc)();
        job->output = &output;
        job->settings = settings;
        uint32_t vertexSum = 0, indexSum = 0;
        // Done here and not in the job, so the material lookup through Object::IDToPointer stays
        // on the calling thread.
        ExpandInstructions(instructions, count, settings, nullptr, job->entries, vertexSum, indexSum,
                           job->contentBounds);
        // The larger of the caller's total and the sum really expanded, so an outdated total
        // cannot make the buffers too small for the entries.
        job->vertexCapacity = std::max(vertexTotal, vertexSum);
        job->indexCapacity = std::max(indexTotal, indexSum);
        EnsureCanvasBuffers(output, job->vertexCapacity, job->indexCapacity, settings.channelFlags);
        ScheduleJob(state.batchFence, &BatchJob, job);
        // Can be set only now, since scheduling fills in the fence. The batch job may already be
        // running, but it does not read this field.
        job->batchFence = state.batchFence;
        if (output.buffers == nullptr || !HasGfxDevice())
        {
            // Nothing to write into: the job data is still released once the batches exist.
            GeometryJob(job);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        GeometryJobRequest request;
        request.fence = GeometryJobFence::Next();
        request.jobData = &job->header;
        request.vertexBuffer = output.buffers->vertexBuffer;
        // The product cannot wrap: EnsureCanvasBuffers leaves buffers in the output only if the
        // byte size fits in 32 bits.
        request.vertexSize = job->vertexCapacity * output.buffers->stride;
        request.indexBuffer = output.buffers->indexBuffer;
        request.indexSize = job->indexCapacity * 2;
        // Stored before the hand-over, which comes last because the geometry job may free the job
        // data at any time after it.
        state.geometryFence = request.fence;
        device.ScheduleGeometryJobs(&GeometryJob, &request, 1);
    }

    // Waits for pending jobs first, because they write to the slots and buffers freed here.
    // Pointers are reset and arrays emptied, so the output can be built again or released a second
    // time.
    void ReleaseBatchOutput(BatchOutput& output, BatchBuildState& state)
    {
        CompleteCanvasBatchBuild(state);
        // Goes through all slots, not just the used ones, since slots left over from larger builds
        // still hold their sheets.
        for (CanvasSubBatch& sub : output.subBatches)
            if (sub.properties != nullptr)
            {
                sub.properties->Release();
                sub.properties = nullptr;
            }
        output.subBatches.clear();
        output.batches.clear();
        output.usedSubBatches = 0;
        output.contentBounds = UIBounds();
        if (output.buffers != nullptr)
        {
            output.buffers->Release();
            output.buffers = nullptr;
        }
    }
} // namespace UI
