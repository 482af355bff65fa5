/*
 * Keeps a POSIX semaphore inside the object's own byte buffer, so creating one needs no heap
 * allocation. Destroy, Signal and WaitForSignal first test m_Created and return at once without a
 * live semaphore, the wait with false. The flag is a plain bool, so the caller must order creation
 * and destruction against use.
 */
#include "Runtime/Threads/PlatformSemaphore.h"

#include "Runtime/Logging/LogAssert.h"

#include <cerrno>
#include <ctime>
#include <semaphore.h>

static inline sem_t* NativeSemaphore(unsigned char* storage)
{
    return reinterpret_cast<sem_t*>(storage);
}

void PlatformSemaphore::Create()
{
    static_assert(sizeof(sem_t) <= sizeof(m_Platform), "platform semaphore does not fit");
    static_assert(alignof(sem_t) <= 8, "platform semaphore alignment");
    if (m_Created)
        return;
    if (sem_init(NativeSemaphore(m_Platform), 0, 0) != 0)
        AbortProcess("PlatformSemaphore: could not create the platform semaphore");
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(NativeSemaphore(m_Platform));
    m_Created = false;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void PlatformSemaphore::Signal(int count)
{
    if (!m_Created)
        return;
    if (count < 1)
        count = 1;
    for (int i = 0; i < count; ++i)
        sem_post(NativeSemaphore(m_Platform));
}

bool PlatformSemaphore::WaitForSignal(int timeoutMs)
{
    if (!m_Created)
        return false;
    sem_t* sem = NativeSemaphore(m_Platform);
    if (timeoutMs < 0)
    {
        // A signal handler can interrupt the wait with EINTR, which is no wake-up, so the wait
        // starts again.
        while (sem_wait(sem) != 0)
        {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
    if (timeoutMs == 0)
        return sem_trywait(sem) == 0;

    // sem_timedwait (wall-clock deadline) rather than sem_clockwait: the thread
    // sanitizer of this compiler sees only the former as a wait, and would report the
    // memory handed over through the semaphore as a race.
    timespec deadline;
    // The deadline is absolute, so a retry after EINTR does not lengthen the total wait.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // tv_nsec must stay below one second. 1500 ms from 10.7 s gives 11 s and 1200000000 ns,
    // carried to 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_timedwait(sem, &deadline) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}
