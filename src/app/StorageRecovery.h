#pragma once

namespace quimo {

// The application that runs when the saved data cannot be opened: one window
// that says so and offers to quit or write to support. Nothing else starts.
// Returns the exit code of the event loop.
int runStorageRecovery();

} // namespace quimo
