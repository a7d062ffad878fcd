# Third-party packages, all from Debian (scripts/install-deps.sh installs them).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
# libdeflate (Debian: libdeflate-dev, which ships no CMake package) inflates the FBX reader's arrays
# two to three times faster than zlib. Optional: where it is missing (a MinGW cross build, say) the
# reader inflates with zlib, with the same checks.
# The static library (Debian's is position-independent) is linked into the plug-in, its symbols hidden,
# so the bundle needs no libdeflate and never binds to a host's.
option(VELMAR_LIBDEFLATE "Inflate FBX arrays with libdeflate when it is found" ON)
if(VELMAR_LIBDEFLATE AND NOT TARGET velmar::libdeflate)
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(LIBDEFLATE_STATIC_LIBRARY NAMES libdeflate.a)
  if(LIBDEFLATE_INCLUDE_DIR AND LIBDEFLATE_STATIC_LIBRARY)
    add_library(velmar::libdeflate STATIC IMPORTED)
    set_target_properties(velmar::libdeflate PROPERTIES
      IMPORTED_LOCATION ${LIBDEFLATE_STATIC_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
    message(STATUS "Velmar: FBX arrays inflate with libdeflate (${LIBDEFLATE_STATIC_LIBRARY})")
  else()
    message(STATUS "Velmar: libdeflate not found, FBX arrays inflate with zlib")
  endif()
endif()
find_package(Imath CONFIG REQUIRED)
find_package(HDF5 REQUIRED COMPONENTS C)
find_package(OpenCL REQUIRED)
# The OpenCL headers alone, for the plug-in's loader (lib/opencl-loader), at the version the Windows
# build declares too.
if(NOT TARGET OpenCL::Headers)
  add_library(OpenCL::Headers INTERFACE IMPORTED)
  target_include_directories(OpenCL::Headers INTERFACE ${OpenCL_INCLUDE_DIRS})
  target_compile_definitions(OpenCL::Headers INTERFACE CL_TARGET_OPENCL_VERSION=120)
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET osmesa)
find_package(OpenImageIO CONFIG REQUIRED)
if(VELMAR_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELMAR_BENCH)
  find_package(benchmark REQUIRED)
endif()

# HDF5 as one imported target. The plug-in and the screening program link HDF5 statically with its
# symbols hidden: a host often carries an HDF5 of its own, of another version and without symbol
# versions, and the dynamic linker would let it satisfy our H5* imports. Debian's libhdf5.a is not
# position-independent, so scripts/build-hdf5.sh builds the C library of the same version from Debian's
# source package, once per machine, into VELMAR_HDF5_DIR. Every target uses that one (one HDF5 per
# process); the fuzzing build, which ships nothing, keeps Debian's shared library.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_velmar_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_velmar_cache "$ENV{HOME}/.cache")
endif()
set(VELMAR_HDF5_DIR "${_velmar_cache}/velmar/hdf5-${HDF5_VERSION}-pic" CACHE PATH
  "The static, position-independent HDF5 C library that scripts/build-hdf5.sh builds")
if(NOT TARGET velmar::hdf5)
  add_library(velmar::hdf5 INTERFACE IMPORTED)
  if(NOT VELMAR_FUZZ AND EXISTS ${VELMAR_HDF5_DIR}/lib/libhdf5.a)
    target_include_directories(velmar::hdf5 INTERFACE ${VELMAR_HDF5_DIR}/include)
    target_link_libraries(velmar::hdf5 INTERFACE ${VELMAR_HDF5_DIR}/lib/libhdf5.a ZLIB::ZLIB ${CMAKE_DL_LIBS} m)
    target_compile_definitions(velmar::hdf5 INTERFACE H5_USE_110_API_DEFAULT)
    message(STATUS "Velmar: static HDF5 from ${VELMAR_HDF5_DIR}")
  else()
    if(NOT VELMAR_FUZZ)
      message(WARNING "Velmar: no static HDF5 in ${VELMAR_HDF5_DIR} (scripts/build-hdf5.sh builds it): "
        "linking Debian's shared HDF5, so the bundle needs libhdf5 and fails its library check")
    endif()
    target_include_directories(velmar::hdf5 INTERFACE ${HDF5_C_INCLUDE_DIRS} ${HDF5_INCLUDE_DIRS})
    target_link_libraries(velmar::hdf5 INTERFACE ${HDF5_C_LIBRARIES} ${HDF5_LIBRARIES})
    target_compile_definitions(velmar::hdf5 INTERFACE ${HDF5_DEFINITIONS} H5_USE_110_API_DEFAULT)
  endif()
endif()

# Nettle (Debian: nettle-dev) for SHA-256, the digest screening verdicts are remembered by. Its static
# library (Debian's is position-independent) is linked in with its symbols hidden, like HDF5, so the
# bundle needs no libnettle and never binds to a host's.
if(NOT TARGET velmar::nettle)
  find_path(NETTLE_INCLUDE_DIR nettle/sha2.h)
  find_library(NETTLE_STATIC_LIBRARY NAMES libnettle.a)
  if(NOT NETTLE_INCLUDE_DIR OR NOT NETTLE_STATIC_LIBRARY)
    message(FATAL_ERROR "Velmar: Nettle's static library not found (Debian: nettle-dev; scripts/install-deps.sh)")
  endif()
  add_library(velmar::nettle STATIC IMPORTED)
  set_target_properties(velmar::nettle PROPERTIES
    IMPORTED_LOCATION ${NETTLE_STATIC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${NETTLE_INCLUDE_DIR})
endif()

# The screening program's own HDF5: the same library built with AddressSanitizer (scripts/build-hdf5.sh
# asan), so that the screening catches a file that makes the library read or write outside its memory,
# not only one that crashes it. Only the screening program links it; never the fuzzing build.
set(VELMAR_HDF5_ASAN_DIR "${_velmar_cache}/velmar/hdf5-${HDF5_VERSION}-asan" CACHE PATH
  "The static HDF5 C library built with AddressSanitizer that scripts/build-hdf5.sh asan builds")
if(NOT TARGET velmar::hdf5_asan AND NOT VELMAR_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  if(EXISTS ${VELMAR_HDF5_ASAN_DIR}/lib/libhdf5.a)
    add_library(velmar::hdf5_asan INTERFACE IMPORTED)
    target_include_directories(velmar::hdf5_asan INTERFACE ${VELMAR_HDF5_ASAN_DIR}/include)
    target_link_libraries(velmar::hdf5_asan INTERFACE ${VELMAR_HDF5_ASAN_DIR}/lib/libhdf5.a ZLIB::ZLIB ${CMAKE_DL_LIBS} m)
    target_compile_definitions(velmar::hdf5_asan INTERFACE H5_USE_110_API_DEFAULT)
    message(STATUS "Velmar: the screening program's HDF5 with AddressSanitizer from ${VELMAR_HDF5_ASAN_DIR}")
  else()
    message(WARNING "Velmar: no HDF5 with AddressSanitizer in ${VELMAR_HDF5_ASAN_DIR} (scripts/build-hdf5.sh asan "
      "builds it): the screening program catches only crashes, not reads outside the library's memory")
  endif()
endif()

# CUDA: nvcc is looked for in the usual places; without it the GPU road is built without CUDA kernels.
if(VELMAR_CUDA)
  if(NOT CMAKE_CUDA_COMPILER AND EXISTS /usr/local/cuda/bin/nvcc)
    set(CMAKE_CUDA_COMPILER /usr/local/cuda/bin/nvcc)
  endif()
  include(CheckLanguage)
  check_language(CUDA)
  if(CMAKE_CUDA_COMPILER)
    enable_language(CUDA)
    # CMake 3.25 does not know nvcc's C++20 flag; the kernels need no more than C++17.
    set(CMAKE_CUDA_STANDARD 17)
    set(CMAKE_CUDA_STANDARD_REQUIRED ON)
    find_package(CUDAToolkit REQUIRED)
    # The oldest architecture this nvcc supports, as machine code, plus PTX for newer devices.
    if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES OR CMAKE_CUDA_ARCHITECTURES STREQUAL "52")
      execute_process(COMMAND ${CMAKE_CUDA_COMPILER} --list-gpu-code
        OUTPUT_VARIABLE _velmar_sm OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REGEX MATCH "sm_([0-9]+)" _velmar_first "${_velmar_sm}")
      if(CMAKE_MATCH_1)
        set(CMAKE_CUDA_ARCHITECTURES "${CMAKE_MATCH_1}-real;${CMAKE_MATCH_1}-virtual")
      else()
        set(CMAKE_CUDA_ARCHITECTURES "75-real;75-virtual")
      endif()
    endif()
    set(VELMAR_HAVE_CUDA ON)
    message(STATUS "Velmar: CUDA kernels for ${CMAKE_CUDA_ARCHITECTURES}")
  else()
    set(VELMAR_HAVE_CUDA OFF)
    message(STATUS "Velmar: no nvcc found, CUDA kernels are not built")
  endif()
endif()
