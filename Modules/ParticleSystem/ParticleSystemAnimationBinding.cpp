/*
 * Lets animation curves read and write particle system settings as plain floats, each setting
 * known by the CRC32 hash of its property path. The Fill functions build one table of rows per
 * module, and GetEntries gathers the rows of the tables into one list sorted by hash.
 * GenerateBinding hashes a path and checks it against that list, BindValue checks the target and
 * answers the value's type, and GetFloatValue and SetFloatValue find the entry again by hash and
 * pass on to its table and row. Limits sit in the row setters, so a value is brought into range as
 * it is written. Apart from three main settings, each row's setter calls SyncJobs before it
 * stores.
 */
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
    // The pseudo types a bound bool and float answer.
    constexpr int32_t kBoolPseudoTypeID = 100001;
    constexpr int32_t kFloatPseudoTypeID = 100002;
    // Stands for "no limit" on either side. AddCurve compares its bounds with exactly this value
    // to decide whether to clamp at all, so an open side must be passed as kUnbounded or
    // -kUnbounded, not as some other large number.
    constexpr float kUnbounded = std::numeric_limits<float>::max();

    // An animated flag arrives as a float, so values close to zero count as off: 0.0005 and 0.001
    // give false, 0.002 and -0.5 give true.
    bool AsAnimatedBool(float value)
    {
        return value < -0.001f || value > 0.001f;
    }

    // Hashes the characters without a terminator. GenerateBinding computes the hash of an
    // attribute the same way; if the two differed, no path would be found.
    uint32_t PropertyHash(const std::string& name)
    {
        return CRC32::Compute(name.data(), name.size());
    }

    // One module's table: rows in index order, each a name, its kind and its accessors.
    class ModulePropertyTable : public IParticleSystemModulePropertyBindings
    {
      public:
        // Both accessors take the system as an argument and keep no state of their own for it, so
        // one table serves all particle systems.
        typedef std::function<float(ParticleSystem&)> Getter;
        typedef std::function<void(ParticleSystem&, float)> Setter;

        // An entry holds the hash, this table and the row's index, but not the name. The table
        // must therefore stay at its address as long as the entries are used, and a row added
        // after this call would have no entry.
        void AppendPropertyNames(std::vector<ParticlePropertyEntry>& list) const override
        {
            for (size_t i = 0; i < m_Rows.size(); ++i)
                list.push_back(ParticlePropertyEntry{PropertyHash(m_Rows[i].name), this, m_Rows[i].isBool, int32_t(i)});
        }
        // Answers 0 for an index outside the table. Unlike a write, a read makes no SyncJobs call
        // here and goes straight to the row's getter.
        float GetFloatValue(ParticleSystem& system, int32_t index) const override
        {
            return index >= 0 && size_t(index) < m_Rows.size() ? m_Rows[size_t(index)].get(system) : 0.0f;
        }
        // An index outside the table is ignored before any wait takes place. The value is passed
        // on unclamped, since the limits belong to the row's setter.
        void SetFloatValue(ParticleSystem& system, int32_t index, float value) const override
        {
            if (index < 0 || size_t(index) >= m_Rows.size())
                return;
            // What the drawn particles read as they are drawn (colours, sheet frames, trails)
            // waits for the geometry jobs too; each row still waits for the system's own job.
            if (m_WaitsForGeometry)
                system.SyncJobs(true);
            // The row's setter makes its own SyncJobs call, so in a table that waits for the
            // geometry jobs the longer wait simply comes first.
            m_Rows[size_t(index)].set(system, value);
        }
        void SetWaitsForGeometry() { m_WaitsForGeometry = true; }

        // Rows are numbered by the order of these calls: the first one added has index 0. The
        // helpers below all end here, some of them with several rows.
        void Add(std::string name, bool isBool, Getter get, Setter set)
        {
            m_Rows.push_back(Row{std::move(name), isBool, std::move(get), std::move(set)});
        }
        // A bool field: written by the +-0.001 rule after the system's job finished.
        void AddBool(std::string name, std::function<bool&(ParticleSystem&)> field)
        {
            // The accessor returns a reference into the system's live module data and is called
            // again on each read and write, so no pointer into a system is kept between calls.
            Add(
                std::move(name), true, [field](ParticleSystem& s) { return field(s) ? 1.0f : 0.0f; },
                [field](ParticleSystem& s, float v)
                {
                    const bool on = AsAnimatedBool(v);
                    s.SyncJobs();
                    field(s) = on;
                });
        }
        // Goes through GetEnabled and SetEnabled of the shared module base instead of a reference
        // to a field, so one helper fits each module that has a switch.
        void AddEnabled(const std::string& module, std::function<ParticleSystemModule&(ParticleSystem&)> of)
        {
            Add(
                module + ".enabled", true, [of](ParticleSystem& s) { return of(s).GetEnabled() ? 1.0f : 0.0f; },
                [of](ParticleSystem& s, float v)
                {
                    const bool on = AsAnimatedBool(v);
                    s.SyncJobs();
                    // The module is looked up after the wait, and the switch is set only once the
                    // job no longer works with it.
                    of(s).SetEnabled(on);
                });
        }
        // A plain float kept within [lower, upper] (a value below lower becomes lower).
        void AddFloat(std::string name, std::function<float&(ParticleSystem&)> field, float lower = -kUnbounded,
                      float upper = kUnbounded)
        {
            Add(
                std::move(name), false, [field](ParticleSystem& s) { return field(s); },
                [field, lower, upper](ParticleSystem& s, float v)
                {
                    s.SyncJobs();
                    // With limits 0 and 90, a written -5 becomes 0, 120 becomes 90 and 45 stays.
                    // With the default limits finite values pass unchanged, while an infinity
                    // becomes the largest float of its sign.
                    field(s) = v < lower ? lower : std::min(v, upper);
                });
        }
        // An int field: the value truncated toward zero, then kept within [lower, upper].
        void AddInt(std::string name, std::function<int32_t&(ParticleSystem&)> field, int32_t lower, int32_t upper)
        {
            // The read widens the int to float, so a count above 2^24 may read back rounded.
            Add(
                std::move(name), false, [field](ParticleSystem& s) { return float(field(s)); },
                [field, lower, upper](ParticleSystem& s, float v)
                {
                    // float(upper) may round up past upper (2^31 for the largest int), so it
                    // and anything at or above it take upper: no conversion out of range.
                    const float t = std::trunc(v);
                    // With limits 0 and 2147483647, 2.9 is stored as 2, -3 as 0 and 3e9 as
                    // 2147483647. The cast on the right is reached only when t lies between the
                    // two limits, where it fits an int.
                    const int32_t n = t < float(lower) ? lower : t >= float(upper) ? upper : int32_t(t);
                    s.SyncJobs();
                    field(s) = n;
                });
        }
        // The ".scalar" and ".minScalar" of a curve: the store (a scalar rebuilds the fast
        // path), then both scalars kept within [lower, upper].
        void AddCurve(const std::string& name, std::function<MinMaxCurve&(ParticleSystem&)> curve,
                      float lower = -kUnbounded, float upper = kUnbounded)
        {
            // Runs after each store and covers both scalars, so writing one can also move the
            // other if that one was out of range. One given limit is enough to switch it on; with
            // both sides open the curve is left as SetScalar or SetMinScalar made it.
            const auto check = [lower, upper](MinMaxCurve& c)
            {
                if (lower != -kUnbounded || upper != kUnbounded)
                    ClampMinMaxScalars(c, lower, upper);
            };
            // Each curve takes two neighbouring indexes, ".scalar" first and ".minScalar" right
            // after it.
            Add(
                name + ".scalar", false, [curve](ParticleSystem& s) { return curve(s).GetScalar(); },
                [curve, check](ParticleSystem& s, float v)
                {
                    s.SyncJobs();
                    // The store must come before the check, since the check works on the values
                    // already in the curve. For a curve limited to [0, 1], a written 1.5 is first
                    // set as 1.5 and then brought to 1.
                    curve(s).SetScalar(v);
                    check(curve(s));
                });
            Add(
                name + ".minScalar", false, [curve](ParticleSystem& s) { return curve(s).GetMinScalar(); },
                [curve, check](ParticleSystem& s, float v)
                {
                    s.SyncJobs();
                    curve(s).SetMinScalar(v);
                    check(curve(s));
                });
        }
        // The four channels of a colour, stored as given.
        void AddColor(const std::string& name, std::function<ColorRGBAf&(ParticleSystem&)> color)
        {
            // The names stand in the order of the colour's members, because index c picks both the
            // name and the channel.
            const char* const channels[] = {".r", ".g", ".b", ".a"};
            // Channel c is reached by counting on from r, so this depends on r, g, b and a lying
            // one after the other in ColorRGBAf. The index is captured by value, giving each of
            // the four rows its own channel.
            for (int c = 0; c < 4; ++c)
                Add(
                    name + channels[c], false, [color, c](ParticleSystem& s) { return (&color(s).r)[c]; },
                    [color, c](ParticleSystem& s, float v)
                    {
                        // Waits first, then writes one channel and leaves the other three alone.
                        // No limits apply, so channels above 1 are kept.
                        s.SyncJobs();
                        (&color(s).r)[c] = v;
                    });
        }

        // The two components of a speed range, each kept >= 0 after the store.
        void AddRange(const std::string& name, std::function<Vector2f&(ParticleSystem&)> range)
        {
            // As with colours, index c picks both the name and the component, counted on from x.
            const char* const components[] = {".x", ".y"};
            for (int c = 0; c < 2; ++c)
                Add(
                    name + components[c], false, [range, c](ParticleSystem& s) { return (&range(s).x)[c]; },
                    [range, c](ParticleSystem& s, float v)
                    {
                        s.SyncJobs();
                        // One reference serves both steps: the store of one component and the
                        // floor on both.
                        Vector2f& r = range(s);
                        (&r.x)[c] = v;
                        // Both components are floored whichever one was written: with (-1, 5) in
                        // place, writing 7 to y gives (0, 7).
                        r = Vector2f(std::max(r.x, 0.0f), std::max(r.y, 0.0f));
                    });
        }
        // "enabled", then the curves as ".scalar" and ".minScalar", each rebuilt only.
        template <class Module>
        void AddModuleCurves(const std::string& module, Module& (*of)(ParticleSystem&),
                             std::initializer_list<std::pair<const char*, MinMaxCurve Module::*>> curves)
        {
            // The wrapper turns the concrete module reference into one to the shared base that
            // AddEnabled asks for. It copies the function pointer, as the row outlives this call.
            AddEnabled(module, [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
            // Each pointer to member is copied into its accessor by "member = member". The list it
            // comes from ends with the call, while the accessor lives on in the table. No limits
            // are passed, so modules whose curves need some add them one by one with AddCurve.
            for (const auto& [name, member] : curves)
                AddCurve(module + "." + name,
                         [of, member = member](ParticleSystem& s) -> MinMaxCurve& { return of(s).*member; });
        }
        // The two colours of a gradient value, channel by channel.
        void AddGradientColors(const std::string& name, std::function<MinMaxGradient&(ParticleSystem&)> gradient)
        {
            // Gives eight rows, minColor before maxColor, with names such as
            // "ColorModule.gradient.minColor.r".
            AddColor(name + ".minColor", [gradient](ParticleSystem& s) -> ColorRGBAf& { return gradient(s).minColor; });
            AddColor(name + ".maxColor", [gradient](ParticleSystem& s) -> ColorRGBAf& { return gradient(s).maxColor; });
        }

      private:
        // One animatable property. The name serves only to compute the hash; after that the row is
        // reached by its index.
        struct Row
        {
            std::string name;
            // Decides which pseudo type BindValue answers. The getter and setter work with float
            // either way, a flag being read as 1 or 0.
            bool isBool;
            Getter get;
            Setter set;
        };
        // The position of a row here is the index kept in its entry, so rows may not be moved or
        // removed once the entries exist.
        std::vector<Row> m_Rows;
        // Read on each write, so it may be set before or after the rows are added.
        bool m_WaitsForGeometry = false;
    };

    InitialModule& Initial(ParticleSystem& s)
    {
        return s.GetModules().initial;
    }
    ShapeModule& Shape(ParticleSystem& s)
    {
        return s.GetModules().shape;
    }
    // Steps through the emission module to its data block, which holds the rates and the bursts,
    // while the enabled switch stays on the module itself.
    ParticleSystemEmissionData& Emission(ParticleSystem& s)
    {
        return s.GetModules().emission.GetData();
    }

    // This table has no "enabled" row. Its first three names carry no module prefix, unlike the
    // others, which start with "InitialModule.".
    void FillInitialTable(ModulePropertyTable& t)
    {
        // The system's main settings come first, written without waiting for the job.
        t.Add(
            "looping", true, [](ParticleSystem& s) { return s.GetLooping() ? 1.0f : 0.0f; },
            [](ParticleSystem& s, float v) { s.SetLooping(AsAnimatedBool(v)); });
        // The value goes to the system's setter as it came; no limit is applied on this side.
        t.Add(
            "simulationSpeed", false, [](ParticleSystem& s) { return s.GetSimulationSpeed(); },
            [](ParticleSystem& s, float v) { s.SetSimulationSpeed(v); });
        t.Add(
            "startDelay", false, [](ParticleSystem& s) { return s.GetStartDelay(); },
            [](ParticleSystem& s, float v) { s.SetStartDelay(v); });
        const std::string m = "InitialModule.";
        // A lifetime cannot be animated down to zero: a written 0 or -2 ends as 0.0001, while the
        // upper side stays open.
        t.AddCurve(
            m + "startLifetime", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startLifetime; }, 0.0001f);
        // Speeds may be negative, so the range is the same on both sides, whereas the sizes that
        // follow stop at 0.
        t.AddCurve(
            m + "startSpeed", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startSpeed; }, -100000.0f,
            100000.0f);
        t.AddCurve(
            m + "startSize", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startSize; }, 0.0f, 100000.0f);
        t.AddCurve(
            m + "startSizeY", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startSizeY; }, 0.0f, 100000.0f);
        t.AddCurve(
            m + "startSizeZ", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startSizeZ; }, 0.0f, 100000.0f);
        // One limit for both directions of the three rotation curves: a written 2000 becomes
        // 1745.3292, and -2000 becomes -1745.3292.
        const float turn = 1745.3292f;
        t.AddCurve(
            m + "startRotationX", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startRotationX; }, -turn,
            turn);
        t.AddCurve(
            m + "startRotationY", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startRotationY; }, -turn,
            turn);
        t.AddCurve(
            m + "startRotation", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).startRotation; }, -turn,
            turn);
        // These two calls give the same eight kinds of row as AddGradientColors would for
        // "startColor".
        t.AddColor(m + "startColor.minColor",
                   [](ParticleSystem& s) -> ColorRGBAf& { return Initial(s).startColor.minColor; });
        t.AddColor(m + "startColor.maxColor",
                   [](ParticleSystem& s) -> ColorRGBAf& { return Initial(s).startColor.maxColor; });
        // A number despite its name, not a flag: 0.25 is stored as 0.25, and only values outside
        // [0, 1] are changed.
        t.AddFloat(
            m + "randomizeRotationDirection",
            [](ParticleSystem& s) -> float& { return Initial(s).randomizeRotationDirection; }, 0.0f, 1.0f);
        t.AddCurve(
            m + "gravityModifier", [](ParticleSystem& s) -> MinMaxCurve& { return Initial(s).gravityModifier; },
            -100000.0f, 100000.0f);
    }

    // The burst rows are grouped by field, not by burst: first the count curves of all bursts,
    // then all times, and so on. Row 0 is the switch and rows 1 to 4 are the two rates, so the
    // count curve of burst b has its scalar at 5 + 2b; for burst 1 that is row 7.
    void FillEmissionTable(ModulePropertyTable& t)
    {
        const std::string m = "EmissionModule.";
        t.AddEnabled("EmissionModule",
                     [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().emission; });
        // A negative rate becomes 0, for the rate over time as for the rate over distance.
        t.AddCurve(
            m + "rateOverTime", [](ParticleSystem& s) -> MinMaxCurve& { return Emission(s).rateOverTime; }, 0.0f,
            10000000.0f);
        t.AddCurve(
            m + "rateOverDistance", [](ParticleSystem& s) -> MinMaxCurve& { return Emission(s).rateOverDistance; },
            0.0f, 10000000.0f);
        // Builds the path prefix of one burst: burst(2) gives
        // "EmissionModule.m_Bursts.Array.data[2].", to which the field name is added. The path
        // must match the animated attribute to the letter, as only its hash is compared.
        const auto burst = [m](int b) { return m + "m_Bursts.Array.data[" + std::to_string(b) + "]."; };
        // Rows are made for all kMaxNumBursts slots, since the table is shared and cannot depend
        // on how many bursts one system uses. Writing to a slot beyond m_BurstCount changes that
        // slot but does not raise the count.
        for (int b = 0; b < ParticleSystemEmissionData::kMaxNumBursts; ++b)
            t.AddCurve(
                burst(b) + "countCurve",
                [b](ParticleSystem& s) -> MinMaxCurve& { return Emission(s).m_Bursts[b].countCurve; }, 0.0f);
        for (int b = 0; b < ParticleSystemEmissionData::kMaxNumBursts; ++b)
            t.AddFloat(
                burst(b) + "time", [b](ParticleSystem& s) -> float& { return Emission(s).m_Bursts[b].time; }, 0.0f);
        // Fractions are cut off, not rounded: an animated 2.9 gives 2 cycles. Zero is allowed and
        // is stored as 0.
        for (int b = 0; b < ParticleSystemEmissionData::kMaxNumBursts; ++b)
            t.AddInt(
                burst(b) + "cycleCount",
                [b](ParticleSystem& s) -> int32_t& { return Emission(s).m_Bursts[b].cycleCount; }, 0,
                std::numeric_limits<int32_t>::max());
        // The floor lies above zero, so an interval animated to 0 is stored as 0.0001.
        for (int b = 0; b < ParticleSystemEmissionData::kMaxNumBursts; ++b)
            t.AddFloat(
                burst(b) + "repeatInterval",
                [b](ParticleSystem& s) -> float& { return Emission(s).m_Bursts[b].repeatInterval; }, 0.0001f);
        for (int b = 0; b < ParticleSystemEmissionData::kMaxNumBursts; ++b)
            t.AddFloat(
                burst(b) + "probability",
                [b](ParticleSystem& s) -> float& { return Emission(s).m_Bursts[b].probability; }, 0.0f, 1.0f);
        // The upper limit keeps the count within the burst slots that exist: with kMaxNumBursts or
        // any larger value written, kMaxNumBursts is stored.
        t.AddInt(
            m + "m_BurstCount", [](ParticleSystem& s) -> int32_t& { return Emission(s).m_BurstCount; }, 0,
            ParticleSystemEmissionData::kMaxNumBursts);
    }

    // Fills rows for the module's plain fields and for its three multi-mode parameters: radius,
    // arc and mesh spawn.
    void FillShapeTable(ModulePropertyTable& t)
    {
        const std::string m = "ShapeModule.";
        t.AddEnabled("ShapeModule", [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().shape; });
        // Adds four rows for one parameter: value, spread, speed.scalar and speed.minScalar. The
        // given limits hold for the value alone; the spread stays in [0, 1] and the speed is free.
        // This helper may capture by reference because it is used only within this function, while
        // the accessors it stores copy the member pointer.
        const auto parameter =
            [&](const std::string& name, MultiModeParameter ShapeModule::*member, float lower, float upper)
        {
            t.AddFloat(
                m + name + ".value", [member](ParticleSystem& s) -> float& { return (Shape(s).*member).value; }, lower,
                upper);
            t.AddFloat(
                m + name + ".spread", [member](ParticleSystem& s) -> float& { return (Shape(s).*member).spread; }, 0.0f,
                1.0f);
            t.AddCurve(m + name + ".speed",
                       [member](ParticleSystem& s) -> MinMaxCurve& { return (Shape(s).*member).speed; });
        };
        // The radius stays above zero, so a written 0 becomes 0.0001; its thickness on the next
        // row may reach 0.
        parameter("radius", &ShapeModule::radius, 0.0001f, kUnbounded);
        t.AddFloat(
            m + "radiusThickness", [](ParticleSystem& s) -> float& { return Shape(s).radiusThickness; }, 0.0f, 1.0f);
        t.AddFloat(
            m + "angle", [](ParticleSystem& s) -> float& { return Shape(s).angle; }, 0.0f, 90.0f);
        t.AddFloat(
            m + "length", [](ParticleSystem& s) -> float& { return Shape(s).length; }, 0.0f);
        // AddFloat would limit only the component it writes, so these three rows have a setter of
        // their own. With (0.2, 3, 0.5) in place, writing 0.4 to x gives (0.4, 1, 0.5).
        for (int axis = 0; axis < 3; ++axis)
        {
            // One component written, then all three brought into [0, 1].
            const char* const names[] = {"boxThickness.x", "boxThickness.y", "boxThickness.z"};
            t.Add(
                m + names[axis], false, [axis](ParticleSystem& s) { return Shape(s).boxThickness[axis]; },
                [axis](ParticleSystem& s, float v)
                {
                    s.SyncJobs();
                    Vector3f& box = Shape(s).boxThickness;
                    box[axis] = v;
                    // Runs over the whole vector, not just the written axis, so a value left out
                    // of range by other means is put right here too.
                    for (int k = 0; k < 3; ++k)
                        box[k] = std::clamp(box[k], 0.0f, 1.0f);
                });
        }
        // The value is limited to 0 to 360: a written 400 becomes 360 and does not wrap round to
        // 40.
        parameter("arc", &ShapeModule::arc, 0.0f, 360.0f);
        t.AddInt(
            m + "m_MeshMaterialIndex", [](ParticleSystem& s) -> int32_t& { return Shape(s).meshMaterialIndex; }, 0,
            std::numeric_limits<int32_t>::max());
        t.AddFloat(m + "m_MeshNormalOffset", [](ParticleSystem& s) -> float& { return Shape(s).meshNormalOffset; });
        // Passing both sides open leaves the value free, while the helper still holds the spread
        // to [0, 1].
        parameter("m_MeshSpawn", &ShapeModule::meshSpawn, -kUnbounded, kUnbounded);
        t.AddBool(m + "alignToDirection", [](ParticleSystem& s) -> bool& { return Shape(s).alignToDirection; });
        t.AddFloat(
            m + "randomDirectionAmount", [](ParticleSystem& s) -> float& { return Shape(s).randomDirectionAmount; },
            0.0f, 1.0f);
        t.AddFloat(
            m + "sphericalDirectionAmount",
            [](ParticleSystem& s) -> float& { return Shape(s).sphericalDirectionAmount; }, 0.0f, 1.0f);
        t.AddFloat(
            m + "randomPositionAmount", [](ParticleSystem& s) -> float& { return Shape(s).randomPositionAmount; },
            0.0f);
        t.AddBool(m + "m_UseMeshMaterialIndex",
                  [](ParticleSystem& s) -> bool& { return Shape(s).useMeshMaterialIndex; });
        t.AddBool(m + "m_UseMeshColors", [](ParticleSystem& s) -> bool& { return Shape(s).useMeshColors; });
        const char* const axes[] = {".x", ".y", ".z"};
        // Gives nine rows: position, then rotation, then scale, each with x, y and z. The scale
        // has no limits, so zero and negative values are stored as written.
        for (Vector3f ShapeModule::*member : {&ShapeModule::position, &ShapeModule::rotation, &ShapeModule::scale})
            for (int axis = 0; axis < 3; ++axis)
            {
                // The name is chosen by comparing member pointers, with "m_Scale" for whatever is
                // neither position nor rotation. A fourth vector in the list above would need its
                // own case here, or it would share the names of the scale.
                const std::string field = member == &ShapeModule::position   ? "m_Position"
                                          : member == &ShapeModule::rotation ? "m_Rotation"
                                                                             : "m_Scale";
                t.AddFloat(m + field + axes[axis],
                           [member, axis](ParticleSystem& s) -> float& { return (Shape(s).*member)[axis]; });
            }
        t.AddFloat(
            m + "m_TextureClipThreshold", [](ParticleSystem& s) -> float& { return Shape(s).textureClipThreshold; },
            0.0f, 1.0f);
    }

    // The member is a template argument, so each module gets a plain function without captures,
    // whose address fits the function pointer that AddModuleCurves takes.
    template <class Module, Module ParticleModuleSet::*member> Module& ModuleOf(ParticleSystem& s)
    {
        return s.GetModules().*member;
    }

    // Both tables begin with the switch at row 0, then curve, y and z at rows 1 to 6. The by-speed
    // table adds range.x and range.y as rows 7 and 8.
    void FillSizeTables(ModulePropertyTable& size, ModulePropertyTable& bySpeed)
    {
        // The text in each pair becomes part of the animated path, so renaming it breaks existing
        // bindings, whereas the member beside it can be renamed freely.
        size.AddModuleCurves<SizeModule>("SizeModule", &ModuleOf<SizeModule, &ParticleModuleSet::size>,
                                         {{"curve", &SizeModule::curve}, {"y", &SizeModule::y}, {"z", &SizeModule::z}});
        bySpeed.AddModuleCurves<SizeBySpeedModule>(
            "SizeBySpeedModule", &ModuleOf<SizeBySpeedModule, &ParticleModuleSet::sizeBySpeed>,
            {{"curve", &SizeBySpeedModule::curve}, {"y", &SizeBySpeedModule::y}, {"z", &SizeBySpeedModule::z}});
        bySpeed.AddRange("SizeBySpeedModule.range",
                         [](ParticleSystem& s) -> Vector2f& { return s.GetModules().sizeBySpeed.range; });
    }

    // The order here is x, y, curve, unlike the size tables, where curve comes first. No limits
    // apply to these curves, in contrast to the start rotations.
    void FillRotationTables(ModulePropertyTable& rotation, ModulePropertyTable& bySpeed)
    {
        rotation.AddModuleCurves<RotationModule>(
            "RotationModule", &ModuleOf<RotationModule, &ParticleModuleSet::rotation>,
            {{"x", &RotationModule::x}, {"y", &RotationModule::y}, {"curve", &RotationModule::curve}});
        bySpeed.AddModuleCurves<RotationBySpeedModule>(
            "RotationBySpeedModule", &ModuleOf<RotationBySpeedModule, &ParticleModuleSet::rotationBySpeed>,
            {{"x", &RotationBySpeedModule::x},
             {"y", &RotationBySpeedModule::y},
             {"curve", &RotationBySpeedModule::curve}});
        // Adds the two range components after the curves; AddRange keeps them from going below 0.
        bySpeed.AddRange("RotationBySpeedModule.range",
                         [](ParticleSystem& s) -> Vector2f& { return s.GetModules().rotationBySpeed.range; });
    }

    // Of a gradient only the two colours can be animated, as eight channel rows after the switch.
    // ModuleTables later marks both tables to wait for the geometry jobs as well.
    void FillColorTables(ModulePropertyTable& color, ModulePropertyTable& bySpeed)
    {
        color.AddEnabled("ColorModule",
                         [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().color; });
        color.AddGradientColors("ColorModule.gradient",
                                [](ParticleSystem& s) -> MinMaxGradient& { return s.GetModules().color.gradient; });
        bySpeed.AddEnabled("ColorBySpeedModule",
                           [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().colorBySpeed; });
        bySpeed.AddGradientColors("ColorBySpeedModule.gradient",
                                  [](ParticleSystem& s) -> MinMaxGradient&
                                  { return s.GetModules().colorBySpeed.gradient; });
        bySpeed.AddRange("ColorBySpeedModule.range",
                         [](ParticleSystem& s) -> Vector2f& { return s.GetModules().colorBySpeed.range; });
    }

    // Fills three tables at once. The velocity and force curves are free of limits, while those of
    // the clamp module are held at 0 or above.
    void FillVelocityTables(ModulePropertyTable& velocity, ModulePropertyTable& force, ModulePropertyTable& clamp)
    {
        // Eleven curves with two rows each and the switch make 23 rows.
        velocity.AddModuleCurves<VelocityModule>("VelocityModule",
                                                 &ModuleOf<VelocityModule, &ParticleModuleSet::velocity>,
                                                 {{"x", &VelocityModule::x},
                                                  {"y", &VelocityModule::y},
                                                  {"z", &VelocityModule::z},
                                                  {"orbitalX", &VelocityModule::orbitalX},
                                                  {"orbitalY", &VelocityModule::orbitalY},
                                                  {"orbitalZ", &VelocityModule::orbitalZ},
                                                  {"orbitalOffsetX", &VelocityModule::orbitalOffsetX},
                                                  {"orbitalOffsetY", &VelocityModule::orbitalOffsetY},
                                                  {"orbitalOffsetZ", &VelocityModule::orbitalOffsetZ},
                                                  {"radial", &VelocityModule::radial},
                                                  {"speedModifier", &VelocityModule::speedModifier}});
        force.AddModuleCurves<ForceModule>("ForceModule", &ModuleOf<ForceModule, &ParticleModuleSet::force>,
                                           {{"x", &ForceModule::x}, {"y", &ForceModule::y}, {"z", &ForceModule::z}});
        force.AddBool("ForceModule.randomizePerFrame",
                      [](ParticleSystem& s) -> bool& { return s.GetModules().force.randomizePerFrame; });
        // Has no captures, so copying it into the accessors below costs nothing and leaves them
        // with no tie to this function.
        const auto limits = [](ParticleSystem& s) -> ClampVelocityModule& { return s.GetModules().clampVelocity; };
        clamp.AddEnabled("ClampVelocityModule",
                         [limits](ParticleSystem& s) -> ParticleSystemModule& { return limits(s); });
        // AddModuleCurves sets no limits, so these four are added by hand with a floor of 0.
        // Writing std::pair out turns each name into a const char*; the pairs then share one type,
        // which the braced list needs although "magnitude" is longer than "x".
        for (const auto& [name, member] :
             {std::pair{"x", &ClampVelocityModule::x}, std::pair{"y", &ClampVelocityModule::y},
              std::pair{"z", &ClampVelocityModule::z}, std::pair{"magnitude", &ClampVelocityModule::magnitude}})
            clamp.AddCurve(
                std::string("ClampVelocityModule.") + name,
                [limits, member = member](ParticleSystem& s) -> MinMaxCurve& { return limits(s).*member; }, 0.0f);
        // A plain number in [0, 1], while drag below is a curve with two rows and a far higher
        // limit.
        clamp.AddFloat(
            "ClampVelocityModule.dampen", [limits](ParticleSystem& s) -> float& { return limits(s).dampen; }, 0.0f,
            1.0f);
        clamp.AddCurve(
            "ClampVelocityModule.drag", [limits](ParticleSystem& s) -> MinMaxCurve& { return limits(s).drag; }, 0.0f,
            100000.0f);
    }

    void FillInheritVelocityTable(ModulePropertyTable& t)
    {
        t.AddEnabled("InheritVelocityModule",
                     [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().inheritVelocity; });
        // The path says "m_Curve" while the member is called curve; the path is what gets hashed,
        // so it must keep this spelling.
        t.AddCurve(
            "InheritVelocityModule.m_Curve",
            [](ParticleSystem& s) -> MinMaxCurve& { return s.GetModules().inheritVelocity.curve; }, -100000.0f,
            100000.0f);
    }

    // Row 0 is the switch, rows 1 to 16 the vector curves and rows 17 to 32 the colours. The
    // scalar of vector component c in a stream is at 1 + 2 * (4 * stream + c): "vector1_2.scalar"
    // is row 13, and "color1.minColor.r" is row 25.
    void FillCustomDataTable(ModulePropertyTable& t)
    {
        t.AddEnabled("CustomDataModule",
                     [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().customData; });
        // Both loop variables are captured by value, as the accessor runs long after the loops
        // have ended. The curves have no limits.
        for (int stream = 0; stream < 2; ++stream)
            for (int c = 0; c < 4; ++c)
                t.AddCurve("CustomDataModule.vector" + std::to_string(stream) + "_" + std::to_string(c),
                           [stream, c](ParticleSystem& s) -> MinMaxCurve&
                           { return s.GetModules().customData.vectors[stream][c]; });
        for (int stream = 0; stream < 2; ++stream)
            t.AddGradientColors("CustomDataModule.color" + std::to_string(stream),
                                [stream](ParticleSystem& s) -> MinMaxGradient&
                                { return s.GetModules().customData.colors[stream]; });
    }

    void FillCollisionTable(ModulePropertyTable& t)
    {
        // Shorthand for the module, copied into each accessor below.
        const auto of = [](ParticleSystem& s) -> CollisionModule& { return s.GetModules().collision; };
        t.AddEnabled("CollisionModule", [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
        t.AddCurve(
            "CollisionModule.m_Dampen", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).dampen; }, 0.0f, 1.0f);
        // Bounce may go up to 2, while the two curves around it stop at 1: a written 1.5 is kept
        // here but becomes 1 for dampen.
        t.AddCurve(
            "CollisionModule.m_Bounce", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).bounce; }, 0.0f, 2.0f);
        t.AddCurve(
            "CollisionModule.m_EnergyLossOnCollision",
            [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).energyLossOnCollision; }, 0.0f, 1.0f);
        t.AddFloat(
            "CollisionModule.minKillSpeed", [of](ParticleSystem& s) -> float& { return of(s).minKillSpeed; }, 0.0f);
        t.AddFloat(
            "CollisionModule.maxKillSpeed", [of](ParticleSystem& s) -> float& { return of(s).maxKillSpeed; }, 0.0f);
        // A float row in the table, stored as a flag by the +-0.001 rule.
        t.Add(
            "CollisionModule.collidesWithDynamic", false,
            [of](ParticleSystem& s) { return of(s).collidesWithDynamic ? 1.0f : 0.0f; },
            [of](ParticleSystem& s, float v)
            {
                // A written 0.4 is stored as true and reads back as 1. The row is marked as a
                // float, so BindValue answers the float pseudo type for it although a flag lies
                // behind it.
                const bool on = AsAnimatedBool(v);
                s.SyncJobs();
                of(s).collidesWithDynamic = on;
            });
        // The scale stays above zero, with no upper limit.
        t.AddFloat(
            "CollisionModule.radiusScale", [of](ParticleSystem& s) -> float& { return of(s).radiusScale; }, 0.0001f);
        t.AddFloat(
            "CollisionModule.colliderForce", [of](ParticleSystem& s) -> float& { return of(s).colliderForce; }, 0.0f);
    }

    // The rows follow the order of the calls, which is why the curves are added in three groups
    // with the plain values in between.
    void FillNoiseTable(ModulePropertyTable& t)
    {
        const auto of = [](ParticleSystem& s) -> NoiseModule& { return s.GetModules().noise; };
        t.AddEnabled("NoiseModule", [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
        // Strengths, scroll speed and remaps are kept within +-100000; the amounts are not.
        const auto curves =
            [&](std::initializer_list<std::pair<const char*, MinMaxCurve NoiseModule::*>> list, float bound)
        {
            // The same bound is used on both sides. Passing kUnbounded makes AddCurve leave out
            // the clamp altogether.
            for (const auto& [name, member] : list)
                t.AddCurve(
                    std::string("NoiseModule.") + name,
                    [of, member = member](ParticleSystem& s) -> MinMaxCurve& { return of(s).*member; }, -bound, bound);
        };
        curves({{"strength", &NoiseModule::strength},
                {"strengthY", &NoiseModule::strengthY},
                {"strengthZ", &NoiseModule::strengthZ}},
               100000.0f);
        // Held between 0.0001 and 100000, so the frequency cannot be animated to zero.
        t.AddFloat(
            "NoiseModule.frequency", [of](ParticleSystem& s) -> float& { return of(s).frequency; }, 0.0001f, 100000.0f);
        // Unlike the other flags, any value but 0 turns damping on.
        t.Add(
            "NoiseModule.damping", true, [of](ParticleSystem& s) { return of(s).damping ? 1.0f : 0.0f; },
            [of](ParticleSystem& s, float v)
            {
                // A written 0.0005 turns damping on here, though it would leave a flag made by
                // AddBool off. Putting this row on AddBool would change what such small values do.
                s.SyncJobs();
                of(s).damping = v != 0.0f;
            });
        t.AddFloat(
            "NoiseModule.octaveMultiplier", [of](ParticleSystem& s) -> float& { return of(s).octaveMultiplier; }, 0.0f,
            1.0f);
        // The lower limit is 1, so a written 0.5 is stored as 1; the multiplier above has its
        // limits at 0 and 1 instead.
        t.AddFloat(
            "NoiseModule.octaveScale", [of](ParticleSystem& s) -> float& { return of(s).octaveScale; }, 1.0f, 4.0f);
        curves({{"scrollSpeed", &NoiseModule::scrollSpeed},
                {"remap", &NoiseModule::remap},
                {"remapY", &NoiseModule::remapY},
                {"remapZ", &NoiseModule::remapZ}},
               100000.0f);
        curves({{"positionAmount", &NoiseModule::positionAmount},
                {"rotationAmount", &NoiseModule::rotationAmount},
                {"sizeAmount", &NoiseModule::sizeAmount}},
               kUnbounded);
    }

    void FillExternalForcesTable(ModulePropertyTable& t)
    {
        t.AddEnabled("ExternalForcesModule",
                     [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().externalForces; });
        // Negative multipliers are stored as 0 for both scalars; large ones are kept.
        t.AddCurve(
            "ExternalForcesModule.multiplierCurve",
            [](ParticleSystem& s) -> MinMaxCurve& { return s.GetModules().externalForces.multiplierCurve; }, 0.0f);
    }

    // Only the switch and the radius scale of this module can be animated.
    void FillTriggerTable(ModulePropertyTable& t)
    {
        t.AddEnabled("TriggerModule",
                     [](ParticleSystem& s) -> ParticleSystemModule& { return s.GetModules().trigger; });
        t.AddFloat(
            "TriggerModule.radiusScale", [](ParticleSystem& s) -> float& { return s.GetModules().trigger.radiusScale; },
            0.0001f);
    }

    // Fills the rows for the sheet animation. ModuleTables marks this table to wait for the
    // geometry jobs too, so a new row here gets that wait without further work.
    void FillUVTable(ModulePropertyTable& t)
    {
        const auto of = [](ParticleSystem& s) -> UVModule& { return s.GetModules().uv; };
        t.AddEnabled("UVModule", [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
        // Frames are fractions of the sheet: below 1.
        t.AddCurve(
            "UVModule.frameOverTime", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).frameOverTime; }, 0.0f,
            0.9999f);
        // A written 1 is stored as 0.9999 and does not wrap round to the first frame.
        t.AddCurve(
            "UVModule.startFrame", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).startFrame; }, 0.0f, 0.9999f);
        t.AddFloat(
            "UVModule.fps", [of](ParticleSystem& s) -> float& { return of(s).fps; }, 0.0001f, 100000.0f);
        t.AddRange("UVModule.speedRange", [of](ParticleSystem& s) -> Vector2f& { return of(s).speedRange; });
    }

    // Covers switches, widths and colours of the trails. Since this table also waits for the
    // geometry jobs, even a write to a row such as "ratio" takes the longer wait.
    void FillTrailTable(ModulePropertyTable& t)
    {
        const auto of = [](ParticleSystem& s) -> TrailModule& { return s.GetModules().trail; };
        t.AddEnabled("TrailModule", [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
        t.AddFloat(
            "TrailModule.ratio", [of](ParticleSystem& s) -> float& { return of(s).ratio; }, 0.0f, 1.0f);
        // A curve held to [0, 1], so a written 3 becomes 1 for whichever scalar was written.
        t.AddCurve(
            "TrailModule.lifetime", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).lifetime; }, 0.0f, 1.0f);
        t.AddFloat(
            "TrailModule.minVertexDistance", [of](ParticleSystem& s) -> float& { return of(s).minVertexDistance; },
            0.0f);
        t.AddBool("TrailModule.dieWithParticles", [of](ParticleSystem& s) -> bool& { return of(s).dieWithParticles; });
        t.AddBool("TrailModule.sizeAffectsWidth", [of](ParticleSystem& s) -> bool& { return of(s).sizeAffectsWidth; });
        t.AddBool("TrailModule.sizeAffectsLifetime",
                  [of](ParticleSystem& s) -> bool& { return of(s).sizeAffectsLifetime; });
        t.AddBool("TrailModule.inheritParticleColor",
                  [of](ParticleSystem& s) -> bool& { return of(s).inheritParticleColor; });
        // This gradient and colorOverTrail below have eight rows each, told apart by the path
        // alone.
        t.AddGradientColors("TrailModule.colorOverLifetime",
                            [of](ParticleSystem& s) -> MinMaxGradient& { return of(s).colorOverLifetime; });
        t.AddCurve(
            "TrailModule.widthOverTrail", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).widthOverTrail; },
            0.0f);
        t.AddGradientColors("TrailModule.colorOverTrail",
                            [of](ParticleSystem& s) -> MinMaxGradient& { return of(s).colorOverTrail; });
        t.AddFloat(
            "TrailModule.shadowBias", [of](ParticleSystem& s) -> float& { return of(s).shadowBias; }, 0.0f);
    }

    // The table is not among those marked for the geometry jobs, so its writes wait only through
    // the SyncJobs call in each row.
    void FillLightsTable(ModulePropertyTable& t)
    {
        const auto of = [](ParticleSystem& s) -> LightsModule& { return s.GetModules().lights; };
        t.AddEnabled("LightsModule", [of](ParticleSystem& s) -> ParticleSystemModule& { return of(s); });
        t.AddFloat(
            "LightsModule.ratio", [of](ParticleSystem& s) -> float& { return of(s).ratio; }, 0.0f, 1.0f);
        t.AddBool("LightsModule.randomDistribution",
                  [of](ParticleSystem& s) -> bool& { return of(s).randomDistribution; });
        // In these three rows the path and the member differ: "useParticleColor" sets color,
        // "sizeAffectsRange" sets range and "alphaAffectsIntensity" sets intensity. The last two
        // members are flags; the amounts lie in rangeCurve and intensityCurve.
        t.AddBool("LightsModule.useParticleColor", [of](ParticleSystem& s) -> bool& { return of(s).color; });
        t.AddBool("LightsModule.sizeAffectsRange", [of](ParticleSystem& s) -> bool& { return of(s).range; });
        t.AddBool("LightsModule.alphaAffectsIntensity", [of](ParticleSystem& s) -> bool& { return of(s).intensity; });
        t.AddCurve(
            "LightsModule.rangeCurve", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).rangeCurve; }, 0.0f);
        t.AddCurve(
            "LightsModule.intensityCurve", [of](ParticleSystem& s) -> MinMaxCurve& { return of(s).intensityCurve; },
            0.0f);
    }

    // Each module's table under its own name.
    class EmissionModulePropertyBindings final : public ModulePropertyTable
    {
    };
    // Like its siblings it adds nothing to the base, which lets the Fill functions take each table
    // as a ModulePropertyTable.
    class InitialModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ShapeModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class SizeModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class SizeBySpeedModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class RotationModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class RotationBySpeedModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ColorModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ColorBySpeedModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class VelocityModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ForceModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ClampVelocityModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class InheritVelocityModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class CustomDataModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class CollisionModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class NoiseModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class ExternalForcesModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class TriggerModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class UVModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class TrailModulePropertyBindings final : public ModulePropertyTable
    {
    };
    class LightsModulePropertyBindings final : public ModulePropertyTable
    {
    };

    // The tables in binding order: emission, initial, shape, then the per-particle modules.
    struct ModuleTables
    {
        EmissionModulePropertyBindings emission;
        InitialModulePropertyBindings initial;
        ShapeModulePropertyBindings shape;
        SizeModulePropertyBindings size;
        SizeBySpeedModulePropertyBindings sizeBySpeed;
        RotationModulePropertyBindings rotation;
        RotationBySpeedModulePropertyBindings rotationBySpeed;
        ColorModulePropertyBindings color;
        ColorBySpeedModulePropertyBindings colorBySpeed;
        VelocityModulePropertyBindings velocity;
        ForceModulePropertyBindings force;
        ClampVelocityModulePropertyBindings clampVelocity;
        InheritVelocityModulePropertyBindings inheritVelocity;
        CustomDataModulePropertyBindings customData;
        CollisionModulePropertyBindings collision;
        NoiseModulePropertyBindings noise;
        ExternalForcesModulePropertyBindings externalForces;
        TriggerModulePropertyBindings trigger;
        UVModulePropertyBindings uv;
        TrailModulePropertyBindings trail;
        LightsModulePropertyBindings lights;

        // The one place where rows are added. A new module needs a member, a Fill call here and a
        // line in InOrder.
        ModuleTables()
        {
            FillEmissionTable(emission);
            FillInitialTable(initial);
            FillShapeTable(shape);
            FillSizeTables(size, sizeBySpeed);
            FillRotationTables(rotation, rotationBySpeed);
            FillColorTables(color, colorBySpeed);
            FillVelocityTables(velocity, force, clampVelocity);
            FillInheritVelocityTable(inheritVelocity);
            FillCustomDataTable(customData);
            FillCollisionTable(collision);
            FillNoiseTable(noise);
            FillExternalForcesTable(externalForces);
            FillTriggerTable(trigger);
            FillUVTable(uv);
            FillTrailTable(trail);
            FillLightsTable(lights);
            // These four hold what drawing reads, so a write to them must not overlap a geometry
            // job that is still running. The other tables keep the shorter wait.
            for (ModulePropertyTable* drawn :
                 std::initializer_list<ModulePropertyTable*>{&color, &colorBySpeed, &uv, &trail})
                drawn->SetWaitsForGeometry();
        }
        // Sorted by module name, unlike the members above. GetEntries sees just the tables listed
        // here, so one left out would have rows that no path can reach.
        std::vector<const ModulePropertyTable*> InOrder() const
        {
            return {&clampVelocity,   &collision, &colorBySpeed,    &color,       &customData, &externalForces,
                    &emission,        &force,     &inheritVelocity, &initial,     &lights,     &noise,
                    &rotationBySpeed, &rotation,  &shape,           &sizeBySpeed, &size,       &trail,
                    &trigger,         &uv,        &velocity};
        }
    };

    // Built on the first call and then shared. The entries point into these tables, hence the
    // static object and the reference to it instead of a copy.
    const ModuleTables& Tables()
    {
        static const ModuleTables tables;
        return tables;
    }

    // Compares the hashes as signed numbers, so 0xFFFFFFFF counts as -1 and comes before 1. The
    // sort in GetEntries and the search in Find must both use this order, or the binary search
    // would miss entries.
    bool HashBefore(const ParticlePropertyEntry& a, const ParticlePropertyEntry& b)
    {
        return int32_t(a.hash) < int32_t(b.hash);
    }

    // Puts the one shared binding in charge of the ParticleSystem type under
    // kParticleSystemBindingNumber. Its address stays valid, since it is a function's static
    // object.
    void RegisterParticleBinding(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<ParticleSystem>(), kParticleSystemBindingNumber,
                                            &GetParticleSystemPropertyBinding());
    }
} // namespace

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding() = default;

const std::vector<ParticlePropertyEntry>& ParticleSystemPropertyBinding::GetEntries() const
{
    // Several threads may ask first at the same time: one builds the list while the others wait
    // here. After that the list no longer changes and can be read without a lock.
    std::call_once(m_EntriesMade,
                   [this]
                   {
                       // The modules by name; the stable sort keeps that order among equal
                       // hashes, though no two names share one.
                       for (const ModulePropertyTable* table : Tables().InOrder())
                           table->AppendPropertyNames(m_Entries);
                       // Find does a binary search on this list, so the sort must come after the
                       // last table has been added.
                       std::stable_sort(m_Entries.begin(), m_Entries.end(), HashBefore);
                   });
    return m_Entries;
}

// Answers null for a hash that belongs to no row. The pointer leads into the finished list and so
// stays valid as long as the binding does.
const ParticlePropertyEntry* ParticleSystemPropertyBinding::Find(uint32_t hash) const
{
    const std::vector<ParticlePropertyEntry>& entries = GetEntries();
    // Only the hash matters, as HashBefore looks at nothing else; the other fields are fillers.
    const ParticlePropertyEntry key{hash, nullptr, false, 0};
    const auto it = std::lower_bound(entries.begin(), entries.end(), key, HashBefore);
    // The search stops at the first entry not below the key, which may be a different, larger hash
    // or the end of the list, so both must be ruled out.
    return it != entries.end() && it->hash == hash ? &*it : nullptr;
}

// Looks the property up by hash on each call. An unknown hash or a missing target gives 0.
float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    const ParticlePropertyEntry* entry = Find(bound.customValue);
    if (entry == nullptr || bound.targetObject == nullptr)
        return 0.0f;
    // The cast does no check of its own. It rests on the target being a ParticleSystem, which
    // BindValue tests before it answers a type.
    return entry->bindings->GetFloatValue(static_cast<ParticleSystem&>(*bound.targetObject), entry->index);
}

void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // A NaN from a damaged clip passes every clamp of the rules and is no int: the property
    // keeps its value rather than spreading NaN through the particles.
    if (std::isnan(value))
        return;
    // An unknown hash or a missing target leaves the system untouched. Otherwise the table takes
    // over: it waits for the jobs where needed, and the row's setter applies its limits.
    const ParticlePropertyEntry* entry = Find(bound.customValue);
    if (entry != nullptr && bound.targetObject != nullptr)
        entry->bindings->SetFloatValue(static_cast<ParticleSystem&>(*bound.targetObject), entry->index, value);
}

bool ParticleSystemPropertyBinding::GenerateBinding(const core::string& attribute, bool isPPtrCurve,
                                                    GenericBinding& binding) const
{
    // Either curve kind: an object-reference curve of a module property stays this binding's,
    // and BindValue refuses it.
    binding.attribute = CRC32::Compute(attribute.c_str(), attribute.size());
    // The hash is left in the binding even when the answer is false. "SizeModule.curve.scalar" is
    // accepted, while "SizeModule.curve" is not, since only the two scalars of a curve have rows.
    return Find(binding.attribute) != nullptr;
}

// Null means the curve cannot be bound: it carries object references, the target is no
// ParticleSystem, or no row has this hash.
const Kolvi::Type* ParticleSystemPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                            BoundCurve& bound) const
{
    if (binding.isPPtrCurve || !target.IsDerivedFrom(TypeOf<ParticleSystem>()))
        return nullptr;
    // The hash is all that the later reads and writes need to find the row again. It is stored
    // before the look-up, so it is set even if null is returned for an unknown property.
    bound.customValue = binding.attribute;
    const ParticlePropertyEntry* entry = Find(binding.attribute);
    if (entry == nullptr)
        return nullptr;
    // The answer tells flags from numbers by the row's mark. Values still travel as floats in both
    // cases.
    return Kolvi::Type::FindTypeByPersistentTypeID(entry->isBool ? kBoolPseudoTypeID : kFloatPseudoTypeID);
}

// The entries are kept in this object, so sharing one instance means they are gathered and sorted
// only once.
ParticleSystemPropertyBinding& GetParticleSystemPropertyBinding()
{
    // Cheap to make: its entries wait for the first look-up.
    static ParticleSystemPropertyBinding binding;
    return binding;
}

// Hands over the function without registering anything itself; the binding is entered when
// RegisterParticleBinding is called with an animation interface.
void RegisterParticleSystemAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterParticleBinding);
}
