// The calling thread's last-error message of the C face.
//
// One owned text per thread, created empty on the thread's first use and
// freed by a cleanup when the thread ends. A failed export stores its message,
// a successful one empties it; the reader copies it without changing it.
//
// Clearing sits on every successful call, so its common case, a text that is
// already empty, is inline: one read of the thread's slot (initial-exec TLS,
// an offset from the thread pointer, no look-up call) and one of the text's
// length.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

namespace kestrava::c_api {

namespace detail {

enum class SlotState : unsigned char { unused, alive, destroyed };

// text is null until the thread's first use and again after its cleanup;
// own_key tells that key is the thread's own, which the cleanup deletes.
struct Slot {
  std::string* text;
  SlotState state;
  bool own_key;
  pthread_key_t key;
};

// Constant-initialized and trivially destructible: the C++ runtime neither
// wraps its accesses nor registers anything for it. The initial-exec model
// puts it in the static TLS block, which a dlopen'ed object gets from the
// loader's reserve (a few bytes here).
extern constinit thread_local Slot slot __attribute__((tls_model("initial-exec")));

// Every case but an alive, empty text: creates, empties and releases.
void clear_last_error_slow();

}  // namespace detail

// Replaces the text with a copy of a fixed message.
void set_last_error(const char* fixed_text);
// Replaces the text by taking over a message just formed (a model's error text).
void set_last_error(std::string&& text);
// Empties the text and releases its storage (an empty text holds none).
inline void clear_last_error() {
  const std::string* text = detail::slot.text;
  if (text != nullptr && text->empty()) [[likely]]
    return;
  detail::clear_last_error_slow();
}
// Copies at most buf_len - 1 bytes and a terminating 0 into buf (nothing when
// buf is null or buf_len is 0); returns the text's length plus one.
[[nodiscard]] std::size_t read_last_error(char* buf, std::size_t buf_len);

}  // namespace kestrava::c_api
