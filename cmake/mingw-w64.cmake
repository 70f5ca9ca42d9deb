# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads compilers, which
# std::thread needs); programs built here run under wine, with a wine prefix inside the build
# folder. Libraries built for the target (scripts/target-package) are found under
# CMAKE_FIND_ROOT_PATH, given on the command line.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ETORQ_TARGET_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ETORQ_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ETORQ_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ETORQ_TARGET_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ETORQ_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries are linked in, so that a program needs no DLL beside it
# but ours and the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
