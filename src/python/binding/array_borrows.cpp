// The process-wide table of borrowed arrays.
//
// The table lives behind a capsule stored as an attribute of NumPy's
// multiarray module, so every module built on this bridge (any copy of it,
// in any extension) finds the same one. It maps the object that owns an
// array's memory to the byte ranges registered for reading (counted) or
// writing (one at a time); a registration conflicts with another when their
// ranges overlap and one of them writes. Cost per registration: one hash
// lookup and a scan of the ranges registered on the same memory.
#include "python/binding/array_borrows.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/binding/errors.hpp"
#include "python/binding/numpy_api.hpp"
#include "python/binding/numpy_headers.hpp"
#include "python/binding/object_ref.hpp"
#include "python/binding/once_cell.hpp"

namespace kestrava::binding::numpy {

namespace {

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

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
  PyObject* multiarray = multiarray_module();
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
