# The hardening that Debian's packages get from `dpkg-buildflags` (DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# stack protector, FORTIFY, format checks, stack clash and control-flow protection, a PIE with full RELRO
# and immediate binding. Given here, for every target, so that the installed programs and the package
# built from any build folder have it, and the tests run the code as it ships.
# Off for the sanitizer builds (their run-time replaces the checked functions), and for Windows.

option(TORVIK_HARDEN "Build with Debian's hardening flags (ELF platforms, GCC or Clang)" ON)

if(TORVIK_HARDEN AND NOT TORVIK_SANITIZE AND UNIX AND NOT APPLE
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckCXXCompilerFlag)
    include(CheckPIESupported)

    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    # FORTIFY works on optimised code only: a debug build would get a warning, that is an error here.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "TORVIK_HAS${flag}" has_flag)
        check_cxx_compiler_flag(${flag} ${has_flag})
        if(${has_flag})
            add_compile_options(${flag})
        endif()
    endforeach()

    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported(LANGUAGES CXX)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
