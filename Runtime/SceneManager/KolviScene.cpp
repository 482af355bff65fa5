#include "Runtime/SceneManager/KolviScene.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>

KolviScene::KolviScene(const core::string& path, const core::string& name, int buildIndex)
    : m_Handle(Object::AllocateRuntimeInstanceID()), m_Path(path), m_Name(name), m_BuildIndex(buildIndex)
{
}

void KolviScene::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void KolviScene::AddRootTransform(int32_t instanceID)
{
    if (std::find(m_Roots.begin(), m_Roots.end(), instanceID) == m_Roots.end())
        m_Roots.push_back(instanceID);
}

void KolviScene::RemoveRootTransform(int32_t instanceID)
{
    m_Roots.erase(std::remove(m_Roots.begin(), m_Roots.end(), instanceID), m_Roots.end());
}
