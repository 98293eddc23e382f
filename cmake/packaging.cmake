# Debian packages, made by CPack from the install components of
# cmake/install.cmake:
#
#   libpointproto0     libraries    the two shared libraries (run time)
#   libpointproto-dev  development  headers, link names, pkg-config and CMake files
#   pointproto         command      the pointproto command
#
# The "deb" presets build and pack them with the /usr layout Debian expects:
#   cmake --preset deb && cmake --build --preset deb && cpack --preset deb
# Dependencies on other packages (libhwy1, libstdc++6, libc6, libgcc-s1) are
# measured by dpkg-shlibdeps from what the files link; the packages of this
# project depend on each other at exactly the same version.

set(CPACK_PACKAGE_NAME pointproto)
set(CPACK_PACKAGE_VENDOR "the pointproto developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libraries development)
if(TARGET pointproto_cli)
  list(APPEND CPACK_COMPONENTS_ALL command)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "pointproto developers <developers@pointproto.org>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command links the batch library of this build, which no installed
# package provides yet: dpkg-shlibdeps finds it here, and the dependency on
# libpointproto0 comes from the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libpointproto${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION
    "distances and prototypes of spike trains and point patterns - libraries
libpointproto computes distances between spike trains and between
multi-dimensional point patterns, each returning the matching it found,
and prototype patterns of labelled collections; libpointproto_batch
checks its input and computes distance matrices on every core.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpointproto-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "distances and prototypes of spike trains and point patterns - headers
The C headers of libpointproto and libpointproto_batch, their link names,
pkg-config files (pointproto, pointproto_batch) and the CMake package
(find_package(pointproto): pointproto::pointproto, pointproto::batch).")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME pointproto)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION
    "distances and prototypes of spike trains and point patterns - command
The pointproto command computes distances, distance matrices and
prototypes of spike trains and point patterns read from text files.")

# Every package carries the licence as its copyright file.
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  foreach(component libraries development command)
    string(TOUPPER ${component} upper)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
            RENAME copyright COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
endif()

include(CPack)
cpack_add_component(libraries DISPLAY_NAME "Shared libraries")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS libraries)
if(TARGET pointproto_cli)
  cpack_add_component(command DISPLAY_NAME "The pointproto command" DEPENDS libraries)
endif()
