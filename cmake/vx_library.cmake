# One folder, one library. A library offers only its own folder's headers, at their path in the
# project ("platform/os/files.h"), through a link in the build tree; whoever links it sees those
# and the headers of what it links, nothing above. tools/check-layering checks the includes.

# vx_offer_headers(<target> <PUBLIC|PRIVATE>): the calling folder's headers to <target>.
function(vx_offer_headers target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
  set_target_properties(${target} PROPERTIES VX_FOLDER ${rel})
  set_property(GLOBAL APPEND PROPERTY VX_HEADER_TARGETS ${target})
endfunction()

# vx_folder_sources(<var>): the calling folder's .cpp files, one platform's side of each contract
# (name_posix.cpp or name_win.cpp) for the target platform.
function(vx_folder_sources var)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# vx_library(<name> [DEPS <library>...]): the calling folder as a static library that links
# DEPS, which stand below it.
function(vx_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPS")
  vx_folder_sources(sources)
  add_library(${name} STATIC ${sources})
  vx_offer_headers(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

# vx_write_layers(<file>): every target that offers a folder's headers, a line each: the target,
# its folder, and the targets it links. tools/check-layering reads it.
function(vx_write_layers file)
  get_property(targets GLOBAL PROPERTY VX_HEADER_TARGETS)
  set(text "")
  foreach(t ${targets})
    get_target_property(folder ${t} VX_FOLDER)
    get_target_property(deps ${t} LINK_LIBRARIES)
    if(NOT deps)
      set(deps "")
    endif()
    list(JOIN deps " " deps)
    string(APPEND text "${t} ${folder} ${deps}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
