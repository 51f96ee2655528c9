# Installs the build tree into PREFIX and checks what a user gets: the programs and servers
# with their documentation, only shipped files (no CMake files) in the share folder, and a
# program folder that the installed command line seeds from it.
# cmake -DBUILD_DIR=... -DPREFIX=... -DSHARE_DIR=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(failures "")
# The desktop program is installed beside the command line when the widgets are built.
if(DESKTOP AND NOT EXISTS ${PREFIX}/bin/trovex)
    list(APPEND failures "missing bin/trovex")
endif()
foreach(f bin/trovex-cli bin/trovex-sim bin/trovex-account-service
          share/doc/trovex-servers/trovex-sim.md share/doc/trovex-servers/trovex-account-service.md
          share/trovex/system.ini share/trovex/template/createdb.sql share/trovex/xml/goodlist.xml)
    if(NOT EXISTS ${PREFIX}/${f})
        list(APPEND failures "missing ${f}")
    endif()
endforeach()

# The scheduled harvest's systemd user units, the service calling the installed command line.
foreach(f lib/systemd/user/trovex-harvest.service lib/systemd/user/trovex-harvest.timer)
    if(NOT EXISTS ${PREFIX}/${f})
        list(APPEND failures "missing ${f}")
    endif()
endforeach()
if(EXISTS ${PREFIX}/lib/systemd/user/trovex-harvest.service)
    file(READ ${PREFIX}/lib/systemd/user/trovex-harvest.service unit)
    if(NOT unit MATCHES "exec \"${PREFIX}/bin/trovex-cli\" --user \"[$][$]TROVEX_USER\" harvest --scheduled")
        list(APPEND failures "trovex-harvest.service does not call ${PREFIX}/bin/trovex-cli")
    endif()
endif()
if(EXISTS ${PREFIX}/lib/systemd/user/trovex-harvest.timer)
    file(READ ${PREFIX}/lib/systemd/user/trovex-harvest.timer timer)
    if(NOT timer MATCHES "OnCalendar=daily" OR NOT timer MATCHES "Persistent=true")
        list(APPEND failures "trovex-harvest.timer is not daily and persistent")
    endif()
endif()

# The installed command line seeds a new program folder from the installed share folder.
set(home ${PREFIX}/home)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TROVEX_SHARE --unset=TROVEX_HOME
                        ${PREFIX}/bin/trovex-cli --home ${home} categories
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"id\":[0-9]+,\"name\":")
    list(APPEND failures "installed trovex-cli categories: ${rc} ${err}")
endif()
if(NOT EXISTS ${home}/system.ini)
    list(APPEND failures "program folder not seeded")
endif()

foreach(tree ${PREFIX} ${SHARE_DIR})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
    foreach(e ${entries})
        if(e MATCHES "/(CMakeFiles|CTestTestfile\\.cmake|cmake_install\\.cmake)$")
            list(APPEND failures "build file shipped: ${e}")
        endif()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
