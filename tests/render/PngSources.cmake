# Tests of the PNG decoder and Image, with their PNG writer.
set(PNG_TEST_SOURCES
  tests/render/PngTest.cpp
  tests/render/PngTestEncoder.cpp
)
