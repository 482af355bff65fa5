#pragma once
// Installs an implementation of a service for a scope and puts back the one that was in
// place when the scope ends, also when a failed assertion leaves it early. Null installs
// the null implementation (the state of a player without that subsystem).

template <class Interface> class ScopedService
{
  public:
    explicit ScopedService(Interface* implementation) : m_Saved(&Interface::Get()) { Interface::Set(implementation); }
    // Not inlined: in a std::optional the compiler cannot tell that the saved pointer was set
    // and warns of an uninitialized read.
    [[gnu::noinline]] ~ScopedService() { Interface::Set(m_Saved); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

  private:
    Interface* m_Saved;
};
