# varnik_transfer_bench: export, import and backup (bench/README.md). A
# program that measures; not a test.
set(_dir ${CMAKE_CURRENT_LIST_DIR}/transfer)
add_executable(varnik_transfer_bench
  ${_dir}/TransferBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/ServerProcess.cpp)
target_link_libraries(varnik_transfer_bench PRIVATE
  varnik_server_core varnik_generator varnik_proto varnik_grpc_process SQLite::SQLite3
  Threads::Threads)
target_compile_definitions(varnik_transfer_bench PRIVATE
  VARNIK_BENCH_SERVER_BINARY="$<TARGET_FILE:varnik-server>"
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")
add_dependencies(varnik_transfer_bench varnik-server)
