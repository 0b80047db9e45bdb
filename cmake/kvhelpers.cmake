# kv_library(<name> DIRS <dir>... [DEPS <target>...] [PRIVATE_DEPS <target>...])
# Builds a static library from every .cpp in the given directories (not
# recursive). A directory without sources gives an INTERFACE target (the
# header-only record layouts). The library's own directories are its public
# include folders; DEPS are the layers its headers need (passed on to its
# users), PRIVATE_DEPS those only its sources use. A target sees no other
# include folder, so an include of a higher layer fails to build.
# Operating-system calls live in files named *_posix.cpp or *_win32.cpp; only
# those of the system being built for are compiled.
function(kv_library name)
  cmake_parse_arguments(KV "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  set(incs)
  foreach(d IN LISTS KV_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    if(WIN32)
      list(FILTER s EXCLUDE REGEX "_posix\\.cpp$")
    else()
      list(FILTER s EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    list(APPEND srcs ${s})
    list(APPEND incs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${incs})
    target_link_libraries(${name} PUBLIC ${KV_DEPS} PRIVATE ${KV_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${incs})
    target_link_libraries(${name} INTERFACE ${KV_DEPS})
  endif()
endfunction()

# kv_tests(<name> DIRS <dir>... DEPS <target>...)
# One GoogleTest executable per subsystem from every .cpp of the directories.
# It sees the include folders of its DEPS and the tests folder itself.
function(kv_tests name)
  cmake_parse_arguments(KV "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS KV_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(srcs)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${KV_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()
