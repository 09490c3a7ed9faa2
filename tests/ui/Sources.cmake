# Tests of the editor's portable parts (no window), linked into brisolen_tests.
set(UI_TEST_SOURCES
  tests/ui/UiTestSupport.cpp
  tests/ui/ControlTreeTest.cpp
  tests/ui/KnobTest.cpp
  tests/ui/FrameTest.cpp
)
