#pragma once
// Function types and flags shared by the job system's entry points.

#include <cstdint>

// One job: called once with its data.
typedef void (*JobFunc)(void* data);
// One iteration of a parallel-for group: called with (data, iteration index).
typedef void (*JobForEachFunc)(void* data, unsigned index);

// One entry of a job list scheduled as a single group (ScheduleBatchJobs).
struct JobBatchEntry
{
    JobFunc func;
    void* data;
};

// Flags of the Schedule* functions.
enum JobScheduleFlags : int
{
    kJobScheduleFlagsNone = 0,
    // Do not add the queue's default dependency (it is empty in this build, so
    // the flag changes nothing; accepted for callers that pass it).
    kJobScheduleNoDefaultDependency = 2,
};
