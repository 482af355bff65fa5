#pragma once
// Motion sensors, fed by the host or a script instead of hardware. Readings are in g
// (acceleration) and radians per second (rotation rate), device axes (x right, y up,
// z out of the screen in portrait). Before any sample is injected the device lies
// still, face up: acceleration (0, 0, -1), rotation rate 0.
// A reading is available only while its updates are started.
// Thread: injection and reads on the main thread.

namespace hk
{
    struct Vector3
    {
        double x = 0, y = 0, z = 0;
        bool operator==(const Vector3&) const = default;
    };

    struct MotionReading
    {
        Vector3 value;
        double timestamp = 0; // host clock seconds
    };

    struct Quaternion
    {
        double x = 0, y = 0, z = 0, w = 1;
        bool operator==(const Quaternion&) const = default;
    };

    struct DeviceMotionReading
    {
        Vector3 gravity;
        Vector3 userAcceleration;
        Vector3 rotationRate;
        double timestamp = 0;
        Quaternion attitude; // identity unless injected
    };

    class MotionManager
    {
      public:
        static MotionManager& Shared();

        bool accelerometerAvailable() const { return true; }
        bool gyroAvailable() const { return m_GyroAvailable; }
        bool deviceMotionAvailable() const { return m_GyroAvailable; }
        // Host side: a device without a gyroscope.
        void setGyroAvailable(bool available) { m_GyroAvailable = available; }

        double accelerometerUpdateInterval = 1.0 / 60.0;
        double gyroUpdateInterval = 1.0 / 60.0;
        double deviceMotionUpdateInterval = 1.0 / 60.0;

        void startAccelerometerUpdates() { m_AccelActive = true; }
        void stopAccelerometerUpdates() { m_AccelActive = false; }
        bool isAccelerometerActive() const { return m_AccelActive; }
        // False while updates are stopped.
        bool accelerometerData(MotionReading& out) const;

        void startGyroUpdates() { m_GyroActive = m_GyroAvailable; }
        void stopGyroUpdates() { m_GyroActive = false; }
        bool isGyroActive() const { return m_GyroActive; }
        bool gyroData(MotionReading& out) const;

        void startDeviceMotionUpdates() { m_MotionActive = m_GyroAvailable; }
        void stopDeviceMotionUpdates() { m_MotionActive = false; }
        bool isDeviceMotionActive() const { return m_MotionActive; }
        // Gravity is the last acceleration sample; user acceleration stays 0 unless
        // injected with injectDeviceMotion.
        bool deviceMotion(DeviceMotionReading& out) const;

        // Host side: new samples stamped with `timestamp` (host clock seconds).
        void injectAcceleration(const Vector3& g, double timestamp);
        void injectRotationRate(const Vector3& radiansPerSecond, double timestamp);
        void injectDeviceMotion(const DeviceMotionReading& reading);
        // Back to the resting state, updates stopped.
        void reset();

      private:
        bool m_GyroAvailable = true;
        bool m_AccelActive = false, m_GyroActive = false, m_MotionActive = false;
        MotionReading m_Accel{{0, 0, -1}, 0};
        MotionReading m_Gyro;
        DeviceMotionReading m_Motion{{0, 0, -1}, {}, {}, 0, {}};
    };
} // namespace hk
