# Sources and tests of the node model's pure helpers (paths relative to this folder).
set(KOVRA_MODEL_HELPER_SOURCES
)
set(KOVRA_MODEL_HELPER_TESTS
)
