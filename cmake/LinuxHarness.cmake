# Tests of the Windows programs driven by a test program of the Linux build (ETORQ_LINUX_BUILD),
# which starts a Linux mx33sim and runs the programs of this build under wine.
include_guard(GLOBAL)
set(ETORQ_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose test programs run the Windows programs")

# A ctest entry NAME running the Linux test program PROGRAM with the arguments that follow.
function(etorq_add_harness_test name program)
    add_test(NAME ${name} COMMAND ${ETORQ_LINUX_BUILD}/test-bin/${program} ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "ETORQ_WINDOWS_BIN=${ETORQ_BIN_DIR};ETORQ_WINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run;WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
endfunction()
