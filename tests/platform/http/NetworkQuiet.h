#pragma once
// Waiting for the network side of a test to settle, in place of a pause
// before checking that a stopped client sent or reported nothing more.

namespace tessaly::test {

// Waits until no transfer runs on the network thread and every report the
// transfers and their owners queued to the main thread has been delivered
// (including transfers those reports started, until none is left). A request
// a faulty client still sends has reached the server by then, and a late
// report has reached its receiver. False when timeoutMs passes first.
bool waitForNetworkQuiet(int timeoutMs = 60000);

}  // namespace tessaly::test
