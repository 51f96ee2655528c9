# Fuzz targets. A fuzz build (-DTROVEX_FUZZ=ON with clang, made by scripts/fuzz) instruments
# every library for libFuzzer and links each target as a fuzzer; every other build links the
# same target with a replay main and runs it over its corpus (the seeds and every finding
# kept) as a test, so that a fault once found stays found.
option(TROVEX_FUZZ "Build the fuzz targets as libFuzzer fuzzers (clang only)" OFF)
if(TROVEX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TROVEX_FUZZ needs clang")
    endif()
    target_compile_options(trovex_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# trovex_add_fuzz(NAME SOURCES... LIBS... CORPUS DIR): the target fuzz_<NAME>.
function(trovex_add_fuzz name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(TROVEX_FUZZ)
        add_executable(fuzz_${name} ${F_SOURCES})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(fuzz_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzzreplay.cpp)
        add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name} ${F_CORPUS})
    endif()
    target_link_libraries(fuzz_${name} PRIVATE trovex_options ${F_LIBS})
    # Where scripts/fuzz finds the corpus of a target, and puts its findings.
    file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets/${name} "${F_CORPUS}\n")
endfunction()
