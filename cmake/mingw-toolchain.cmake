# The mingw-w64 cross toolchain for TARNMOSS_MINGW_ARCH (x86_64 or i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TARNMOSS_MINGW_ARCH})
# The posix thread model: the default win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${TARNMOSS_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNMOSS_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${TARNMOSS_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARNMOSS_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One self-contained executable: no DLL beyond those Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests run under Wine's 64-bit loader, in a prefix of the build tree.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tarnmoss_source_dir)
set(CMAKE_CROSSCOMPILING_EMULATOR ${tarnmoss_source_dir}/scripts/wine-run ${CMAKE_BINARY_DIR}/wineprefix)
