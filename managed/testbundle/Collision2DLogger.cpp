/*
 * Turns the 2D physics messages sent to its game object into log lines, each starting with the
 * object's own name so that several loggers can be told apart. Enter and exit share one formatter,
 * while triggers are written separately because they deliver a collider and no contact data. Start
 * can also try two invalid setter calls on a polygon collider and log whether each is refused.
 */
#include "Collision2DLogger.h"

#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::Collision2DLogger, "Assembly-CSharp.dll", "", "Collision2DLogger", xk::TA_Public)
    XK_FIELD(setters, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnCollisionEnter2D, xk::MA_Private)
    XK_METHOD(OnCollisionExit2D, xk::MA_Private)
    XK_METHOD(OnTriggerEnter2D, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void Collision2DLogger::Start()
    {
        xk::Ref<KolviEngine::PolygonCollider2D> polygon = GetComponent<KolviEngine::PolygonCollider2D>();
        // Without the flag or the collider nothing is tried and nothing logged.
        if (!setters || !polygon.raw())
            return;
        try
        {
            // Each setter has its own try block, so the second is still tried after the first
            // throws. Only the exception type named in the handler is reported; one of another
            // kind would leave Start.
            polygon->set_pathCount(-1);
            LogLine("[Collision2D] ").Str(get_gameObject()->get_name()).Text(" pathCount -1: accepted").Post();
        }
        catch (const xk::Thrown<System::ArgumentException>&)
        {
            LogLine("[Collision2D] ").Str(get_gameObject()->get_name()).Text(" pathCount -1: ArgumentException").Post();
        }
        try
        {
            // The handler here expects the narrower null-argument type, so a plain
            // ArgumentException would not be logged as a pass.
            polygon->SetPath(0, nullptr);
            LogLine("[Collision2D] ").Str(get_gameObject()->get_name()).Text(" SetPath null: accepted").Post();
        }
        catch (const xk::Thrown<System::ArgumentNullException>&)
        {
            LogLine("[Collision2D] ")
                .Str(get_gameObject()->get_name())
                .Text(" SetPath null: ArgumentNullException")
                .Post();
        }
    }

    // Writes the common part of the enter and exit lines; message is printed as given, and normal
    // asks for the first contact's normal as well. The collision itself must not be null, but its
    // collider may be, in which case a null name is passed to the log.
    void Collision2DLogger::LogCollision(const char* message, xk::Ref<KolviEngine::Collision2D> collision, bool normal)
    {
        xk::Ref<KolviEngine::Collider2D> other = collision->get_collider();
        LogLine line("[Collision2D] ");
        line.Str(get_gameObject()->get_name())
            .Text(" ")
            .Text(message)
            .Text(" other=")
            .Str(other.raw() ? other->get_gameObject()->get_name() : nullptr)
            .Text(" contacts=")
            .Int(collision->get_contactCount());
        // Contact 0 exists only when the count is above zero, so an enter without contacts leaves
        // the normal out. Exit passes false and never gets this far.
        if (normal && collision->get_contactCount() > 0)
        {
            const KolviEngine::Vector2 n = collision->GetContact(0).get_normal();
            line.Text(" normal=(").Fixed(n.x, 2).Text(", ").Fixed(n.y, 2).Text(")");
        }
        line.Post();
    }

    void Collision2DLogger::OnCollisionEnter2D(xk::Ref<KolviEngine::Collision2D> collision)
    {
        LogCollision("OnCollisionEnter2D", collision, true);
    }

    void Collision2DLogger::OnCollisionExit2D(xk::Ref<KolviEngine::Collision2D> collision)
    {
        LogCollision("OnCollisionExit2D", collision, false);
    }

    void Collision2DLogger::OnTriggerEnter2D(xk::Ref<KolviEngine::Collider2D> other)
    {
        LogLine("[Collision2D] ")
            .Str(get_gameObject()->get_name())
            .Text(" OnTriggerEnter2D other=")
            .Str(other.raw() ? other->get_gameObject()->get_name() : nullptr)
            .Post();
    }
} // namespace TestBundle
