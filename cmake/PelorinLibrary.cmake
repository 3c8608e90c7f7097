# SPDX-License-Identifier: MIT
# pelorin_add_library(NAME [INTERFACE] HEADERS ... [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
#
# A library of one src/ folder. Its headers are linked into an include folder of its own in the build
# tree (include/NAME/<folder>/), and that folder alone is what it exports, so a target sees only the
# headers of the targets it links: an include that reaches past them fails to compile.
function(pelorin_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INTERFACE" "" "HEADERS;SOURCES;PUBLIC;PRIVATE")
  set(stage "${CMAKE_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${stage}")
  if(arg_INTERFACE)
    add_library(${name} INTERFACE ${arg_HEADERS})
    target_include_directories(${name} INTERFACE "${stage}")
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC})
  else()
    add_library(${name} STATIC ${arg_HEADERS} ${arg_SOURCES})
    target_include_directories(${name} PUBLIC "${stage}")
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  endif()
  pelorin_library_headers(${name} ${arg_HEADERS})
endfunction()

# pelorin_library_headers(NAME header...): more headers of the current folder that NAME exports.
function(pelorin_library_headers name)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(stage "${CMAKE_BINARY_DIR}/include/${name}/${folder}")
  file(MAKE_DIRECTORY "${stage}")
  foreach(header IN LISTS ARGN)
    get_filename_component(file "${header}" NAME)
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${file}" "${stage}/${file}" SYMBOLIC)
  endforeach()
endfunction()
