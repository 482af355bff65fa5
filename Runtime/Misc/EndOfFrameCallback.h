#pragma once
// Callbacks run once at the end of a frame, by the player-loop step
// "PostLateUpdate/TriggerEndOfFrameCallbacks".
//
// The queue keeps two lock-free queues and a current index: Enqueue pushes onto
// the current queue, or onto the other one with nextFrame set. InvokeAll pops the
// current queue until it is empty (so callbacks enqueued for this frame while it
// drains run in the same pass), then flips the index: the next-frame queue
// becomes current.
//
// The queue is a runtime static (label Thread). While it exists it is the
// DelayedDeletors' queue (DelayedDeletorQueueService), so old
// cache tables are freed at the end of the frame (or the next one). At runtime
// cleanup both queues are drained twice, the deletors' queue service is put back and the
// queue is destroyed; a later use creates it again.
//
// Ownership: a queued callback belongs to the queue until its Invoke runs;
// Invoke disposes of the callback object (deletes it, frees it, or leaves it to
// its owner - the callback decides).
//
// Thread safety: Enqueue from any thread. InvokeAll, Initialize and Shutdown on
// the main thread.

class EndOfFrameCallback
{
  public:
    // Runs the callback and disposes of it.
    virtual void Invoke() = 0;

    static void Enqueue(EndOfFrameCallback* callback, bool nextFrame = false);
    // Any object with a function that runs it and disposes of it.
    typedef void (*RawInvokeFunction)(void* object);
    static void EnqueueRaw(RawInvokeFunction function, void* object, bool nextFrame = false);

    static void InvokeAll();

    // Creates the queue (and installs the DelayedDeletor seam) when it does not exist.
    static void Initialize();
    // Drains both queues twice and destroys the queue (callbacks enqueued by the
    // second drain are dropped).
    static void Shutdown();
    // Callbacks waiting in the current and next-frame queues.
    static int GetQueuedCount(bool nextFrame);

  protected:
    virtual ~EndOfFrameCallback() {}
};
