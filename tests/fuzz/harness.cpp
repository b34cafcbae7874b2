// Fuzz target over the C face. The input picks one method and its create
// parameters, then a sequence of calls on one handle (create, fit, eval,
// eval_many, the Lagrange and RBF extras, destroy and re-create, calls on a
// null handle, reads of the last error), with arrays of any doubles in
// several layouts, null pointers and lengths that disagree (also lengths far
// beyond their arrays, where a refusal must come before any read).
//
// After every call it checks what the header promises, not only that
// nothing crashed: a status is 0 or -1; the last error is empty exactly after
// a success and otherwise printable ASCII; a refused call leaves its outputs
// untouched (the Chebyshev batch may keep the values it wrote before the
// failing block) and the model answering as before, bit for bit; eval and
// eval_many agree bit for bit wherever the header says so (any NaN equal
// to any NaN, whose sign and payload no compiler keeps); destroy and
// kestrava_rbf_count leave the last error alone. A broken invariant prints
// what broke and aborts, which the fuzzer records as a crash.
//
// Sizes are kept small (at most 40 points, 64 Chebyshev nodes) so that each
// input runs in well under a millisecond.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/knot_search.hpp"
#include "kestrava.h"

namespace {

using Vec = std::vector<double>;

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

void require(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) broken(what, detail);
}

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Bit for bit, except that NaNs agree with NaNs: the sign and payload of a
// NaN result are the hardware's choice among its NaN operands, and compilers
// may swap the operands of a sum or product.
bool same_value(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// An output slot no call writes by accident: a NaN with a payload of its own.
const double kSentinel = std::bit_cast<double>(std::uint64_t{0x7ffdeadbeef12345});

// ---- Input decoding -------------------------------------------------------

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  bool done() const { return p_ >= end_; }

  // Past the end every byte reads as 0, so any prefix is a complete input.
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

  std::uint64_t raw(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | byte();
    return v;
  }

  // Special values, small multiples of 1/8 (repeats and grids come easily),
  // or any bit pattern (NaN payloads, subnormals, huge and tiny numbers).
  double number() {
    // Rows of related values, kept as rows.
    // clang-format off
    static const double specials[] = {
        0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 3.0, 0.1,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::bit_cast<double>(std::uint64_t{0x7ff8000000000123}),  // quiet NaN, payload
        std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}),  // signalling NaN
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::bit_cast<double>(std::uint64_t{0x000fffffffffffff}),  // largest subnormal
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        2.220446049250313e-16, 1e-17, 1e-300, 1e300, 1e-3,
        std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0.49999999999999994, -0.5, 1e15, -1e-15,
    };
    // clang-format on
    constexpr int kSpecials = sizeof specials / sizeof specials[0];
    const std::uint8_t tag = byte();
    if (tag < kSpecials) return specials[tag];
    if (tag < 176) return static_cast<std::int8_t>(byte()) / 8.0;
    return std::bit_cast<double>(raw(8));
  }

  std::size_t length(std::size_t max) { return byte() % (max + 1); }

  Vec array(std::size_t max) { return array_of(length(max)); }

  Vec array_of(std::size_t n) {
    Vec v(n);
    switch (byte() % 8) {
      case 0:  // as decoded
        for (double& d : v) d = number();
        break;
      case 1:    // ascending, NaNs at the ends
      case 2: {  // descending
        const bool up = (byte() & 1) == 0;
        for (double& d : v) d = number();
        std::sort(v.begin(), v.end(), [](double a, double b) { return order_key(a) < order_key(b); });
        if (!up) std::reverse(v.begin(), v.end());
        break;
      }
      case 3: {  // constant
        const double c = number();
        std::fill(v.begin(), v.end(), c);
        break;
      }
      case 4:    // uniform grid a + k h
      case 5: {  // the same, each knot nudged by one ulp or not
        const bool nudge = (byte() & 1) != 0;
        const double a = number(), h = number();
        const std::uint8_t pattern = byte();
        for (std::size_t k = 0; k < n; ++k) {
          v[k] = a + static_cast<double>(k) * h;
          if (nudge && ((pattern >> (k % 8)) & 1)) v[k] = std::nextafter(v[k], std::numeric_limits<double>::infinity());
        }
        break;
      }
      case 6: {  // drawn from three values: repeats
        const double pool[3] = {number(), number(), number()};
        for (double& d : v) d = pool[byte() % 3];
        break;
      }
      default: {  // Chebyshev points on [c - r, c + r]
        const double c = number(), r = number();
        for (std::size_t k = 0; k < n; ++k) {
          v[k] = c + r * std::cos((2.0 * static_cast<double>(k) + 1.0) * 3.141592653589793 /
                                  (2.0 * static_cast<double>(n)));
        }
        break;
      }
    }
    return v;
  }

 private:
  // A total order of doubles by their bits (-NaN < -inf < ... < -0 < +0 < ... < +inf < NaN).
  static std::int64_t order_key(double d) {
    const auto b = std::bit_cast<std::int64_t>(d);
    return b < 0 ? std::numeric_limits<std::int64_t>::min() - b - 1 : b;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// A length far beyond any array: a fit given it must refuse before reading.
std::size_t lie(Input& in) {
  static const std::size_t lies[] = {41,
                                     1000,
                                     std::size_t{1} << 31,
                                     std::size_t{1} << 40,
                                     std::size_t{1} << 61,
                                     std::numeric_limits<std::size_t>::max()};
  return lies[in.byte() % (sizeof lies / sizeof lies[0])];
}

// ---- The last error ---------------------------------------------------------

std::string last_error() {
  const std::size_t need = kestrava_last_error(nullptr, 0);
  std::string text(need, '\x7f');
  require(kestrava_last_error(text.data(), text.size()) == need, "reader returns the same length twice");
  require(text[need - 1] == '\0', "reader terminates the copy");
  text.resize(need - 1);
  return text;
}

// A status call's result and the text it left: 0 with an empty text, or -1
// with a printable message.
void check_status(std::int32_t status, const char* call) {
  require(status == 0 || status == -1, "status is 0 or -1", call);
  const std::string text = last_error();
  if (status == 0) {
    require(text.empty(), "success empties the last error", std::string(call) + ": " + text);
  } else {
    require(!text.empty(), "failure leaves a message", call);
    for (char c : text) require(c >= 0x20 && c < 0x7f, "messages are printable ASCII", text);
  }
}

// Copies of every size: a prefix, a terminating 0, nothing written beyond.
void check_reader(Input& in) {
  const std::string text = last_error();
  const std::size_t buf_len = in.byte() % (text.size() + 3);
  std::vector<char> buf(buf_len + 4, '#');
  const std::size_t got = kestrava_last_error(buf_len == 0 && (in.byte() & 1) ? nullptr : buf.data(), buf_len);
  require(got == text.size() + 1, "reader returns length plus one");
  if (buf_len > 0) {
    const std::size_t n = std::min(buf_len - 1, text.size());
    require(std::memcmp(buf.data(), text.data(), n) == 0 && buf[n] == '\0', "reader copies a prefix");
    for (std::size_t i = n + 1; i < buf.size(); ++i) require(buf[i] == '#', "reader writes nothing beyond");
  } else {
    for (char c : buf) require(c == '#', "reader with no room writes nothing");
  }
  require(last_error() == text, "reader leaves the text");
}

// ---- One handle of one method ------------------------------------------------

enum Method : int {
  linear,
  newton,
  hermite,
  lagrange,
  chebyshev,
  quadratic,
  cubic_spline,
  least_squares,
  rbf,
  kMethods
};

const char* const kNullText[kMethods] = {
    "linear handle is null",       "newton handle is null",        "hermite handle is null",
    "lagrange handle is null",     "chebyshev handle is null",     "quadratic handle is null",
    "cubic_spline handle is null", "least squares handle is null", "rbf handle is null",
};

// What the model answers at the probe points: every eval and one eval_many,
// with their statuses and texts.
struct Answers {
  std::vector<std::int32_t> status;
  Vec values;
  std::vector<std::string> texts;
  std::int32_t batch_status = 0;
  Vec batch;
  std::string batch_text;

  bool operator==(const Answers& o) const {
    return status == o.status && same_bits(values, o.values) && texts == o.texts && batch_status == o.batch_status &&
           same_bits(batch, o.batch) && batch_text == o.batch_text;
  }
};

class Session {
 public:
  Session(Method method, Input& in) : method_(method), in_(in) {
    for (int i = 0; i < 4; ++i) probes_.push_back(in_.number());
    create();
  }

  ~Session() { destroy(); }

  void step() {
    switch (in_.byte() % 10) {
      case 0:
      case 1: fit(); break;
      case 2: eval(in_.number()); break;
      case 3: eval_many(); break;
      case 4: extra(); break;
      case 5: refused_outputs(); break;
      case 6: null_handle(); break;
      case 7: check_reader(in_); break;
      case 8:
        if ((in_.byte() & 3) == 0) {
          destroy();
          create();
        } else {
          probes_.push_back(in_.number());
          if (probes_.size() > 12) probes_.erase(probes_.begin());
          snapshot_ = answers();
        }
        break;
      default: eval(stored_x_.empty() ? in_.number() : stored_x_[in_.byte() % stored_x_.size()]); break;
    }
  }

 private:
  // ---- create and destroy ----

  void create() {
    kestrava_linear_eval(nullptr, 0.0, nullptr);  // a message for create to empty
    bool may_refuse = false;
    switch (method_) {
      case linear: handle_ = kestrava_linear_create(); break;
      case newton: handle_ = kestrava_newton_create(); break;
      case hermite: handle_ = kestrava_hermite_create(); break;
      case lagrange: handle_ = kestrava_lagrange_create(); break;
      case quadratic: handle_ = kestrava_quadratic_create(); break;
      case cubic_spline: handle_ = kestrava_cubic_spline_create(); break;
      case chebyshev: {
        n_points_ = in_.byte() % 65;  // 0 is refused
        const double lo = in_.number(), hi = in_.number();
        clenshaw_ = (in_.byte() & 1) != 0;
        handle_ = kestrava_chebyshev_create(n_points_, lo, hi, clenshaw_);
        may_refuse = true;
        break;
      }
      case least_squares: {
        static const std::size_t huge[] = {std::numeric_limits<std::size_t>::max(), std::size_t{1} << 32, 40, 41};
        const std::uint8_t d = in_.byte();
        handle_ = kestrava_least_squares_create(d < 240 ? d % 12 : huge[d % 4]);
        break;
      }
      case rbf: {
        kernel_ = in_.byte() % 7;  // 5 and 6 are refused
        const double epsilon = in_.number();
        handle_ = kestrava_rbf_create(kernel_, epsilon);
        may_refuse = true;
        break;
      }
      default: broken("method");
    }
    const std::string text = last_error();
    if (handle_ != nullptr) {
      require(text.empty(), "create empties the last error", text);
    } else {
      require(may_refuse, "only the Chebyshev and RBF creates refuse");
      require(!text.empty(), "a refused create says why");
      // Go on with a handle that is sure to be made.
      handle_ = method_ == chebyshev
                    ? static_cast<void*>(kestrava_chebyshev_create(n_points_ = 5, -1.0, 1.0, clenshaw_))
                    : static_cast<void*>(kestrava_rbf_create(kernel_ = 1, 1.0));
      require(handle_ != nullptr, "a valid create succeeds");
    }
    stored_x_.clear();
    stored_y_.clear();
    snapshot_ = answers();
  }

  void destroy() {
    const std::string before = last_error();
    switch (method_) {
      case linear:
        kestrava_linear_destroy(as<kestrava_linear>());
        kestrava_linear_destroy(nullptr);
        break;
      case newton: kestrava_newton_destroy(as<kestrava_newton>()); break;
      case hermite: kestrava_hermite_destroy(as<kestrava_hermite>()); break;
      case lagrange: kestrava_lagrange_destroy(as<kestrava_lagrange>()); break;
      case chebyshev:
        kestrava_chebyshev_destroy(as<kestrava_chebyshev>());
        kestrava_chebyshev_destroy(nullptr);
        break;
      case quadratic: kestrava_quadratic_destroy(as<kestrava_quadratic>()); break;
      case cubic_spline: kestrava_cubic_spline_destroy(as<kestrava_cubic_spline>()); break;
      case least_squares: kestrava_least_squares_destroy(as<kestrava_least_squares>()); break;
      case rbf:
        kestrava_rbf_destroy(as<kestrava_rbf>());
        kestrava_rbf_destroy(nullptr);
        break;
      default: broken("method");
    }
    handle_ = nullptr;
    require(last_error() == before, "destroy leaves the last error");
  }

  template <class H>
  H* as() const {
    return static_cast<H*>(handle_);
  }

  // ---- the calls, with a chosen handle ----

  std::int32_t call_eval(void* h, double x, double* out) {
    switch (method_) {
      case linear: return kestrava_linear_eval(static_cast<kestrava_linear*>(h), x, out);
      case newton: return kestrava_newton_eval(static_cast<kestrava_newton*>(h), x, out);
      case hermite: return kestrava_hermite_eval(static_cast<kestrava_hermite*>(h), x, out);
      case lagrange: return kestrava_lagrange_eval(static_cast<kestrava_lagrange*>(h), x, out);
      case chebyshev: return kestrava_chebyshev_eval(static_cast<kestrava_chebyshev*>(h), x, out);
      case quadratic: return kestrava_quadratic_eval(static_cast<kestrava_quadratic*>(h), x, out);
      case cubic_spline: return kestrava_cubic_spline_eval(static_cast<kestrava_cubic_spline*>(h), x, out);
      case least_squares: return kestrava_least_squares_eval(static_cast<kestrava_least_squares*>(h), x, out);
      case rbf: return kestrava_rbf_eval(static_cast<kestrava_rbf*>(h), x, out);
      default: broken("method");
    }
  }

  std::int32_t call_eval_many(void* h, const double* xs, std::size_t n, double* out) {
    switch (method_) {
      case linear: return kestrava_linear_eval_many(static_cast<kestrava_linear*>(h), xs, n, out);
      case newton: return kestrava_newton_eval_many(static_cast<kestrava_newton*>(h), xs, n, out);
      case hermite: return kestrava_hermite_eval_many(static_cast<kestrava_hermite*>(h), xs, n, out);
      case lagrange: return kestrava_lagrange_eval_many(static_cast<kestrava_lagrange*>(h), xs, n, out);
      case chebyshev: return kestrava_chebyshev_eval_many(static_cast<kestrava_chebyshev*>(h), xs, n, out);
      case quadratic: return kestrava_quadratic_eval_many(static_cast<kestrava_quadratic*>(h), xs, n, out);
      case cubic_spline: return kestrava_cubic_spline_eval_many(static_cast<kestrava_cubic_spline*>(h), xs, n, out);
      case least_squares: return kestrava_least_squares_eval_many(static_cast<kestrava_least_squares*>(h), xs, n, out);
      case rbf: return kestrava_rbf_eval_many(static_cast<kestrava_rbf*>(h), xs, n, out);
      default: broken("method");
    }
  }

  // The fits that take x and y.
  std::int32_t call_fit_xy(void* h, const double* x, std::size_t nx, const double* y, std::size_t ny) {
    switch (method_) {
      case linear: return kestrava_linear_fit(static_cast<kestrava_linear*>(h), x, nx, y, ny);
      case newton: return kestrava_newton_fit(static_cast<kestrava_newton*>(h), x, nx, y, ny);
      case lagrange: return kestrava_lagrange_fit(static_cast<kestrava_lagrange*>(h), x, nx, y, ny);
      case quadratic: return kestrava_quadratic_fit(static_cast<kestrava_quadratic*>(h), x, nx, y, ny);
      case cubic_spline: return kestrava_cubic_spline_fit(static_cast<kestrava_cubic_spline*>(h), x, nx, y, ny);
      case least_squares: return kestrava_least_squares_fit(static_cast<kestrava_least_squares*>(h), x, nx, y, ny);
      case rbf: return kestrava_rbf_fit(static_cast<kestrava_rbf*>(h), x, nx, y, ny);
      default: broken("method");
    }
  }

  // ---- what the model answers ----

  Answers answers() {
    Answers a;
    for (double q : probes_) {
      double v = kSentinel;
      const std::int32_t s = call_eval(handle_, q, &v);
      check_status(s, "eval");
      if (s != 0) require(bits(v) == bits(kSentinel), "a refused eval leaves out_value");
      a.status.push_back(s);
      a.values.push_back(v);
      a.texts.push_back(last_error());
    }
    a.batch.assign(probes_.size(), kSentinel);
    a.batch_status = call_eval_many(handle_, probes_.data(), probes_.size(), a.batch.data());
    check_status(a.batch_status, "eval_many");
    a.batch_text = last_error();
    return a;
  }

  // A call that changes the model: on success the new answers are taken; on
  // refusal the model must answer exactly as before.
  void changed(std::int32_t status, const char* call) {
    check_status(status, call);
    const std::string text = last_error();
    Answers now = answers();
    if (status != 0) {
      require(now == snapshot_, "a refused call leaves the model as it was", std::string(call) + ": " + text);
    }
    snapshot_ = std::move(now);
    if (status == 0) check_exact_hits();
  }

  // ---- fit ----

  void fit() {
    const std::uint8_t flags = in_.byte();
    const bool null_first = (flags & 0x01) != 0, null_second = (flags & 0x02) != 0, null_third = (flags & 0x04) != 0;
    const bool own_lengths = (flags & 0x08) != 0, lying = (flags & 0x30) == 0x30;
    const int lie_on = flags >> 6;
    Vec x = in_.array(40);
    Vec y = own_lengths ? in_.array(40) : in_.array_of(x.size());
    std::int32_t status = 0;
    bool refusal_expected = false;

    if (method_ == chebyshev) {
      Vec v = own_lengths ? y : in_.array_of(n_points_);
      std::size_t len = v.size();
      if (lying) {
        len = lie(in_);
        if (len <= 64) len = 1000;  // never the node count
        refusal_expected = true;
      }
      if (null_first) refusal_expected = true;
      status = kestrava_chebyshev_fit(as<kestrava_chebyshev>(), null_first ? nullptr : v.data(), len);
    } else if (method_ == hermite) {
      Vec dy = own_lengths ? in_.array(40) : in_.array_of(x.size());
      std::size_t lens[3] = {x.size(), y.size(), dy.size()};
      if (lying) {
        lens[lie_on % 3] = lie(in_);
        refusal_expected = true;
      }
      refusal_expected = refusal_expected || null_first || null_second || null_third;
      status =
          kestrava_hermite_fit(as<kestrava_hermite>(), null_first ? nullptr : x.data(), lens[0],
                               null_second ? nullptr : y.data(), lens[1], null_third ? nullptr : dy.data(), lens[2]);
    } else {
      std::size_t nx = x.size(), ny = y.size();
      if (lying) {
        (lie_on & 1 ? nx : ny) = lie(in_);
        refusal_expected = true;
      }
      refusal_expected = refusal_expected || null_first || null_second;
      status = call_fit_xy(handle_, null_first ? nullptr : x.data(), nx, null_second ? nullptr : y.data(), ny);
    }
    if (refusal_expected) require(status == -1, "a fit with a null pointer or a length beyond its array is refused");
    if (status == 0 && method_ != chebyshev) {
      stored_x_ = x;
      stored_y_ = y;
    }
    changed(status, "fit");
  }

  // ---- evaluation ----

  void eval(double q) {
    double v = kSentinel;
    const std::int32_t s = call_eval(handle_, q, &v);
    check_status(s, "eval");
    if (s != 0) require(bits(v) == bits(kSentinel), "a refused eval leaves out_value");
  }

  // The header promises single and batch bits alike here.
  bool batch_is_single(std::span<const double> xs) const {
    switch (method_) {
      case newton:
      case hermite:
      case lagrange:
      case least_squares: return true;
      case chebyshev: return !clenshaw_;
      case rbf: return kernel_ != 0 || !kestrava::detail::uniform_grid_step(stored_x_).has_value();
      case linear:
      case quadratic:
      case cubic_spline:
        // Unsorted queries (also any NaN after the first) give the single bits.
        for (std::size_t i = 1; i < xs.size(); ++i) {
          if (!(xs[i] >= xs[i - 1])) return true;
        }
        return false;
      default: broken("method");
    }
  }

  void eval_many() {
    Vec xs = in_.array(40);
    if (in_.byte() & 1) xs.insert(xs.end(), probes_.begin(), probes_.end());
    Vec out(xs.size(), kSentinel);
    const std::int32_t s = call_eval_many(handle_, xs.data(), xs.size(), out.data());
    check_status(s, "eval_many");
    if (s != 0 && method_ != chebyshev) {
      require(same_bits(out, Vec(xs.size(), kSentinel)), "a refused eval_many writes nothing");
    }
    if (s != 0 || !batch_is_single(xs)) return;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      double v = kSentinel;
      const std::int32_t single = call_eval(handle_, xs[i], &v);
      check_status(single, "eval");
      require(single == 0, "a query the batch answered is answered alone");
      if (!same_value(v, out[i])) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "method %d query %a: eval %a, eval_many %a", method_, xs[i], v, out[i]);
        broken("eval and eval_many agree bit for bit", detail);
      }
    }
  }

  // ---- the extras ----

  void extra() {
    if (method_ == lagrange) {
      if (in_.byte() & 1) {
        Vec y = in_.byte() & 1 ? in_.array(40) : in_.array_of(stored_x_.size());
        const bool null_y = (in_.byte() & 7) == 0;
        const std::int32_t s =
            kestrava_lagrange_update_y(as<kestrava_lagrange>(), null_y ? nullptr : y.data(), y.size());
        if (null_y || y.empty()) require(s == -1, "update_y refuses a null or empty y");
        if (s == 0) stored_y_ = y;
        changed(s, "update_y");
      } else {
        const double x_new = in_.byte() & 1 ? in_.number() : probes_[in_.byte() % probes_.size()];
        const double y_new = in_.number();
        const std::int32_t s = kestrava_lagrange_add_point(as<kestrava_lagrange>(), x_new, y_new);
        if (s == 0) {
          stored_x_.push_back(x_new);
          stored_y_.push_back(y_new);
        }
        changed(s, "add_point");
      }
    } else if (method_ == rbf) {
      const std::string before = last_error();
      const std::size_t count = kestrava_rbf_count(as<kestrava_rbf>());
      require(kestrava_rbf_count(nullptr) == 0, "count of a null handle is 0");
      require(last_error() == before, "count leaves the last error");
      require(count == stored_x_.size(), "count is the number of centres of the last fit");
      std::size_t out_len = count;
      const std::uint8_t how = in_.byte();
      if (how & 1) out_len = (how & 2) ? lie(in_) : in_.byte() % 8;
      Vec out(std::min<std::size_t>(out_len, 64), kSentinel);
      const std::int32_t s = kestrava_rbf_weights(as<kestrava_rbf>(), out.data(), out_len);
      check_status(s, "rbf_weights");
      if (s != 0) require(same_bits(out, Vec(out.size(), kSentinel)), "refused rbf_weights writes nothing");
      if (out_len != count) require(s == -1, "rbf_weights refuses a length other than the count");
    } else {
      eval(in_.number());
    }
  }

  // Lagrange: a query equal to a stored abscissa gives the y of the first
  // point whose difference from it is zero.
  void check_exact_hits() {
    if (method_ != lagrange) return;
    for (std::size_t k = 0; k < stored_x_.size() && k < 8; ++k) {
      const double q = stored_x_[k];
      std::size_t j = 0;
      while (j < stored_x_.size() && !(q - stored_x_[j] == 0.0)) ++j;
      if (j == stored_x_.size()) continue;  // infinite or NaN: no hit
      double v = kSentinel;
      check_status(call_eval(handle_, q, &v), "eval");
      require(bits(v) == bits(stored_y_[j]), "a stored abscissa gives its y exactly");
    }
  }

  // ---- refusals ----

  // Null outputs are refused and nothing else changes.
  void refused_outputs() {
    const std::int32_t s1 = call_eval(handle_, in_.number(), nullptr);
    require(s1 == -1, "eval refuses a null out_value");
    check_status(s1, "eval");
    const std::uint8_t which = in_.byte();
    Vec xs = in_.array(4);
    Vec out(xs.size(), kSentinel);
    const std::int32_t s2 =
        call_eval_many(handle_, which & 1 ? nullptr : xs.data(), xs.size(), which & 1 ? out.data() : nullptr);
    require(s2 == -1, "eval_many refuses a null pointer");
    check_status(s2, "eval_many");
    require(same_bits(out, Vec(xs.size(), kSentinel)), "a refused eval_many writes nothing");
    if (method_ == rbf) {
      require(kestrava_rbf_weights(as<kestrava_rbf>(), nullptr, stored_x_.size()) == -1, "rbf_weights refuses null");
      check_status(-1, "rbf_weights");
    }
    require(answers() == snapshot_, "refused calls leave the model as it was");
  }

  void null_handle() {
    double v = kSentinel;
    const double q[2] = {0.5, 1.5};
    double out[2] = {kSentinel, kSentinel};
    const char* expected = kNullText[method_];
    auto refused = [&](std::int32_t s, const char* call, const char* text) {
      require(s == -1, "a null handle is refused", call);
      check_status(s, call);
      require(last_error() == text, "the null-handle text", call);
    };
    switch (in_.byte() % 4) {
      case 0:
        refused(call_eval(nullptr, 0.5, &v), "eval", expected);
        refused(call_eval(nullptr, 0.5, nullptr), "eval",
                method_ == chebyshev ? "out_value must be non-null" : expected);
        break;
      case 1:
        refused(call_eval_many(nullptr, q, 2, out), "eval_many", expected);
        refused(call_eval_many(nullptr, nullptr, 0, nullptr), "eval_many", expected);
        break;
      case 2:
        if (method_ == chebyshev) {
          refused(kestrava_chebyshev_fit(nullptr, nullptr, 0), "fit", expected);
        } else if (method_ == hermite) {
          refused(kestrava_hermite_fit(nullptr, q, 2, q, 2, q, 2), "fit", expected);
        } else {
          refused(call_fit_xy(nullptr, q, 2, q, 1), "fit", expected);
        }
        break;
      default:
        if (method_ == lagrange) {
          refused(kestrava_lagrange_update_y(nullptr, nullptr, 0), "update_y", expected);
          refused(kestrava_lagrange_add_point(nullptr, 0.5, 1.0), "add_point", expected);
        } else if (method_ == rbf) {
          refused(kestrava_rbf_weights(nullptr, nullptr, 0), "rbf_weights", expected);
        }
        break;
    }
    require(bits(v) == bits(kSentinel) && bits(out[0]) == bits(kSentinel) && bits(out[1]) == bits(kSentinel),
            "calls on a null handle write nothing");
  }

  Method method_;
  Input& in_;
  void* handle_ = nullptr;
  std::size_t n_points_ = 0;
  bool clenshaw_ = true;
  std::uint32_t kernel_ = 0;
  Vec probes_;
  Vec stored_x_, stored_y_;  // the data the model holds, as the harness knows them
  Answers snapshot_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Session session(static_cast<Method>(in.byte() % kMethods), in);
  for (int steps = 0; steps < 64 && !in.done(); ++steps) session.step();
  return 0;
}
