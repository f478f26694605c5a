#pragma once

namespace check {

// Waits the given microseconds between writing a vector and reading it, close to exactly:
// a 100 us settle that sleeps 156 us (the timer slack Linux adds by default) makes the
// check half as slow again as its vectors need. It sleeps to an absolute deadline on the
// monotonic clock with this thread's timer slack at its least (put back afterwards, so a
// window's event loop keeps its own), waking a little early and spinning the last
// microseconds on the clock. Elsewhere, where a sleep can wake a scheduler tick late, it
// sleeps only the part of a wait longer than a tick and spins the rest. A long wait ends
// at once when an ending signal comes (shutdown::sleepUntil): false then, the lines not
// settled; true when it waited the whole time. The check takes its settle injected, so a
// program with a better clock of its own gives its own.
bool settleFor(int microseconds);

} // namespace check
