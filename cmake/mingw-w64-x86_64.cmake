# Cross-builds the Windows x86-64 bundle and host with Debian's MinGW-w64 compilers (the posix-thread
# variant, for std::thread and std::mutex). Test executables run under Wine.
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_velmar_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_velmar_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velmar_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_velmar_mingw}-windres)
set(CMAKE_AR ${_velmar_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_velmar_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_velmar_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


# Everything the runtime needs is linked into each binary: a Windows bundle or tool carries no
# libgcc, libstdc++ or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
