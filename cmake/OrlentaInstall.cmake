# Installing on Linux and the Debian package. The programs install their own
# executables (apps/*/CMakeLists.txt); this file adds what the desktop needs
# to find and start the window program: its desktop entry, the catalog's
# MIME type, the icon in the hicolor theme at the usual sizes, the licence
# texts where the about dialog looks for them, and the copyright file and
# changelog a Debian package carries. Installed files:
#   bin/PelkamorOrlenta, bin/orlenta-cli
#   share/applications/com.pelkamor.Orlenta.desktop
#   share/mime/packages/com.pelkamor.Orlenta.xml
#   share/icons/hicolor/scalable/apps/com.pelkamor.Orlenta.svg
#   share/icons/hicolor/NxN/apps/com.pelkamor.Orlenta.png
#   share/doc/pelkamor-orlenta/LICENSE.txt, THIRD-PARTY-NOTICES.txt (when present)
#   share/doc/pelkamor-orlenta/copyright, changelog.Debian.gz

set(ORLENTA_APP_ID com.pelkamor.Orlenta)
set(ORLENTA_LINUX_RESOURCES "${PROJECT_SOURCE_DIR}/resources/linux")

install(FILES "${ORLENTA_LINUX_RESOURCES}/${ORLENTA_APP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${ORLENTA_LINUX_RESOURCES}/${ORLENTA_APP_ID}.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages")

# The icon: the SVG itself, and PNG files rendered from it at build time by a
# small Qt SVG tool, for desktops that do not scale SVG icons.
set(ORLENTA_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icon_svg "${PROJECT_SOURCE_DIR}/resources/app.svg")
set(icon_dir "${CMAKE_BINARY_DIR}/icons")
install(FILES "${icon_svg}" RENAME "${ORLENTA_APP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
add_executable(orlenta-svgtopng "${PROJECT_SOURCE_DIR}/cmake/tools/svgtopng.cpp")
target_link_libraries(orlenta-svgtopng PRIVATE Qt6::Gui Qt6::Svg)
set(icon_pngs)
foreach(size IN LISTS ORLENTA_ICON_SIZES)
    set(png "${icon_dir}/${size}x${size}/apps/${ORLENTA_APP_ID}.png")
    list(APPEND icon_pngs "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
    COMMAND orlenta-svgtopng "${icon_svg}" "${icon_dir}" "${ORLENTA_APP_ID}" ${ORLENTA_ICON_SIZES}
    DEPENDS orlenta-svgtopng "${icon_svg}"
    COMMENT "Rendering the application icon"
    VERBATIM)
add_custom_target(orlenta_icons ALL DEPENDS ${icon_pngs})

# The about dialog finds these beside the executable or in
# ../share/doc/pelkamor-orlenta/; the repository may not carry them.
foreach(text LICENSE.txt THIRD-PARTY-NOTICES.txt)
    foreach(folder "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/resources")
        if(EXISTS "${folder}/${text}")
            install(FILES "${folder}/${text}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/pelkamor-orlenta")
            break()
        endif()
    endforeach()
endforeach()

# The package's copyright file (machine-readable) and its changelog, which
# Debian keeps compressed with gzip -9n: no name or time in the header, so
# the same text always gives the same bytes.
set(ORLENTA_DEBIAN_RESOURCES "${ORLENTA_LINUX_RESOURCES}/debian")
set(debian_changelog "${CMAKE_BINARY_DIR}/debian/changelog.Debian")
find_program(ORLENTA_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${debian_changelog}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ORLENTA_DEBIAN_RESOURCES}/changelog" "${debian_changelog}"
    COMMAND "${ORLENTA_GZIP}" -9nf "${debian_changelog}"
    DEPENDS "${ORLENTA_DEBIAN_RESOURCES}/changelog"
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(orlenta_debian_changelog ALL DEPENDS "${debian_changelog}.gz")
install(FILES "${ORLENTA_DEBIAN_RESOURCES}/copyright" "${debian_changelog}.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/pelkamor-orlenta")

# The Debian package: cpack -G DEB in a build folder (scripts/package.sh
# makes it from a release build). The libraries the programs link become
# dependencies through dpkg-shlibdeps; the Qt plugins they load at run time
# (the SQLite driver, the WebP and TIFF readers) are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelkamor-orlenta)
set(CPACK_PACKAGE_VENDOR Pelkamor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Photo organiser and non-destructive raw developer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orlenta keeps photos where they are on disk and records them in one catalog with ratings, "
    "keywords, collections and develop settings, and renders raw files and ordinary images with "
    "those settings. It brings the window program PelkamorOrlenta and the console program "
    "orlenta-cli.")
set(CPACK_PACKAGE_CONTACT "Pelkamor <packages@pelkamor.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: a package with one (1.0.0-1) keeps its changelog as
# changelog.Debian.gz, where a package without one would be taken for a
# native Debian package whose changelog is changelog.gz. The changelog's
# newest entry names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.pelkamor.com/orlenta")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-image-formats-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
