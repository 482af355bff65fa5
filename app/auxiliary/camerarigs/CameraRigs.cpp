/*
 * Moves camera rigs after a tracked object, turns or zooms them towards it, and keeps a camera
 * from passing through obstacles. The follow rigs share a base: Start finds the target, then Step
 * runs the rig's own Follow in the one phase it is set to. Smoothing velocities and eased angles
 * live in fields and carry over from step to step, so a result depends on earlier steps as well as
 * on the target. Start must come before the first step, since it records the rest pose, rest
 * distance or subject size that later steps measure from. ClipGuard stands apart and works in
 * LateUpdate, on a camera placed behind a pivot.
 */
#include "app/auxiliary/camerarigs/CameraRigs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auxiliary
{
    namespace
    {
        constexpr float kDegToRad = 0.017453292f;
        constexpr float kRadToDeg = 57.29578f;
        // The smallest positive normal float, the engine's Mathf.Epsilon.
        constexpr float kSmallestFloat = 1.17549435e-38f;

        // Wraps t into 0 to length. The floor also handles negatives: -30 over 360 floors to -1,
        // giving 330. The clamp catches a result that rounding pushes just outside.
        float RepeatAngle(float t, float length)
        {
            return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
        }
    } // namespace

    namespace rigmath
    {
        // NaN fails both comparisons and is passed through.
        float Clamp01(float v)
        {
            return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        }

        float LerpClamped(float a, float b, float t)
        {
            return a + (b - a) * Clamp01(t);
        }

        // a may be greater than b, which ChaseCam relies on to get a falling ramp. Equal ends
        // return 0 rather than dividing by zero.
        float InverseLerp(float a, float b, float value)
        {
            if (a == b)
                return 0.0f;
            return Clamp01((value - a) / (b - a));
        }

        // The signed shortest turn in degrees, above -180 and up to 180. From 350 to 10 the
        // difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
        float DeltaAngle(float current, float target)
        {
            float delta = RepeatAngle(target - current, 360.0f);
            if (delta > 180.0f)
                delta -= 360.0f;
            return delta;
        }

        // A critically damped spring: it nears the target without swinging around it. The caller
        // must keep velocity between calls and use one variable per smoothed value, because the
        // speed reached so far is stored there.
        float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime)
        {
            // Keeps omega finite when the smoothing time is zero or negative.
            smoothTime = std::max(0.0001f, smoothTime);
            const float omega = 2.0f / smoothTime;
            const float x = omega * deltaTime;
            // A polynomial approximation of exp(-x), the decay over this step.
            const float e = 1.0f / (1.0f + x + x * (x * 0.48f) + x * (x * (x * 0.235f)));
            const float change = current - target;
            const float originalTarget = target;
            const float temp = (velocity + omega * change) * deltaTime;
            velocity = (velocity - omega * temp) * e;
            float output = target + (change + temp) * e;
            // True when the step reached or passed the target from either side. Going from 0 to
            // 10, an output of 10.2 is set back to 10 and the velocity becomes 0. The test on
            // deltaTime avoids 0 / 0.
            if ((originalTarget - current > 0.0f) == (output > originalTarget))
            {
                output = originalTarget;
                velocity = deltaTime != 0.0f ? (output - originalTarget) / deltaTime : 0.0f;
            }
            return output;
        }

        Vector3f SmoothDamp(const Vector3f& current, const Vector3f& target, Vector3f& velocity, float smoothTime,
                            float deltaTime)
        {
            smoothTime = std::max(0.0001f, smoothTime);
            const float omega = 2.0f / smoothTime;
            const float x = omega * deltaTime;
            const float e = 1.0f / (1.0f + x + x * (x * 0.48f) + x * (x * (x * 0.235f)));
            const Vector3f change = current - target;
            const Vector3f temp = (velocity + change * omega) * deltaTime;
            velocity = (velocity - temp * omega) * e;
            Vector3f output = target + (change + temp) * e;
            // A positive dot product means the output lies beyond the target along the line of
            // approach. The vector is then stopped as a whole, not axis by axis.
            if (Dot(target - current, output - target) > 0.0f)
            {
                output = target;
                velocity = Vector3f::zero;
            }
            return output;
        }

        Vector3f LerpClamped(const Vector3f& a, const Vector3f& b, float t)
        {
            return a + (b - a) * Clamp01(t);
        }

        Quaternionf Euler(float x, float y, float z)
        {
            return EulerToQuaternion(Vector3f(x * kDegToRad, y * kDegToRad, z * kDegToRad));
        }

        Quaternionf LookRotation(const Vector3f& forward, const Vector3f& up)
        {
            // Starts as identity so that the returned rotation has a defined value even if the
            // call writes nothing.
            Quaternionf out = Quaternionf::identity();
            LookRotationToQuaternion(forward, up, &out);
            return out;
        }
    } // namespace rigmath

    using namespace rigmath;

    // The texts the scene's objects and input axes are set up with.
    const char* const FollowRigBase::kPlayerTag = "Player";
    const char* const OrbitLookCam::kLookHorizontalAxis = "Mouse X";
    const char* const OrbitLookCam::kLookVerticalAxis = "Mouse Y";

    // The player search comes first so that the body is taken from the object it finds.
    // trackedBody is either the tracked object itself or null when that object has no rigid body.
    void FollowRigBase::Start()
    {
        if (seekPlayer)
            FindPlayer();
        if (!trackedObject)
            return;
        trackedBody = trackedObject->hasRigidBody ? trackedObject : nullptr;
    }

    // Meant to be called for the different phases of a frame. The search for a lost or inactive
    // player runs in whichever phase comes first, but Follow runs only in the rig's own phase, so
    // it isn't applied twice.
    void FollowRigBase::Step(FollowPhase phase)
    {
        if (seekPlayer && (!trackedObject || !trackedObject->active))
            FindPlayer();
        if (updatePhase == phase)
            Follow(host.DeltaTime());
    }

    void FollowRigBase::FindPlayer()
    {
        // If no player is found the old target stays, even an inactive one.
        if (RigTarget* player = host.FindPlayerTagged())
            Retarget(player);
    }

    void ChaseCam::Follow(float dt)
    {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // times; dt is a divisor below.
        if (!(dt > 0.0f) || !trackedObject)
            return;
        const bool playing = host.IsPlaying();
        // Steering by velocity needs the body the velocity comes from.
        if (steerByVelocity && playing && !trackedBody)
            return;

        Vector3f forward = trackedObject->node.Forward();
        Vector3f up = trackedObject->node.Up();
        if (steerByVelocity && playing)
        {
            // Below this speed the direction of the velocity is unreliable, so the object's own
            // forward is kept.
            if (Magnitude(trackedBody->velocity) > minSteerSpeed)
                forward = Normalize(trackedBody->velocity);
            up = Vector3f(0.0f, 1.0f, 0.0f);
            turnWeight = SmoothDamp(turnWeight, 1.0f, turnWeightVelocity, steerSmoothTime, dt);
        }
        else
        {
            const float flat = std::atan2(forward.x, forward.z) * kRadToDeg;
            if (spinCutoff > 0.0f)
            {
                // Turning speed in degrees per second: 3 degrees in 0.02 s is 150.
                const float spin = std::fabs(DeltaAngle(prevHeading, flat)) / dt;
                // 1 up to three quarters of the cutoff, falling to 0 at the cutoff. With a cutoff
                // of 180 and a spin of 150 it is (150 - 180) / (135 - 180) = 0.67.
                const float desired = InverseLerp(spinCutoff, spinCutoff * 0.75f, spin);
                // The weight drops quickly when the target starts spinning and comes back slowly,
                // so the camera stops turning along with a spin.
                const float react = turnWeight > desired ? 0.1f : 1.0f;
                turnWeight = playing ? SmoothDamp(turnWeight, desired, turnWeightVelocity, react, dt) : desired;
            }
            else
            {
                turnWeight = 1.0f;
            }
            prevHeading = flat;
        }

        // The factor is clamped, so a long frame lands on the target instead of passing it. A rate
        // of 5 at 0.02 s closes a tenth of the gap.
        rig.position = LerpClamped(rig.position, trackedObject->node.position, dt * positionRate);

        if (!keepPitch)
        {
            forward.y = 0.0f;
            // A target pointing straight up or down has no heading left once flattened, so the rig
            // keeps its own.
            if (SqrMagnitude(forward) < kSmallestFloat)
                forward = rig.Forward();
        }
        // Uses bankUp from the previous step, before the next line moves it towards the target's
        // up. Swapping the two lines would make the rig bank one step earlier.
        const Quaternionf rollRotation = LookRotation(forward, bankUp);
        bankUp = bankRate > 0.0f ? Vector3f::Slerp(bankUp, up, Clamp01(bankRate * dt)) : Vector3f(0.0f, 1.0f, 0.0f);
        // A turnWeight of 0 makes the factor 0 and holds the rotation still.
        rig.rotation = Lerp(rig.rotation, rollRotation, Clamp01(rotationRate * turnWeight * dt));
    }

    void OrbitLookCam::Awake()
    {
        host.SetCursor(hideCursor, !hideCursor);
        // The combined rotation is in radians and is converted to degrees, because Euler takes
        // degrees. Rotate reuses the y and z parts and replaces only the pitch.
        const Vector3f eulers = QuaternionToEuler(rig.rotation * swivel.rotation);
        swivelStartEulers = Vector3f(eulers.x * kRadToDeg, eulers.y * kRadToDeg, eulers.z * kRadToDeg);
        swivelGoal = swivel.rotation;
        rigGoal = rig.rotation;
    }

    void OrbitLookCam::Update()
    {
        Rotate();
        // Applies the cursor flags again after a click, and only while hideCursor is set.
        if (hideCursor && host.MouseButtonReleased(0))
            host.SetCursor(hideCursor, !hideCursor);
    }

    void OrbitLookCam::OnDisable()
    {
        host.SetCursor(false, true);
    }

    void OrbitLookCam::Follow(float dt)
    {
        if (!trackedObject)
            return;
        rig.position = LerpClamped(rig.position, trackedObject->node.position, dt * positionRate);
    }

    // Splits the look between two nodes: yaw turns the rig, pitch tilts the swivel. The angles are
    // kept as numbers and the goals rebuilt from them, so smoothing never feeds back into the
    // input.
    void OrbitLookCam::Rotate()
    {
        // At a time scale of zero the game is paused, and mouse movement must not add to the yaw.
        if (host.TimeScale() < kSmallestFloat)
            return;
        const float x = host.AxisValue(kLookHorizontalAxis);
        const float y = host.AxisValue(kLookVerticalAxis);
        yawAngle += x * rotationRate;
        rigGoal = Euler(0.0f, yawAngle, 0.0f);
        // With spring back the pitch follows the axis directly and returns to 0 when the input
        // does: a pitchFloor of 45 and y of 0.5 give -22.5. Otherwise input accumulates between
        // -pitchFloor and pitchCeiling, so pitchFloor is given as a positive size.
        if (pitchSpringBack)
            pitchAngle = y > 0.0f ? LerpClamped(0.0f, -pitchFloor, y) : LerpClamped(0.0f, pitchCeiling, -y);
        else
            pitchAngle = std::clamp(pitchAngle - y * rotationRate, -pitchFloor, pitchCeiling);
        swivelGoal = Euler(pitchAngle, swivelStartEulers.y, swivelStartEulers.z);
        if (rotationSmoothing > 0.0f)
        {
            const float t = Clamp01(rotationSmoothing * host.DeltaTime());
            swivel.rotation = Quaternionf::Slerp(swivel.rotation, swivelGoal, t);
            rig.rotation = Quaternionf::Slerp(rig.rotation, rigGoal, t);
        }
        else
        {
            swivel.rotation = swivelGoal;
            rig.rotation = rigGoal;
        }
    }

    void AimAtTarget::Start()
    {
        FollowRigBase::Start();
        restRotation = rig.rotation;
    }

    // Finds the yaw and pitch to the target relative to the rest rotation, limits them and eases
    // aimAngles towards them. The rig's rotation is overwritten twice as a measuring frame before
    // the final value is set.
    void AimAtTarget::Follow(float dt)
    {
        if (!trackedObject)
            return;
        // Measuring from the current, already turned rotation would give only the remaining angle,
        // while aimAngles counts from rest.
        rig.rotation = restRotation;
        Vector3f p = rig.InverseTransformPoint(trackedObject->node.position);
        // aimLimits holds full ranges, so half applies to either side: with a y of 90, a target 60
        // degrees off is aimed at with 45.
        const float side = std::clamp(std::atan2(p.x, p.z) * kRadToDeg, -aimLimits.y * 0.5f, aimLimits.y * 0.5f);
        rig.rotation = restRotation * Euler(0.0f, side, 0.0f);
        // Measured again with the yaw applied, so that the target's height is compared with its
        // distance straight ahead.
        p = rig.InverseTransformPoint(trackedObject->node.position);
        const float rise = std::clamp(std::atan2(p.y, p.z) * kRadToDeg, -aimLimits.x * 0.5f, aimLimits.x * 0.5f);
        // Adding the shortest turn to the present angle stops the smoothing from going the long
        // way round: from 170 to -170 the goal becomes 190.
        const Vector3f goal(aimAngles.x + DeltaAngle(aimAngles.x, rise), aimAngles.y + DeltaAngle(aimAngles.y, side),
                            0.0f);
        aimAngles = SmoothDamp(aimAngles, goal, aimVelocity, aimSmoothTime, dt);
        // rise counts upwards as positive while a positive pitch turns downwards, hence the minus
        // sign.
        rig.rotation = restRotation * Euler(-aimAngles.x, aimAngles.y, 0.0f);
    }

    void SwayCam::Follow(float dt)
    {
        // Needed although the base makes the same test: the base would return without resetting
        // the rotation, and the wobble below would pile up step after step.
        if (!trackedObject)
            return;
        AimAtTarget::Follow(dt);
        const float t = host.Time() * wobbleRate;
        const float u = host.PerlinNoise(0.0f, t);
        // The offset of 100 reads another stretch of the noise, so the two axes don't move in
        // step.
        const float w = host.PerlinNoise(0.0f, t + 100.0f);
        // Subtracting 0.5 centres the noise on zero. The second part grows with the aim velocity
        // that AimAtTarget::Follow has just updated, so its call has to come first.
        const float x = (u - 0.5f) * idleWobble - (u - 0.5f + motionWobbleBias) * (aimVelocity.x * motionWobble);
        const float y = (w - 0.5f) * idleWobble + (w - 0.5f + motionWobbleBias) * (motionWobble * aimVelocity.y);
        rig.rotation = rig.rotation * Euler(x, y, 0.0f);
    }

    void FramingZoom::Start()
    {
        FollowRigBase::Start();
        // Measured after the base Start, which may have just found the target. The size isn't
        // measured again while following, only when Retarget is called.
        subjectRadius = LargestHalfExtent(trackedObject);
    }

    void FramingZoom::Retarget(RigTarget* target)
    {
        trackedObject = target;
        subjectRadius = LargestHalfExtent(target);
    }

    // Half the longest side of the box around the target's renderers, or 0 without a target or a
    // usable renderer. Boxes from -1 to 1 and 0 to 5 on one axis join to -1 to 5, giving 3.
    float FramingZoom::LargestHalfExtent(const RigTarget* target)
    {
        if (!target)
            return 0.0f;
        bool any = false;
        Vector3f lo, hi;
        for (const RigRenderer& r : target->renderers)
        {
            // Trails and particles spread far from the object itself and would inflate its size.
            if (r.kind == RendererKind::Trail || r.kind == RendererKind::ParticleSystem)
                continue;
            const Vector3f rlo = r.boundsCenter - r.boundsExtents, rhi = r.boundsCenter + r.boundsExtents;
            // The first box sets the bounds; starting from a zero box would pull the world origin
            // into the result.
            if (!any)
            {
                lo = rlo;
                hi = rhi;
                any = true;
                continue;
            }
            lo = Vector3f(std::min(lo.x, rlo.x), std::min(lo.y, rlo.y), std::min(lo.z, rlo.z));
            hi = Vector3f(std::max(hi.x, rhi.x), std::max(hi.y, rhi.y), std::max(hi.z, rhi.z));
        }
        if (!any)
            return 0.0f;
        const Vector3f half = (hi - lo) * 0.5f;
        return std::max(half.x, std::max(half.y, half.z));
    }

    void FramingZoom::Follow(float dt)
    {
        if (!trackedObject || !lens)
            return;
        const float d = Magnitude(trackedObject->node.position - rig.position);
        // atan2 copes with a distance of 0, where a division would not. A radius of 1 at distance
        // 10 is 5.71 degrees, so a framingFactor of 2 asks for a field of view of 11.4.
        const float required = std::atan2(subjectRadius, d) * kRadToDeg * framingFactor;
        lens->fieldOfView = SmoothDamp(lens->fieldOfView, required, zoomVelocity, zoomSmoothTime, dt);
    }

    int32_t HitDistanceOrder::Compare(const RigHit& a, const RigHit& b) const
    {
        // NaN sorts before numbers and equals only NaN. Plain comparisons would make it equal to
        // everything, which breaks the consistent order that sorting needs.
        const bool aUndefined = std::isnan(a.distance), bUndefined = std::isnan(b.distance);
        if (aUndefined || bUndefined)
            return aUndefined == bUndefined ? 0 : (aUndefined ? -1 : 1);
        return a.distance < b.distance ? -1 : (a.distance > b.distance ? 1 : 0);
    }

    void ClipGuard::Start()
    {
        // The camera's starting offset becomes both the distance to return to and the upper limit
        // in LateUpdate.
        restDistance = Magnitude(guardedCamera.position);
        distance = restDistance;
    }

    // Looks backwards from the pivot for obstacles, then moves the camera to the nearest one, or
    // back towards its rest distance when the way is clear.
    void ClipGuard::LateUpdate()
    {
        float targetDistance = restDistance;
        const Vector3f forward = guardPivot.Forward();
        // Starts one radius in front of the pivot. With a radius of 0.1 and a rest distance of 3
        // the sphere is cast 3.1 back, so its centre ends 3 behind the pivot.
        probeRay.origin = guardPivot.position + forward * probeRadius;
        probeRay.direction = -forward;

        bool startsInside = false;
        for (const RigCollider& c : physics.OverlapSphere(probeRay.origin, probeRadius))
            if (!c.isTrigger && !Ignored(c))
                startsInside = true;
        // When the sphere already touches something solid, a thin ray from one radius further
        // forward takes its place.
        if (startsInside)
        {
            probeRay.origin += forward * probeRadius;
            probeHits = physics.RaycastAll(probeRay, restDistance - probeRadius);
        }
        else
        {
            probeHits = physics.SphereCastAll(probeRay, probeRadius, restDistance + probeRadius);
        }
        std::stable_sort(probeHits.begin(), probeHits.end(),
                         [this](const RigHit& a, const RigHit& b) { return hitSorter.Compare(a, b) < 0; });

        bool hit = false;
        float nearest = std::numeric_limits<float>::infinity();
        for (const RigHit& h : probeHits)
        {
            // nearest starts at infinity, and a NaN distance fails the comparison, so such hits
            // are passed over. On equal distances the first in the sorted order is kept.
            if (h.distance < nearest && !h.collider.isTrigger && !Ignored(h.collider))
            {
                nearest = h.distance;
                // The camera sits on the pivot's negative z axis, so a hit at local z of -1.2
                // means a distance of 1.2. A hit in front of the pivot gives a negative target,
                // which the minimum below corrects.
                targetDistance = -guardPivot.InverseTransformPoint(h.point).z;
                hit = true;
            }
        }
        if (hit)
            physics.DrawRedRay(probeRay.origin, probeRay.direction * (targetDistance + probeRadius));
        obstructed = hit;

        // Moving in and moving out have separate times, so the camera can leave an obstacle's way
        // faster than it drifts back.
        const float smoothTime = distance > targetDistance ? pullInTime : easeOutTime;
        distance = SmoothDamp(distance, targetDistance, distanceVelocity, smoothTime, physics.DeltaTime());
        // The engine's clamp: the lower bound wins when the two cross.
        distance = distance < minDistance ? minDistance : (distance > restDistance ? restDistance : distance);
        guardedCamera.position = Vector3f(0.0f, 0.0f, -distance);
    }
} // namespace auxiliary
