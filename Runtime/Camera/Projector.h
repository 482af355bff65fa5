#pragma once
// Projector: a component that throws its material onto the geometry inside its frustum. While
// enabled it is listed with the render manager, keyed by its material's render queue; when a
// camera's render nodes are prepared it adds one node that draws the material over every
// node its frustum reaches (layers it ignores aside), once per receiver with the projector
// matrices times the receiver's world matrix, so the material samples in projector space.
//
// Threading: main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

class Material;

struct ProjectorMatrices
{
    Matrix4x4f projection; // world to projective texture coordinates
    Matrix4x4f clip;       // x: distance along the axis / far
    Matrix4x4f distance;   // x: (distance - near) / (far - near)
    Matrix4x4f frustum;    // the projector's clip space
};

struct ProjectorShape
{
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float fieldOfView = 60.0f;
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
};

// worldToLocal: the projector transform's world-to-local matrix without scale.
void CalculateProjectorMatrices(const Matrix4x4f& worldToLocal, const ProjectorShape& shape, ProjectorMatrices& out);

class Projector : public Behaviour
{
    DECLARE_OBJECT_CLASS(Projector, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Projector(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const ProjectorShape& GetShape() const { return m_Shape; }
    void SetShape(const ProjectorShape& shape) { m_Shape = shape; }
    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    // The transform's world-to-local matrix without scale.
    Matrix4x4f GetWorldToProjector() const;

    // Fills node nodeIndex of the queue when the current camera sees the projector and its
    // frustum reaches a node; false otherwise.
    bool AddRenderNode(uint32_t key, uint32_t nodeIndex, RenderNodeQueue& queue, PerThreadPageAllocator& pages);

  protected:
    ~Projector() override;

  private:
    class NodeProvider : public RenderNodeProjector
    {
      public:
        Projector* owner = nullptr;
        bool AddProjectorRenderNode(uint32_t key, uint32_t nodeIndex, RenderNodeQueue& queue,
                                    PerThreadPageAllocator& pages) override
        {
            return owner->AddRenderNode(key, nodeIndex, queue, pages);
        }
    };

    ProjectorShape m_Shape;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;
    NodeProvider m_Provider;
    bool m_Listed = false;
};

// The receivers (node indices) a projector node draws over; 0 for any other node.
uint32_t GetProjectorNodeReceivers(const RenderNode& node, const uint32_t*& receivers);

void RegisterProjectorClass();
