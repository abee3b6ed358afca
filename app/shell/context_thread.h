#pragma once
// The thread on which start-up builds the application context: a stack of
// 8 MiB (the generated constants are large, and the default stack of a
// thread is not promised to hold them), a name within the 15 bytes a Linux
// thread name can hold, joined at once.
#include <cstddef>
#include <functional>
#include <string_view>

namespace quen::shell {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "gen-context";

enum class ThreadOutcome {
  finished,     // the work ran to its end
  not_created,  // no thread could be made with that stack
  failed,       // the work threw
};

// Runs `work` on a new thread with `stack_bytes` of stack and the given name
// (cut to 15 bytes) and waits for it.
ThreadOutcome run_on_joined_thread(const std::function<void()>& work, std::size_t stack_bytes = kContextThreadStack,
                                   std::string_view name = kContextThreadName);

// "unable to create thread with 8MiB stack"
inline constexpr std::string_view kThreadNotCreatedText = "unable to create thread with 8MiB stack";
// The one line written when building the context fails.
inline constexpr std::string_view kContextFailedText = "the generated context failed fatally during its creation";

}  // namespace quen::shell
