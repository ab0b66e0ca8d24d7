// What the ending's step and drawing share: its credit windows.
#pragma once

#include "game/qbl.h"

namespace ending {

// A window's ticks; it shows in the steps strictly between them.
struct Window {
    const CompiledVariableRef& start;
    const CompiledVariableRef& end;
};

// The title logo, the four person credits, the thanks' title and names, the closing line.
inline const Window kCreditWindows[] = {
    {qbl::v::tickCreditsLogoStart, qbl::v::tickCreditsLogoEnd},
    {qbl::v::tickCreditsQuillonBitStart, qbl::v::tickCreditsQuillonBitEnd},
    {qbl::v::tickCreditsMarrowBitStart, qbl::v::tickCreditsMarrowBitEnd},
    {qbl::v::tickCreditsTesselBitStart, qbl::v::tickCreditsTesselBitEnd},
    {qbl::v::tickCreditsGrummetBitStart, qbl::v::tickCreditsGrummetBitEnd},
    {qbl::v::tickCreditsSpecThanksTitStart, qbl::v::tickCreditsSpecThanksTitEnd},
    {qbl::v::tickCreditsSpecThanksStart, qbl::v::tickCreditsSpecThanksEnd},
    {qbl::v::tickCreditsTHANKYOUStart, qbl::v::tickCreditsTHANKYOUEnd},
};

inline bool Within(const qbl::Scope& q, const Window& w) {
    const double t = q[qbl::v::tick];
    return qbl::gt(t, q[w.start]) && qbl::lt(t, q[w.end]);
}

}  // namespace ending
