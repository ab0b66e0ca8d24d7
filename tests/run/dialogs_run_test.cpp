// Asynchronous dialogs in running frames, answered by the scripted dialog
// backend: one shows at a time, and each answer arrives as event 63 with its
// async_load map at the async stage of the frame after it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "platform/dialog/dialog.h"
#include "run/room_run_fixture.h"
#include "runner/core/console.h"
#include "runner/library/async_requests.h"
#include "runner/library/dialogs.h"
#include "support/fake_maps.h"
#include "support/test_support.h"

namespace roomtest {
namespace {

using Map = qbtest::FakeMaps::Map;

// Adds event 7, 63 to kPlain's object, under the same object, type and number as the hook SetUp
// registers, so a delivered answer reaches a test.
qbw::GameData WithDialogEvent() {
    qbw::GameData g = Game::Make();
    g.AddEvent(kPlain, 7, 63, qbw::ObjectEntryName(g.objects[kPlain].name, "7", 63));
    return g;
}

DialogReply Reply(bool confirmed, const std::string& text, const std::string& password = "") {
    DialogReply r;
    r.confirmed = confirmed;
    r.text = text;
    r.password = password;
    return r;
}

// Each test queues replies in the script, makes requests, runs frames and compares the maps the
// event hook collected in `seen`.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        Dialog_Init();
        DialogScript_Start();
        // Stores a copy of the map during the event, so a test can compare it afterwards whatever
        // becomes of the map behind g_AsyncLoad.
        game.hooks[{kPlain, 7, 63}] = [this](CInstance*) { seen.push_back(*maps.Get(g_AsyncLoad)); };
        Console_SetDebugOutputFile(dir.file("debug.log").c_str());
    }
    void TearDown() override {
        Console_SetDebugOutputFile(nullptr);
        DialogScript_Stop();
        // Some tests end with a request they never wait for. Each record is unlinked before its
        // delete, because the loop reads the list head again and must not find a freed record
        // there.
        while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
            Async_Unlink(r, nullptr);
            delete r;
        }
    }
    // Runs frames until one delivers (at most a few); the map it delivered.
    Map NextAnswer() {
        // Stops at the first frame that adds a map. The limit of four frames turns a missing
        // answer into a failed expectation and an empty map instead of an endless loop.
        const size_t before = seen.size();
        for (int frame = 0; frame < 4 && seen.size() == before; ++frame) Run_Frame();
        EXPECT_EQ(seen.size(), before + 1);
        return seen.size() > before ? seen.back() : Map{};
    }
    int32_t Call(const char* name, std::initializer_list<RValue> args) {
        return int32_t(libtest::Number(name, args));
    }

    // Members are built in this order and destroyed in reverse, so the time, the maps and the
    // folder exist before the game loads and outlast it.
    FakeTime time;
    qbtest::FakeMaps maps;
    qbtest::TempDir dir;
    Game game{WithDialogEvent()};
    std::vector<Map> seen;
};

TEST_F(Dialogs, ThreeMessagesShowOneAfterAnotherEachAfterThePreviousEvent) {
    // Replies are queued before anything asks; the script hands them out in order, one per dialog.
    for (int i = 0; i < 3; ++i) DialogScript_Answer(Reply(true, ""));
    const int32_t a = Call("show_message_async", {libtest::Str("first")});
    const int32_t b = Call("show_message_async", {libtest::Str("second#line")});
    const int32_t c = Call("show_message_async", {libtest::Str("third")});
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(Dialog_ShowingId(), a) << "the oldest shows first";

    // Asked at the end of the first frame, delivered in the second, when the next is asked.
    Run_Frame();
    EXPECT_TRUE(seen.empty()) << "never in the frame that asked";
    ASSERT_EQ(DialogScript_Asked().size(), 1u);
    for (int32_t id : {a, b, c}) {
        const Map m = NextAnswer();
        EXPECT_EQ(m, (Map{{"id", double(id)}, {"status", 1.0}}));
        // When an answer arrives, the next dialog has already been asked: 2 asked at a, 3 at b,
        // and still 3 at c, since nothing follows it.
        EXPECT_EQ(DialogScript_Asked().size(), size_t(id - a + (id == c ? 1 : 2)));
    }
    // An entry reads kind, caption, prompt and default, separated by '|'; a message has no
    // default, so its entry ends with the bar.
    EXPECT_EQ(DialogScript_Asked()[1], "message|" + std::string(Dialog_Caption()) + "|second\rline|")
        << "the message text turns '#' into a line break";
    EXPECT_EQ(Dialog_ShowingId(), -1);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

std::string Repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

TEST_F(Dialogs, InputAnswersGiveTheTextAndItsLeadingNumber) {
    struct Case {
        DialogReply reply;
        Map expected;  // without "id"
    };
    // The value is the longest leading number: "-2.5e1x" reads -2.5e1, which is -25, and stops at
    // 'x'; with no number at the front it is 0. A cancelled dialog drops the typed text.
    const Case cases[] = {
        {Reply(true, "12ab"), {{"result", std::string("12ab")}, {"value", 12.0}, {"status", 1.0}}},
        {Reply(true, "-2.5e1x"), {{"result", std::string("-2.5e1x")}, {"value", -25.0}, {"status", 1.0}}},
        {Reply(true, "abc"), {{"result", std::string("abc")}, {"value", 0.0}, {"status", 1.0}}},
        {Reply(false, "typed then cancelled"), {{"result", std::string("")}, {"value", 0.0}, {"status", 0.0}}},
        // The edit gives at most 4,097 characters (two bytes each here).
        {Reply(true, Repeat("\xC3\xA9", 4100)), {{"result", Repeat("\xC3\xA9", 4097)}, {"value", 0.0}, {"status", 1.0}}},
    };
    for (const Case& c : cases) {
        DialogScript_Answer(c.reply);
        const int32_t id = Call("get_integer_async", {libtest::Str("How many?"), libtest::Real(3)});
        // The id is known once the request is made, so it is added to a copy of the case's map.
        Map expected = c.expected;
        expected["id"] = double(id);
        EXPECT_EQ(NextAnswer(), expected) << c.reply.text.substr(0, 40);
    }
    EXPECT_EQ(DialogScript_Asked()[0], "input|" + std::string(Dialog_Caption()) + "|How many?|3")
        << "the default is the value's text";
    // The modal form takes its reply inside the call, so no frame has to run.
    DialogScript_Answer(Reply(true, std::string(5000, 'x')));
    std::string modal;
    EXPECT_TRUE(Dialog_InputQuery("c", "p", "", &modal));
    EXPECT_EQ(modal, std::string(4097, 'x')) << "the modal form reads as much";
}

TEST_F(Dialogs, QuestionAnswers) {
    // Static, so the lambda below can count without a capture; reset because a static keeps its
    // value if the test is repeated in one process.
    static int clears = 0;
    clears = 0;
    const DialogHooks saved = Dialog_Hooks();
    Dialog_Hooks().clearInput = [] { ++clears; };
    DialogScript_Answer(Reply(false, ""));
    DialogScript_Answer(Reply(true, ""));
    const int32_t no = Call("show_question_async", {libtest::Str("Sure?")});
    const int32_t yes = Call("show_question_async", {libtest::Str("Really?")});
    Call("get_string_async", {libtest::Str("no clearing"), libtest::Str("")});
    // Restored before any frame runs, so the two clears counted come from making the requests, not
    // from answering them.
    Dialog_Hooks() = saved;
    EXPECT_EQ(clears, 2) << "the question clears input, the typed answer does not";
    EXPECT_EQ(NextAnswer(), (Map{{"id", double(no)}, {"result", std::string("")}, {"value", 0.0}, {"status", 0.0}}));
    EXPECT_EQ(NextAnswer(), (Map{{"id", double(yes)}, {"result", std::string("1")}, {"value", 1.0}, {"status", 1.0}}));
}

TEST_F(Dialogs, ALoginSplitsIntoUserNameAndPasswordWhichIsNeverLogged) {
    DialogScript_Answer(Reply(true, "ann#1", "pa#ss word"));
    DialogScript_Answer(Reply(false, "bob", "hunter2"));
    DialogScript_Answer(Reply(true, "", "nouser"));
    const int32_t first = Call("get_login_async", {libtest::Str("ann"), libtest::Str("default-secret")});
    // Name and password arrive unchanged: '#' stays '#', unlike in a message text. An accepted
    // login reports status 6, not 1.
    EXPECT_EQ(NextAnswer(), (Map{{"id", double(first)},
                                 {"username", std::string("ann#1")},
                                 {"password", std::string("pa#ss word")},
                                 {"status", 6.0}}));
    const int32_t cancelled = Call("get_login_async", {libtest::Str(""), libtest::Str("")});
    EXPECT_EQ(NextAnswer(), (Map{{"id", double(cancelled)}, {"username", std::string("")}, {"password", std::string("")}, {"status", 0.0}}));
    const int32_t noName = Call("get_login_async", {libtest::Str(""), libtest::Str("")});
    EXPECT_EQ(std::get<double>(NextAnswer().at("status")), 0.0) << "an empty user name is no login";
    EXPECT_EQ(noName, cancelled + 1);
    EXPECT_EQ(DialogScript_Asked()[0], "login|Login||ann") << "the dialog gets the user name, the log no password";
    Console_SetDebugOutputFile(nullptr);
    const std::string log = qbtest::ReadFile(dir.file("debug.log"));
    // Covers the password of an accepted, a cancelled and a refused login, and the default one
    // passed by the game.
    for (const char* secret : {"pa#ss", "hunter2", "default-secret", "nouser"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(Dialogs, AModalDialogNeverFinishesTheQueuedRequest) {
    // Queued while the script holds no reply, so the reply added next can go to the modal dialog.
    const int32_t id = Dialog_GetStringAsync("c", "async prompt", "");
    DialogScript_Answer(Reply(true, "modal answer"));
    std::string text = "unchanged";
    EXPECT_TRUE(Dialog_InputQuery("c", "modal prompt", "d", &text));
    EXPECT_EQ(text, "modal answer");
    HTTP_REQ_CONTEXT* r = Async_FindRecord(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_state, ASYNC_CREATED);
    EXPECT_EQ(Dialog_ShowingId(), id);
    // With no answer left the modal counts as cancelled and leaves the text alone.
    EXPECT_FALSE(Dialog_InputQuery("c", "again", "d", &text));
    EXPECT_EQ(text, "modal answer");
    EXPECT_FALSE(Dialog_Question("c", "q"));
    DialogScript_Answer(Reply(true, ""));
    EXPECT_TRUE(Dialog_Question("c", "q"));
    // The earlier replies were used up by the modal calls, so this one is left for the request
    // still waiting.
    DialogScript_Answer(Reply(true, "late"));
    EXPECT_EQ(std::get<std::string>(NextAnswer().at("result")), "late");
}

TEST_F(Dialogs, ALongDefaultTextIsCut) {
    const std::string longText(9000, 'x');
    Dialog_GetStringAsync("c", "p", longText.c_str());
    // The script records a dialog when a frame asks it, so one frame must run before the entry can
    // be read.
    Run_Frame();
    ASSERT_EQ(DialogScript_Asked().size(), 1u);
    EXPECT_EQ(DialogScript_Asked()[0], "input|c|p|" + std::string(kDialogTextMax, 'x'));
}

}  // namespace
}  // namespace roomtest
