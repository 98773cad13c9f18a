# The Debian package: cpack -G DEB in the build folder (or scripts/package) makes
# quimb_VERSION_amd64.deb with its library dependencies found by dpkg-shlibdeps.

# Compressed as Debian wants them: man pages (the Chinese ones in zh_CN/) and the changelog.
set(QUIMB_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(QUIMB_GZIPPED)
foreach(source docs/man/quimb.1 docs/man/quimb-cli.1 docs/man/quimb-devnet.1
        docs/man/zh_CN/quimb.1 docs/man/zh_CN/quimb-cli.1 packaging/changelog)
    string(REGEX REPLACE "^(docs/man|packaging)/" "" name ${source})  # zh_CN/quimb.1 keeps its folder
    set(output ${QUIMB_PACKAGING_OUT}/${name}.gz)
    get_filename_component(outputDir ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outputDir}
        COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/${source}' > '${output}'"
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND QUIMB_GZIPPED ${output})
endforeach()
add_custom_target(quimb_packaging_files ALL DEPENDS ${QUIMB_GZIPPED})

install(FILES ${QUIMB_PACKAGING_OUT}/quimb.1.gz ${QUIMB_PACKAGING_OUT}/quimb-cli.1.gz
        DESTINATION share/man/man1)
install(FILES ${QUIMB_PACKAGING_OUT}/quimb-devnet.1.gz DESTINATION share/man/man1
        COMPONENT devnet)
install(FILES ${QUIMB_PACKAGING_OUT}/zh_CN/quimb.1.gz ${QUIMB_PACKAGING_OUT}/zh_CN/quimb-cli.1.gz
        DESTINATION share/man/zh_CN/man1)
install(FILES ${QUIMB_PACKAGING_OUT}/changelog.gz packaging/copyright
        DESTINATION share/doc/quimb)
install(FILES ${QUIMB_PACKAGING_OUT}/changelog.gz packaging/copyright
        DESTINATION share/doc/quimb-devnet COMPONENT devnet)
install(FILES packaging/io.quimb.Quimb.metainfo.xml DESTINATION share/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quimb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quimb developers")
set(CPACK_PACKAGE_CONTACT "The Quimb developers <q@quimb.io>")
# Each package's description begins with its own synopsis line, so no shared summary is set
# (CPack would put it before both).
set(QUIMB_SUMMARY "search eD2k, Kad, Torznab indexers and magnet sites for media")
# The synopsis is the summary above; this is the extended description, one line per line.
set(CPACK_DEBIAN_QUIMB_DESCRIPTION
    "${QUIMB_SUMMARY}\nQuimb searches every eD2k server of a server list at once, the serverless Kad\nnetwork, the user's Torznab indexers (Jackett, Prowlarr) and a magnet-link\nsite page by page, each in a tab or all merged into one list: file name,\nsize, sources and link. A row can be copied, handed to the desktop's\ndownload program or a media player, or sent to a Baidu Netdisk offline\ndownload. quimb-cli runs the same searches from a terminal.")
# The simulated network is for trying Quimb and for its tests: a package of its own, so that
# the program's package puts no test servers on the user's PATH.
set(CPACK_DEBIAN_DEVNET_PACKAGE_NAME quimb-devnet)
set(CPACK_DEBIAN_DEVNET_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEVNET_DESCRIPTION
    "simulated network on loopback for trying Quimb\nquimb-devnet serves stand-ins of every host Quimb talks to on loopback: a\nmagnet site, eD2k servers, Kad nodes, Torznab indexers and Baidu stand-ins,\nwith hostile modes for testing. It prints the settings that point Quimb at\nthem.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quimb devnet)
set(CPACK_DEBIAN_QUIMB_PACKAGE_NAME quimb)
set(CPACK_DEBIAN_QUIMB_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVNET_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quimb.io")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The BitTorrent session's library and SQLite (the DHT index), named too: shlibdeps finds it, and a build without
# dpkg-shlibdeps still depends on it.
set(CPACK_DEBIAN_QUIMB_PACKAGE_DEPENDS "libtorrent-rasterbar2.0, libsqlite3-0 (>= 3.34)")
set(CPACK_DEBIAN_DEVNET_PACKAGE_DEPENDS "libtorrent-rasterbar2.0, libsqlite3-0 (>= 3.34)")
# Qt's own texts (the standard buttons) in the window's language, and a player for cloud play.
set(CPACK_DEBIAN_QUIMB_PACKAGE_RECOMMENDS "qt6-translations-l10n, mpv | vlc, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
