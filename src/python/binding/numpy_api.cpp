// NumPy C-API table loading, the float64 vector test, the process-wide table
// of borrowed arrays, and result array creation.
//
// The table of borrowed arrays lives behind a capsule stored as an attribute
// of NumPy's multiarray module, so every module built on this bridge (any
// copy of it, in any extension) finds the same one. It maps the object that
// owns an array's memory to the byte ranges registered for reading (counted)
// or writing (one at a time); a registration conflicts with another when
// their ranges overlap and one of them writes. Cost per registration:
// one hash lookup and a scan of the ranges registered on the same memory.
#include "python/binding/numpy_bridge.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/binding/errors.hpp"
#include "python/binding/once_cell.hpp"

// The table pointer is filled by our own loader (below), never by
// import_array, whose module lookup differs from ours.
#define NO_IMPORT_ARRAY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define NPY_TARGET_VERSION NPY_1_23_API_VERSION
#include <numpy/arrayobject.h>

extern "C" {
void** PyArray_API = nullptr;
int PyArray_RUNTIME_VERSION = 0;
}

namespace kestrava::binding::numpy {

namespace {

constexpr const char* kCapsuleFault = "Failed to access NumPy array API capsule";

struct Api {
  PyTypeObject* array_type;
  PyArray_Descr* float64;  // the NPY_DOUBLE descriptor, kept for the process
  PyObject* multiarray;    // the module holding the table of borrowed arrays
};

OnceCell<Api> api_cell;

Ref import_module(const char* name) {
  Ref module = Ref::steal(PyImport_ImportModule(name));
  if (!module) internal_fault_from_pending(kCapsuleFault);
  return module;
}

Ref attribute(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (!value) internal_fault_from_pending(kCapsuleFault);
  return value;
}

[[noreturn]] void version_fault(const char* what, unsigned int found, unsigned int built) {
  PyArray_API = nullptr;
  char text[160];
  std::snprintf(text, sizeof text, "%s: NumPy's C-API %s 0x%x does not match the 0x%x this module was built for",
                kCapsuleFault, what, found, built);
  internal_fault(text);
}

Api load_api() {
  Ref numpy = import_module("numpy");
  Ref version = attribute(numpy.get(), "__version__");
  Ref lib = import_module("numpy.lib");
  Ref numpy_version = attribute(lib.get(), "NumpyVersion");
  Ref parsed = Ref::steal(PyObject_CallOneArg(numpy_version.get(), version.get()));
  if (!parsed) internal_fault_from_pending(kCapsuleFault);
  Ref major_object = attribute(parsed.get(), "major");
  const long major = PyLong_AsLong(major_object.get());
  if (major == -1 && PyErr_Occurred()) internal_fault_from_pending(kCapsuleFault);
  Ref multiarray = import_module(major >= 2 ? "numpy._core.multiarray" : "numpy.core.multiarray");
  Ref capsule = attribute(multiarray.get(), "_ARRAY_API");
  void* table = PyCapsule_GetPointer(capsule.get(), nullptr);
  if (table == nullptr) internal_fault_from_pending(kCapsuleFault);

  PyArray_API = static_cast<void**>(table);
  // An ABI newer than the headers', or a feature level older than the one
  // targeted, would make the table's entries mean something else.
  if (PyArray_GetNDArrayCVersion() > NPY_VERSION) {
    version_fault("ABI version", PyArray_GetNDArrayCVersion(), NPY_VERSION);
  }
  const unsigned int feature = PyArray_GetNDArrayCFeatureVersion();
  if (feature < NPY_FEATURE_VERSION) version_fault("feature version", feature, NPY_FEATURE_VERSION);
  PyArray_RUNTIME_VERSION = static_cast<int>(feature);

  PyArray_Descr* float64 = PyArray_DescrFromType(NPY_DOUBLE);
  if (float64 == nullptr) {
    PyArray_API = nullptr;
    internal_fault_from_pending(kCapsuleFault);
  }
  return Api{&PyArray_Type, float64, multiarray.release()};
}

const Api& api() {
  if (const Api* loaded = api_cell.get()) return *loaded;
  return *api_cell.get_or_fill([] { return std::optional<Api>(load_api()); });
}

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

// ---- The table of borrowed arrays -------------------------------------------

// The layout every module using the table relies on; later versions may only
// append members.
struct SharedBorrowTable {
  std::uint64_t version;
  void* state;
  // 0 registered, -1 refused (a conflicting registration exists), -2 failed.
  int (*acquire_read)(void* state, PyObject* array);
  void (*release_read)(void* state, PyObject* array);
  int (*acquire_write)(void* state, PyObject* array);
  void (*release_write)(void* state, PyObject* array);
};

constexpr const char* kTableAttribute = "_kestrava_array_borrows";
constexpr const char* kTableCapsuleName = "kestrava.binding.array_borrows";
constexpr std::uint64_t kTableVersion = 1;

struct Registration {
  char* begin;
  char* end;
  std::uint64_t readers;  // 0 for the one writer
};

using BorrowState = std::unordered_map<PyObject*, std::vector<Registration>>;

// The object that owns the array's memory: the end of its chain of array bases.
PyObject* memory_owner(PyArrayObject* array) {
  PyObject* owner = reinterpret_cast<PyObject*>(array);
  while (PyArray_Check(owner)) {
    PyObject* base = PyArray_BASE(as_array(owner));
    if (base == nullptr) break;
    owner = base;
  }
  return owner;
}

// The bytes the array can reach through its strides, [begin, end); empty
// for an array without elements.
std::pair<char*, char*> byte_range(PyArrayObject* array) {
  char* low = PyArray_BYTES(array);
  char* high = low;
  const int ndim = PyArray_NDIM(array);
  for (int d = 0; d < ndim; ++d) {
    const npy_intp extent = PyArray_DIM(array, d);
    if (extent == 0) return {low, low};
    const npy_intp reach = (extent - 1) * PyArray_STRIDE(array, d);
    (reach < 0 ? low : high) += reach;
  }
  return {low, high + PyArray_ITEMSIZE(array)};
}

bool overlaps(const Registration& r, char* begin, char* end) { return r.begin < end && begin < r.end; }

int acquire(void* state, PyObject* object, bool write) {
  try {
    auto& table = *static_cast<BorrowState*>(state);
    PyArrayObject* array = as_array(object);
    const auto [begin, end] = byte_range(array);
    auto& ranges = table[memory_owner(array)];
    Registration* same = nullptr;
    for (Registration& r : ranges) {
      if (overlaps(r, begin, end) && (write || r.readers == 0)) return -1;
      if (!write && r.readers > 0 && r.begin == begin && r.end == end) same = &r;
    }
    if (same != nullptr) {
      ++same->readers;
    } else {
      ranges.push_back(Registration{begin, end, write ? 0u : 1u});
    }
    return 0;
  } catch (...) {
    return -2;
  }
}

void release(void* state, PyObject* object, bool write) {
  auto& table = *static_cast<BorrowState*>(state);
  PyArrayObject* array = as_array(object);
  const auto [begin, end] = byte_range(array);
  const auto found = table.find(memory_owner(array));
  if (found == table.end()) return;
  auto& ranges = found->second;
  for (auto r = ranges.begin(); r != ranges.end(); ++r) {
    if (r->begin != begin || r->end != end || (r->readers == 0) != write) continue;
    if (write || --r->readers == 0) ranges.erase(r);
    break;
  }
  if (ranges.empty()) table.erase(found);
}

int acquire_read(void* state, PyObject* array) { return acquire(state, array, false); }
void release_read(void* state, PyObject* array) { release(state, array, false); }
int acquire_write(void* state, PyObject* array) { return acquire(state, array, true); }
void release_write(void* state, PyObject* array) { release(state, array, true); }

OnceCell<SharedBorrowTable*> table_cell;

SharedBorrowTable* find_or_create_table() {
  PyObject* multiarray = api().multiarray;
  Ref existing = Ref::steal(PyObject_GetAttrString(multiarray, kTableAttribute));
  if (existing) {
    auto* table = static_cast<SharedBorrowTable*>(PyCapsule_GetPointer(existing.get(), kTableCapsuleName));
    if (table == nullptr) internal_fault_from_pending("the table of borrowed arrays is not usable");
    if (table->version < kTableVersion) internal_fault("the table of borrowed arrays is of an older version");
    return table;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
    internal_fault_from_pending("the table of borrowed arrays could not be looked up");
  }
  PyErr_Clear();
  // Lives as long as the process: other modules may hold its address.
  auto* table =
      new SharedBorrowTable{kTableVersion, new BorrowState(), acquire_read, release_read, acquire_write, release_write};
  Ref capsule = Ref::steal(PyCapsule_New(table, kTableCapsuleName, nullptr));
  if (!capsule || PyObject_SetAttrString(multiarray, kTableAttribute, capsule.get()) < 0) {
    internal_fault_from_pending("the table of borrowed arrays could not be created");
  }
  return table;
}

SharedBorrowTable& borrow_table() {
  if (SharedBorrowTable* const* table = table_cell.get()) return **table;
  return **table_cell.get_or_fill([] { return std::optional<SharedBorrowTable*>(find_or_create_table()); });
}

}  // namespace

bool is_float64_vector(PyObject* object) {
  const Api& loaded = api();
  if (!PyObject_TypeCheck(object, loaded.array_type)) return false;
  PyArrayObject* array = as_array(object);
  if (PyArray_NDIM(array) != 1) return false;
  PyArray_Descr* descr = PyArray_DESCR(array);
  if (descr == loaded.float64) return true;
  const bool equivalent = PyArray_EquivTypes(descr, loaded.float64) != 0;
  if (PyErr_Occurred()) discard_pending();
  return equivalent;
}

namespace {

// The array when `object` is exactly NumPy's ndarray, one-dimensional,
// float64 in native byte order; nothing otherwise.
PyArrayObject* exact_float64_vector(PyObject* object) {
  // NumPy's array type is a static type: no Python class can take its name.
  const PyTypeObject* type = Py_TYPE(object);
  if ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0 || std::strcmp(type->tp_name, "numpy.ndarray") != 0) {
    return nullptr;
  }
  // The members read here sit where they sit in every NumPy from 1.x on.
  PyArrayObject* array = as_array(object);
  if (PyArray_NDIM(array) != 1) return nullptr;
  const PyArray_Descr* descr = PyArray_DESCR(array);
  if (descr->type_num != NPY_DOUBLE || !PyArray_ISNBO(descr->byteorder)) return nullptr;
  return array;
}

// The elements of such an array in place, when they are contiguous and
// aligned for double.
std::optional<std::span<const double>> contiguous_elements(PyArrayObject* array) {
  const char* data = PyArray_BYTES(array);
  if (PyArray_STRIDE(array, 0) != sizeof(double) || reinterpret_cast<std::uintptr_t>(data) % alignof(double) != 0) {
    return std::nullopt;
  }
  return std::span<const double>(reinterpret_cast<const double*>(data),
                                 static_cast<std::size_t>(PyArray_DIM(array, 0)));
}

}  // namespace

std::optional<std::span<const double>> float64_memory(PyObject* object) {
  PyArrayObject* array = exact_float64_vector(object);
  return array != nullptr ? contiguous_elements(array) : std::nullopt;
}

bool read_float64_vector(PyObject* object, std::vector<double>& out) {
  PyArrayObject* array = exact_float64_vector(object);
  if (array == nullptr) return false;
  if (const std::optional<std::span<const double>> elements = contiguous_elements(array)) {
    out.assign(elements->begin(), elements->end());
    return true;
  }
  const auto n = static_cast<std::size_t>(PyArray_DIM(array, 0));
  const char* data = PyArray_BYTES(array);
  const npy_intp stride = PyArray_STRIDE(array, 0);
  // Strided, reversed or misaligned: element by element, each copied as
  // its bytes (a misaligned double must not be dereferenced).
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double value;
    std::memcpy(&value, data + static_cast<npy_intp>(i) * stride, sizeof value);
    out.push_back(value);
  }
  return true;
}

bool is_contiguous(PyObject* array) noexcept {
  return PyArray_FLAGS(as_array(array)) & (NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_F_CONTIGUOUS);
}

std::span<const double> elements(PyObject* array, std::vector<double>& scratch) {
  PyArrayObject* a = as_array(array);
  const auto n = static_cast<std::size_t>(PyArray_DIM(a, 0));
  if (PyArray_ISALIGNED(a)) return {static_cast<const double*>(PyArray_DATA(a)), n};
  scratch.resize(n);
  if (n != 0) std::memcpy(scratch.data(), PyArray_DATA(a), n * sizeof(double));
  return scratch;
}

std::span<double> mutable_elements(PyObject* array) noexcept {
  return {static_cast<double*>(PyArray_DATA(as_array(array))),
          static_cast<std::size_t>(PyArray_DIM(as_array(array), 0))};
}

Ref new_float64_vector(std::size_t length) {
  const Api& loaded = api();
  npy_intp dims[1] = {static_cast<npy_intp>(length)};
  Py_INCREF(loaded.float64);  // PyArray_NewFromDescr steals the descriptor
  Ref result =
      Ref::steal(PyArray_NewFromDescr(loaded.array_type, loaded.float64, 1, dims, nullptr, nullptr, 0, nullptr));
  if (!result) internal_fault_from_pending("could not create the result array");
  return result;
}

ReadRegistration::ReadRegistration(PyObject* array) : array_(array) {
  SharedBorrowTable& table = borrow_table();
  const int status = table.acquire_read(table.state, array);
  if (status == -1) internal_fault("the array is registered for writing elsewhere and cannot be read now");
  if (status != 0) internal_fault("the table of borrowed arrays could not register the array");
}

ReadRegistration::~ReadRegistration() {
  SharedBorrowTable& table = **table_cell.get();  // filled by the constructor
  table.release_read(table.state, array_);
}

}  // namespace kestrava::binding::numpy
