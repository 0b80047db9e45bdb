# The fuzz targets and the libraries each one tests. Included by
# fuzz/CMakeLists.txt (libFuzzer builds) and fuzz/replay.cmake (the replay
# tests of every test build), each of which defines kv_fuzz_target first.
kv_fuzz_target(fuzz_analyzer DEPS kv_analyzer)
# Two exports compared; checks its changes file with the tests' JSON reader.
kv_fuzz_target(fuzz_compare DEPS kv_analyzer kv_inspect INCLUDES ${PROJECT_SOURCE_DIR}/tests)
kv_fuzz_target(fuzz_idmgr DEPS fos_idmgr fos)
kv_fuzz_target(fuzz_datapack DEPS fos_idmgr fos)
kv_fuzz_target(fuzz_reports DEPS kv_reports kv_io)
# The inspector's target checks its JSON with the tests' reader.
kv_fuzz_target(fuzz_inspect DEPS kv_inspect INCLUDES ${PROJECT_SOURCE_DIR}/tests)
