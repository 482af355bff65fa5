#pragma once
// The engine's threads for the GI kit's solve ("EnlightenWorker", below normal priority):
// the kit's worker hands each thread one task per pass and waits until all are done.
// Threading: started, stopped and given tasks by one thread (the kit's worker); each
// context is handed between that thread and its own thread through two semaphores.

#include "platform/gi/EnlightenKit.h"

#include <cstdint>
#include <memory>
#include <vector>

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
  public:
    // A count below 1 counts as 1. Released through Release.
    explicit HLRTThreadGroup(int32_t count);
    void Release() override;
    int32_t GetThreadCount() override { return m_Count; }
    void StartThreads() override;
    void StopThreads() override;
    void ExecuteTasks(Enlighten::TaskRecord* tasks) override;

    struct Context;

  private:
    ~HLRTThreadGroup() override;

    int32_t m_Count;
    std::vector<std::unique_ptr<Context>> m_Contexts;
};
