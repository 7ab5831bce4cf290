// Hands work to the UI thread. The scan worker never calls a window itself:
// it asks the UI thread to, through a message-only window made on that thread.
#pragma once

#include <functional>

namespace fixer {

// Makes the message-only window; call once on the UI thread at start-up.
void InitUiThread();
// Ends it; later calls from workers are dropped (they return at once).
void ReleaseUiThread();
bool OnUiThread();
// Runs fn on the UI thread and returns when it has run (at once when called
// on the UI thread). Sent messages are answered while the UI thread waits in
// its message loop, so this never deadlocks with a UI thread that pumps.
// From any other thread before InitUiThread or after ReleaseUiThread, fn is
// not run and the call returns at once. An exception from fn is swallowed.
void CallOnUiThread(const std::function<void()>& fn);
// Queues fn for the UI thread and returns at once. Work still queued at
// ReleaseUiThread, or posted after it, is freed without being run.
void PostToUiThread(std::function<void()> fn);

}  // namespace fixer
