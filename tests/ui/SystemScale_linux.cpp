/*
 * Turns a dpi value into a whole GDK_SCALE in the process environment, which construction and
 * destruction both clear.
 */
#include <stdlib.h>

#include <string>

#include "tests/ui/SystemScale.h"

namespace UiTest {

SystemScale::SystemScale() { unsetenv("GDK_SCALE"); }
SystemScale::~SystemScale() { unsetenv("GDK_SCALE"); }

bool SystemScale::setDpi(unsigned dpi) {
    if (dpi == 0) {
        unsetenv("GDK_SCALE");
        return true;
    }
    // 192 gives "2"; 144 leaves a remainder of 48 and is refused, with the variable unchanged.
    if (dpi % 96 != 0) return false;
    setenv("GDK_SCALE", std::to_string(dpi / 96).c_str(), 1);
    return true;
}

}  // namespace UiTest
