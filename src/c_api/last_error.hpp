// The calling thread's last-error message of the C face.
//
// One owned text per thread, created empty on the thread's first use and
// freed by a cleanup when the thread ends. A failed export stores its message,
// a successful one empties it; the reader copies it without changing it.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava::c_api {

// Replaces the text with a copy of a fixed message.
void set_last_error(const char* fixed_text);
// Replaces the text by taking over a message just formed (a model's error text).
void set_last_error(std::string&& text);
// Empties the text and releases its storage.
void clear_last_error();
// Copies at most buf_len - 1 bytes and a terminating 0 into buf (nothing when
// buf is null or buf_len is 0); returns the text's length plus one.
[[nodiscard]] std::size_t read_last_error(char* buf, std::size_t buf_len);

}  // namespace kestrava::c_api
