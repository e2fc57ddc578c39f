#pragma once
// A seam is a small interface with one production implementation and one or
// more test implementations. Code asks the interface's instance(); tests put
// their own implementation in place for the scope of a test.

namespace seams {

template <class Interface> struct Slot
{
    static inline Interface *installed = nullptr;
};

// Returns the installed implementation, or the production one.
template <class Interface, class Production> Interface &current()
{
    if (Slot<Interface>::installed)
        return *Slot<Interface>::installed;
    static Production production;
    return production;
}

// Installs an implementation until the guard goes out of scope.
template <class Interface> class ScopedInstall
{
public:
    explicit ScopedInstall(Interface *impl) : m_previous(Slot<Interface>::installed)
    {
        Slot<Interface>::installed = impl;
    }
    ~ScopedInstall() { Slot<Interface>::installed = m_previous; }
    ScopedInstall(const ScopedInstall &) = delete;
    ScopedInstall &operator=(const ScopedInstall &) = delete;

private:
    Interface *m_previous;
};

} // namespace seams
