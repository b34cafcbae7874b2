# The extension module `kestrava`: the core, the Python face and the C face
# objects in one shared object, exporting PyInit_kestrava and the kestrava_*
# functions only. Built against the NumPy headers of the build environment
# (NumPy 2), which serve NumPy 1.x and 2.x at run time.
find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module NumPy)

file(GLOB KESTRAVA_PYTHON_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/python/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/python/binding/*.cpp)

Python_add_library(kestrava_python MODULE WITH_SOABI
  ${CMAKE_CURRENT_SOURCE_DIR}/src/kestrava.cpp
  ${KESTRAVA_PYTHON_SOURCES}
  $<TARGET_OBJECTS:kestrava_c_api>)
set_target_properties(kestrava_python PROPERTIES OUTPUT_NAME kestrava)
target_include_directories(kestrava_python PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_include_directories(kestrava_python SYSTEM PRIVATE ${Python_INCLUDE_DIRS} ${Python_NumPy_INCLUDE_DIRS})
target_link_libraries(kestrava_python PRIVATE kestrava_core)
kestrava_code_warnings(kestrava_python)
# CPython's macros (PyTuple_GET_ITEM and the like) expand to C casts in the
# headers before 3.13.
target_compile_options(kestrava_python PRIVATE -Wno-old-style-cast)

set(KESTRAVA_MODULE_MAP ${CMAKE_CURRENT_SOURCE_DIR}/src/python/kestrava_module.map)
target_link_options(kestrava_python PRIVATE "-Wl,--version-script=${KESTRAVA_MODULE_MAP}" ${KESTRAVA_NODELETE})
set_property(TARGET kestrava_python APPEND PROPERTY LINK_DEPENDS ${KESTRAVA_MODULE_MAP})

# A top-level module: the shared object goes straight into site-packages. A
# stub beside a single-file extension is read by no type checker, so its
# stubs are the stub-only package kestrava-stubs of the same wheel. The wheel
# takes this component only.
install(TARGETS kestrava_python LIBRARY DESTINATION . COMPONENT python)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/kestrava.pyi DESTINATION kestrava-stubs RENAME __init__.pyi
  COMPONENT python)
