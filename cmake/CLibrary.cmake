# tx26_c_library(NAME MAP map-file [SOURCES ...]): a library with a C call
# interface, compiled once into NAME_objects (hidden visibility, position
# independent). NAME is the shared library, which exports only what the
# version script lists; NAME_static holds the same objects for the unit
# tests, so internal routines can be tested without being exported. More
# sources can be added later with target_sources(NAME_objects ...).
function(tx26_c_library name)
  cmake_parse_arguments(L "" "MAP" "SOURCES" ${ARGN})
  add_library(${name}_objects OBJECT ${L_SOURCES})
  set_target_properties(${name}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  # libNAME.so.MAJOR is the soname; libNAME.so stays beside it for hosts
  # that open the library by that name. Installed libraries find each
  # other beside themselves.
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${L_MAP}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${name} PRIVATE -Wl,--version-script=${L_MAP} -Wl,--no-undefined)
endfunction()
