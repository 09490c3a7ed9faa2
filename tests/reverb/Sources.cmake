set(REVERB_TEST_SOURCES
  tests/reverb/BlocksTest.cpp
  tests/reverb/LayoutTest.cpp
  tests/reverb/ParamsTest.cpp
  tests/reverb/EngineTest.cpp
)
