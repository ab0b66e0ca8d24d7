// Readable event names, alone and in the error report's heading.
#include <gtest/gtest.h>

#include <string>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/object/event_names.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"

namespace {

TEST(EventNames, ComposedNamesOfEveryType) {
    struct Case {
        int type, number;
        const char* name;
    };
    // Key names already end in "-key" for letters and digits, hence "A-key Key". Type 3 ends in
    // the event number itself, while type 4 takes the number as an object index and ends in that
    // object's name, or <undefined> when there is no object 99. Type 7 is worded as Other or Async
    // depending on its number: 58 is still Other, 62 is Async, and 64 and 66 are gaps among the
    // async names.
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 3, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 1, " Step Event1"},
        {4, 99, " Step Event<undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 0, "Keyboard Event for <no key> Key"},
        {5, 48, "Keyboard Event for 0-key Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {9, 112, "Key Press Event for F1 Key"},
        {9, 123, "Key Press Event for F12 Key"},
        {9, 100, "Key Press Event for Keypad-4 Key"},
        {10, 107, "Key Release Event for Keypad + Key"},
        {10, 46, "Key Release Event for <Delete> Key"},
        {6, 0, "Mouse Event for Left Button"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 10, "Other Event: User Defined 0"},
        {7, 58, "Other Event: Animation Update"},
        {7, 26, "Other Event: <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 75, "Async Event: System Event"},
        {7, 66, "Async Event: <unknown>"},
        {7, 64, "Async Event: <unknown>"},
        {7, 76, "Async Event: <unknown>"},
        {8, 64, "Draw Event"},
        {11, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Event_GetDisplayName(c.type, c.number), c.name) << c.type << "," << c.number;
    }
}

// Several probes sit right beside a named number: 124 follows F12 at 123, 62 follows Mouse Wheel
// Down at 61, and 59 lies between Animation Update at 58 in one table and Image Loaded at 60 in
// the other.
TEST(EventNames, TablesAnswerUnknownOutsideTheirNumbers) {
    EXPECT_STREQ(Event_KeyName(-1), "<unknown>");
    EXPECT_STREQ(Event_KeyName(95), "<unknown>");
    EXPECT_STREQ(Event_KeyName(124), "<unknown>");
    EXPECT_STREQ(Event_KeyName(90), "Z-key");
    EXPECT_STREQ(Event_MouseEventName(62), "<unknown>");
    EXPECT_STREQ(Event_OtherEventName(59), "<unknown>");
    EXPECT_STREQ(Event_AsyncEventName(59), "<unknown>");
    EXPECT_STREQ(Event_AsyncEventName(65), "<unknown>");
    EXPECT_STREQ(Event_AsyncEventName(60), "Image Loaded");
}

TEST(EventNames, ASecondComposedNameOverwritesTheFirst) {
    const char* first = Event_GetDisplayName(5, 65);
    // The composed text lives in storage that the next call reuses, so a caller that needs it
    // longer must copy it first, as is done here.
    const std::string kept = first;
    const char* second = Event_GetDisplayName(9, 66);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Key Press Event for B-key Key");
    EXPECT_EQ(kept, "Keyboard Event for A-key Key");
}

TEST(EventNames, TheErrorReportNamesTheEvent) {
    // The hooks are shared by the whole process, so they are put back at the end for the tests
    // that follow.
    const ErrorReportHooks saved = ErrorReport_Hooks();
    Object_InstallHooks();
    Object_Init();
    CObject* o = new CObject(0);
    o->m_name = String_Duplicate("obj_hero");
    Object_Insert(o);
    Console_SetHeadless(true);
    g_ErrorContext = ErrorContext();
    g_ErrorContext.eventType = 5;
    g_ErrorContext.eventNumber = 65;
    g_ErrorContext.objectIndex = 0;
    Error_ReportScript("broken", false);
    // With no error recorded the report is empty text, so the check below fails instead of reading
    // through a null pointer.
    const std::string report = ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    EXPECT_NE(report.find("of Keyboard Event for A-key Key\nfor object obj_hero:"), std::string::npos) << report;
    // For type 4 the event number 0 is an object index, here that of obj_hero. Its name follows
    // the event's text directly, and the text's own leading space explains the two spaces after
    // "of".
    g_ErrorContext.eventType = 4;
    g_ErrorContext.eventNumber = 0;
    Error_ReportScript("again", false);
    EXPECT_NE(std::string(ErrorReport_LastError()->m_thing).find("of  Step Eventobj_hero\n"), std::string::npos);
    g_ErrorContext = ErrorContext();
    Console_SetHeadless(false);
    Object_FreeAll();
    ErrorReport_Hooks() = saved;
}

}  // namespace
