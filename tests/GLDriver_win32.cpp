#include "tests/TestSupport.h"

// Windows keeps its GL driver (opengl32 and the system's ICD) loaded anyway.
void TestSupport::keepGLDriverLoaded() {}
