/*
 * Checks the dynamic tree and the broad phase against results that can be worked out
 * independently. One test fills a tree with random boxes, moves and destroys some, then compares
 * queries and ray casts with a plain loop over the surviving fat boxes. The others place a few
 * boxes by hand, so that node counts, box margins and pair order are known in advance. Small
 * callback structs collect what a traversal reports, and their return values steer it. A test that
 * needs a tree or a broad phase builds its own, so no state passes between tests.
 */
#include "Modules/Physics2DSolver/b2BroadPhase.h"
#include "Modules/Physics2DSolver/b2DynamicTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
    struct TreeFixtureBox
    {
        // The tight box, which the test has to shift itself on a move; the tree stores a larger
        // one around it.
        b2AABB box;
        int32_t id;
    };

    // Proxies are created in the given tree, so the returned ids are valid only for that tree and
    // only until they are destroyed.
    std::vector<TreeFixtureBox> RandomTreeBoxes(b2DynamicTree& tree, std::mt19937& rng, int count)
    {
        std::uniform_real_distribution<float> position(-100.0f, 100.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        std::vector<TreeFixtureBox> boxes;
        for (int i = 0; i < count; ++i)
        {
            TreeFixtureBox b;
            b.box.lowerBound.Set(position(rng), position(rng));
            b.box.upperBound = b.box.lowerBound + b2Vec2(size(rng), size(rng));
            // The user data is i + 1, so the first box gets a non-null pointer too.
            b.id = tree.CreateProxy(b.box, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
            boxes.push_back(b);
        }
        return boxes;
    }

    struct CollectingQuery
    {
        bool QueryCallback(int32_t id)
        {
            found.insert(id);
            // Returning true lets the query go on; false would end it at the first hit and leave
            // the set incomplete.
            return true;
        }
        std::set<int32_t> found;
    };

    // Hits every leaf's fat box with the slab test, clipping like a closest-hit caster.
    struct ClosestBoxRayCast
    {
        float RayCastCallback(const b2RayCastInput& input, int32_t id)
        {
            b2RayCastOutput output;
            // A miss hands back the current limit, so the traversal continues with the ray neither
            // shortened nor stopped.
            if (!tree->GetFatAABB(id).RayCast(&output, input))
                return input.maxFraction;
            // Plain assignment is enough to keep the minimum, because the returned fraction
            // becomes the next limit: after a hit at 0.6, a box first met at 0.8 fails the slab
            // test.
            best = output.fraction;
            bestId = id;
            return output.fraction;
        }
        const b2DynamicTree* tree;
        // Lies above the largest possible fraction of 1, so 2 still standing after the cast means
        // that nothing was hit.
        float best = 2.0f;
        int32_t bestId = -1;
    };

    TEST(Physics2DDynamicTree, QueriesAgreeWithBruteForceOverAThousandRandomBoxes)
    {
        // The fixed seed lets a failing query or ray number be reproduced by running the same
        // build again.
        std::mt19937 rng(1234);
        b2DynamicTree tree;
        std::vector<TreeFixtureBox> boxes = RandomTreeBoxes(tree, rng, 1000);
        ASSERT_TRUE(tree.Validate());

        // Move a third of them, some within their fat box, some far.
        std::uniform_real_distribution<float> nudge(-3.0f, 3.0f);
        // Moves come before the destructions because the two index sets overlap: box 15 is moved
        // here and destroyed below, and a destroyed proxy must not be moved.
        for (size_t i = 0; i < boxes.size(); i += 3)
        {
            b2Vec2 d(nudge(rng), nudge(rng));
            boxes[i].box.lowerBound += d;
            boxes[i].box.upperBound += d;
            tree.MoveProxy(boxes[i].id, boxes[i].box, d);
        }
        // Destroy a tenth.
        for (size_t i = 5; i < boxes.size(); i += 10)
        {
            tree.DestroyProxy(boxes[i].id);
            // Marks the entry as gone; the brute-force loops skip negative ids, since the tree may
            // no longer be asked for that box.
            boxes[i].id = -1;
        }
        ASSERT_TRUE(tree.Validate());
        // Height stays logarithmic: a balanced tree of 900 leaves is about 10 high.
        EXPECT_LE(tree.GetHeight(), 20);

        // Reaches past the area where the boxes were placed, so a query or ray can also start in
        // empty space.
        std::uniform_real_distribution<float> position(-110.0f, 110.0f);
        for (int q = 0; q < 200; ++q)
        {
            b2AABB query;
            query.lowerBound.Set(position(rng), position(rng));
            query.upperBound = query.lowerBound + b2Vec2(15.0f, 9.0f);
            CollectingQuery collect;
            tree.Query(&collect, query);
            std::set<int32_t> expected;
            for (const TreeFixtureBox& b : boxes)
            {
                // Compares with the fat box rather than the tight one, because the tree reports a
                // proxy as soon as its fat box overlaps.
                if (b.id >= 0 && b2TestOverlap(tree.GetFatAABB(b.id), query))
                    expected.insert(b.id);
            }
            ASSERT_EQ(expected, collect.found) << "query " << q;
        }

        for (int r = 0; r < 200; ++r)
        {
            b2RayCastInput input;
            input.p1.Set(position(rng), position(rng));
            input.p2.Set(position(rng), position(rng));
            input.maxFraction = 1.0f;
            ClosestBoxRayCast cast;
            cast.tree = &tree;
            tree.RayCast(&cast, input);
            float bruteBest = 2.0f;
            for (const TreeFixtureBox& b : boxes)
            {
                b2RayCastOutput output;
                // The input keeps its full length here, so hits arrive in no order of distance and
                // the minimum has to be taken.
                if (b.id >= 0 && tree.GetFatAABB(b.id).RayCast(&output, input))
                    bruteBest = std::min(bruteBest, output.fraction);
            }
            ASSERT_FLOAT_EQ(bruteBest, cast.best) << "ray " << r;
        }
    }

    TEST(Physics2DDynamicTree, MoveWithinTheFatBoxKeepsTheLeafAndFarMoveExtendsForward)
    {
        b2DynamicTree tree;
        b2AABB box{{0.0f, 0.0f}, {1.0f, 1.0f}};
        int32_t id = tree.CreateProxy(box, nullptr);
        // A new proxy gets a margin of 0.1 on each side, so the unit box is stored as -0.1 to 1.1.
        EXPECT_EQ(b2Vec2(-0.1f, -0.1f), tree.GetFatAABB(id).lowerBound);

        // Ends at 1.05, still within the stored 1.1, so the tree has nothing to change and reports
        // false.
        b2AABB inside{{0.05f, 0.05f}, {1.05f, 1.05f}};
        EXPECT_FALSE(tree.MoveProxy(id, inside, b2Vec2(0.05f, 0.05f)));

        b2AABB moved{{2.0f, 0.0f}, {3.0f, 1.0f}};
        EXPECT_TRUE(tree.MoveProxy(id, moved, b2Vec2(2.0f, -0.5f)));
        const b2AABB& fat = tree.GetFatAABB(id);
        EXPECT_FLOAT_EQ(1.9f, fat.lowerBound.x);
        // The margin gives 3.1, then twice the displacement of 2 is added on the side the box is
        // heading for. The trailing side, checked above, gets the margin alone.
        EXPECT_FLOAT_EQ(3.1f + 4.0f, fat.upperBound.x);
        // The downward displacement of -0.5 extends the lower bound by 1, while the upper bound
        // keeps its plain margin.
        EXPECT_FLOAT_EQ(-0.1f - 1.0f, fat.lowerBound.y);
        EXPECT_FLOAT_EQ(1.1f, fat.upperBound.y);
    }

    TEST(Physics2DDynamicTree, SeventeenthNodeGrowsTheArrayAndKeepsTheFreeList)
    {
        b2DynamicTree tree;
        EXPECT_EQ(16, tree.GetNodeCapacity());
        // n leaves take 2n - 1 nodes: 9 leaves need 17.
        for (int i = 0; i < 9; ++i)
        {
            b2AABB box{{static_cast<float>(3 * i), 0.0f}, {static_cast<float>(3 * i + 1), 1.0f}};
            tree.CreateProxy(box, nullptr);
        }
        // Eight leaves use 15 of the 16 nodes; the ninth needs a leaf and a parent, which passes
        // 16 and doubles the array.
        EXPECT_EQ(32, tree.GetNodeCapacity());
        EXPECT_EQ(17, tree.GetNodeCount());
        EXPECT_TRUE(tree.Validate());
    }

    TEST(Physics2DDynamicTree, RayCastStopsOnZeroAndIgnoresNegativeResults)
    {
        b2DynamicTree tree;
        for (int i = 0; i < 5; ++i)
        {
            b2AABB box{{static_cast<float>(2 * i), -1.0f}, {static_cast<float>(2 * i + 1), 1.0f}};
            tree.CreateProxy(box, nullptr);
        }
        struct Scripted
        {
            float RayCastCallback(const b2RayCastInput& input, int32_t)
            {
                // Records the limit handed in, which shows whether an earlier reply shortened the
                // ray.
                fractions.push_back(input.maxFraction);
                return reply;
            }
            // Must stay the first member: the braced initialisers below set the reply first and
            // the empty list second.
            float reply;
            std::vector<float> fractions;
        };
        // Runs along y = 0 from -1 to 20 and so crosses all five boxes, the last of which ends at
        // x = 9.
        b2RayCastInput input{{-1.0f, 0.0f}, {20.0f, 0.0f}, 1.0f};
        Scripted stop{0.0f, {}};
        tree.RayCast(&stop, input);
        EXPECT_EQ(1u, stop.fractions.size());
        Scripted ignore{-1.0f, {}};
        tree.RayCast(&ignore, input);
        // A negative reply neither stops nor clips: all five boxes are offered, each with the full
        // limit of 1.
        EXPECT_EQ(5u, ignore.fractions.size());
        for (float f : ignore.fractions)
            EXPECT_EQ(1.0f, f);
    }

    struct PairRecorder
    {
        void AddPair(void* a, void* b) { pairs.emplace_back(a, b); }
        // A vector keeps both order and repeats, so a pair reported twice would show up in the
        // count.
        std::vector<std::pair<void*, void*>> pairs;
    };

    // Boxes that only touch, along an edge or at a corner, overlap; the smallest gap parts them.
    TEST(Physics2DBroadPhase, TouchingBoxesOverlap)
    {
        struct Case
        {
            const char* name;
            b2AABB other;
            bool overlap;
        } const cases[] = {
            {"sharing an edge", {{1.0f, 0.0f}, {2.0f, 1.0f}}, true},
            {"sharing a corner", {{1.0f, 1.0f}, {2.0f, 2.0f}}, true},
            {"sharing the lower edge", {{0.0f, -1.0f}, {1.0f, 0.0f}}, true},
            {"apart by a little", {{1.0001f, 0.0f}, {2.0f, 1.0f}}, false},
        };
        const b2AABB unit{{0.0f, 0.0f}, {1.0f, 1.0f}};
        for (const Case& c : cases)
        {
            // Tested with the arguments both ways round, since the answer must not depend on which
            // box comes first.
            EXPECT_EQ(c.overlap, b2TestOverlap(unit, c.other)) << c.name;
            EXPECT_EQ(c.overlap, b2TestOverlap(c.other, unit)) << c.name;
        }
    }

    TEST(Physics2DBroadPhase, PairsAreReportedOnceInAscendingOrder)
    {
        b2BroadPhase broadPhase;
        // Only the addresses serve, as user data that identifies each proxy; the values are never
        // read.
        int tags[4];
        b2AABB boxes[4] = {{{0.0f, 0.0f}, {1.0f, 1.0f}},
                           {{0.5f, 0.5f}, {1.5f, 1.5f}},
                           {{1.0f, 0.0f}, {2.0f, 1.0f}},
                           {{10.0f, 10.0f}, {11.0f, 11.0f}}};
        int32_t ids[4];
        for (int i = 0; i < 4; ++i)
            ids[i] = broadPhase.CreateProxy(boxes[i], &tags[i]);
        // A proxy buffered twice, then destroyed: the search never sees it.
        broadPhase.TouchProxy(ids[3]);
        broadPhase.DestroyProxy(ids[3]);
        // Both buffered entries of the destroyed proxy are gone, leaving one for each of the other
        // three.
        EXPECT_EQ(3, broadPhase.GetMoveCount());

        PairRecorder recorder;
        broadPhase.UpdatePairs(&recorder);
        // Every pair of the three overlapping boxes, each once, though both ends were moved.
        ASSERT_EQ(3u, recorder.pairs.size());
        // The expected order is 0-1, 0-2, 1-2, with the earlier proxy first in each pair. Boxes 0
        // and 2 merely share the edge x = 1, which counts as overlap.
        EXPECT_EQ(&tags[0], recorder.pairs[0].first);
        EXPECT_EQ(&tags[1], recorder.pairs[0].second);
        EXPECT_EQ(&tags[0], recorder.pairs[1].first);
        EXPECT_EQ(&tags[2], recorder.pairs[1].second);
        EXPECT_EQ(&tags[1], recorder.pairs[2].first);
        EXPECT_EQ(&tags[2], recorder.pairs[2].second);
        // The update empties the move buffer, which is why the second update below has nothing to
        // search for even though the boxes still overlap.
        EXPECT_EQ(0, broadPhase.GetMoveCount());

        // Nothing moved: no pairs.
        PairRecorder again;
        broadPhase.UpdatePairs(&again);
        EXPECT_TRUE(again.pairs.empty());
    }
} // namespace
