// The access-key marking of menu item texts, as the Linux popup draws it.
#include <gtest/gtest.h>

#include "ui/WinMenu.h"

namespace {

// A single ampersand is dropped and the next character becomes the key, a doubled one stands for
// itself, and one at the very end is dropped without giving a key. In "&A&B" the first mark wins:
// the second ampersand goes too, leaving "B".
TEST(MenuLabel, TheAmpersandMarksTheNextCharacter) {
    struct Case {
        const char* text;
        const char* before;
        // Zero when nothing is marked.
        char key;
        const char* after;
    };
    const Case cases[] = {
        {"&Save defaults...", "", 'S', "ave defaults..."},
        {"Load &factory defaults...", "Load ", 'f', "actory defaults..."},
        {"no key", "no key", 0, ""},
        {"Salt && &Pepper", "Salt & ", 'P', "epper"},
        {"&&", "&", 0, ""},
        {"trailing &", "trailing ", 0, ""},
        {"&A&B", "", 'A', "B"},
        {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Zarvex::MenuLabel l = Zarvex::splitMenuLabel(c.text);
        EXPECT_EQ(l.before, c.before);
        EXPECT_EQ(l.key, c.key);
        EXPECT_EQ(l.after, c.after);
    }
}

}  // namespace
