# Third-party packages of the Windows x86-64 build (MinGW-w64 cross build, see mingw-w64-x86_64.cmake).
# Debian packages only what MinGW itself needs (zlib, OpenGL's import library); the rest is done without:
# - HDF5: the C library, built with MinGW from Debian's source package (scripts/build-hdf5-mingw.sh);
# - no CUDA: nvcc cannot target Windows from Linux; CUDA renders take the no-device road;
# - no OSMesa: our host has no offscreen OpenGL context, so overlay drawing is not exercised;
# - no OpenImageIO: the tool reads and writes images with its own small PNG and OpenEXR code;
# - OpenCL: OpenCL.dll is loaded at run time, so nothing is linked;
# - GoogleTest is built from Debian's source package with the cross compiler.
# The C99 printf family of MinGW, not msvcrt's: %zu, %lld and float rounding as on Linux, so log lines
# and file names read the same on both systems.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON) # libz.a, not zlib1.dll
find_package(ZLIB REQUIRED)

# HDF5, static, as on Linux: built once per machine by scripts/build-hdf5-mingw.sh (which
# scripts/build-windows.sh runs) into VELMAR_HDF5_MINGW_DIR. Its symbols are marked for no export, so
# the bundle exports only its own entry points. Without it the Alembic reader has the Ogawa back end
# alone and refuses HDF5 archives.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_velmar_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_velmar_cache "$ENV{HOME}/.cache")
endif()
file(GLOB _velmar_hdf5_mingw_dirs LIST_DIRECTORIES true "${_velmar_cache}/velmar/hdf5-*-mingw")
list(SORT _velmar_hdf5_mingw_dirs)
list(POP_BACK _velmar_hdf5_mingw_dirs _velmar_hdf5_mingw_dir)
set(VELMAR_HDF5_MINGW_DIR "${_velmar_hdf5_mingw_dir}" CACHE PATH
  "The static MinGW HDF5 C library that scripts/build-hdf5-mingw.sh builds")
if(NOT TARGET velmar::hdf5 AND EXISTS "${VELMAR_HDF5_MINGW_DIR}/lib/libhdf5.a")
  add_library(velmar::hdf5 INTERFACE IMPORTED)
  target_include_directories(velmar::hdf5 INTERFACE ${VELMAR_HDF5_MINGW_DIR}/include)
  target_link_libraries(velmar::hdf5 INTERFACE ${VELMAR_HDF5_MINGW_DIR}/lib/libhdf5.a ZLIB::ZLIB)
  target_compile_definitions(velmar::hdf5 INTERFACE H5_USE_110_API_DEFAULT)
  message(STATUS "Velmar: static HDF5 from ${VELMAR_HDF5_MINGW_DIR}")
elseif(NOT TARGET velmar::hdf5)
  message(WARNING "Velmar: no MinGW HDF5 in '${VELMAR_HDF5_MINGW_DIR}' (scripts/build-hdf5-mingw.sh builds it): "
    "the Windows bundle will refuse HDF5 archives")
endif()
set(VELMAR_CUDA OFF)
set(VELMAR_HAVE_CUDA OFF)
set(VELMAR_BENCH OFF)

# Imath: only its header templates are used (vectors, matrices); the Linux package's headers serve,
# copied aside so that no other Linux header is on the cross compiler's path.
if(NOT TARGET Imath::Imath)
  set(_velmar_imath_include ${CMAKE_BINARY_DIR}/third-party/imath-include)
  file(COPY /usr/include/Imath DESTINATION ${_velmar_imath_include})
  add_library(Imath::Imath INTERFACE IMPORTED)
  target_include_directories(Imath::Imath SYSTEM INTERFACE ${_velmar_imath_include} ${_velmar_imath_include}/Imath)
  # half <-> float by arithmetic (the same values) instead of the library's lookup table.
  target_compile_definitions(Imath::Imath INTERFACE IMATH_HALF_NO_LOOKUP_TABLE)
endif()

# OpenCL headers only (Khronos, from the Linux package), copied aside so that no other Linux header
# is on the cross compiler's path.
if(NOT TARGET OpenCL::Headers)
  set(_velmar_cl_include ${CMAKE_BINARY_DIR}/third-party/opencl-include)
  file(COPY /usr/include/CL DESTINATION ${_velmar_cl_include})
  add_library(OpenCL::Headers INTERFACE IMPORTED)
  target_include_directories(OpenCL::Headers SYSTEM INTERFACE ${_velmar_cl_include})
  target_compile_definitions(OpenCL::Headers INTERFACE CL_TARGET_OPENCL_VERSION=120)
endif()

# nlohmann/json (header-only) for the tests, copied aside like the OpenCL headers.
if(VELMAR_TESTS AND NOT DEFINED nlohmann_json_DIR)
  set(_velmar_json ${CMAKE_BINARY_DIR}/third-party/json)
  file(COPY /usr/include/nlohmann DESTINATION ${_velmar_json}/include)
  file(WRITE ${_velmar_json}/nlohmann_jsonConfig.cmake
    "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
    "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
    "  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_velmar_json}/include)\n"
    "endif()\n")
  set(nlohmann_json_DIR ${_velmar_json} CACHE PATH "" FORCE)
endif()

if(VELMAR_TESTS AND NOT TARGET GTest::gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/third-party/googletest EXCLUDE_FROM_ALL)
endif()

# Test lists are read when the tests run, not at build time: a Wine start per test binary is slow.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Windows programs run under Wine, in a prefix inside the build tree, each run bounded in time.
set(VELMAR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${VELMAR_WINE_PREFIX})
