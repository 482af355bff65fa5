#pragma once
// The process-wide job system: the main job queue with its worker threads, the
// background job queue, and the scheduling entry points on the main queue.
//
// CreateJobSystem starts the workers; ShutdownJobSystem runs what is still
// queued, stops and joins every worker (background queue first). Before
// CreateJobSystem and after ShutdownJobSystem the queues exist without workers
// and jobs run on the thread that schedules them, so nothing is ever lost.
//
// Every Schedule* call with an output fence first completes the job the fence
// still holds (unless that fence is also the dependency), then stores the new
// group's fence in it. Functions may be called from any thread, jobs included;
// CreateJobSystem and ShutdownJobSystem are for the main thread.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

// Worker count -1 picks one less than the number of processors (at most 16).
void CreateJobSystem(int workerCount = -1);
void ShutdownJobSystem();
bool IsJobSystemCreated();

// The main job queue (always present).
JobQueue& GetJobQueue();

void ScheduleJob(JobFence& fence, JobFunc func, void* data, int flags = 0);
JobFence ScheduleJob(JobFunc func, void* data, int flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc func, void* data, const JobFence& depends, int flags = 0);
// Calls func(data, i) for every i below `count`, then completion(data) once
// (when given) before the fence reads done.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc func, void* data, unsigned count, JobFunc completion = nullptr,
                        int flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc func, void* data, unsigned count,
                               const JobFence& depends, JobFunc completion = nullptr, int flags = 0);
// All entries as one group without a dependency.
void ScheduleBatchJobs(JobFence& fence, const JobBatchEntry* entries, unsigned count, int flags = 0);
