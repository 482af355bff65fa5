// Reachability walk for the unused-asset scan: from a root object or from the
// static fields of every built class, following registered reference fields
// and reference arrays (structs inline are followed through their fields).
// Objects of the filter class are reported in batches. The world is stopped
// for the walk; report callbacks must not allocate managed memory.
#include "Gc.h"
#include "Records.h"

#include "xk/array.h"
#include "xk/embed/xenkap.h"

#include <unordered_set>

namespace xk
{
    // One scan's state, created by xk_liveness_begin and deleted by xk_liveness_end. `visited`
    // grows over the whole scan, `pending` is the work stack, and `batch` holds matches not yet
    // reported.
    struct LivenessState
    {
        ClassInfo* filter;
        int32_t maxObjects;
        XkLivenessReport report;
        void* userData;
        XkWorldCallback onWorldStarted;
        std::unordered_set<void*> visited;
        std::vector<void*> batch;
        std::vector<void*> pending;
    };

    namespace
    {
        void Flush(LivenessState* s)
        {
            // Without a callback the batch is still emptied, so it can't grow past its limit.
            if (!s->batch.empty() && s->report)
                s->report(s->batch.data(), int32_t(s->batch.size()), s->userData);
            s->batch.clear();
        }

        void PushRef(LivenessState* s, void* header)
        {
            // Marked when queued and not when scanned: an object enters `pending` at most once
            // however many references lead to it, and cycles end.
            if (header && s->visited.insert(header).second)
                s->pending.push_back(header);
        }

        void ScanValue(LivenessState* s, ClassInfo* valueClass, const char* data)
        {
            // `data` is the struct's first byte, without an object header, while field offsets
            // count from the header of a boxed value. Hence the 16 taken off: a field recorded at
            // offset 24 lies at data + 8. The recursion ends because a struct can't contain itself
            // by value.
            for (const FieldInfo& f : valueClass->fields)
            {
                if (f.flags & FA_Static)
                    continue;
                ClassInfo* fc = f.type->klass;
                const char* at = data + (f.offset - 16);
                if (!fc->valueType)
                    PushRef(s, *reinterpret_cast<void* const*>(at));
                else if (fc->kind == kKindStruct && ClassHasReferences(fc))
                    ScanValue(s, fc, at);
            }
        }

        void Drain(LivenessState* s)
        {
            // An explicit stack takes the place of recursion from object to object, so a long
            // linked list doesn't deepen the call stack.
            while (!s->pending.empty())
            {
                void* h = s->pending.back();
                s->pending.pop_back();
                ClassInfo* c = ToObject(h)->klass_;
                // With a null filter the graph is walked but nothing is reported.
                if (s->filter && ClassIsSubclassOf(c, s->filter))
                {
                    s->batch.push_back(h);
                    // `maxObjects` is the size of a batch, not a cap on the total: with 100, a
                    // scan that finds 250 matches reports 100, 100 and, at the end, 50. Zero or
                    // less means 1024.
                    if (int32_t(s->batch.size()) >= (s->maxObjects > 0 ? s->maxObjects : 1024))
                        Flush(s);
                }
                if (c->isArray)
                {
                    auto* a = static_cast<System::Array*>(ToObject(h));
                    ClassInfo* e = c->elementClass;
                    char* data = static_cast<char*>(a->elements());
                    for (uintptr_t i = 0; i < a->length_; ++i)
                    {
                        // References lie side by side as pointers; structs are stored inline, so
                        // with 12-byte elements the one at index 2 starts 24 bytes in.
                        if (!e->valueType)
                            PushRef(s, reinterpret_cast<void**>(data)[i]);
                        else if (e->kind == kKindStruct && ClassHasReferences(e))
                            ScanValue(s, e, data + i * e->elementSize);
                    }
                    continue;
                }
                // A record lists only the fields its own class declares, so inherited ones are
                // found by climbing the parents.
                for (ClassInfo* k = c; k; k = k->parent)
                {
                    for (const FieldInfo& f : k->fields)
                    {
                        if (f.flags & FA_Static)
                            continue;
                        ClassInfo* fc = f.type->klass;
                        const char* at = static_cast<const char*>(h) + f.offset;
                        if (k->valueType)
                            break; // boxed values: scanned below
                        if (!fc->valueType)
                            PushRef(s, *reinterpret_cast<void* const*>(at));
                        else if (fc->kind == kKindStruct && ClassHasReferences(fc))
                            ScanValue(s, fc, at);
                    }
                }
                // Skips the 16-byte header to reach the boxed data, the starting point ScanValue
                // expects.
                if (c->valueType && c->kind == kKindStruct)
                    ScanValue(s, c, static_cast<const char*>(h) + 16);
            }
        }
    } // namespace
} // namespace xk

using namespace xk;

LivenessState* xk_liveness_begin(ClassInfo* filter, int32_t maxObjects, XkLivenessReport report, void* userData,
                                 XkWorldCallback onWorldStopped, XkWorldCallback onWorldStarted)
{
    auto* s = new LivenessState{filter, maxObjects, report, userData, onWorldStarted, {}, {}, {}};
    // Records may be built lazily; hold the registry while the world is stopped.
    RegistryMutex().lock();
    // Stopped only after the lock is held: a thread frozen while owning the registry could never
    // release it. The lock stays held on return, so xk_liveness_end must follow on the same
    // thread.
    GC_stop_world_external();
    if (onWorldStopped)
        onWorldStopped();
    return s;
}

void xk_liveness_from_root(void* root, LivenessState* s)
{
    if (!s || !root)
        return;
    // `visited` carries over between calls, so an object already reached from an earlier root
    // isn't reported twice.
    PushRef(s, root);
    Drain(s);
}

void xk_liveness_from_statics(LivenessState* s)
{
    if (!s)
        return;
    // The walk ends at the first null from BuiltClassAt, which can take the registry lock again
    // because it is recursive. Roots from all the classes are queued first and followed in one
    // Drain.
    for (size_t i = 0; ClassInfo* c = BuiltClassAt(i); ++i)
        for (const FieldInfo& f : c->fields)
            if ((f.flags & FA_Static) && !(f.flags & FA_Literal) && f.staticAddr && !f.type->klass->valueType)
                PushRef(s, *static_cast<void**>(f.staticAddr));
    Drain(s);
}

void xk_liveness_end(LivenessState* s)
{
    if (!s)
        return;
    // Sends the last, partly filled batch while the world is still stopped, as for the earlier
    // ones.
    Flush(s);
    GC_start_world_external();
    RegistryMutex().unlock();
    // Called once the threads run and the registry is free, but before the state that holds the
    // callback is deleted.
    if (s->onWorldStarted)
        s->onWorldStarted();
    delete s;
}
