# The Linux desktop install: the desktop entry, the icons drawn by our picture code and the
# AppStream metainfo in their XDG places, and a Debian package of the whole install.
include(GNUInstallDirs)

set(TROVEX_APP_ID com.example.trovex)
set(_dist ${PROJECT_SOURCE_DIR}/dist/linux)

if(TROVEX_GUI)
    # The SVG writer (Qt Svg, build time only) is not among the packages scripts/setup
    # installs: with it the icons gain a scalable one, without it they are the PNG sizes.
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
    install(DIRECTORY ${_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    install(FILES ${_dist}/trovex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${_dist}/${TROVEX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
    add_test(NAME debian_package_builds
             COMMAND ${_dist}/check-package.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_BINARY_DIR}/package-check ${_programs})
    set_tests_properties(install_tree_is_complete debian_package_builds
                         PROPERTIES RESOURCE_LOCK trovex_install TIMEOUT 300
                         ENVIRONMENT "TROVEX_SCALABLE_ICON=${TROVEX_SCALABLE_ICON}")
endif()

set(CPACK_PACKAGE_NAME trovex)
set(CPACK_PACKAGE_VENDOR "The Trovex developers")
set(CPACK_PACKAGE_CONTACT "The Trovex developers <support@trovex.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find peer shops and their customers")
set(CPACK_PACKAGE_DESCRIPTION
    "Trovex finds a seller's peer shops through the marketplace's public shop search, collects the buyers of a chosen shop from its rating pages, and keeps shops and buyers in a local database per account.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://trovex.example.com")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link are found by dpkg-shlibdeps; what they load at run time is
# named here: the display plugins, and a font with the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring | kwalletmanager")
include(CPack)
