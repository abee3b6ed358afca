/*
 * Runs a callable on a new thread of chosen stack size, waits for it and reports how it ended.
 */
#include "app/shell/context_thread.h"

#include <pthread.h>

#include <string>

namespace quen::shell {
namespace {

struct ThreadStart {
  const std::function<void()>* work;
  std::string name;
  bool threw = false;
};

void* thread_main(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  pthread_setname_np(pthread_self(), start->name.c_str());
  // An exception that left the thread's start function would end the whole program, so it becomes
  // a flag.
  try {
    (*start->work)();
  } catch (...) {
    start->threw = true;
  }
  return nullptr;
}

}  // namespace

ThreadOutcome run_on_joined_thread(const std::function<void()>& work, std::size_t stack_bytes, std::string_view name) {
  ThreadStart start{&work, std::string(name.substr(0, 15))};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return ThreadOutcome::not_created;
  const bool sized = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
  pthread_t thread;
  const bool created = sized && pthread_create(&thread, &attributes, thread_main, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return ThreadOutcome::not_created;
  // start lives in this stack frame, so the join must come before returning; it also makes the
  // thread's write to threw visible here.
  pthread_join(thread, nullptr);
  return start.threw ? ThreadOutcome::failed : ThreadOutcome::finished;
}

}  // namespace quen::shell
