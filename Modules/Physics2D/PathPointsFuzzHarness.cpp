/*
 * Turns arbitrary bytes into polygon paths and drives them through clipping, decomposition and one
 * physics step. The raw paths and their merged, gap-closed form are both decomposed, and the
 * resulting pieces become fixtures of a static body. The return value is the number of pieces.
 */
#include "Modules/Physics2D/PathPointsFuzzHarness.h"

#include "Modules/Physics2D/ColliderPathClipping.h"
#include "Modules/Physics2D/PolygonDecomposition2D.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>
#include <memory>

namespace PathPointsFuzz
{
    int RunPathPoints(const uint8_t* data, size_t size)
    {
        Polygon2D polygon(kMemPhysics2D);
        size_t offset = 0;
        while (offset < size && polygon.GetPathCount() < 8)
        {
            // Each path is a count byte followed by that many pairs of floats, so three points
            // take 1 + 24 bytes. A zero count adds an empty path.
            size_t count = data[offset++];
            // Checked before reading; a path cut short ends the parsing, and the paths before it
            // are still used.
            if (size - offset < count * 2 * sizeof(float))
                break;
            dynamic_array<Vector2f> points(kMemTempAlloc);
            for (size_t i = 0; i < count; ++i)
            {
                float xy[2];
                // Copied because the bytes may not be aligned for a float. Any bit pattern gets
                // through, including NaN and infinity.
                std::memcpy(xy, data + offset, sizeof(xy));
                offset += sizeof(xy);
                points.push_back(Vector2f(xy[0], xy[1]));
            }
            size_t index = polygon.GetPathCount();
            polygon.SetPathCount(index + 1);
            polygon.SetPath(index, points.data(), points.size());
        }

        Matrix4x4f identity;
        ClipperLib::Paths integerPaths, merged;
        ColliderPathClipping::ConvertPathsToClipper(polygon.m_Paths, integerPaths, identity, Vector2f(0.0f, 0.0f));
        ColliderPathClipping::UnionPaths(integerPaths, merged);
        Polygon2D::TPaths tiled(kMemPhysics2D);
        ColliderPathClipping::ConvertPathsFromClipper(merged, tiled, 1.0f / ColliderPathClipping::kClipperScale);

        dynamic_array<b2PolygonShape> pieces(kMemPhysics2D);
        PolygonDecomposition2D::DecomposePaths(polygon.m_Paths, identity, Vector2f(0.0f, 0.0f), pieces);
        PolygonDecomposition2D::DecomposePaths(tiled, identity, Vector2f(0.0f, 0.0f), pieces);

        auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
        b2BodyDef groundDef;
        b2Body* ground = world->CreateBody(&groundDef);
        for (const b2PolygonShape& piece : pieces)
        {
            b2FixtureDef def;
            def.shape = &piece;
            ground->CreateFixture(&def);
        }
        // Static bodies do not collide with one another, so a dynamic box is what lets the pieces
        // near (0, 2) form contacts in the step.
        b2BodyDef boxDef;
        boxDef.type = b2_dynamicBody;
        boxDef.position.Set(0.0f, 2.0f);
        boxDef.bullet = true;
        b2Body* box = world->CreateBody(&boxDef);
        b2PolygonShape boxShape;
        boxShape.SetAsBox(0.5f, 0.5f);
        b2FixtureDef boxFixture;
        boxFixture.shape = &boxShape;
        boxFixture.density = 1.0f;
        box->CreateFixture(&boxFixture);
        world->Step(1.0f / 60.0f, 8, 3);
        return static_cast<int>(pieces.size());
    }
} // namespace PathPointsFuzz
