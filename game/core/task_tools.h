#pragma once
// Fire-and-forget tasks.
//
// TaskTools::Forget starts waiting for a task and returns at once. When the task ends with an
// exception (a cancellation included) the exception is written to the error log and swallowed;
// the caller is never told. This is the one place where failures of operations nobody awaits
// surface. The wait is an ordinary task continuation: it runs on the main thread, and a task that
// never completes leaves nothing behind but that suspended continuation.
#include <exception>

#include "engine/core/task.h"

namespace game {

namespace TaskTools {

namespace detail {
void LogFailure(const std::exception_ptr& e);
void LogEmptyTask();

template <class T>
engine::Task<void> ForgetAsync(engine::Task<T> task) {
  co_await engine::Await::Completion(task);
  if (task.IsFaulted()) LogFailure(task.Exception());
}
}  // namespace detail

template <class T>
void Forget(engine::Task<T> task) {
  if (!task.Valid()) {
    detail::LogEmptyTask();
    return;
  }
  (void)detail::ForgetAsync(std::move(task));
}

}  // namespace TaskTools

}  // namespace game
