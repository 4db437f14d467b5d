#pragma once
/// The system timer period: how finely the system wakes sleeping threads.
///
/// The frame limiter asks for a 1 ms period for as long as the main loop runs.
/// On this system sleeps already wake within well under a millisecond, so a
/// request changes nothing; it is only recorded, and `timerPeriod` tells the
/// finest period currently asked for. Any thread.

namespace Platform {

/// Asks for a timer period of `milliseconds` (above 0) until the matching
/// `endTimerPeriod`.
void beginTimerPeriod(unsigned milliseconds);

/// Ends one earlier request for the same period; a period never asked for is
/// ignored.
void endTimerPeriod(unsigned milliseconds);

/// The finest period in milliseconds of the requests still open; 0 when none.
unsigned timerPeriod();

} // namespace Platform
