# Text layout: lines, sizes and editing geometry over a measuring interface (portable), and
# the native shaping port (HarfBuzz, FreeType, fontconfig).
set(KOVRA_TEXT_LAYOUT_SOURCES
  src/text-layout.cpp
  src/text-layout-text.cpp
  src/text-layout-size.cpp
  src/text-layout-editing.cpp
  src/text-layout-fonts.cpp
  src/text-layout-glyphs.cpp
  src/text-layout-draw.cpp
  src/font-availability.cpp
)
set(KOVRA_TEXT_LAYOUT_NATIVE_SOURCES
  src/ports/text-shaping-harfbuzz.cpp
)
set(KOVRA_TEXT_LAYOUT_TESTS
  tests/text-layout-test.cpp
  tests/text-layout-editing-test.cpp
  tests/text-layout-draw-test.cpp
)
# The shaping tests load the test fonts by path (fonts-dejavu-core, fonts-droid-fallback,
# fonts-symbola from scripts/setup.sh), so layouts do not depend on fontconfig's setup.
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_TEXT_LAYOUT_SOURCES ${KOVRA_TEXT_LAYOUT_NATIVE_SOURCES})
  list(APPEND KOVRA_TEXT_LAYOUT_TESTS tests/text-layout-shaping-test.cpp)
endif()
