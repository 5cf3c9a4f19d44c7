/*
 * Keeps the log calls behind Forget out of the header, whose templates then need no log include.
 */
#include "game/core/task_tools.h"

#include "engine/core/log.h"

namespace game {

namespace TaskTools::detail {

void LogFailure(const std::exception_ptr& e) { engine::Log::Error("{0}", engine::ExceptionMessage(e)); }

void LogEmptyTask() { engine::Log::Warning("[Tasks] TaskTools::Forget called with an empty task"); }

}  // namespace TaskTools::detail

}  // namespace game
