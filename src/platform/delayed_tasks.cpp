// One jthread per job; finished ones are joined the next time a job is added.
#include "platform/delayed_tasks.h"

#include "platform/stoppable_sleep.h"

namespace corvalink {

void DelayedTasks::run_after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  reap_locked();
  Task& task = tasks_.emplace_back();
  task.thread = std::jthread([delay, job = std::move(job), done = task.done](std::stop_token stop) {
    if (sleep_unless_stopped(stop, delay)) job();
    done->store(true);
  });
}

void DelayedTasks::stop() {
  std::list<Task> tasks;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    tasks.swap(tasks_);
  }
  for (Task& t : tasks) t.thread.request_stop();
  tasks.clear();  // joins
}

void DelayedTasks::reap_locked() {
  tasks_.remove_if([](const Task& t) { return t.done->load(); });
}

}  // namespace corvalink
