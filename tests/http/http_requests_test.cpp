// HTTP requests against a server of the test on the loopback interface.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/http_fixture.h"
#include "platform/http/http_client.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/library/buffer.h"

namespace httptest {
namespace {

using libtest::Number;
using valuetest::Real;
using valuetest::Str;

// SendAll's result is dropped here, so a client that hangs up early goes unnoticed. Handlers that
// must stop or hold the connection depending on that result call SendAll themselves.
void Reply(const std::string& response, int fd) { SendAll(fd, response); }

// One request is made and its result event is compared as a whole, then the headers it brought,
// then what the server received.
TEST_F(HttpTest, ATextResultCarriesItsKeysAndTheFirstOfRepeatedHeaders) {
    LoopbackServer server([](const Request&, int fd, LoopbackServer&) {
        Reply(Response(200, "OK", "hello", "X-Twice: first\r\nX-Twice: second\r\n"), fd);
    });
    const std::string url = server.Url("/greeting");
    const double id = Number("http_get", {Str(url.c_str())});
    ASSERT_GE(id, 0);
    const Seen s = Result(id);
    // Seen::keys() merges the number keys and the text keys and sorts them, so this list is in
    // alphabetical order and must be exact: an extra key in the event fails as surely as a missing
    // one.
    EXPECT_EQ(s.keys(), (std::vector<std::string>{"http_status", "id", "response_headers", "result", "status", "url"}));
    EXPECT_EQ(s.text("url"), url);
    EXPECT_EQ(s.text("result"), "hello");
    EXPECT_EQ(s.number("http_status"), 200);
    EXPECT_EQ(s.number("status"), 0);
    EXPECT_EQ(s.headers.at("X-Twice"), "first");
    EXPECT_EQ(s.headers.at("Content-Length"), "5");
    EXPECT_FALSE(s.headers.count("HTTP/1.1 200 OK")) << "the status line has no \": \"";
    // Requests() is read after Result() has returned, so the request has been served by then and
    // at(0) is the one made above.
    const Request r = server.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/greeting");
    EXPECT_EQ(r.Header("User-Agent"), "Quorrabel HTTP");
}

TEST_F(HttpTest, APostSendsItsTextAsAForm) {
    LoopbackServer server([](const Request& r, int fd, LoopbackServer&) { Reply(Response(200, "OK", "got " + r.body), fd); });
    const double id = Number("http_post_string", {Str(server.Url("/form").c_str()), Str("a=1&b=two")});
    EXPECT_EQ(Result(id).text("result"), "got a=1&b=two");
    const Request r = server.Requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    // "a=1&b=two" is 3 + 1 + 5 = 9 bytes.
    EXPECT_EQ(r.Header("Content-Length"), "9");
}

// The requests run one after another, each to its result event. "http_status" is what the server
// answered, while "status" tells whether the transfer gave anything: a 404 with a body therefore
// still has "status" 0.
TEST_F(HttpTest, StatusesOfFailuresAndEmptyBodies) {
    LoopbackServer server([](const Request& r, int fd, LoopbackServer&) {
        Reply(r.path == "/missing" ? Response(404, "Not Found", "gone") : Response(204, "No Content", ""), fd);
    });
    struct Case {
        std::string url;
        double httpStatus;
        double status;
        std::string result;
    };
    const Case cases[] = {
        {server.Url("/missing"), 404, 0, "gone"},
        // The response came whole: an empty body is still a success.
        {server.Url("/empty"), 204, 0, ""},
        // Nothing listens: no status line, nothing received.
        {"http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x", 0, -1, ""},
    };
    for (const Case& c : cases) {
        const Seen s = Result(Number("http_get", {Str(c.url.c_str())}));
        EXPECT_EQ(s.number("http_status"), c.httpStatus) << c.url;
        EXPECT_EQ(s.number("status"), c.status) << c.url;
        EXPECT_EQ(s.text("result"), c.result) << c.url;
    }
    EXPECT_NE(DebugLog().find("HttpError:"), std::string::npos) << "the refused connection is logged";
}

// The server holds each request at a gate named after its path. Opening one gate at a time lets
// the test choose which request ends, and so see which waiting request takes the freed place.
TEST_F(HttpTest, TheNinthRequestWaitsAndWaitingOnesStartOldestFirst) {
    LoopbackServer server([](const Request& r, int fd, LoopbackServer& s) {
        s.WaitAt(r.path);
        Reply(Response(200, "OK", "done" + r.path), fd);
    });
    std::vector<double> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(Number("http_get", {Str(server.Url("/r" + std::to_string(i)).c_str())}));
    // Ids are given in call order without gaps, to the two requests that have to wait as well.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(ids[size_t(i)], ids[0] + i);
    // The test has run no stage of its own yet, so these eight requests start from the http_get
    // calls and not from a later frame.
    ASSERT_TRUE(server.WaitForRequests(8));
    EXPECT_EQ(LoadSave_HttpRunning(), 8);
    for (int i : {8, 9}) {
        ASSERT_NE(Async_FindRecord(int32_t(ids[size_t(i)])), nullptr);
        EXPECT_EQ(Async_FindRecord(int32_t(ids[size_t(i)]))->m_state, ASYNC_GET_WAITING) << i;
    }

    server.Open("/r3");
    // Stages run while this waits, so that the end of /r3 can be handled. One gate opened means
    // one more request: 8 + 1 = 9, which leaves /r9 still waiting below.
    ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 9; }));
    EXPECT_EQ(server.Paths().back(), "/r8") << "the oldest waiting request starts first";
    EXPECT_EQ(Async_FindRecord(int32_t(ids[9]))->m_state, ASYNC_GET_WAITING);
    server.Open("/r5");
    ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 10; }));
    EXPECT_EQ(server.Paths().back(), "/r9");

    // /r3 and /r5 are opened a second time, which does no harm. Their result events may already
    // have been recorded, and Result() then finds them in the events list at once.
    for (int i = 0; i < 10; ++i) server.Open("/r" + std::to_string(i));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Result(ids[size_t(i)]).text("result"), "done/r" + std::to_string(i));
}

// The server sends 4 of the 10 announced bytes and then waits at a gate, which keeps the request
// in a known half-done state for as long as the test needs it.
TEST_F(HttpTest, ProgressEventsComeEveryFrameWhileTheBodyArrives) {
    LoopbackServer server([](const Request&, int fd, LoopbackServer& s) {
        if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcd")) return;
        s.WaitAt("rest");
        SendAll(fd, "efghij");
    });
    const std::string url = server.Url("/slow");
    const double id = Number("http_get", {Str(url.c_str())});
    // Earlier progress events may report fewer bytes, so the test first waits for one that shows
    // all 4 and only then starts counting.
    ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back().number("sizeDownloaded") == 4; }));
    // Dropping what was recorded so far makes the count below exact: 5 frames must give 5 events.
    events.clear();
    // The stages are run directly, since RunUntil would stop at a condition and not after a fixed
    // number of frames.
    for (int frame = 0; frame < 5; ++frame) Async_Dispatch();
    ASSERT_EQ(events.size(), 5u) << "one progress event a frame";
    for (const Seen& s : events) {
        EXPECT_TRUE(s.progress());
        EXPECT_EQ(s.number("id"), id);
        EXPECT_EQ(s.text("url"), url);
        EXPECT_EQ(s.number("contentLength"), 10);
        EXPECT_EQ(s.number("sizeDownloaded"), 4);
    }
    server.Open("rest");
    // ResultOf() skips progress events, so this waits for the final event even though events
    // already holds some with the same id.
    EXPECT_EQ(Result(id).text("result"), "abcdefghij");
}

// The buffer is still at position 0, so the request takes it as the place for the response and
// sends no body. Compare the upload test, where the position has moved.
TEST_F(HttpTest, ARequestWithABufferAtPositionZeroDownloadsIntoIt) {
    LoopbackServer server([](const Request&, int fd, LoopbackServer&) { Reply(Response(200, "OK", "0123456789"), fd); });
    // The buffer starts with 1 byte, so it has to grow to take the 10-byte body.
    const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
    const int32_t headers = DsMap_Create();
    DsMap_AddString(headers, "X-Token", "abc");
    // Written out unchanged, this value would end its own line and add "Injected: yes" as a header
    // of its own, which is why both names are looked for below.
    DsMap_AddString(headers, "X-Sneaky", "a\r\nInjected: yes");
    const double id = Number("http_request", {Str(server.Url("/bytes").c_str()), Str("GET"), Real(headers), Real(buffer)});
    const Seen s = Result(id);
    EXPECT_EQ(s.number("result"), 10) << "the buffer's position after the copy";
    EXPECT_EQ(s.number("contentLength"), 10);
    EXPECT_EQ(s.number("sizeDownloaded"), 10);
    EXPECT_EQ(s.number("status"), 0);
    EXPECT_EQ(s.number("http_status"), 200);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_position, 10);
    // This is an ASSERT because the comparison after it reads 10 bytes straight from the buffer's
    // memory.
    ASSERT_GE(b->m_size, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData), 10), "0123456789");
    const Request r = server.Requests().at(0);
    EXPECT_EQ(r.Header("X-Token"), "abc");
    EXPECT_FALSE(r.HasHeader("X-Sneaky")) << "an entry with a line break is left out";
    EXPECT_FALSE(r.HasHeader("Injected"));
    EXPECT_TRUE(r.body.empty());
    DsMap_Destroy(headers);
    Buffer_Delete(buffer);
}

// A buffer whose position is not 0 is sent as the request's body. Its length comes from the map's
// "Content-Length" entry, limited by the buffer's size, or from the first zero byte when there is
// no entry.
TEST_F(HttpTest, AnUploadSendsNoMoreThanTheBufferHolds) {
    LoopbackServer server([](const Request&, int fd, LoopbackServer&) { Reply(Response(200, "OK", "ok"), fd); });
    struct Case {
        const char* contentLength;  // null: no entry
        std::string bytes;
        std::string sent;
    };
    // Each buffer holds 8 bytes. An entry of 3 sends 3 of them, an entry of 100 sends 8, and
    // without an entry the zero at offset 5 ends the body after 5 bytes. That string is built with
    // its length, since a plain literal would stop at the zero.
    const Case cases[] = {
        {"3", "abcdefgh", "abc"},
        {"100", "abcdefgh", "abcdefgh"},               // never past the buffer
        {nullptr, std::string("abcde\0gh", 8), "abcde"},  // up to the first zero
    };
    for (const Case& c : cases) {
        const int32_t buffer = Buffer_Create(8, BUFFER_FIXED, 1);
        IBuffer* b = Buffer_Get(buffer);
        b->WriteBytes(c.bytes.data(), 1, int32_t(c.bytes.size()));
        // Writing has to move the position off 0; otherwise the request would be a download and
        // the checks below would test something else.
        ASSERT_NE(b->m_position, 0);
        const int32_t headers = DsMap_Create();
        if (c.contentLength) DsMap_AddString(headers, "Content-Length", c.contentLength);
        // The server is shared by the cases, so its count grows from case to case and each one
        // checks for exactly one more request.
        const size_t before = server.Requests().size();
        const double id = Number("http_request", {Str(server.Url("/up").c_str()), Str("PUT"), Real(headers), Real(buffer)});
        EXPECT_EQ(Result(id).text("result"), "ok");
        ASSERT_EQ(server.Requests().size(), before + 1);
        const Request r = server.Requests().back();
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.body, c.sent) << (c.contentLength ? c.contentLength : "none");
        // With the entry "100" the header that arrives says 8: it is made from the bytes sent and
        // not copied from the map.
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.sent.size())) << "the header tells what was sent";
        DsMap_Destroy(headers);
        Buffer_Delete(buffer);
    }
}

// The announced length does not fit in 32 bits, and the body sent runs well past the cap, so the
// client has to stop by its own count of received bytes.
TEST_F(HttpTest, ABodyAnnouncedAtTenGigabytesIsCutAtTheCap) {
    constexpr int32_t kCap = 1 << 20;
    // The fixture puts the saved settings back in TearDown, so a test can change them without
    // undoing it.
    Http_Settings().bodyCap = kCap;
    LoopbackServer server([](const Request&, int fd, LoopbackServer&) {
        if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n")) return;
        // 256 chunks of 65,536 bytes make 16 MiB, sixteen times the cap, so the loop's bound
        // cannot be what ends the body at the cap.
        const std::string chunk(65536, 'z');
        // Until the client hangs up; the bound only ends a client that never does.
        for (int sent = 0; sent < 256 && SendAll(fd, chunk); ++sent) {
        }
    });
    const Seen s = Result(Number("http_get", {Str(server.Url("/huge").c_str())}));
    const std::string result = s.text("result");
    EXPECT_EQ(result.size(), size_t(kCap));
    EXPECT_EQ(result.find_first_not_of('z'), std::string::npos);
    EXPECT_EQ(s.number("http_status"), 200);
    EXPECT_EQ(s.number("status"), 0) << "bytes arrived before the request ended";
    // The number in the message is kCap, 1 << 20, written out, so the two must be changed
    // together.
    EXPECT_NE(DebugLog().find("HttpError:the body passed 1048576 bytes and was cut there\n"), std::string::npos);
}

// The replaced starter refuses each thread. The calls still return ids, and the failure comes as
// an ordinary result event, so scripts learn of it in the same way as of a failed transfer.
TEST_F(HttpTest, AThreadThatCannotStartReportsFailure) {
    Http_Settings().startThread = [](CThread*, ThreadFunction, void*) { return false; };
    const std::string url = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/never";
    const double first = Number("http_get", {Str(url.c_str())});
    const double second = Number("http_get", {Str(url.c_str())});
    EXPECT_EQ(second, first + 1) << "ids are never handed out twice";
    // A single stage is run on purpose: a second one would hide an event that came late.
    Async_Dispatch();
    ASSERT_EQ(events.size(), 2u) << "both fail at the next stage";
    for (const Seen& s : events) {
        EXPECT_EQ(s.number("status"), -1);
        EXPECT_EQ(s.number("http_status"), 0);
    }
    EXPECT_NE(DebugLog().find("Create Http Thread"), std::string::npos);
}

// A call refused for its arguments returns -1 at once. It must leave no trace: the next id stays
// the same and no record enters the list, so no event will follow.
TEST_F(HttpTest, RequestsThatAreNeverMadeTakeNoId) {
    const int32_t next = Async_PeekNextId();
    const int32_t map = DsMap_Create();
    // The calls are stored as functions so that they run in the loop below, after the next id was
    // read. The method with a line break would otherwise finish the request line early and add a
    // header of its own.
    const std::vector<std::pair<std::string, std::function<double()>>> cases = {
        {"upper-case scheme", [] { return Number("http_get", {Str("HTTP://127.0.0.1/")}); }},
        {"other scheme", [] { return Number("http_get", {Str("ftp://127.0.0.1/")}); }},
        {"method with a space", [&] { return Number("http_request", {Str("http://127.0.0.1/"), Str("GE T"), Real(map), Str("")}); }},
        {"method with a line break",
         [&] { return Number("http_request", {Str("http://127.0.0.1/"), Str("GET / HTTP/1.1\r\nX: y"), Real(map), Str("")}); }},
        {"missing buffer", [&] { return Number("http_request", {Str("http://127.0.0.1/"), Str("GET"), Real(map), Real(999)}); }},
    };
    for (const auto& [name, call] : cases) EXPECT_EQ(call(), -1) << name;
    // Peeking does not use up an id, so equal values here mean that none of the five calls took
    // one.
    EXPECT_EQ(Async_PeekNextId(), next);
    EXPECT_EQ(Async_ListHead(), nullptr);
    DsMap_Destroy(map);
}

// A download is written in the save area when the response came whole (an
// empty body gives an empty file) or when something arrived; a request that
// failed with nothing received, or whose name the sandbox refuses, is made,
// writes nothing and ends with "status" -1.
TEST_F(HttpTest, AFileDownloadIsWrittenInTheSaveAreaOnlyWhenSomethingArrived) {
    // A path other than /empty gets the same body, so the row with the refused name differs from
    // the first row only in its local name.
    LoopbackServer server([](const Request& r, int fd, LoopbackServer&) {
        Reply(r.path == "/empty" ? Response(204, "No Content", "") : Response(200, "OK", "file body"), fd);
    });
    const std::string refusing = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/f";
    // This is an absolute path in the test's own directory but outside the save area, so that an
    // escape could be seen on the disk at the end.
    const std::string outside = m_dir.file("outside") + "/escape.txt";
    const struct {
        const char* what;
        std::string url;
        std::string local;
        double status;
        std::string result;   // the "result" key: the mapped name
        std::string written;  // what the save area holds under the name afterwards
    } rows[] = {
        {"a body", server.Url("/f"), "dl/got.txt", 0, libtest::Save() + "dl/got.txt", "file body"},
        {"an empty body", server.Url("/empty"), "dl/empty.txt", 0, libtest::Save() + "dl/empty.txt", ""},
        {"nothing received", refusing, "dl/none.txt", -1, libtest::Save() + "dl/none.txt", "<none>"},
        {"a name the sandbox refuses", server.Url("/f"), outside, -1, "", "<none>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The count is taken before the call, since the rows share one server.
        const size_t asked = server.Requests().size();
        const double id = Number("http_get_file", {Str(row.url.c_str()), Str(row.local.c_str())});
        ASSERT_GE(id, 0) << "the request is made";
        const Seen s = Result(id);
        EXPECT_EQ(s.number("status"), row.status);
        // For a refused name "result" is empty, as there is no mapped name to report.
        EXPECT_EQ(s.text("result"), row.result);
        EXPECT_EQ(ReadBySave(row.local.c_str()), row.written);
        // The refusing port belongs to no server of the test, so that row cannot raise the count.
        // The row with the refused name must raise it: its request does go out, and just the
        // writing is denied.
        if (row.url != refusing) {
            EXPECT_EQ(server.Requests().size(), asked + 1);
        }
    }
    // This looks at the disk directly, because a read through the sandbox could refuse the name
    // and so miss a file that was written.
    EXPECT_FALSE(std::filesystem::exists(outside));
}

// A server that accepts and reads the request but never answers (until it
// is torn down), or answers part of a body and then falls silent.
void HoldUntilTornDown(LoopbackServer& s) {
    // No test opens the gate "never", so a false return means a wait that ran out, and the loop
    // simply waits again.
    while (!s.WaitAt("never")) {
    }
}
void Silent(const Request&, int, LoopbackServer& s) { HoldUntilTornDown(s); }
void SilentAfterFourBytes(const Request&, int fd, LoopbackServer& s) {
    // 4 of the 10 announced bytes are sent, so the client has something to keep but cannot take
    // the body as complete.
    if (SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcd")) HoldUntilTornDown(s);
}

// The limits are real milliseconds here, unlike in the tests below that set their own clock.
TEST_F(HttpTest, ASilentServerEndsTheRequestAtItsTimeOut) {
    LoopbackServer silent(Silent);
    LoopbackServer partial(SilentAfterFourBytes);
    struct Case {
        std::string name, url;
        int32_t connectMs, stallMs;
        double status, httpStatus;
        std::string result;
    };
    // A limit of 0 is switched off, so each row leaves one of the two in force. The second row has
    // "status" 0 because 4 bytes had arrived when the stall limit ended it; the other two received
    // nothing and give -1.
    const Case cases[] = {
        {"no answer", silent.Url("/quiet"), 0, 200, -1, 0, ""},
        {"part of the body", partial.Url("/half"), 0, 200, 0, 200, "abcd"},
        // TLS to a server that speaks plain HTTP: the handshake never ends,
        // and the connect time-out covers it.
        {"https on a plain port", "https://127.0.0.1:" + std::to_string(silent.Port()) + "/tls", 200, 0, -1, 0, ""},
    };
    for (const Case& c : cases) {
        // Both limits are set before the call that starts the request, as the rows need different
        // ones.
        Http_Settings().connectTimeoutMs = c.connectMs;
        Http_Settings().stallTimeoutMs = c.stallMs;
        const Seen s = Result(Number("http_get", {Str(c.url.c_str())}));
        EXPECT_EQ(s.number("status"), c.status) << c.name;
        EXPECT_EQ(s.number("http_status"), c.httpStatus) << c.name;
        EXPECT_EQ(s.text("result"), c.result) << c.name;
    }
    // The log gathers the messages of the three rows, so this proves that a stall was reported but
    // not by which row.
    EXPECT_NE(DebugLog().find("HttpError:nothing arrived for 200 ms"), std::string::npos) << DebugLog();
}

// Silent requests fill all the request threads, and the one after them can start when a stall
// limit has freed a thread. Without that limit Result(ninth) would run into RunUntil's safety
// limit.
TEST_F(HttpTest, EightSilentServersDoNotHoldTheNinthRequestForEver) {
    Http_Settings().stallTimeoutMs = 200;
    LoopbackServer silent(Silent);
    LoopbackServer answering([](const Request&, int fd, LoopbackServer&) { Reply(Response(200, "OK", "ninth"), fd); });
    std::vector<double> ids;
    for (int i = 0; i < kHttpMaxThreads; ++i) ids.push_back(Number("http_get", {Str(silent.Url("/s").c_str())}));
    const double ninth = Number("http_get", {Str(answering.Url("/n").c_str())});
    EXPECT_EQ(Result(ninth).text("result"), "ninth");
    // These events may have come while the ninth was awaited. They stay in events, so Result()
    // finds them whatever order the requests ended in.
    for (double id : ids) EXPECT_EQ(Result(id).number("status"), -1) << id;
}

// The clock the requests' time limits read, moved only by the servers below.
std::atomic<int64_t> g_nowMs{0};
// The counter is atomic because server threads move it while the requests read it. It is never set
// back, so a test can rely on differences between readings but not on the value itself.
int64_t Now() { return g_nowMs.load(); }

// A server that answers a 1,000,000-byte body in pieces, moving the clock on
// before each piece; after `pieces` it falls silent until torn down.
LoopbackServer::Handler Paced(int64_t msPerPiece, size_t pieceBytes, int pieces) {
    // The arguments are captured by value, because the handler runs long after Paced has returned.
    return [=](const Request&, int fd, LoopbackServer& s) {
        if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n")) return;
        for (int i = 0; i < pieces; ++i) {
            // The clock moves before the piece is sent, so by the time the bytes arrive their
            // delay has already passed.
            g_nowMs += msPerPiece;
            // With pieceBytes 0 this sends nothing, and the clock alone moves on.
            if (!SendAll(fd, std::string(pieceBytes, 'x'))) return;
        }
        HoldUntilTornDown(s);
    };
}

// A byte every 150 ms keeps data moving, so no stall ends it; the minimum
// rate over its window does (by default too), and the whole request's time
// limit ends one that runs too long. Each ends as finished with what was
// received ("status" -1 when that is nothing) and its error logged.
TEST_F(HttpTest, ATrickleOrAnOverlongRequestEndsWithWhatItReceived) {
    struct Case {
        const char* name;
        LoopbackServer::Handler handler;
        int32_t minBytesPerSecond, windowMs, totalMs;
        const char* error;
    };
    // One byte in 150 ms is under 7 bytes a second, below both 100 and 64. In the third row the
    // clock jumps 2,000 ms, past the 1,000 ms window, with no body byte. The last row could send
    // 50 pieces of 10,000 bytes, half of the announced body, and passes its 5,000 ms limit long
    // before that.
    const Case cases[] = {
        {"a byte every 150 ms, 100 bytes a second asked for over a second", Paced(150, 1, 2000), 100, 1000, 0,
         "HttpError:fewer than 100 bytes a second moved over "},
        {"a byte every 150 ms, the default rate and window", Paced(150, 1, 2000), kHttpDefaultMinBytesPerSecond,
         kHttpDefaultRateWindowMs, kHttpDefaultTotalTimeoutMs, "HttpError:fewer than 64 bytes a second moved over "},
        {"the headers, then nothing", Paced(2000, 0, 1), 100, 1000, 0, "HttpError:fewer than 100 bytes a second moved over "},
        {"10,000 bytes a second, for longer than the request's 5 s", Paced(1000, 10000, 50), 0, 0, 5000,
         "HttpError:the request ran for 5000 ms"},
    };
    Http_Settings().nowMs = Now;
    // With the stall limit off, an end can come from the rate or from the total time, which the
    // expected message then tells apart.
    Http_Settings().stallTimeoutMs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Http_Settings().minBytesPerSecond = c.minBytesPerSecond;
        Http_Settings().rateWindowMs = c.windowMs;
        Http_Settings().totalTimeoutMs = c.totalMs;
        // The server lives for one case: its destruction at the end of the loop's body releases
        // the handler held in HoldUntilTornDown.
        LoopbackServer server(c.handler);
        // The log keeps growing over the cases, so its size is noted and just the part added after
        // it is searched.
        const size_t logged = DebugLog().size();
        const Seen s = Result(Number("http_get", {Str(server.Url("/slow").c_str())}));
        const std::string body = s.text("result");
        // How many bytes arrive before the limit strikes depends on thread timing, so the expected
        // status follows from the body received and no exact length is asked for.
        EXPECT_EQ(s.number("status"), body.empty() ? -1 : 0);
        EXPECT_EQ(s.number("http_status"), 200);
        EXPECT_LT(body.size(), 1000000u);
        EXPECT_EQ(body, std::string(body.size(), 'x'));
        const std::string log = DebugLog().substr(logged);
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
    }
}

// Eight servers trickling a byte at a time hold every request thread only
// until the minimum rate ends them: the ninth request is answered.
TEST_F(HttpTest, EightTricklingServersDoNotHoldTheNinthRequestForEver) {
    Http_Settings().nowMs = Now;
    Http_Settings().minBytesPerSecond = 100;
    Http_Settings().rateWindowMs = 1000;
    // The eight connections share one clock and each moves it by 150 ms a byte, so together they
    // can push it on up to eight times as fast. That only brings the limit closer.
    LoopbackServer trickling(Paced(150, 1, 2000));
    LoopbackServer answering([](const Request&, int fd, LoopbackServer&) { Reply(Response(200, "OK", "ninth"), fd); });
    std::vector<double> ids;
    for (int i = 0; i < kHttpMaxThreads; ++i) ids.push_back(Number("http_get", {Str(trickling.Url("/t").c_str())}));
    // The ninth without limits of its own: the servers' clock cannot end it.
    Http_Settings().minBytesPerSecond = 0;
    // The requests started above must keep the limits they were called with: the zeros set here
    // are meant for the ninth, and the eight still need their minimum rate to end.
    Http_Settings().stallTimeoutMs = 0;
    const double ninth = Number("http_get", {Str(answering.Url("/n").c_str())});
    EXPECT_EQ(Result(ninth).text("result"), "ninth");
    // Only the length is checked, because a trickling request may have received a few bytes or
    // none, and its status depends on that.
    for (double id : ids) EXPECT_LT(Result(id).text("result").size(), 1000000u) << id;
}

// The limits by the client's own view: a clock moved by the body bytes as
// they arrive, at a set pace. A steady 10,000 bytes a second runs its
// 1,000,000 bytes to the end; a byte every 150 ms, or the same steady pace
// under a 5-second limit on the whole transfer, is ended where it stands.
std::atomic<int64_t> g_bodyMicros{0};
// The pace is counted in microseconds because at 100 of them a byte, a chunk of fewer than 10
// bytes would be lost in whole milliseconds.
int64_t BodyClockMs() { return g_bodyMicros.load() / 1000; }

// This test calls Http_Perform directly, without builtins or stages. The clock moves with the
// bytes the client takes in, so data waiting in socket buffers cannot make the transfer look
// faster or slower.
TEST_F(HttpTest, TheLimitsEndATrickleAndAnOverlongTransferButNotASteadyOne) {
    ASSERT_TRUE(Http_Open("test"));
    // The whole body at once, or half of it and then silence (so that only a limit ends the transfer).
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n";
    // The handlers hold a reference to head, which is declared before both servers and therefore
    // outlives them.
    LoopbackServer whole([&](const Request&, int fd, LoopbackServer&) { SendAll(fd, head + std::string(1000000, 'x')); });
    LoopbackServer half([&](const Request&, int fd, LoopbackServer& s) {
        if (SendAll(fd, head + std::string(500000, 'x'))) HoldUntilTornDown(s);
    });
    struct Case {
        const char* name;
        std::string url;
        int64_t microsPerByte;
        int32_t minBytesPerSecond, totalMs;
        size_t least, most;  // body bytes received
        const char* error;   // "" when it completes
    };
    // At 100 microseconds a byte the full body takes 100 s of this clock and passes the 100 bytes
    // a second easily. At 150,000 a single byte takes 150 ms, so 7 bytes already exceed the 1,000
    // ms window. The 5,000 ms limit is reached after 50,000 bytes, the least for the last row; the
    // most is the 500,000 that the server sends.
    const Case cases[] = {
        {"10,000 bytes a second", whole.Url("/"), 100, 100, 0, 1000000, 1000000, ""},
        {"a byte every 150 ms", half.Url("/"), 150000, 100, 0, 1, 500000, "fewer than 100 bytes a second moved over "},
        {"10,000 bytes a second for more than 5 s", half.Url("/"), 100, 100, 5000, 50000, 500000,
         "the request ran for 5000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This local type hides the fixture's Seen inside the loop. It carries the pace into the
        // callback and the byte count out of it.
        struct Seen {
            int64_t microsPerByte;
            size_t bytes = 0;
        } seen{c.microsPerByte};
        HttpTransfer t;
        t.url = c.url;
        t.method = "GET";
        t.minBytesPerSecond = c.minBytesPerSecond;
        t.rateWindowMs = 1000;
        t.totalTimeoutMs = c.totalMs;
        t.nowMs = BodyClockMs;
        t.context = &seen;
        // The callback captures nothing and reaches its state through context. It has to move the
        // clock itself, since nothing else does: without that line no time would pass and neither
        // limit could strike.
        t.onBody = [](void* context, const uint8_t*, size_t length) {
            auto* s = static_cast<Seen*>(context);
            s->bytes += length;
            g_bodyMicros += int64_t(length) * s->microsPerByte;
            return true;
        };
        const HttpOutcome out = Http_Perform(t);
        // An empty error text in the table stands for a transfer that must complete.
        EXPECT_EQ(out.completed, !*c.error) << out.error;
        EXPECT_GE(seen.bytes, c.least);
        EXPECT_LE(seen.bytes, c.most);
        if (*c.error) {
            // rfind from position 0 tests for a prefix, so the figures that follow in the message
            // may vary.
            EXPECT_EQ(out.error.rfind(c.error, 0), 0u) << out.error;
        }
    }
}

TEST_F(HttpTest, ShutDownAbortsStalledTransfersBeforeJoiningTheirThreads) {
    // No time-outs: only the abort can end these transfers.
    Http_Settings().connectTimeoutMs = 0;
    Http_Settings().stallTimeoutMs = 0;
    LoopbackServer silent(Silent);
    // The bound is inclusive, so one request more than there are threads is made and the last one
    // has to wait.
    for (int i = 0; i <= kHttpMaxThreads; ++i) Number("http_get", {Str(silent.Url("/s" + std::to_string(i)).c_str())});
    // Waiting for the requests to reach the server makes sure that the threads are inside a
    // transfer when shut-down begins, and not still starting.
    ASSERT_TRUE(silent.WaitForRequests(kHttpMaxThreads));
    ASSERT_EQ(LoadSave_HttpRunning(), kHttpMaxThreads);
    // The game's shut-down path; the safety wait only turns a hang into a failure.
    auto closing = std::async(std::launch::async, [] { File_CloseAll(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "shut-down waited for the server";
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(LoadSave_HttpRunning(), 0);
    EXPECT_EQ(silent.Requests().size(), size_t(kHttpMaxThreads)) << "the waiting request never started";
}

// The main thread's allocations of a whole body's size or more, while on
// and outside the test's own copies of the maps.
std::atomic<size_t> g_bodyBytes{0};
std::atomic<int> g_mainBodyAllocations{0};
std::atomic<bool> g_copyingForTheTest{false};
std::thread::id g_mainThread;
// Stands in for the raw allocator. It counts a request when it is at least as large as the body,
// comes from the main thread and falls outside the test's own copying, and it serves each request
// with malloc.
void* CountingMainBodies(size_t size) {
    if (size >= g_bodyBytes.load() && std::this_thread::get_id() == g_mainThread && !g_copyingForTheTest) {
        ++g_mainBodyAllocations;
    }
    return std::malloc(size);
}
// The replacement set in the test below cannot capture anything, because the hook is a plain
// function pointer, so the fixture's hook is kept here for it to call.
void (*g_fixtureDestroyMap)(int32_t) = nullptr;

// The fixture's hook copies each map into a Seen, which would itself be a copy of the body, so the
// test wraps that hook and switches the counting off while it runs.
TEST_F(HttpTest, ABodyReachesTheScriptsTextWithoutACopyOnTheMainThread) {
    constexpr size_t kBody = 4 << 20;
    std::string body(kBody, 'q');
    // A single different byte in the middle makes the comparison notice content that was shifted,
    // which a run of equal bytes would hide.
    body[kBody / 2] = 'x';
    LoopbackServer server([&body](const Request& r, int fd, LoopbackServer&) {
        // The length 7 is given because "abc\0def" has 3 + 1 + 3 bytes, and a plain literal would
        // end at the zero.
        Reply(Response(200, "OK", r.path == "/zero" ? std::string("abc\0def", 7) : body), fd);
    });
    // The threshold, the counter and the thread id have to be set before the counting allocator is
    // installed, as it reads them on each call.
    g_bodyBytes = kBody;
    g_mainBodyAllocations = 0;
    g_mainThread = std::this_thread::get_id();
    g_fixtureDestroyMap = Async_Services().destroyMap;
    Async_Services().destroyMap = [](int32_t map) {
        g_copyingForTheTest = true;
        g_fixtureDestroyMap(map);
        g_copyingForTheTest = false;
    };
    const double id = Number("http_get", {Str(server.Url("/big").c_str())});
    MemoryManager::SetRawAllocator(CountingMainBodies);
    const bool delivered = RunUntil([&] { return ResultOf(id) != nullptr; });
    // The allocator is put back before the ASSERT, which leaves the test on failure and would
    // otherwise keep it installed for later tests.
    MemoryManager::SetRawAllocator(nullptr);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(ResultOf(id)->text("result"), body);
    EXPECT_EQ(g_mainBodyAllocations.load(), 0) << "the body was copied on the main thread";
    EXPECT_EQ(Result(Number("http_get", {Str(server.Url("/zero").c_str())})).text("result"), "abc")
        << "the text ends at the body's first zero byte";
}

// Six entries go in and two lines come out. Left out are the two with a line break, one in the
// value and one in the key, the one whose value is a number and the one whose key is a number.
TEST(HttpHeaderBlock, StringEntriesWithoutLineBreaksBecomeLines) {
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "Accept", "text/plain");
    DsMap_AddString(map, "Content-Length", "12");
    DsMap_AddString(map, "X-Split", "a\nb");
    DsMap_AddString(map, "X-Return\r", "c");
    DsMap_AddReal(map, "X-Number", 5);
    RValue key = Real(7), value = Str("seven");
    DsMap_Get(map)->Add(&key, &value);
    RValue_Free(&key);
    RValue_Free(&value);
    int32_t length = 0;
    const std::string block = HTTP_BuildHeaderBlock(map, &length);
    // length receives the value of the "Content-Length" entry, not the size of the block, which is
    // 40 here.
    EXPECT_EQ(length, 12);
    // The exact size together with the two finds proves that nothing else got in, without relying
    // on the order in which the map gives its entries.
    EXPECT_EQ(block.size(), std::strlen("Accept: text/plain\r\nContent-Length: 12\r\n"));
    EXPECT_NE(block.find("Accept: text/plain\r\n"), std::string::npos);
    EXPECT_NE(block.find("Content-Length: 12\r\n"), std::string::npos);
    DsMap_Destroy(map);
    EXPECT_EQ(HTTP_BuildHeaderBlock(map, &length), "") << "a map that is gone gives an empty block";
    // The 12 from the first call is overwritten: -1 means that there is no "Content-Length" entry.
    EXPECT_EQ(length, -1);
}

// An http address changes to https when its port is exactly 443. Port 4430 starts with the same
// digits and must stay as it is, and an https address is left alone whatever its port.
TEST(HttpUrl, PortFourFourThreeSpeaksTls) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://host:443/a?b", "https://host:443/a?b"},
        {"http://host/a", "http://host/a"},
        {"http://host:4430/", "http://host:4430/"},
        {"https://host:443/", "https://host:443/"},
        {"https://host:80/", "https://host:80/"},
    };
    for (const auto& [url, effective] : cases) EXPECT_EQ(Http_EffectiveUrl(url), effective) << url;
}

TEST(HttpRegistration, TheFourBuiltinsInTheFileFamilysOrder) {
    int index = -1;
    // Another test in the same process may have registered the builtins already, so they are
    // registered only when the name is not found.
    if (!Function_Find("http_post_string", &index)) Http_RegisterFunctions();
    ASSERT_TRUE(Function_Find("http_post_string", &index));
    // The numbers are the argument counts. The builtins must have consecutive indexes from
    // "http_post_string" on, because the loop reads index + i.
    const std::pair<const char*, int> expected[] = {
        {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4}};
    for (int i = 0; i < 4; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int count = -1;
        // count and flag start with values that the checks below reject, so those checks pass only
        // if Function_GetInfo has filled them in.
        bool flag = true;
        Function_GetInfo(index + i, &name, &function, &count, &flag);
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(count, expected[i].second);
        EXPECT_FALSE(flag);
    }
}

}  // namespace
}  // namespace httptest
