# Layers the build enforces. A library owns the headers of its module folders and shows others
# only its public ones: at configure time each library gets two include trees of links to its
# headers under the build folder,
#   include/<library>/<module>/<header>.h          public: what every user of the library sees
#   include-private/<library>/<module>/<header>.h  all of them, for the library's own sources,
#                                                   tests, benchmarks and fuzz targets
# keeping the spelling #include "configlib/config_store.h". No target sees the source root, so
# code that includes another library's private header, or a header of a library it does not
# link, does not compile.
#
# Headers are public unless they sit in an internal/ or detail/ folder of the module or match a
# PRIVATE pattern. The module's tests/, bench/ and fuzz/ headers are private. New headers are
# picked up at the next build (the globs re-run when a folder changes).

set(ZEP_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
set(ZEP_PRIVATE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include-private)

# zep_layer(<target> MODULES <folder>... [PRIVATE <pattern>...])
#   <folder>: a module folder relative to the project root ("configlib", "kav/resources").
#   <pattern>: a header name pattern of the module folder that stays private ("store_values.h",
#   "xml_*.h").
function(zep_layer target)
  cmake_parse_arguments(L "" "" "MODULES;PRIVATE" ${ARGN})
  set(public_root ${ZEP_INCLUDE_DIR}/${target})
  set(private_root ${ZEP_PRIVATE_INCLUDE_DIR}/${target})
  file(REMOVE_RECURSE ${public_root} ${private_root})
  file(MAKE_DIRECTORY ${public_root} ${private_root})
  set(private_regex "")
  foreach(pattern ${L_PRIVATE})
    string(REPLACE "." "\\." pattern_regex "${pattern}")
    string(REPLACE "*" ".*" pattern_regex "${pattern_regex}")
    list(APPEND private_regex "^${pattern_regex}$")
  endforeach()
  foreach(module ${L_MODULES})
    set(dir ${PROJECT_SOURCE_DIR}/${module})
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    file(GLOB hidden CONFIGURE_DEPENDS ${dir}/internal/*.h ${dir}/detail/*.h ${dir}/tests/*.h
         ${dir}/bench/*.h ${dir}/fuzz/*.h)
    foreach(header ${headers} ${hidden})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
      get_filename_component(rel_dir ${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${private_root}/${rel_dir})
      file(CREATE_LINK ${header} ${private_root}/${rel} SYMBOLIC)
      if(header IN_LIST hidden)
        continue()
      endif()
      get_filename_component(name ${header} NAME)
      set(is_private FALSE)
      foreach(regex ${private_regex})
        if(name MATCHES "${regex}")
          set(is_private TRUE)
        endif()
      endforeach()
      if(NOT is_private)
        file(MAKE_DIRECTORY ${public_root}/${rel_dir})
        file(CREATE_LINK ${header} ${public_root}/${rel} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${public_root})
  else()
    # The library's own tree first, so its headers always resolve through one path.
    target_include_directories(${target} PRIVATE ${private_root} PUBLIC ${public_root})
  endif()
  set_target_properties(${target} PROPERTIES ZEP_PRIVATE_INCLUDE ${private_root})
endfunction()

# Lets `consumer` (a test, benchmark, fuzz target or the library's own program) see all headers
# of `library`, private ones included.
function(zep_see_private consumer library)
  target_include_directories(${consumer} BEFORE PRIVATE
                             $<TARGET_PROPERTY:${library},ZEP_PRIVATE_INCLUDE>)
endfunction()
