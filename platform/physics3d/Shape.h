#pragma once
// A shape: one piece of geometry on an actor at a pose relative to it, with a material, the
// filter words and its role (simulation or trigger). A shape is made alone and attached to
// at most one actor; destroying it detaches it. The owner keeps the shape; the actor only
// refers to it.
//
// Threads: main thread, never between a scene's simulate and fetchResults.
#include "platform/physics3d/Common.h"

#include <memory>

namespace p3
{
    class Actor;
    class Mesh;

    enum class GeometryKind : uint8_t
    {
        Box,
        Sphere,
        ConvexMesh,
        TriangleMesh,
    };

    struct Geometry
    {
        GeometryKind kind = GeometryKind::Box;
        Vec3 halfExtents{0.5f, 0.5f, 0.5f}; // box
        float radius = 0.5f;                // sphere
        std::shared_ptr<const Mesh> mesh;   // convex and triangle meshes
        Vec3 scale{1.0f, 1.0f, 1.0f};       // meshes

        static Geometry Box(const Vec3& halfExtents);
        static Geometry Sphere(float radius);
        static Geometry Convex(std::shared_ptr<const Mesh> mesh, const Vec3& scale = {1, 1, 1});
        static Geometry Triangles(std::shared_ptr<const Mesh> mesh, const Vec3& scale = {1, 1, 1});
        // Finite positive sizes and a mesh of the geometry's kind.
        bool isValid() const;
    };

    // The contact offset of a new shape.
    constexpr float kDefaultContactOffset = 0.01f;

    class Shape
    {
      public:
        // None for an invalid geometry.
        static std::unique_ptr<Shape> create(const Geometry& geometry, const Material& material);
        ~Shape() { release(); }
        Shape(const Shape&) = delete;
        Shape& operator=(const Shape&) = delete;

        const Geometry& getGeometry() const { return m_Geometry; }
        // False (shape unchanged) for an invalid geometry or a triangle mesh on a dynamic actor.
        bool setGeometry(const Geometry& geometry);
        const Pose& getLocalPose() const { return m_LocalPose; }
        void setLocalPose(const Pose& pose);
        const Material& material() const { return m_Material; }
        void setMaterial(const Material& material);
        const FilterData& getSimulationFilterData() const { return m_Filter; }
        void setSimulationFilterData(const FilterData& filter);
        bool isTrigger() const { return m_Trigger; }
        void setTrigger(bool trigger);
        // How far apart this shape and another may be and still count as touching: a pair
        // touches within the larger offset of its two shapes. The kit keeps manifold points
        // only within its own breaking threshold (about 2% of the smaller shape's size), so a
        // larger offset is honoured up to that distance. False (offset unchanged) unless finite
        // and positive.
        float getContactOffset() const { return m_ContactOffset; }
        bool setContactOffset(float offset);
        // A shape that takes no part in the simulation and no query.
        bool isEnabled() const { return m_Enabled; }
        void setEnabled(bool enabled);

        Actor* actor() const { return m_Actor; }
        void* userData = nullptr;

      private:
        friend class Actor;
        friend struct ModuleFunctions;
        Shape(const Geometry& geometry, const Material& material);
        // What the destructor does: off its actor.
        void release();
        void changed();

        Geometry m_Geometry;
        Pose m_LocalPose;
        Material m_Material;
        FilterData m_Filter;
        float m_ContactOffset = kDefaultContactOffset;
        bool m_Trigger = false;
        bool m_Enabled = true;
        Actor* m_Actor = nullptr;
    };
} // namespace p3
