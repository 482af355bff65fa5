/*
 * Keeps the process-wide queue of scripted answers, the installed asker and the callbacks that
 * wait for the host. AskDialog prefers a scripted answer and turns to the asker only when none
 * waits. Callbacks posted meanwhile stay in g_Pending until RunPendingCallbacks takes them out as
 * one batch.
 */
#include "platform/kits/DialogAnswers.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace kits
{
    namespace
    {
        std::mutex g_Mutex;
        std::deque<DialogAnswer> g_Queue;
        std::deque<std::function<void()>> g_Pending;
        DialogAsker g_Asker;
    } // namespace

    void QueueDialogAnswer(DialogAnswer answer)
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        g_Queue.push_back(std::move(answer));
    }

    DialogAnswer TakeDialogAnswer()
    {
        {
            std::lock_guard<std::mutex> lock(g_Mutex);
            if (!g_Queue.empty())
            {
                DialogAnswer a = std::move(g_Queue.front());
                g_Queue.pop_front();
                return a;
            }
        }
        // An empty environment value cancels, like a missing one.
        const char* value = std::getenv("KOLVI_DIALOG_ANSWER");
        if (value != nullptr && *value != 0)
            return std::string(value);
        return std::nullopt;
    }

    bool HasDialogAnswer()
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        // A variable set to an empty value counts too: AskDialog then skips the asker and
        // TakeDialogAnswer returns a cancel.
        return !g_Queue.empty() || std::getenv("KOLVI_DIALOG_ANSWER") != nullptr;
    }

    void ClearDialogAnswers()
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        g_Queue.clear();
        g_Pending.clear();
    }

    void SetDialogAsker(DialogAsker asker)
    {
        g_Asker = std::move(asker);
    }

    bool HasDialogAsker()
    {
        return bool(g_Asker);
    }

    DialogAnswer AskDialog(const DialogQuestion& question)
    {
        // A script's answer stands in for the person, also in a window.
        if (HasDialogAnswer() || !g_Asker)
            return TakeDialogAnswer();
        return g_Asker(question);
    }

    void PostCallback(std::function<void()> callback)
    {
        g_Pending.push_back(std::move(callback));
    }

    int RunPendingCallbacks()
    {
        // Most frames have none; an empty queue of this kind still allocates its blocks.
        if (g_Pending.empty())
            return 0;
        std::deque<std::function<void()>> run;
        // The swap empties g_Pending before the first call, so a callback that posts another
        // neither disturbs this loop nor extends it; the new one waits for the next run.
        run.swap(g_Pending);
        for (auto& f : run)
            f();
        return int(run.size());
    }
} // namespace kits
