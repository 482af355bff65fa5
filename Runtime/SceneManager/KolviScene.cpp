/*
 * Creates, counts and tears down one scene's record, and copies its root list out for callers.
 * Create and Release are a pair: the label given to the first is the one the second frees the
 * memory under. Since the links live in the Transforms, teardown unlinks every root before it
 * deletes the list.
 */
#include "Runtime/SceneManager/KolviScene.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"

KolviScene* KolviScene::Create(MemLabelId label, const core::string& path, int buildIndex)
{
    return KOLVI_NEW(KolviScene, label)(label, path, buildIndex);
}

KolviScene::KolviScene(MemLabelId label, const core::string& path, int buildIndex)
    : m_Label(label), m_Handle(Object::AllocateRuntimeInstanceID()), m_Path(path),
      m_Name(DeletePathNameExtension(GetLastPathNameComponent(path))), m_BuildIndex(buildIndex),
      m_Roots(KOLVI_NEW(TransformRootList, label)())
{
}

KolviScene::~KolviScene()
{
    // Roots that outlive the record must not point at it.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    // Works on a copy because Remove changes the list while the loop runs.
    m_Roots->Get(roots);
    for (Transform* root : roots)
    {
        TransformRootList::Remove(*root);
        // A root that already points at another scene keeps that pointer.
        if (root->m_Scene == this)
            root->m_Scene = nullptr;
    }
    KOLVI_DELETE(m_Roots, m_Label);

    // Handles of -1 mean none.
    PhysicsService& physics = PhysicsService::Get();
    if (m_PhysicsScene3D != -1 && m_PhysicsScene3D != physics.DefaultScene3D())
        physics.DestroyScene3D(m_PhysicsScene3D);
    Physics2DService& physics2D = Physics2DService::Get();
    if (m_PhysicsScene2D != -1 && m_PhysicsScene2D != physics2D.DefaultScene2D())
        physics2D.DestroyScene2D(m_PhysicsScene2D);
    m_PhysicsScene3D = m_PhysicsScene2D = -1;
}

void KolviScene::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first: m_Label is gone once the destructor has run, and MemFree still needs it.
    MemLabelId label = m_Label;
    this->~KolviScene();
    MemFree(this, label);
}

int KolviScene::GetRootCount() const
{
    return int(m_Roots->Size());
}

void KolviScene::GetRootTransforms(std::vector<Transform*>& out) const
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    m_Roots->Get(roots);
    // Replaces whatever the caller's vector held.
    out.assign(roots.begin(), roots.end());
}

std::vector<int32_t> KolviScene::GetRootTransforms() const
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    m_Roots->Get(roots);
    std::vector<int32_t> ids;
    ids.reserve(roots.size());
    for (Transform* root : roots)
        ids.push_back(root->GetInstanceID());
    return ids;
}
