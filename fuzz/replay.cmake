# The fuzz targets as ordinary programs of a test build: each one's source
# with fuzz/replaymain.cpp in place of libFuzzer's main, run by ctest over
# the committed seeds (fuzz/corpus/<target>) and regression cases
# (fuzz/regress/<target>). Every build, the sanitizer builds included, so
# replays them; fuzzing itself needs the clang build of fuzz/CMakeLists.txt.
set(kv_fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
function(kv_fuzz_target name)
  cmake_parse_arguments(KV "" "" "DEPS;INCLUDES" ${ARGN})
  add_executable(replay_${name} ${kv_fuzz_dir}/${name}.cpp ${kv_fuzz_dir}/replaymain.cpp)
  target_link_libraries(replay_${name} PRIVATE ${KV_DEPS})
  target_include_directories(replay_${name} PRIVATE ${kv_fuzz_dir} ${KV_INCLUDES})
  add_test(NAME fuzz.replay.${name}
    COMMAND replay_${name} ${kv_fuzz_dir}/corpus/${name} ${kv_fuzz_dir}/regress/${name})
  set_tests_properties(fuzz.replay.${name} PROPERTIES TIMEOUT 600)
  kv_emulated_tests(fuzz.replay.${name})
endfunction()
include(${kv_fuzz_dir}/targets.cmake)
