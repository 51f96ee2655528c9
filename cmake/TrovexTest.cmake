include(GoogleTest)

# trovex_add_gtest(NAME SOURCES... LIBS ...): a GoogleTest program registered with ctest.
function(trovex_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE trovex_options ${T_LIBS} GTest::gtest GTest::gtest_main
                                          Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        TROVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TROVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TROVEX_SHARE=${TROVEX_SHARE_DIR}")
endfunction()

# trovex_add_qtest(NAME SOURCES... LIBS ...): a Qt Test program (one ctest entry).
function(trovex_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE trovex_options ${T_LIBS} Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        TROVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TROVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TROVEX_SHARE=${TROVEX_SHARE_DIR}")
endfunction()
