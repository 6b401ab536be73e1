// Defines the clock conversion inside the test program, so that the one of
// the ancillary library is not linked in.
#include "epoch_stub.hpp"

#include "orv/ancil_subs.h"

namespace epoch_stub {
double result = 0.0;
double lastReading = -1.0;
int calls = 0;

void reset(double nextResult)
{
    result = nextResult;
    lastReading = -1.0;
    calls = 0;
}
} // namespace epoch_stub

double SCclock_to_ORVepoch(double sc_clock)
{
    ++epoch_stub::calls;
    epoch_stub::lastReading = sc_clock;
    return epoch_stub::result;
}
