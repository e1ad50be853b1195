# What the editor's benchmarks share (BenchSupport.h).
add_library(editor_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/editor/BenchSupport.cpp)
target_include_directories(editor_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/editor)
target_link_libraries(editor_bench_support PUBLIC
  varnik_connection varnik_server_core varnik_generator Qt6::Core nlohmann_json::nlohmann_json)

# varnik_editor_bench: the objects list filling and sorting a big table
# through the real editor (bench/README.md, "Editor"). A program that
# measures; not a test.
add_executable(varnik_editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor/editor_bench.cpp)
target_link_libraries(varnik_editor_bench PRIVATE
  editor_test_fixture editor_bench_support varnik_server)
target_compile_definitions(varnik_editor_bench PRIVATE
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")

# varnik_fields_bench: the reference dialog on a big table, and Edit / Reset
# of a field of a wide object (bench/README.md, "Field editing").
add_executable(varnik_fields_bench ${CMAKE_CURRENT_LIST_DIR}/editor/fields_bench.cpp)
target_link_libraries(varnik_fields_bench PRIVATE
  editor_test_fixture editor_bench_support varnik_server Qt6::Test)
target_compile_definitions(varnik_fields_bench PRIVATE
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")

# varnik_queries_bench: saving and loading the saved-queries file of 2,000
# queries (bench/README.md, "Saved queries").
add_executable(varnik_queries_bench ${CMAKE_CURRENT_LIST_DIR}/editor/queries_bench.cpp)
target_link_libraries(varnik_queries_bench PRIVATE varnik_queries editor_bench_support)

# varnik_query_run_bench: a simple query over every table into the results
# list, and its sorting (bench/README.md, "Saved queries").
add_executable(varnik_query_run_bench ${CMAKE_CURRENT_LIST_DIR}/editor/query_run_bench.cpp)
target_link_libraries(varnik_query_run_bench PRIVATE
  editor_test_fixture editor_bench_support varnik_server)
target_compile_definitions(varnik_query_run_bench PRIVATE
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")
