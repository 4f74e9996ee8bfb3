// The one place that picks the coroutine header: the desktop compiler has
// <coroutine>, the web toolchain's libc++ may only have the experimental one.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace rd::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace rd::coro
#else
#include <experimental/coroutine>
namespace rd::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace rd::coro
#endif
