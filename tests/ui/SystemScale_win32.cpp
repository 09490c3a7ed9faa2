/*
 * Answers the DPI lookup from one shared number while an object lives; a second object's
 * destructor would remove the query for both.
 */
#include <atomic>

#include "platform/DisplayScale.h"
#include "tests/ui/SystemScale.h"

namespace UiTest {

namespace {

std::atomic<unsigned> reported{0};

unsigned reportedDpi(Platform::NativeWindow) { return reported.load(); }

}  // namespace

SystemScale::SystemScale() {
    // Stored before the query is installed, so no lookup starts from the initial 0.
    reported = 96;
    Platform::setWindowDpiQuery(&reportedDpi);
}

SystemScale::~SystemScale() { Platform::setWindowDpiQuery(nullptr); }

bool SystemScale::setDpi(unsigned dpi) {
    reported = dpi;
    return true;
}

}  // namespace UiTest
