#pragma once
// Helpers shared by every test program.

#include <QString>

#include <chrono>
#include <functional>

namespace tessaly::test {

// A private scratch folder made for this test process (removed at exit).
// HOME, the XDG folders and the application's temporary folder all point
// below it, so tests never touch the real user's files or settings.
QString scratchDir();

// A fresh, empty sub-folder of scratchDir() for one test.
QString freshDir(const QString& name);

// The project's source tree, for reading checked-in fixtures and resources.
QString sourceDir();

// The bound of a wait that only guards against a hang, on an idle machine:
// no wait for what the code does comes near it.
inline constexpr int kHangGuardMs = 120000;

// How many times slower than an idle machine this run may be: the test
// runner's TESSALY_TEST_TIMEOUT_SCALE, the factor of every test program's own
// time limit (1 when a program is run by hand). Every hang guard a test sets
// is its idle bound times this, so a crowded machine makes a test slower,
// never red.
int hangGuardScale();
// A hang guard: `idle`, its bound on an idle machine, times hangGuardScale(),
// cut short so that it ends before the test runner's limit of the whole
// program (a margin before it): a hang then fails its test, naming the wait,
// instead of being killed silently.
std::chrono::milliseconds hangGuard(std::chrono::milliseconds idle);
int hangGuardMs(int idleMs = kHangGuardMs);

// Spins the Qt event loop until pred() is true or the hang guard of
// timeoutMs (its idle bound, hangGuardMs()) passes. Returns the final value
// of pred(). The bound never decides a test: a wait for what the code does
// gets kHangGuardMs or more.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = kHangGuardMs);

// Posts a marker to the main thread's event queue and spins the event loop
// until it has run (or the hang guard of timeoutMs passes; false then). Whatever was posted
// to the main thread before the call has been delivered by then: the proof
// that a queued report which should have no effect has had its chance.
bool drainMainQueue(int timeoutMs = 30000);

// The tests' decode helper (tessaly-decode-helper-faults): the shipped
// helper's program with the faults tests strike it with, chosen by
// TESSALY_DECODE_HELPER_FAULT and TESSALY_DECODE_HELPER_NO_LANDLOCK in its
// environment (src/platform/decode/helper/TestFaults.h). A test that sets
// either runs this one as its helper pool's executable; every other test
// decodes with the shipped helper, which ignores both.
QString faultingDecodeHelper();

// Writes a 16-bit stereo 44,100 Hz WAV file of a 440 Hz tone.
bool writeToneWav(const QString& path, double seconds);

}  // namespace tessaly::test
