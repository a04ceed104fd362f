# `cpack` in a build directory makes a Debian package of everything
# `cmake --install` installs, named qrib_VERSION_ARCH.deb. Its dependencies
# are those of the program's shared libraries, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qrib)
set(CPACK_PACKAGE_VENDOR "The Qrib")
# The Maintainer field: a packager sets their own name and address.
set(QRIB_PACKAGE_MAINTAINER "The Qrib maintainers <maintainers@qrib.invalid>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${QRIB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graffiti-board door for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "A BBS starts The Qrib for one caller: it shows a title screen and a graffiti\n"
    "board of short entries, lets callers with enough security add one, and hands\n"
    "the caller back to the BBS. It reads the drop file of GAP, DOOR32, PCBoard,\n"
    "Spitfire, RBBS, Wildcat!, TriBBS and WWIV systems, and talks to the caller on\n"
    "standard input and output, a serial device, an inherited socket or terminal,\n"
    "or a connect-back socket. Also holds the door driver's static libraries and\n"
    "headers, with a CMake package and a pkg-config file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# The package installs where the tree was configured to (a packager's
# -DCMAKE_INSTALL_PREFIX=/usr), so the paths built into the manual page and
# the library directory's name (lib/<multiarch> under /usr) are the package's.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only for building against the driver's headers, never for the program.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libncurses-dev")

include(CPack)
