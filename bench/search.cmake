# varnik_search_bench: Find over a generated database of about 1,000,000
# objects through the real editor, over TCP and in-process, against the
# client-side walk and a raw read of the bodies (bench/README.md, "Search").
# A program that measures; not a test.
add_executable(varnik_search_bench
  ${CMAKE_CURRENT_LIST_DIR}/search/search_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search/SearchDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/Memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/ServerProcess.cpp)
target_link_libraries(varnik_search_bench PRIVATE
  editor_test_fixture editor_bench_support varnik_server varnik_server_core varnik_generator
  varnik_grpc_process SQLite::SQLite3 Qt6::Test)
target_compile_definitions(varnik_search_bench PRIVATE
  VARNIK_BENCH_SERVER_BINARY="$<TARGET_FILE:varnik-server>"
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")
add_dependencies(varnik_search_bench varnik-server)
