# What `cmake --install` gives a C host: libkestrava.so with its versioned
# soname and symlinks, the header, a pkg-config file and a CMake package
# (imported target kestrava::kestrava). Everything here is the "c" component;
# the Python wheel installs its own component only.
include(CMakePackageConfigHelpers)

set(KESTRAVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrava)

install(TARGETS kestrava_shared EXPORT kestrava_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT c NAMELINK_COMPONENT c)
install(FILES ${PROJECT_SOURCE_DIR}/include/kestrava.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT c)

install(EXPORT kestrava_targets NAMESPACE kestrava:: FILE kestrava-targets.cmake
  DESTINATION ${KESTRAVA_CMAKE_DIR} COMPONENT c)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kestrava-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kestrava-config.cmake INSTALL_DESTINATION ${KESTRAVA_CMAKE_DIR})
# Until a 1.0 every minor release may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kestrava-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrava-config.cmake ${CMAKE_CURRENT_BINARY_DIR}/kestrava-config-version.cmake
  DESTINATION ${KESTRAVA_CMAKE_DIR} COMPONENT c)

# The .pc file's paths are relative to its own place, so the prefix can move.
file(RELATIVE_PATH KESTRAVA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KESTRAVA_PC_TO_PREFIX "${KESTRAVA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrava.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kestrava.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrava.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT c)
