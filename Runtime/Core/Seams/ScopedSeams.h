#pragma once

#include <cstdint>

// Sets a seam holder aside for a scope and puts it back when the scope ends, also when a
// failed assertion leaves it early: a test fills the holder's members freely in between and
// no test sees another's fillings. `SeamsAtStart::kEmpty` clears the holder first (the state of a
// player whose filling subsystem does not exist).
enum class SeamsAtStart : uint8_t
{
    kAsTheyAre,
    kEmpty
};

template <class Holder> class ScopedSeams
{
  public:
    explicit ScopedSeams(Holder& holder, SeamsAtStart start = SeamsAtStart::kAsTheyAre)
        : m_Holder(holder), m_Saved(holder)
    {
        if (start == SeamsAtStart::kEmpty)
            m_Holder = Holder();
    }
    ~ScopedSeams() { m_Holder = m_Saved; }
    ScopedSeams(const ScopedSeams&) = delete;
    ScopedSeams& operator=(const ScopedSeams&) = delete;

    Holder& operator*() const { return m_Holder; }
    Holder* operator->() const { return &m_Holder; }

  private:
    Holder& m_Holder;
    Holder m_Saved;
};
