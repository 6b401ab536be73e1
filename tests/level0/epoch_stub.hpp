// Stand-in for the clock-correlation conversion: the test chooses the epoch
// value that the next conversion returns, and sees the reading it was given.
#ifndef ORV_TESTS_EPOCH_STUB_HPP
#define ORV_TESTS_EPOCH_STUB_HPP

namespace epoch_stub {
extern double result;       // returned by every conversion
extern double lastReading;  // the reading of the last conversion
extern int calls;           // conversions since the last reset
void reset(double nextResult);
} // namespace epoch_stub

#endif
