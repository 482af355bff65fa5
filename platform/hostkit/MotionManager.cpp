/*
 * Stores the latest injected samples and hands them out while the matching updates are started.
 * Injection ignores the started flags, so a sample that arrives while updates are stopped is there
 * to read after a start.
 */
#include "platform/hostkit/MotionManager.h"

namespace hk
{
    MotionManager& MotionManager::Shared()
    {
        static MotionManager manager;
        return manager;
    }

    bool MotionManager::accelerometerData(MotionReading& out) const
    {
        if (!m_AccelActive)
            return false;
        out = m_Accel;
        return true;
    }

    bool MotionManager::gyroData(MotionReading& out) const
    {
        if (!m_GyroActive)
            return false;
        out = m_Gyro;
        return true;
    }

    bool MotionManager::deviceMotion(DeviceMotionReading& out) const
    {
        if (!m_MotionActive)
            return false;
        out = m_Motion;
        return true;
    }

    void MotionManager::injectAcceleration(const Vector3& g, double timestamp)
    {
        m_Accel = {g, timestamp};
        // The combined reading follows single-sensor samples too; its user acceleration and
        // attitude keep their last values.
        m_Motion.gravity = g;
        m_Motion.timestamp = timestamp;
    }

    void MotionManager::injectRotationRate(const Vector3& rate, double timestamp)
    {
        m_Gyro = {rate, timestamp};
        m_Motion.rotationRate = rate;
        m_Motion.timestamp = timestamp;
    }

    void MotionManager::injectDeviceMotion(const DeviceMotionReading& r)
    {
        m_Motion = r;
        // An accelerometer feels gravity and movement together: gravity (0, 0, -1) with user
        // acceleration (0, 0.5, 0) reads (0, 0.5, -1).
        m_Accel = {{r.gravity.x + r.userAcceleration.x, r.gravity.y + r.userAcceleration.y,
                    r.gravity.z + r.userAcceleration.z},
                   r.timestamp};
        m_Gyro = {r.rotationRate, r.timestamp};
    }

    // Assigning a fresh object also restores the update intervals and gyroscope availability.
    void MotionManager::reset()
    {
        *this = MotionManager();
    }
} // namespace hk
