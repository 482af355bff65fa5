/*
 * Reads a system's particles into arrays, edits the records and writes them back, on frames set by
 * fields. `LateUpdate` calls `Arrange` on the first chosen frame, ends two particles on the
 * second, and has `LogPositions` report one frame after each. Edits to an array reach the system
 * only through `SetParticles`.
 */
#include "ParticleRewriter.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ParticleRewriter, "Assembly-CSharp.dll", "", "ParticleRewriter", xk::TA_Public)
    XK_FIELD(arrangeFrame, xk::FA_Public)
    XK_FIELD(endFrame, xk::FA_Public)
    XK_FIELD(rowY, xk::FA_Public)
    XK_FIELD(m_System, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        using Particle = KolviEngine::ParticleSystem::Particle;
        using Particles = xk::Array<Particle>;
        constexpr int32_t kCapacity = 8;

        const KolviEngine::Color32 kRowColours[] = {
            KolviEngine::Color32(255, 0, 0, 255),   KolviEngine::Color32(0, 255, 0, 255),
            KolviEngine::Color32(0, 0, 255, 255),   KolviEngine::Color32(255, 255, 0, 255),
            KolviEngine::Color32(0, 255, 255, 255), KolviEngine::Color32(255, 0, 255, 255),
        };

        // Which exception a call raised, by the most derived of the argument exceptions.
        template <class Call> const char* RaisedBy(Call&& call)
        {
            // The derived argument exceptions must be caught before `ArgumentException`, which
            // would otherwise take them too. Exceptions of other kinds pass through to the caller.
            try
            {
                call();
            }
            catch (const xk::Thrown<System::ArgumentNullException>&)
            {
                return "ArgumentNullException";
            }
            catch (const xk::Thrown<System::ArgumentOutOfRangeException>&)
            {
                return "ArgumentOutOfRangeException";
            }
            catch (const xk::Thrown<System::ArgumentException>&)
            {
                return "ArgumentException";
            }
            return "none";
        }
    } // namespace

    void ParticleRewriter::Start()
    {
        m_System = GetComponent<KolviEngine::ParticleSystem>();
    }

    void ParticleRewriter::LateUpdate()
    {
        if (!m_System.raw())
            return;
        const int32_t frame = KolviEngine::Time::get_frameCount();
        if (frame == arrangeFrame)
            Arrange();
        if (frame == endFrame)
        {
            // Reads up to two particles from index 3 on, that is 3 and 4. They are written back
            // with the same offset and the number actually read, so the records return to the
            // particles they came from.
            Ref<Particles> two = Particles::New(2);
            const int32_t read = m_System->GetParticles(two, 2, 3);
            for (int32_t k = 0; k < read; ++k)
                (*two)[k].set_remainingLifetime(0.0f);
            m_System->SetParticles(two, read, 3);
        }
        // Logging waits one frame so that the system has moved on since the edit. If `endFrame`
        // directly follows `arrangeFrame`, this line already comes after the two lifetimes were
        // set to zero.
        if (frame == arrangeFrame + 1 || frame == endFrame + 1)
            LogPositions(frame);
    }

    void ParticleRewriter::Arrange()
    {
        Ref<Particles> particles = Particles::New(kCapacity);
        // The partial reads go to a second array, so `particles` keeps the full read that is
        // edited below.
        Ref<Particles> scratch = Particles::New(kCapacity);
        const int32_t count = m_System->GetParticles(particles);
        // Three partial reads at the edges. With six particles, the first asks for two from index
        // 4, the second for eight where only index 5 is left, and the third starts just past the
        // last one.
        const int32_t range = m_System->GetParticles(scratch, 2, 4);
        const int32_t tail = m_System->GetParticles(scratch, kCapacity, 5);
        const int32_t past = m_System->GetParticles(scratch, kCapacity, count);
        LogLine("[ParticleScript] ")
            .Str(get_gameObject()->get_name())
            .Text(" read=")
            .Int(count)
            .Text(" range=")
            .Int(range)
            .Text(" tail=")
            .Int(tail)
            .Text(" past=")
            .Int(past)
            .Post();
        // Each call has one bad argument, a null array and then an offset of -1. "none" would mean
        // that the call returned normally.
        const char* null = RaisedBy([&] { m_System->GetParticles(Ref<Particles>()); });
        const char* negative = RaisedBy([&] { m_System->SetParticles(scratch, 1, -1); });
        LogLine("[ParticleScript] ")
            .Str(get_gameObject()->get_name())
            .Text(" null=")
            .Text(null)
            .Text(" negative=")
            .Text(negative)
            .Post();
        constexpr int32_t kColours = int32_t(sizeof(kRowColours) / sizeof(kRowColours[0]));
        // Lays the particles out in a row one unit apart: index 0 at x -2.5, index 2 at -0.5. The
        // colours repeat after six, so index 6 is red again.
        for (int32_t k = 0; k < count; ++k)
        {
            (*particles)[k].set_position(KolviEngine::Vector3(-2.5f + float(k), rowY, 0.0f));
            (*particles)[k].set_startColor(kRowColours[k % kColours]);
        }
        // The whole array: only the live particles take a record, none is added.
        m_System->SetParticles(particles);
    }

    void ParticleRewriter::LogPositions(int32_t frame)
    {
        Ref<Particles> particles = Particles::New(kCapacity);
        // The x list covers the records read into the eight-element array, while the logged count
        // comes from the system itself, so a difference between the two shows in the line.
        const int32_t count = m_System->GetParticles(particles);
        LogLine line("[ParticleScript] ");
        line.Str(get_gameObject()->get_name())
            .Text(" frame=")
            .Int(frame)
            .Text(" count=")
            .Int(m_System->get_particleCount());
        line.Text(" x=");
        for (int32_t k = 0; k < count; ++k)
        {
            if (k > 0)
                line.Text(",");
            line.Fixed((*particles)[k].m_Position.x, 2);
        }
        line.Post();
    }
} // namespace TestBundle
