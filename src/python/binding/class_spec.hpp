// Classes from a table of what is particular to them.
//
// A class file supplies a descriptor struct C, a table of what is particular
// to the class:
//   using Core = ...;                          the core model, held by value
//   kName, kDoc                                class name; docstring with text signature
//   kNewSignature                              parameters of __new__
//   construct: Result<Core>(params...)         builds the model from converted arguments
//                                              (both omitted: no parameters, an empty Core{})
//   repr: std::string(const Core&)
//   kMethods                                   its method table, entries made by `method`,
//                                              whose operations are functions taking the
//                                              model first or member functions of the model
// From it this header makes the entry points (argument matching, receiver
// check, borrow, conversions in parameter order, the operation, the result),
// the slots, and the heap type "builtins.<kName>", created once per process.
//
// The instance layout and the receiver check are instance.hpp's, the call
// slot is call_protocol.hpp's; both serve this header and include neither it
// nor each other.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/core_error.hpp"
#include "python/binding/arguments.hpp"
#include "python/binding/borrow.hpp"
#include "python/binding/call_protocol.hpp"
#include "python/binding/conversions.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/instance.hpp"
#include "python/binding/object_ref.hpp"
#include "python/binding/once_cell.hpp"
#include "python/binding/results.hpp"

namespace kestrava::binding {

// ---- The class object --------------------------------------------------------

struct ClassSlots {
  const char* type_name;  // "builtins.<name>", kept for the process
  const char* doc;
  int basic_size;
  PyMethodDef* methods;
  destructor release;
  newfunc construct;
  ternaryfunc call;
  reprfunc repr;
};

// The heap type of "builtins.<name>": no optional flags (not a base type, no
// cyclic GC, not immutable), no instance dict, no weak references.
[[nodiscard]] PyObject* create_class(const ClassSlots& slots);

template <class C>
[[nodiscard]] PyObject* new_slot(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
template <class C>
[[nodiscard]] PyObject* repr_slot(PyObject* self) noexcept;
template <class C>
void release_slot(PyObject* self) noexcept;

// "builtins.<kName>" in static storage, formed at compile time: CPython 3.11
// keeps the PyType_Spec's name pointer as the type's own, so it must outlive the type.
template <class C>
inline constexpr auto kTypeName = [] {
  constexpr std::string_view prefix = "builtins.";
  constexpr std::string_view name = C::kName;
  std::array<char, prefix.size() + name.size() + 1> text{};
  std::copy(prefix.begin(), prefix.end(), text.begin());
  std::copy(name.begin(), name.end(), text.begin() + prefix.size());
  return text;
}();

// The class object, created at its first need; null with an exception set
// when it cannot be created (a later call tries again).
template <class C>
[[nodiscard]] PyTypeObject* class_object() {
  const auto* cls = class_cell<C>.get_or_fill([]() -> std::optional<PyObject*> {
    PyObject* created =
        create_class(ClassSlots{kTypeName<C>.data(), C::kDoc, static_cast<int>(sizeof(InstanceOf<C>)), C::kMethods,
                                &release_slot<C>, &new_slot<C>, &call_slot<C>, &repr_slot<C>});
    if (created == nullptr) return std::nullopt;
    return created;
  });
  return cls ? reinterpret_cast<PyTypeObject*>(*cls) : nullptr;
}

// ---- Operations and their parameters ------------------------------------------

// The converted form of an operation's parameter: its own type, except that
// a span of doubles is a sequence the operation only reads.
template <class T>
struct ConvertedAs {
  using type = T;
};
template <>
struct ConvertedAs<std::span<const double>> {
  using type = ReadOnlyFloats;
};

template <class F>
struct Operation;
template <class R, class Self, class... Args>
struct Operation<R (*)(Self, Args...)> {
  using self = std::remove_reference_t<Self>;
  using arguments = std::tuple<typename ConvertedAs<std::decay_t<Args>>::type...>;
  static constexpr std::size_t arity = sizeof...(Args);
};

// The model's own member functions serve as operations as they are.
template <class R, class Core, class... Args>
struct Operation<R (Core::*)(Args...)> : Operation<R (*)(Core&, Args...)> {};
template <class R, class Core, class... Args>
struct Operation<R (Core::*)(Args...) const> : Operation<R (*)(const Core&, Args...)> {};

template <class F>
struct Constructor;
template <class R, class... Args>
struct Constructor<R (*)(Args...)> {
  using arguments = std::tuple<std::decay_t<Args>...>;
  static constexpr std::size_t arity = sizeof...(Args);
};

// A parameterless constructor, shared by the classes that give neither
// kNewSignature nor construct.
inline constexpr Signature<0> kNoParameters{"__new__", {}};

template <class Core>
[[nodiscard]] Result<Core> empty_model() {
  return Core{};
}

template <class C>
constexpr const auto& new_signature() {
  if constexpr (requires { C::kNewSignature; }) {
    return C::kNewSignature;
  } else {
    return kNoParameters;
  }
}

template <class C>
[[nodiscard]] constexpr auto constructor() {
  if constexpr (requires { C::construct; }) {
    return C::construct;
  } else {
    return &empty_model<typename C::Core>;
  }
}

// An accessor of one sequence of a fitted model (it reaches Python as a new
// list, so the caller's changes never reach the model), or the not-fitted
// text with the class's hint.
template <class>
struct MemberOf;
template <class T, class Core>
struct MemberOf<T Core::*> {
  using type = Core;
};

template <auto field, const auto& hint>
[[nodiscard]] Result<std::span<const double>> fitted_sequence(const typename MemberOf<decltype(field)>::type& core) {
  if (!core.fitted) return fail(CoreError::NotFitted{hint});
  return std::span<const double>(core.*field);
}

// Converts the matched arguments in parameter order; the first failure ends
// the conversion with its (named) exception.
template <std::size_t N, class Values, std::size_t... I>
[[nodiscard]] bool convert_all(PyObject* const* slots, const Signature<N>& signature, Values& values,
                               std::index_sequence<I...>) {
  constexpr std::size_t read_only =
      (std::size_t{0} + ... + std::is_same_v<std::tuple_element_t<I, Values>, ReadOnlyFloats>);
  static_assert(read_only == 0 || read_only == sizeof...(I), "read-only sequences are read in place all together");
  if constexpr (read_only > 0) {
    return convert_read_only(slots, signature.names, std::get<I>(values)...);
  } else {
    return (convert_argument(slots[I], std::get<I>(values), signature.names[I]) && ...);
  }
}

template <class C, Use use, const auto& signature, auto operation>
[[nodiscard]] PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) noexcept {
  using Op = Operation<decltype(operation)>;
  static_assert(Op::arity == signature.names.size(), "one parameter name per operation argument");
  static_assert(use != Use::shared || std::is_const_v<typename Op::self>, "shared use only reads the model");
  return guarded([&]() -> PyObject* {
    PyObject* slots[Op::arity] = {};
    if (!match_arguments(parameters_of(C::kName, signature), args, nargs, kwnames, slots)) return nullptr;
    InstanceOf<C>* instance = receiver<C>(self);
    if (instance == nullptr) return nullptr;
    const UseGuard<use> guard(instance->borrow);
    if (!guard) return nullptr;
    typename Op::arguments values;
    if (!convert_all(slots, signature, values, std::make_index_sequence<Op::arity>{})) return nullptr;
    return to_python(std::apply(
        [&](auto&... value) { return std::invoke(operation, instance->core, std::move(value)...); }, values));
  });
}

template <class C, Use use, auto operation>
[[nodiscard]] PyObject* noargs_entry(PyObject* self, PyObject*) noexcept {
  static_assert(use != Use::shared || std::is_const_v<typename Operation<decltype(operation)>::self>,
                "shared use only reads the model");
  return guarded([&]() -> PyObject* {
    InstanceOf<C>* instance = receiver<C>(self);
    if (instance == nullptr) return nullptr;
    const UseGuard<use> guard(instance->borrow);
    if (!guard) return nullptr;
    return to_python(std::invoke(operation, instance->core));
  });
}

template <class F>
PyCFunction as_cfunction(F* function) {
  // The interpreter calls through the type the flags announce.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// A method table entry: the fast call with keywords for an operation with
// parameters, no arguments at all for one without.
template <class C, Use use, const auto& signature, auto operation>
PyMethodDef method(const char* doc) {
  if constexpr (Operation<decltype(operation)>::arity == 0) {
    return {signature.function, as_cfunction(&noargs_entry<C, use, operation>), METH_NOARGS, doc};
  } else {
    return {signature.function, as_cfunction(&fastcall_entry<C, use, signature, operation>),
            METH_FASTCALL | METH_KEYWORDS, doc};
  }
}

inline constexpr PyMethodDef kMethodTableEnd = {nullptr, nullptr, 0, nullptr};

// ---- Slots ---------------------------------------------------------------------

template <class C>
[[nodiscard]] PyObject* create_instance(PyTypeObject* type, typename C::Core&& core) {
  auto allocate = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* object = (allocate != nullptr ? allocate : PyType_GenericAlloc)(type, 0);
  if (object == nullptr) return ensure_error_set();  // the caller releases the core
  auto* instance = reinterpret_cast<InstanceOf<C>*>(object);
  new (&instance->core) typename C::Core(std::move(core));
  new (&instance->borrow) BorrowFlag(0);
  return object;
}

template <class C>
[[nodiscard]] PyObject* new_slot(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static constexpr auto construct = constructor<C>();
  static constexpr const auto& signature = new_signature<C>();
  using Ctor = Constructor<std::decay_t<decltype(construct)>>;
  static_assert(Ctor::arity == signature.names.size(), "one parameter name per constructor argument");
  return guarded([&]() -> PyObject* {
    PyObject* slots[Ctor::arity > 0 ? Ctor::arity : 1] = {};
    if (!match_arguments(parameters_of(C::kName, signature), args, kwargs, slots)) return nullptr;
    typename Ctor::arguments values;
    if (!convert_all(slots, signature, values, std::make_index_sequence<Ctor::arity>{})) return nullptr;
    Result<typename C::Core> core = std::apply([](auto&... value) { return construct(std::move(value)...); }, values);
    if (!core) return raise_value_error(core.error());
    return create_instance<C>(type, std::move(*core));
  });
}

template <class C>
[[nodiscard]] PyObject* repr_slot(PyObject* self) noexcept {
  return guarded([&]() -> PyObject* {
    InstanceOf<C>* instance = receiver<C>(self);
    if (instance == nullptr) return nullptr;
    const SharedUse use(instance->borrow);
    if (!use) return nullptr;
    return to_python(C::repr(instance->core));
  });
}

template <class C>
void release_slot(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  auto* instance = reinterpret_cast<InstanceOf<C>*>(self);
  using Core = typename C::Core;
  instance->core.~Core();
  instance->borrow.~BorrowFlag();
  reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
  Py_DECREF(type);  // instances of heap types hold a reference to their class
}

}  // namespace kestrava::binding
