# Versioned shared libraries and what installs: the two libraries with their
# headers, the pointproto command, a pkg-config file per library and a CMake
# package (find_package(pointproto) gives pointproto::pointproto and
# pointproto::batch).
include(CMakePackageConfigHelpers)

# The string macro of the header agrees with its numbers.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/pointproto.h version_string_line
     REGEX "^#define POINTPROTO_VERSION \"")
if(NOT version_string_line STREQUAL "#define POINTPROTO_VERSION \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "include/pointproto.h: POINTPROTO_VERSION does not read \"${PROJECT_VERSION}\"")
endif()

# libpointproto.so.MAJOR is the name programs record; libpointproto.so the
# link for building against it.
set_target_properties(pointproto pointproto_batch PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(pointproto_batch PROPERTIES EXPORT_NAME batch)
foreach(library pointproto pointproto_batch)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

# Three components, one per Debian package (cmake/packaging.cmake): the
# run-time libraries, what building against them needs, and the command.
install(TARGETS pointproto pointproto_batch EXPORT pointprotoTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/pointproto.h ${PROJECT_SOURCE_DIR}/include/pointproto_batch.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(TARGET pointproto_cli)
  install(TARGETS pointproto_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)
endif()

# pkg-config files that find their prefix from where they lie, so that an
# install under any --prefix is usable as it is.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pkgconfig_to_prefix /${pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
foreach(pc pointproto pointproto_batch)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${pkgconfig_dir} COMPONENT development)
endforeach()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pointproto)
install(EXPORT pointprotoTargets NAMESPACE pointproto:: DESTINATION ${package_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pointprotoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pointprotoConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pointprotoConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pointprotoConfig.cmake ${PROJECT_BINARY_DIR}/pointprotoConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)
