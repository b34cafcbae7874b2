// Per-thread last error and its exported reader, under ten names.
//
// The slot itself is trivially destructible thread-local storage (static
// TLS, see last_error.hpp), so the C++ runtime registers nothing for it; its
// text lives on the heap and a pthread key destructor frees it when the
// thread ends. A call from thread-exit code that runs after that cleanup
// finds the slot destroyed: writes are dropped and the reader reports an
// empty text, so nothing touches freed memory.
//
// The first use may itself come from thread-exit code: a host key's
// destructor. glibc runs those in at most four rounds, each over the keys in
// the order they were made, and runs C++ thread_local destructors before the
// first round, so nothing runs after the last one. A key older than the
// host's is passed in the round of that first use, and in the last round its
// destructor never runs; a key made at the first use comes after the host's
// in the same round. So a thread whose first use finds a key younger than
// the shared one takes a key of its own, which its cleanup deletes; where
// every key is older, the shared key serves alone.
#include "c_api/last_error.hpp"

#include <pthread.h>

#include <cstring>
#include <new>
#include <utility>

#include "core/core_error.hpp"
#include "kestrava.h"

namespace kestrava::c_api {

namespace detail {
constinit thread_local Slot slot{nullptr, SlotState::unused, false, 0};
}  // namespace detail

namespace {

using detail::Slot;
using detail::slot;
using detail::SlotState;

void cleanup_slot(void* value) {
  Slot* s = static_cast<Slot*>(value);
  delete s->text;
  s->text = nullptr;
  s->state = SlotState::destroyed;
  if (s->own_key) pthread_key_delete(s->key);
}

pthread_once_t shared_key_once = PTHREAD_ONCE_INIT;
pthread_key_t shared_key;

void create_shared_key() {
  if (pthread_key_create(&shared_key, cleanup_slot) != 0) abort_out_of_memory();
}

// Sets slot.key to the key whose destructor will clean this thread. A new key
// takes the lowest free number: right after the shared key, no key is
// younger than that; below it, the new key is older still. Short of keys,
// the shared one serves.
void choose_cleanup_key() {
  pthread_once(&shared_key_once, create_shared_key);
  slot.key = shared_key;
  pthread_key_t own;
  if (pthread_key_create(&own, cleanup_slot) != 0) return;
  if (own <= shared_key + 1) {
    pthread_key_delete(own);
    return;
  }
  slot.key = own;
  slot.own_key = true;
}

// The calling thread's text, created on first use; null once destroyed.
std::string* thread_text() {
  if (slot.state == SlotState::unused) {
    slot.text = new (std::nothrow) std::string();
    if (slot.text == nullptr) abort_out_of_memory();
    slot.state = SlotState::alive;
    choose_cleanup_key();
    // A non-null value makes the key's destructor run at thread exit.
    if (pthread_setspecific(slot.key, &slot) != 0) abort_out_of_memory();
  }
  return slot.text;
}

}  // namespace

void set_last_error(const char* fixed_text) {
  if (std::string* text = thread_text()) text->assign(fixed_text);
}

void set_last_error(std::string&& message) {
  if (std::string* text = thread_text()) *text = std::move(message);
}

void detail::clear_last_error_slow() {
  if (std::string* text = thread_text()) std::string().swap(*text);
}

std::size_t read_last_error(char* buf, std::size_t buf_len) {
  const std::string* text = thread_text();
  const std::size_t len = text ? text->size() : 0;
  if (buf != nullptr && buf_len > 0) {
    const std::size_t n = len < buf_len - 1 ? len : buf_len - 1;
    if (n > 0) std::memcpy(buf, text->data(), n);
    buf[n] = '\0';
  }
  return len + 1;
}

}  // namespace kestrava::c_api

extern "C" {

// Reading allocates only the empty text, which ends the process when memory
// runs out; nothing else can fail.
KESTRAVA_API size_t kestrava_last_error(char* buf, size_t buf_len) noexcept {
  return kestrava::c_api::read_last_error(buf, buf_len);
}

// One function under nine more names: the method in the name selects nothing.
#define KESTRAVA_LAST_ERROR_ALIAS(name) \
  KESTRAVA_API size_t name(char* buf, size_t buf_len) noexcept __attribute__((alias("kestrava_last_error")));
KESTRAVA_LAST_ERROR_ALIAS(kestrava_linear_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_newton_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_hermite_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_lagrange_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_chebyshev_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_quadratic_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_cubic_spline_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_least_squares_last_error)
KESTRAVA_LAST_ERROR_ALIAS(kestrava_rbf_last_error)
#undef KESTRAVA_LAST_ERROR_ALIAS

}  // extern "C"
