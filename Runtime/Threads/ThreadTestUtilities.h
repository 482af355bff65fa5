#pragma once
// Helpers shared by the thread and job tests: run a function on several engine
// threads at once and wait for all of them.

#include "Runtime/Threads/Thread.h"

#include <functional>
#include <memory>
#include <vector>

namespace threadtest
{
    // Runs body(index) on `count` engine threads named `name` and joins them all.
    inline void RunOnThreads(int count, const std::function<void(int)>& body, const char* name = "TestWorker")
    {
        struct Context
        {
            const std::function<void(int)>* body;
            int index;
        };
        std::vector<std::unique_ptr<Thread>> threads;
        std::vector<Context> contexts(count);
        for (int i = 0; i < count; ++i)
        {
            contexts[i] = Context{&body, i};
            threads.push_back(std::make_unique<Thread>());
            threads.back()->SetName(name);
            threads.back()->Run(
                [](void* data) -> void*
                {
                    Context* context = static_cast<Context*>(data);
                    (*context->body)(context->index);
                    return nullptr;
                },
                &contexts[i]);
        }
        for (auto& thread : threads)
            thread->WaitForExit(false);
    }
} // namespace threadtest
