# What `cmake --install` puts under the prefix: the module, its C header,
# kovhost, and the files another build finds the module by (pkg-config's
# kovbasket.pc and CMake's kovbasketConfig.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kovbasket kovbasket_headers EXPORT kovbasketTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kov/module.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kov)
if(TARGET kovhost)
  install(TARGETS kovhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(_kov_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kovbasket)
install(EXPORT kovbasketTargets NAMESPACE kovbasket:: DESTINATION ${_kov_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kovbasketConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kovbasketConfig.cmake INSTALL_DESTINATION ${_kov_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kovbasketConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kovbasketConfig.cmake
              ${PROJECT_BINARY_DIR}/kovbasketConfigVersion.cmake
        DESTINATION ${_kov_package_dir})

# The prefix is known only when installing (`cmake --install --prefix P`), so
# the .pc file is written then, with P's absolute paths.
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/kovbasket.pc.in\" \"${PROJECT_BINARY_DIR}/kovbasket.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/kovbasket.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
