// The text-entry window on SDL's offscreen driver, fed with the events a
// person's typing would make: typing, backspace over a multi-byte character,
// Tab to the next field, Enter or Escape.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/dialog/text_entry.h"

namespace {

class TextEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // Left running to the end of the process: quitting unloads the video
        // driver's libraries before the leak check could name them.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Window ids count up: the entry window takes the one after this.
        SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
        ASSERT_NE(probe, nullptr);
        m_next = SDL_GetWindowID(probe) + 1;
        SDL_DestroyWindow(probe);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_next;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    void Key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_next;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    Uint32 m_next = 0;
};

TEST_F(TextEntry, TypingEditsTheFocusedFieldAndEnterConfirms) {
    std::string user = "an", password;
    TextEntryField fields[] = {{"Username", &user, false}, {"Password", &password, true}};
    Type("n\xC3\xA9");  // "né"
    Key(SDLK_BACKSPACE);
    Type("e");
    Key(SDLK_TAB);
    Type("s3");
    Type("cret");
    Key(SDLK_RETURN);
    EXPECT_TRUE(TextEntry_Run("Login", "", fields, 2));
    EXPECT_EQ(user, "anne");
    EXPECT_EQ(password, "s3cret");
}

TEST_F(TextEntry, EscapeCancelsAndEventsOfOtherWindowsAreIgnored) {
    std::string value = "12";
    TextEntryField field{"", &value, false};
    SDL_Event other{};
    other.type = SDL_TEXTINPUT;
    other.text.windowID = m_next + 100;
    SDL_strlcpy(other.text.text, "zz", sizeof other.text.text);
    SDL_PushEvent(&other);
    Type("3");
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(TextEntry_Run("Input", "How many?\rLine two", &field, 1));
    EXPECT_EQ(value, "123") << "the caller drops the text of a cancelled entry";
}

}  // namespace
