// A material's vertex buffers: the slots made at their defaults and capped to 16-bit indices,
// growth and shrinking with their upload orders, the clears and the two quad sorts.

#include "textmesh/GLR_TextInfo.h"
#include "textmesh/tests/TextMeshTestFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace textmesh_tests
{
    using KolviEngine::Vector4;

    namespace
    {
        // Quad q's corners at (q, 1..4, 0), its colours (q, 0, 0, 255): each quad tells which
        // character it came from.
        void MarkQuads(GLR_MeshInfo& m, int32_t quads)
        {
            // The marks go into the buffers only, not the mesh. Corner heights start at 1, so even
            // quad 0 has no marked position at zero and a cleared vertex stays distinguishable.
            // Quad 2's last corner is vertex 11: position (2, 4, 0), coordinates (2, 0) and (0,
            // 2), red 2.
            for (int32_t q = 0; q < quads; ++q)
                for (int32_t j = 0; j < 4; ++j)
                {
                    m.vertices->set_Item(4 * q + j, Vector3(float(q), float(j + 1), 0));
                    m.uvs0->set_Item(4 * q + j, Vector2(float(q), 0));
                    m.uvs2->set_Item(4 * q + j, Vector2(0, float(q)));
                    // The quad number is narrowed to a byte, so the red mark repeats from quad 256
                    // on.
                    m.colors32->set_Item(4 * q + j, Color32(uint8_t(q), 0, 0, 255));
                }
        }

        // Which character's quad sits at each place, -1 where the four channels disagree.
        std::vector<int32_t> QuadOrder(GLR_MeshInfo& m, int32_t quads)
        {
            // The buffers must hold at least 4 * quads vertices, since every corner of the asked
            // quads is read.
            std::vector<int32_t> order;
            for (int32_t q = 0; q < quads; ++q)
            {
                // The first corner's x names the source quad, and everything else in the slot is
                // checked against it.
                const int32_t from = int32_t(m.vertices->get_Item(4 * q).x);
                bool same = true;
                // Heights are compared corner by corner, so a quad whose corners changed places
                // also yields -1. So does an unmarked or cleared slot: its x of 0 reads as quad 0,
                // but its first height is 0 where 1 is expected.
                for (int32_t j = 0; j < 4; ++j)
                    same = same && m.vertices->get_Item(4 * q + j) == Vector3(float(from), float(j + 1), 0) &&
                           m.uvs0->get_Item(4 * q + j).x == float(from) &&
                           m.uvs2->get_Item(4 * q + j).y == float(from) && m.colors32->get_Item(4 * q + j).r == from;
                order.push_back(same ? from : -1);
            }
            return order;
        }

        // Both numbers count vertices, not slots: (8, 8) checks vertices 8 to 15. The expectations
        // are non-fatal, so each wrong vertex is reported with its index.
        void ExpectDefaults(GLR_MeshInfo& m, int32_t firstVertex, int32_t count)
        {
            for (int32_t v = firstVertex; v < firstVertex + count; ++v)
            {
                EXPECT_EQ(m.normals->get_Item(v), Vector3(0, 0, -1)) << v;
                const Vector4 t = m.tangents->get_Item(v);
                EXPECT_TRUE(t.x == -1 && t.y == 0 && t.z == 0 && t.w == 1) << v;
            }
        }

        bool ZeroBounds(KolviEngine::Bounds b)
        {
            // Both parts are needed: a single point away from the origin also has zero extents.
            return b.get_center() == Vector3(0, 0, 0) && b.get_extents() == Vector3(0, 0, 0);
        }
    } // namespace

    TEST_F(TextMeshTest, MeshBuffersAreMadeAtTheirDefaultsAndCappedToSixteenBitIndices)
    {
        Run(
            [&]
            {
                // The size is the number of slots asked for, and slots is the number expected.
                // 16383 slots of 4 make 65532 vertices and 8191 of 8 make 65528; in either form
                // one more slot would make 65536.
                struct Case
                {
                    int32_t size;
                    bool volumetric;
                    int32_t slots;
                };
                for (const Case c :
                     {Case{3, false, 3}, Case{20000, false, 16383}, Case{2, true, 2}, Case{10000, true, 8191}})
                {
                    SCOPED_TRACE(c.size);
                    GLR_MeshInfo m;
                    m.ctor(nullptr, c.size, c.volumetric);
                    // A flat slot is two triangles over 4 vertices; a volumetric one is twelve
                    // triangles over 8, two for each of a box's six faces.
                    const int32_t k = c.volumetric ? 8 : 4, indices = c.volumetric ? 36 : 6;
                    // Fatal, because the mesh is dereferenced below. It leaves the enclosing
                    // lambda, so the remaining cases are not run either.
                    ASSERT_TRUE(m.mesh.raw());
                    EXPECT_EQ(m.vertexCount, 0);
                    for (int32_t length : {m.vertices->get_Count(), m.normals->get_Count(), m.tangents->get_Count(),
                                           m.uvs0->get_Count(), m.uvs2->get_Count(), m.colors32->get_Count()})
                        EXPECT_EQ(length, c.slots * k);
                    ASSERT_EQ(m.triangles->get_Count(), c.slots * indices);
                    // Two slots are checked because the smallest case has just two, which keeps
                    // the reads in range for every row.
                    ExpectDefaults(m, 0, 2 * k);
                    // Slots made by the constructor start opaque white, unlike those added by
                    // Resize, whose colour is all zero.
                    EXPECT_EQ(m.colors32->get_Item(k), Color32(255, 255, 255, 255));
                    EXPECT_EQ(m.vertices->get_Item(k), Vector3(0, 0, 0));
                    // The second slot's indices: the pattern over its own vertices.
                    const std::vector<int32_t> flat = {4, 5, 6, 6, 7, 4};
                    // The slot's front corners are 8 to 11 and their back copies 12 to 15. The
                    // first six indices are the flat pattern on the front face; the last six cover
                    // the back face with the opposite winding, so that it faces outwards.
                    const std::vector<int32_t> volumetric = {8,  9,  10, 10, 11, 8,  12, 13, 9,  9,  8,  12,
                                                             11, 10, 14, 14, 15, 11, 9,  13, 14, 14, 10, 9,
                                                             12, 8,  11, 11, 15, 12, 15, 14, 13, 13, 12, 15};
                    const std::vector<int32_t>& pattern = c.volumetric ? volumetric : flat;
                    for (int32_t i = 0; i < indices; ++i)
                        EXPECT_EQ(m.triangles->get_Item(indices + i), pattern[size_t(i)]) << i;
                    // The mesh holds the shape and zero bounds; coordinates and colours wait for
                    // the first layout.
                    EXPECT_EQ(m.mesh->get_vertices()->get_Length(), c.slots * k);
                    EXPECT_EQ(m.mesh->get_normals()->get_Length(), c.slots * k);
                    EXPECT_EQ(m.mesh->get_tangents()->get_Length(), c.slots * k);
                    EXPECT_EQ(m.mesh->GetIndices(0)->get_Length(), c.slots * indices);
                    EXPECT_EQ(m.mesh->get_uv()->get_Length(), 0);
                    EXPECT_EQ(m.mesh->get_colors32()->get_Length(), 0);
                    EXPECT_TRUE(ZeroBounds(m.mesh->get_bounds()));
                }
                // A given mesh is emptied and kept; a destroyed one is replaced.
                Ref<KolviEngine::Mesh> given = xk::New<KolviEngine::Mesh>();
                GLR_MeshInfo kept;
                kept.ctor(given, 1);
                EXPECT_EQ(kept.mesh.raw(), given.raw());
                KolviEngine::Object::DestroyImmediate(given);
                GLR_MeshInfo replaced;
                replaced.ctor(given, 1);
                // The test still holds the destroyed mesh's reference, so a different address here
                // means a different mesh object.
                EXPECT_NE(replaced.mesh.raw(), given.raw());
                EXPECT_TRUE(KolviEngine::Object::op_Implicit(replaced.mesh));
            });
    }

    TEST_F(TextMeshTest, MeshBuffersGrowAndShrinkKeepingTheirLeadingSlots)
    {
        Run(
            [&]
            {
                GLR_MeshInfo m;
                m.ctor(nullptr, 2);
                MarkQuads(m, 2);
                m.Resize(3);
                // Only the two marked slots are read, as the new slot has no marks and would come
                // back as -1.
                EXPECT_EQ(QuadOrder(m, 2), (std::vector<int32_t>{0, 1}));
                // The new slot: zero positions, coordinates and colour, default normals and
                // tangents, its own indices.
                for (int32_t v = 8; v < 12; ++v)
                {
                    EXPECT_EQ(m.vertices->get_Item(v), Vector3(0, 0, 0));
                    EXPECT_EQ(m.uvs0->get_Item(v), Vector2(0, 0));
                    EXPECT_EQ(m.uvs2->get_Item(v), Vector2(0, 0));
                    EXPECT_EQ(m.colors32->get_Item(v), Color32(0, 0, 0, 0));
                }
                // All twelve vertices are checked, so growth must keep the old slots' normals and
                // tangents as well as fill in the new slot's.
                ExpectDefaults(m, 0, 12);
                const std::vector<int32_t> slot2 = {8, 9, 10, 10, 11, 8};
                for (int32_t i = 0; i < 6; ++i)
                    EXPECT_EQ(m.triangles->get_Item(12 + i), slot2[size_t(i)]);
                // Growth uploads the positions before the indices that reach them, shrinking the
                // indices before the positions they would outrun: either way the mesh follows.
                EXPECT_EQ(m.mesh->get_vertexCount(), 12);
                EXPECT_EQ(m.mesh->GetIndices(0)->get_Length(), 18);
                m.Resize(1);
                EXPECT_EQ(m.vertices->get_Count(), 4);
                EXPECT_EQ(m.triangles->get_Count(), 6);
                EXPECT_EQ(m.mesh->get_vertexCount(), 4);
                EXPECT_EQ(m.mesh->GetIndices(0)->get_Length(), 6);
                EXPECT_EQ(QuadOrder(m, 1), (std::vector<int32_t>{0}));
                // Volumetric growth fills all eight vertices of a new slot.
                GLR_MeshInfo deep;
                deep.ctor(nullptr, 1, true);
                // The volumetric flag is passed again with the value given to the constructor.
                deep.Resize(2, true);
                EXPECT_EQ(deep.vertices->get_Count(), 16);
                ExpectDefaults(deep, 8, 8);
                // Index 36 is the first of the second slot and 71 its last, so these two values
                // are the ends of the volumetric pattern based at vertex 8.
                EXPECT_EQ(deep.triangles->get_Item(36), 8);
                EXPECT_EQ(deep.triangles->get_Item(71), 15);
                EXPECT_EQ(deep.mesh->GetIndices(0)->get_Length(), 72);
                // Past the cap the request is cut to it.
                m.Resize(70000);
                // 65532 is 16383 slots of 4 vertices, the same limit the constructor applies.
                EXPECT_EQ(m.vertices->get_Count(), 65532);
            });
    }

    TEST_F(TextMeshTest, MeshBufferClearsZeroPositionsAndUploadAsAsked)
    {
        Run(
            [&]
            {
                // firstCleared is a vertex index. The clears are captureless lambdas, which is
                // what lets them convert to plain function pointers.
                struct Case
                {
                    const char* name;
                    void (*clear)(GLR_MeshInfo&);
                    int32_t firstCleared;
                    bool uploaded;
                    int32_t boundsReset; // -1: an upload may have recomputed them
                    bool countReset;
                };
                // The argument-free ClearUnusedVertices starts at vertexCount, set to 8 below. An
                // explicit start of 4 wins over that count and clears the second quad too,
                // although it is in use.
                const Case cases[] = {
                    {"Clear()", [](GLR_MeshInfo& m) { m.Clear(); }, 0, true, -1, true},
                    {"Clear(true)", [](GLR_MeshInfo& m) { m.Clear(true); }, 0, true, 1, true},
                    {"Clear(false)", [](GLR_MeshInfo& m) { m.Clear(false); }, 0, false, 1, true},
                    {"unused", [](GLR_MeshInfo& m) { m.ClearUnusedVertices(); }, 8, false, 0, false},
                    {"from 4", [](GLR_MeshInfo& m) { m.ClearUnusedVertices(4); }, 4, false, 0, false},
                    {"from 4, upload", [](GLR_MeshInfo& m) { m.ClearUnusedVertices(4, true); }, 4, true, -1, false},
                    {"from 4, no upload", [](GLR_MeshInfo& m) { m.ClearUnusedVertices(4, false); }, 4, false, 0, false},
                };
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    GLR_MeshInfo m;
                    m.ctor(nullptr, 3);
                    MarkQuads(m, 3);
                    // MarkQuads leaves the count alone, so it is set by hand: two quads in use,
                    // the third spare.
                    m.vertexCount = 8;
                    // The marks are put on the mesh before the clear. Otherwise it would still
                    // hold the constructor's zeros, and a clear that skips the upload would look
                    // like one that made it.
                    m.mesh->SetVertices(m.vertices);
                    // Set after the upload, which may recompute bounds, and away from zero so that
                    // a reset shows.
                    m.mesh->set_bounds(KolviEngine::Bounds(Vector3(1, 1, 0), Vector3(2, 2, 0)));
                    c.clear(m);
                    Ref<xk::Array<Vector3>> onMesh = m.mesh->get_vertices();
                    for (int32_t v = 0; v < 12; ++v)
                    {
                        const bool cleared = v >= c.firstCleared;
                        // Rebuilds the MarkQuads position from the vertex index: vertex 9 is quad
                        // 2, corner 1, hence (2, 2, 0).
                        const Vector3 marked(float(v / 4), float(v % 4 + 1), 0);
                        EXPECT_EQ(m.vertices->get_Item(v), cleared ? Vector3(0, 0, 0) : marked) << v;
                        // Without an upload the two sides differ: in the "from 4" row vertex 5 is
                        // zero in the buffer but still (1, 2, 0) on the mesh.
                        EXPECT_EQ((*onMesh)[v], cleared && c.uploaded ? Vector3(0, 0, 0) : marked) << v;
                        // Only positions: a cleared quad keeps its coordinates and colours.
                        EXPECT_EQ(m.colors32->get_Item(v).r, v / 4) << v;
                    }
                    if (c.boundsReset >= 0)
                    {
                        EXPECT_EQ(ZeroBounds(m.mesh->get_bounds()), c.boundsReset == 1);
                    }
                    EXPECT_EQ(m.vertexCount, c.countReset ? 0 : 8);
                }
                // From the end: nothing to clear, and the unchanged positions are uploaded.
                GLR_MeshInfo m;
                m.ctor(nullptr, 1);
                MarkQuads(m, 1);
                // The start equals the buffer's length. The mesh held only zeros until now, so
                // finding the mark on it proves the upload took place.
                m.ClearUnusedVertices(4, true);
                EXPECT_EQ((*m.mesh->get_vertices())[3], Vector3(0, 4, 0));
                // Buffers never made: the clears do nothing.
                GLR_MeshInfo none;
                none.Clear();
                none.Clear(false);
                EXPECT_FALSE(none.vertices.raw());
            });
    }

    TEST_F(TextMeshTest, MeshBufferSortsReverseOrFollowAnOrderList)
    {
        Run(
            [&]
            {
                struct Reverse
                {
                    GLR_VertexSortingOrder order;
                    int32_t vertexCount;
                    std::vector<int32_t> expected;
                };
                // The count is in vertices and only whole quads within it are reversed: 12 turns
                // the first three around and leaves the fourth, while 3 is less than one quad and
                // moves nothing.
                const Reverse reversals[] = {
                    {GLR_VertexSortingOrder::Reverse, 12, {2, 1, 0, 3}},
                    {GLR_VertexSortingOrder::Reverse, 16, {3, 2, 1, 0}},
                    {GLR_VertexSortingOrder::Reverse, 3, {0, 1, 2, 3}},
                    {GLR_VertexSortingOrder::Normal, 16, {0, 1, 2, 3}},
                };
                for (const Reverse& r : reversals)
                {
                    SCOPED_TRACE(r.vertexCount);
                    // Sorting works in place, so each row needs freshly marked buffers.
                    GLR_MeshInfo m;
                    m.ctor(nullptr, 4);
                    MarkQuads(m, 4);
                    m.vertexCount = r.vertexCount;
                    m.SortGeometry(r.order);
                    EXPECT_EQ(QuadOrder(m, 4), r.expected);
                }
                struct Listed
                {
                    std::vector<int32_t> sortingOrder;
                    std::vector<int32_t> expected;
                };
                // Entry i names the quad that ends up at place i. The lists {2, 0, 1} and {1, 2,
                // 0} are inverses of each other, so reading a list the other way round would swap
                // their results. Quads past the end of a shorter list stay put.
                const Listed lists[] = {
                    {{2, 0, 1}, {2, 0, 1, 3}},
                    {{1, 2, 0}, {1, 2, 0, 3}},
                    {{3, 2, 1, 0}, {3, 2, 1, 0}},
                    {{1, 0, 3, 2}, {1, 0, 3, 2}},
                    {{0, 1}, {0, 1, 2, 3}},
                    {{}, {0, 1, 2, 3}},
                    // More characters than slots: left alone.
                    {{4, 3, 2, 1, 0}, {0, 1, 2, 3}},
                };
                for (const Listed& l : lists)
                {
                    SCOPED_TRACE(testing::PrintToString(l.sortingOrder));
                    GLR_MeshInfo m;
                    m.ctor(nullptr, 4);
                    MarkQuads(m, 4);
                    Ref<xk::List<int32_t>> order = xk::New<xk::List<int32_t>>();
                    for (int32_t i : l.sortingOrder)
                        order->Add(i);
                    // vertexCount is still 0 here, so the list's length, not that count, decides
                    // how many quads are ordered.
                    m.SortGeometry(order);
                    EXPECT_EQ(QuadOrder(m, 4), l.expected);
                }
                // A swap moves positions, coordinates and colours; the slots' normals,
                // tangents and indices stay, and nothing reaches the mesh.
                GLR_MeshInfo m;
                m.ctor(nullptr, 2);
                MarkQuads(m, 2);
                // A normal unlike the default, so that it would be seen to move if the swap
                // carried normals along.
                m.normals->set_Item(0, Vector3(1, 0, 0));
                // The arguments are the first vertices of the two slots, not quad numbers.
                m.SwapVertexData(0, 4);
                EXPECT_EQ(QuadOrder(m, 2), (std::vector<int32_t>{1, 0}));
                EXPECT_EQ(m.normals->get_Item(0), Vector3(1, 0, 0));
                EXPECT_EQ(m.triangles->get_Item(0), 0);
                // The mesh still has the constructor's zeros; an upload after the swap would have
                // put (1, 1, 0) here.
                EXPECT_EQ((*m.mesh->get_vertices())[0], Vector3(0, 0, 0));
            });
    }
} // namespace textmesh_tests
