#include "Modules/Physics/Public/PhysicsScene.h"

#include <algorithm>

PhysicsScene::PhysicsScene(int handle, const p3::SceneDesc& desc)
    : m_Handle(handle), m_Scene(std::make_unique<p3::Scene>(desc))
{
}

PhysicsScene::~PhysicsScene() = default;

void PhysicsScene::AddBody(Rigidbody& body, int depth)
{
    RemoveBody(body);
    m_Depths[std::clamp(depth, 0, kDepthLists - 1)].push_back(&body);
}

void PhysicsScene::RemoveBody(Rigidbody& body)
{
    for (std::vector<Rigidbody*>& list : m_Depths)
    {
        auto found = std::find(list.begin(), list.end(), &body);
        if (found != list.end())
        {
            list.erase(found);
            return;
        }
    }
}

bool PhysicsScene::HasBodies() const
{
    return std::any_of(m_Depths.begin(), m_Depths.end(), [](const auto& list) { return !list.empty(); });
}
