/*
 * Builds collision geometry descriptions and the shapes that carry them. Geometry is filled in
 * unchecked and validated when a shape is created or given a new one. While a shape has an actor,
 * most accepted edits end in changed(), which makes that actor rebuild. Filter edits go to the
 * actor's scene instead, and the contact offset is just stored.
 */
#include "platform/physics3d/Shape.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Backend.h"

#include <cmath>

namespace p3
{
    Geometry Geometry::Box(const Vec3& halfExtents)
    {
        Geometry g;
        g.kind = GeometryKind::Box;
        g.halfExtents = halfExtents;
        return g;
    }

    Geometry Geometry::Sphere(float radius)
    {
        Geometry g;
        g.kind = GeometryKind::Sphere;
        g.radius = radius;
        return g;
    }

    Geometry Geometry::Convex(std::shared_ptr<const Mesh> mesh, const Vec3& scale)
    {
        Geometry g;
        g.kind = GeometryKind::ConvexMesh;
        g.mesh = std::move(mesh);
        g.scale = scale;
        return g;
    }

    Geometry Geometry::Triangles(std::shared_ptr<const Mesh> mesh, const Vec3& scale)
    {
        Geometry g;
        g.kind = GeometryKind::TriangleMesh;
        g.mesh = std::move(mesh);
        g.scale = scale;
        return g;
    }

    bool Geometry::isValid() const
    {
        // The finite test matters because infinity would pass the > 0 comparisons. Zero and
        // negative components fail too, so a mirroring scale such as (-1, 1, 1) is rejected.
        const auto positive = [](const Vec3& v) { return IsFinite(v) && v.x > 0 && v.y > 0 && v.z > 0; };
        switch (kind)
        {
        case GeometryKind::Box:
            return positive(halfExtents);
        case GeometryKind::Sphere:
            return std::isfinite(radius) && radius > 0;
        case GeometryKind::ConvexMesh:
            // The null test must come first, as kind() is called through the pointer. A triangle
            // mesh handed to Convex() is caught here.
            return mesh && mesh->kind() == MeshKind::ConvexHull && positive(scale);
        case GeometryKind::TriangleMesh:
            return mesh && mesh->kind() == MeshKind::Triangles && positive(scale);
        }
        return false;
    }

    std::unique_ptr<Shape> Shape::create(const Geometry& geometry, const Material& material)
    {
        // Callers must handle a null result, which is how bad geometry is reported.
        if (!geometry.isValid())
            return nullptr;
        return std::unique_ptr<Shape>(new Shape(geometry, material));
    }

    Shape::Shape(const Geometry& geometry, const Material& material) : m_Geometry(geometry), m_Material(material) {}

    void Shape::release()
    {
        if (m_Actor)
            m_Actor->detachShape(*this);
    }

    void Shape::changed()
    {
        if (m_Actor)
            m_Actor->rebuild();
    }

    bool Shape::setGeometry(const Geometry& geometry)
    {
        if (!geometry.isValid())
            return false;
        // Both refusals come before the assignment, so a false return leaves the old geometry in
        // place. A shape without an actor skips this test.
        if (m_Actor && geometry.kind == GeometryKind::TriangleMesh && m_Actor->kind() == ActorKind::Dynamic)
            return false;
        m_Geometry = geometry;
        changed();
        return true;
    }

    void Shape::setLocalPose(const Pose& pose)
    {
        // A NaN or infinite pose is dropped silently, keeping the previous one.
        if (!IsFinite(pose.p) || !IsFinite(pose.q))
            return;
        m_LocalPose = pose;
        changed();
    }

    void Shape::setMaterial(const Material& material)
    {
        m_Material = material;
        changed();
    }

    void Shape::setSimulationFilterData(const FilterData& filter)
    {
        // Stored even when there is no actor or scene to notify.
        m_Filter = filter;
        if (m_Actor && m_Actor->scene())
            m_Actor->scene()->resetFiltering(*m_Actor);
    }

    void Shape::setTrigger(bool trigger)
    {
        // Setting the same value again avoids a needless rebuild.
        if (m_Trigger == trigger)
            return;
        m_Trigger = trigger;
        changed();
    }

    bool Shape::setContactOffset(float offset)
    {
        if (!std::isfinite(offset) || !(offset > 0.0f))
            return false;
        // Read afresh at every step's reports: no rebuild needed.
        m_ContactOffset = offset;
        return true;
    }

    void Shape::setEnabled(bool enabled)
    {
        if (m_Enabled == enabled)
            return;
        m_Enabled = enabled;
        // Disabling inside a scene makes the backend forget this shape before the actor rebuilds;
        // enabling needs only the rebuild.
        if (!enabled && m_Actor && m_Actor->scene())
            m_Actor->scene()->backend().forgetShape(this);
        changed();
    }
} // namespace p3
