# Cross-build for 64-bit Windows with Debian's MinGW-w64 compilers (posix thread model, which
# std::thread and the framework's threads need) and Debian's framework package.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VARNOTTE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNOTTE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNOTTE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNOTTE_MINGW_PREFIX}-windres)

# Windows headers and libraries only; build tools (juceaide) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VARNOTTE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows target does not search the Linux multiarch folders, so point at the framework's
# package directly; its juceaide stays a Linux program run on the build machine.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# Self-contained binaries: they import system DLLs only, no MinGW runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release binaries ship without the symbol table, as a Windows release build keeps its symbols
# apart from the binary (it takes some 40 % of the file here).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
