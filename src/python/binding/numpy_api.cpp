// NumPy's C-API table, loaded by our own loader at first use, and result
// array creation.
#include "python/binding/numpy_api.hpp"

#include <cstdio>
#include <optional>

#include "python/binding/errors.hpp"
#include "python/binding/numpy_arrays.hpp"
#include "python/binding/numpy_headers.hpp"
#include "python/binding/once_cell.hpp"

extern "C" {
// NumPy's header macros call through this table. It stays null until a load gets past its checks,
// and every failed check puts it back to null.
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

// NumpyVersion(numpy.__version__).major picks the module that holds the capsule: "2.1.0" gives 2,
// so numpy._core.multiarray; "1.26.4" gives 1, so numpy.core.multiarray.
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

  // The table is set before the version checks because PyArray_GetNDArrayCVersion and the feature
  // query are themselves entries read through it.
  PyArray_API = static_cast<void**>(table);
  // An ABI newer than the headers', or a feature level older than the one
  // targeted, would make the table's entries mean something else.
  if (PyArray_GetNDArrayCVersion() > NPY_VERSION) {
    version_fault("ABI version", PyArray_GetNDArrayCVersion(), NPY_VERSION);
  }
  const unsigned int feature = PyArray_GetNDArrayCFeatureVersion();
  if (feature < NPY_FEATURE_VERSION) version_fault("feature version", feature, NPY_FEATURE_VERSION);
  // The running feature version is recorded for the header macros whose behaviour depends on it.
  PyArray_RUNTIME_VERSION = static_cast<int>(feature);

  // This is a new reference. The Api holds it for the rest of the process, and each new array
  // takes an extra one.
  PyArray_Descr* float64 = PyArray_DescrFromType(NPY_DOUBLE);
  if (float64 == nullptr) {
    PyArray_API = nullptr;
    internal_fault_from_pending(kCapsuleFault);
  }
  // From now on the array tests in numpy_arrays.cpp take the one-comparison path, even before any
  // array has been seen.
  note_array_type(&PyArray_Type);
  // The multiarray reference moves into the Api for good. The other Refs drop theirs when the
  // function returns.
  return Api{&PyArray_Type, float64, multiarray.release()};
}

// A fault inside load_api unwinds through get_or_fill, which leaves the cell empty. A later call
// therefore loads again, and any result that comes back is never null.
const Api& api() {
  if (const Api* loaded = api_cell.get()) return *loaded;
  return *api_cell.get_or_fill([] { return std::optional<Api>(load_api()); });
}

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

}  // namespace

void load_api() { (void)api(); }

// This requires an earlier successful load_api, since the cell is read without filling it.
PyObject* multiarray_module() noexcept { return api_cell.get()->multiarray; }

// This is meant only for arrays from new_float64_vector. Their data is one-dimensional and
// contiguous, so it is used without a stride.
std::span<double> mutable_elements(PyObject* array) noexcept {
  return {static_cast<double*>(PyArray_DATA(as_array(array))),
          static_cast<std::size_t>(PyArray_DIM(as_array(array), 0))};
}

Ref new_float64_vector(std::size_t length) {
  const Api& loaded = api();
  npy_intp dims[1] = {static_cast<npy_intp>(length)};
  Py_INCREF(loaded.float64);  // PyArray_NewFromDescr steals the descriptor
  // With no strides and no data, NumPy allocates the buffer itself. Flags of 0 mean C order.
  Ref result =
      Ref::steal(PyArray_NewFromDescr(loaded.array_type, loaded.float64, 1, dims, nullptr, nullptr, 0, nullptr));
  if (!result) internal_fault_from_pending("could not create the result array");
  return result;
}

}  // namespace kestrava::binding::numpy
