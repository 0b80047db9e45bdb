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

# kv_emulated_tests(<test>...)
# Tests that run a program of a cross build through the emulator get its
# environment (KV_EMULATOR_ENVIRONMENT, from the toolchain file) and wait
# for the test "emulator.setup", which prepares the emulator once (Wine
# makes its prefix on the first start and says so on standard error).
function(kv_emulated_tests)
  if(CMAKE_CROSSCOMPILING AND KV_EMULATOR_ENVIRONMENT)
    set_tests_properties(${ARGN} PROPERTIES
      ENVIRONMENT "${KV_EMULATOR_ENVIRONMENT}" FIXTURES_REQUIRED kv_emulator)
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
    # The few tests that run long make smaller rounds under a sanitizer (see
    # testscale.h); the full rounds run in the other builds.
    if(KV_SANITIZE)
      target_compile_definitions(${name} PRIVATE KV_SANITIZED_ADDRESS=1)
    endif()
    if(KV_SANITIZE_THREAD)
      target_compile_definitions(${name} PRIVATE KV_SANITIZED_THREAD=1)
    endif()
    # A few test files per compiler run (KV_UNITY_TESTS): most of a build is
    # the tests. GCC takes the files after the first as headers and would
    # warn about their file-local fixtures.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${KV_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 4)
    if(KV_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    if(CMAKE_CROSSCOMPILING)
      # Run through the emulator (Wine) as one test per executable: a process
      # per test case would start the emulator hundreds of times, and listing
      # the cases at build time would start it during the build.
      add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
      kv_emulated_tests(${name})
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    endif()
  endif()
endfunction()

# kv_install_man(<page>...)
# Installs man pages of man/ (named without folder, e.g. analyzekelvora.1):
# as they are into share/man/man1, or for Windows, which has no man, rendered
# by groff as plain text into doc/ (analyzekelvora.txt ...).
function(kv_install_man)
  include(GNUInstallDirs)
  if(NOT WIN32)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/man/ OUTPUT_VARIABLE pages)
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    return()
  endif()
  find_program(KV_GROFF groff REQUIRED)
  foreach(page IN LISTS ARGN)
    get_filename_component(stem ${page} NAME_WE)
    set(src ${PROJECT_SOURCE_DIR}/man/${page})
    set(txt ${CMAKE_BINARY_DIR}/doc/${stem}.txt)
    # ASCII without overstriking: readable with "type" or any editor.
    add_custom_command(OUTPUT ${txt}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND sh -c "\"$0\" -man -Tascii -P-cbou \"$1\" > \"$2\"" ${KV_GROFF} ${src} ${txt}
      DEPENDS ${src}
      COMMENT "Rendering ${page} as text"
      VERBATIM)
    add_custom_target(kv_man_${stem} ALL DEPENDS ${txt})
    install(FILES ${txt} DESTINATION doc)
  endforeach()
endfunction()
