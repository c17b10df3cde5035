# What `cmake --install` (and `make install`) puts under the prefix: the
# three libraries with their headers, pkg-config files and a CMake package
# (find_package(tx26wd16) gives tx26::tx26wd16, tx26::txole and
# tx26::vlibapi), the programs and their manual pages.
include(CMakePackageConfigHelpers)

install(TARGETS tx26wd16 txole vlibapi EXPORT tx26wd16Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tx26 vantimex vlib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tx26wd16.h include/txole.h include/vlibapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/tx26 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB _man ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/tx26wd16)
install(EXPORT tx26wd16Targets NAMESPACE tx26:: DESTINATION ${_cmakedir})
configure_package_config_file(cmake/pkg/tx26wd16Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tx26wd16Config.cmake INSTALL_DESTINATION ${_cmakedir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tx26wd16ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tx26wd16Config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tx26wd16ConfigVersion.cmake DESTINATION ${_cmakedir})

# From <prefix>/<libdir>/pkgconfig back up to <prefix>.
file(RELATIVE_PATH PC_UP /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
foreach(pc tx26wd16 txole vlibapi)
  configure_file(cmake/pkg/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The Python package, into the prefix's site-packages of Debian's
# interpreter (the layout `pip install --prefix` uses).
find_program(TX26_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TX26_PYTHON)
  execute_process(COMMAND ${TX26_PYTHON} -c
    "import sysconfig; print(sysconfig.get_path('purelib', 'posix_prefix', {'base': '', 'platbase': ''}).lstrip('/'))"
    OUTPUT_VARIABLE TX26_PYTHON_SITE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND TX26_PYTHON_SITE)
    install(DIRECTORY python/tx26 DESTINATION ${TX26_PYTHON_SITE} PATTERN __pycache__ EXCLUDE)
  endif()
endif()
