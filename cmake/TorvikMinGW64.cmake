# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model) against a Qt built for it.
# Pass the Qt folder as TORVIK_WINDOWS_QT (scripts/windows/build.sh does): the toolchain file is read before
# the cache, so the value also comes through the environment for try-compiles.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TORVIK_MINGW_TARGET x86_64-w64-mingw32)

if(NOT TORVIK_WINDOWS_QT AND DEFINED ENV{TORVIK_WINDOWS_QT})
    set(TORVIK_WINDOWS_QT $ENV{TORVIK_WINDOWS_QT})
endif()
if(NOT TORVIK_WINDOWS_QT)
    set(TORVIK_WINDOWS_QT $ENV{HOME}/.cache/torvik-windows/qt-5.15.8-mingw64)
endif()
set(ENV{TORVIK_WINDOWS_QT} ${TORVIK_WINDOWS_QT})

set(CMAKE_C_COMPILER ${TORVIK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVIK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVIK_MINGW_TARGET}-windres)
set(CMAKE_OBJDUMP ${TORVIK_MINGW_TARGET}-objdump)

set(CMAKE_FIND_ROOT_PATH ${TORVIK_WINDOWS_QT} /usr/${TORVIK_MINGW_TARGET})
set(CMAKE_PREFIX_PATH ${TORVIK_WINDOWS_QT})
# Qt's moc, rcc and uic in the Qt folder are Linux programs; libraries and headers come from the roots only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine.
find_program(TORVIK_WINE wine)
if(TORVIK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TORVIK_WINE})
endif()
