# Optional instrumented builds for the routine checks; both are off in the normal build.
#   VT_SANITIZE  every target with AddressSanitizer and UndefinedBehaviorSanitizer
#                (scripts/test.sh --sanitize), with any compiler that has them.
#   VT_FUZZ      the libFuzzer targets of fuzz/ (scripts/fuzz.sh); needs clang. Every library
#                is then built with both sanitizers and with coverage feedback for the fuzzer.
#   VT_TSAN      every target with ThreadSanitizer (scripts/test.sh --tsan), for the suites
#                whose code starts threads.
option(VT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VT_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(VT_TSAN "Build with ThreadSanitizer" OFF)

if(VT_TSAN AND (VT_SANITIZE OR VT_FUZZ))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: use a build of its own")
endif()

if(VT_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VT_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

if(VT_SANITIZE OR VT_FUZZ)
    # Undefined behaviour stops the program at once, so a finding cannot scroll past as a
    # warning while the test still passes.
    set(_vt_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_compile_options(${_vt_sanitizers} -fno-omit-frame-pointer)
    add_link_options(${_vt_sanitizers})
endif()
if(VT_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(VT_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
