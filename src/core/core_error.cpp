// Message texts of the core's error kinds.
#include "core/core_error.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrava {

namespace {

// Overloaded merges the lambdas into one visitor, so std::visit calls whichever lambda matches the
// active kind.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;  // for compilers without aggregate deduction

}  // namespace

// The error is taken by value so that the Custom branch can move its message out of this local
// copy instead of copying it.
std::string CoreError::message(CoreError error) {
  return std::visit(Overloaded{
                        [](const NotFitted& e) { return std::string("Interpolator not fitted. ") + e.hint; },
                        [](const LengthMismatch& e) {
                          // For example, lengths 3 and 4 with names x and y give "x and y must
                          // have the same length (3 vs 4)".
                          return std::string(e.first_name) + " and " + e.second_name + " must have the same length (" +
                                 std::to_string(e.first_len) + " vs " + std::to_string(e.second_len) + ")";
                        },
                        [](const EmptyInput& e) { return std::string(e.name) + " cannot be empty"; },
                        [](const NotDistinct& e) { return std::string(e.name) + " must be distinct"; },
                        [](Custom& e) { return std::move(e.message); },
                    },
                    error.kind_);
}

void abort_out_of_memory() noexcept {
  std::fputs("kestrava: out of memory, aborting\n", stderr);
  // std::abort does not flush streams, so the message is flushed first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace kestrava
