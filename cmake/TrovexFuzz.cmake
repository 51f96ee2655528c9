# libFuzzer targets. trovex_add_fuzz(NAME SOURCES... LIBS... INPUTS dir) makes:
#   fuzz_NAME         the fuzzer, only with -DTROVEX_FUZZ=ON (clang; add -DTROVEX_SANITIZE=ON
#                     for ASan+UBSan), run as build-dir/.../fuzz_NAME CORPUS INPUTS;
#   fuzz_NAME_replay  in every build: runs each file in INPUTS (seeds and every finding kept
#                     there) through the same entry point, as a test of ./test.sh.
if(TROVEX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TROVEX_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    # Coverage for everything of ours, so the fuzzer sees into the libraries too.
    target_compile_options(trovex_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

function(trovex_add_fuzz name)
    cmake_parse_arguments(F "" "INPUTS" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzzreplay.cpp)
    target_link_libraries(fuzz_${name}_replay PRIVATE trovex_options ${F_LIBS})
    add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name}_replay ${F_INPUTS})
    if(TROVEX_FUZZ)
        add_executable(fuzz_${name} ${F_SOURCES})
        target_link_libraries(fuzz_${name} PRIVATE trovex_options ${F_LIBS})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()
