# varnik_client_bench: the client interface against the store (bench/README.md).
# A program that measures; not a test.
set(_dir ${CMAKE_CURRENT_LIST_DIR}/client)
add_executable(varnik_client_bench
  ${_dir}/Database.cpp
  ${_dir}/Listing.cpp
  ${_dir}/Main.cpp
  ${_dir}/Memory.cpp
  ${_dir}/Report.cpp
  ${_dir}/SaveCycle.cpp
  ${_dir}/ServerProcess.cpp)
target_link_libraries(varnik_client_bench PRIVATE
  varnik_vorn_internal varnik_server varnik_server_core varnik_generator varnik_grpc_process
  SQLite::SQLite3 Threads::Threads)
target_compile_definitions(varnik_client_bench PRIVATE
  VARNIK_BENCH_SERVER_BINARY="$<TARGET_FILE:varnik-server>"
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")
add_dependencies(varnik_client_bench varnik-server)
