#pragma once

namespace mirava {

/// The busy cursor for as long as it lives (or until restored): the one guard of every long step
/// of the program. Guards nest; the normal cursor returns when the last one goes. Does nothing
/// without a GUI application (tools and benchmarks).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    /// The normal cursor again before the guard goes (a message is about to be shown).
    void restore();

private:
    bool m_active = false;
};

} // namespace mirava
