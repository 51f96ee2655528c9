# The Linux desktop install: the desktop entry, the icons drawn by our picture code and the
# AppStream metainfo in their XDG places, the manual pages and the command line's completion,
# and two Debian packages: trovex (the programs a seller runs and the shipped files) and
# trovex-servers (the simulator and the account service).
include(GNUInstallDirs)

set(TROVEX_APP_ID com.example.trovex)
set(_dist ${PROJECT_SOURCE_DIR}/dist/linux)

# Debian's documents of each package: the copyright and the compressed changelog (gzip -n, so
# that the same sources give the same package).
set(_debdoc ${PROJECT_BINARY_DIR}/debian-doc)
add_custom_command(OUTPUT ${_debdoc}/changelog.Debian.gz ${_debdoc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_debdoc}
    COMMAND sh -c "gzip -9nc '${_dist}/changelog' > '${_debdoc}/changelog.Debian.gz'"
    COMMAND sh -c "gzip -9nc '${_dist}/NEWS' > '${_debdoc}/changelog.gz'"
    DEPENDS ${_dist}/changelog ${_dist}/NEWS VERBATIM)
# Manual pages, compressed as Debian installs them.
set(_man_pages trovex-cli)
if(TROVEX_GUI)
    list(APPEND _man_pages trovex)
endif()
if(TROVEX_BUILD_SERVERS)
    list(APPEND _man_pages trovex-sim trovex-account-service)
endif()
set(_man_outputs)
foreach(page ${_man_pages})
    set(_out ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${_out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND sh -c "gzip -9nc '${_dist}/man/${page}.1' > '${_out}'"
        DEPENDS ${_dist}/man/${page}.1 VERBATIM)
    list(APPEND _man_outputs ${_out})
endforeach()
add_custom_target(trovex_debian_docs ALL
    DEPENDS ${_debdoc}/changelog.Debian.gz ${_debdoc}/changelog.gz ${_man_outputs})

foreach(page trovex-cli trovex)
    if(page IN_LIST _man_pages)
        install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT trovex)
    endif()
endforeach()
install(FILES ${_dist}/copyright ${_debdoc}/changelog.Debian.gz ${_debdoc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trovex COMPONENT trovex)
# The lintian tags that do not apply, each with its reason.
install(FILES ${_dist}/lintian/trovex DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT trovex)
install(FILES ${_dist}/trovex-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME trovex-cli COMPONENT trovex)
if(TROVEX_BUILD_SERVERS)
    install(FILES ${PROJECT_BINARY_DIR}/man/trovex-sim.1.gz
                  ${PROJECT_BINARY_DIR}/man/trovex-account-service.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT servers)
    install(FILES ${_dist}/copyright ${_debdoc}/changelog.Debian.gz ${_debdoc}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trovex-servers COMPONENT servers)
    install(FILES ${_dist}/lintian/trovex-servers
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT servers)
endif()

if(TROVEX_GUI)
    # The SVG writer (Qt Svg, build time only, qt6-svg-dev): with it the icons gain a
    # scalable one, without it they are the PNG sizes.
    find_package(Qt6 6.4 QUIET COMPONENTS Svg)
    add_executable(trovex-icongen ${_dist}/icongen.cpp)
    target_link_libraries(trovex-icongen PRIVATE trovex_options trovex_ui)
    set(TROVEX_SCALABLE_ICON 0)
    if(TARGET Qt6::Svg)
        set(TROVEX_SCALABLE_ICON 1)
        target_link_libraries(trovex-icongen PRIVATE Qt6::Svg)
        target_compile_definitions(trovex-icongen PRIVATE TROVEX_SCALABLE_ICON)
    endif()
    set(_icons ${PROJECT_BINARY_DIR}/icons)
    add_custom_command(OUTPUT ${_icons}/hicolor/256x256/apps/trovex.png
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:trovex-icongen> ${_icons} trovex
        DEPENDS trovex-icongen
        COMMENT "Drawing the desktop icons into ${_icons}"
        VERBATIM)
    add_custom_target(trovex_icons ALL DEPENDS ${_icons}/hicolor/256x256/apps/trovex.png)
    install(DIRECTORY ${_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
            COMPONENT trovex)
    install(FILES ${_dist}/trovex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT trovex)
    install(FILES ${_dist}/${TROVEX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT trovex)
endif()

if(TROVEX_GUI AND TROVEX_BUILD_TESTS)
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(APPSTREAMCLI appstreamcli)
    if(DESKTOP_FILE_VALIDATE)
        add_test(NAME desktop_entry_validates
                 COMMAND ${DESKTOP_FILE_VALIDATE} ${_dist}/trovex.desktop)
    endif()
    if(APPSTREAMCLI)
        add_test(NAME appstream_metainfo_validates
                 COMMAND ${APPSTREAMCLI} validate --no-net --pedantic
                         ${_dist}/${TROVEX_APP_ID}.metainfo.xml)
    endif()
    # The install itself: every file in its place, and the installed tree validates.
    set(_programs trovex-cli trovex)
    add_test(NAME install_tree_is_complete
             COMMAND ${_dist}/check-install.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_BINARY_DIR}/install-check ${TROVEX_APP_ID} ${_programs})
    # The two packages: their files, dependencies, no build path in a program, and lintian.
    add_test(NAME debian_package_builds
             COMMAND ${_dist}/check-package.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_BINARY_DIR}/package-check ${PROJECT_SOURCE_DIR})
    set_tests_properties(install_tree_is_complete debian_package_builds
                         PROPERTIES RESOURCE_LOCK trovex_install TIMEOUT 300
                         ENVIRONMENT "TROVEX_SCALABLE_ICON=${TROVEX_SCALABLE_ICON}")
    # A packager's build: the programs alone configure without the test and server libraries.
    add_test(NAME packager_build_needs_no_test_libraries
             COMMAND ${_dist}/check-packager-build.sh ${PROJECT_SOURCE_DIR}
                     ${PROJECT_BINARY_DIR}/packager-check)
    set_tests_properties(packager_build_needs_no_test_libraries PROPERTIES TIMEOUT 300)
    # The completion offers the commands, the options and the class names.
    add_test(NAME bash_completion_completes
             COMMAND ${_dist}/check-completion.sh ${_dist}/trovex-cli.bash
                     $<TARGET_FILE:trovex-cli>)
endif()

# The systemd user units of the scheduled harvest; the service names the installed trovex-cli,
# so it is written at install time, when the prefix is known.
install(CODE "
    set(TROVEX_CLI \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/trovex-cli\")
    configure_file(\"${_dist}/trovex-harvest.service.in\"
                   \"${PROJECT_BINARY_DIR}/systemd/trovex-harvest.service\" @ONLY)
" COMPONENT trovex)
install(FILES ${PROJECT_BINARY_DIR}/systemd/trovex-harvest.service ${_dist}/trovex-harvest.timer
        DESTINATION lib/systemd/user COMPONENT trovex)

set(CPACK_PACKAGE_NAME trovex)
set(CPACK_PACKAGE_VENDOR "The Trovex developers")
set(CPACK_PACKAGE_CONTACT "The Trovex developers <support@trovex.example.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://trovex.example.com")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL trovex)
if(TROVEX_BUILD_SERVERS)
    list(APPEND CPACK_COMPONENTS_ALL servers)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link are found by dpkg-shlibdeps; what they load at run time is
# named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TROVEX_PACKAGE_NAME trovex)
# The display plugins; a font with the Chinese texts (the small one is enough), a keyring for
# the remembered password, the browser opener for links, and Qt's own texts in Chinese.
set(CPACK_DEBIAN_TROVEX_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_TROVEX_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, gnome-keyring | kwalletmanager, xdg-utils, qt6-translations-l10n")
# Each line at most 79 columns: the first is the synopsis.
set(CPACK_DEBIAN_TROVEX_DESCRIPTION [=[finds a seller's peer shops and their customers
Trovex finds a marketplace seller's peer shops through the public shop
search, collects the buyers of a chosen shop from its public rating pages,
and keeps shops and buyers in a local database per account, where they are
classified, filtered, exported and contacted.
.
This package holds the desktop program (trovex), the command line
(trovex-cli) and the files they seed a program folder with.]=])

set(CPACK_DEBIAN_SERVERS_PACKAGE_NAME trovex-servers)
set(CPACK_DEBIAN_SERVERS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVERS_DESCRIPTION [=[simulated marketplace and account service for Trovex
The servers that Trovex's tests and demonstration run against: trovex-sim
answers as the marketplace and its messenger do, from generated data, and
trovex-account-service is the reference account service that Trovex logs
in to. Neither is needed to use Trovex with real services.]=])
include(CPack)
