#pragma once
// Worker threads of the interface. Every long operation (an encryption, a
// drive scan, a backup) runs on a thread of its own started here, so that
// the program can wait for all of them before it ends: closing the window
// while a worker runs lets the operation finish, and nothing it was writing
// is cut off half-way.
//
// Rules for the work itself: it never touches a widget or a window object
// (it posts to the interface thread instead, see ui_post.h), it receives all
// its inputs by value when it starts, and it never waits for the interface
// thread (which may be waiting for it).
#include <cstddef>
#include <functional>

namespace kaldren {

// Runs `work` on a new thread and returns at once. An exception that
// escapes `work` is reported on the error stream; it ends only that thread.
void start_worker(std::function<void()> work);

// Waits until every worker started so far has ended. Interface thread (or
// the program's end); the event loop does not run meanwhile.
void wait_for_workers();

// Workers started and not yet ended.
std::size_t running_workers();

}  // namespace kaldren
