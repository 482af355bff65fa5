#include "Runtime/Camera/CullResults.h"

CullResults::CullResults() : m_RenderNodeQueue(kMemTempJobAlloc) {}

CullResults::~CullResults()
{
    CompleteAllJobs();
    m_RenderNodeQueue.Clear(false);
}

void CullResults::CompleteAllJobs()
{
    sceneCullingFence.Complete();
    m_RenderNodeQueue.CompleteFences();
}

RenderNodeQueue& CullResults::GetRenderNodeQueue()
{
    if (!m_RenderNodesPrepared)
    {
        m_RenderNodesPrepared = true;
        sceneCullingFence.Complete();
        if (sourceCount > 0 && sceneCullingOutput.listCount > 0)
        {
            RenderNodeQueueInput input;
            input.visibleLists = sceneCullingOutput.lists;
            input.sources = sources;
            input.listCount = std::min(sourceCount, sceneCullingOutput.listCount);
            PrepareRenderNodes(input, 0, m_RenderNodeQueue);
        }
    }
    return m_RenderNodeQueue;
}
