// What the run installs into the lower layers at start-up: the object name
// of an error report, the input clear after a report, the object table in
// the asset-name search and the maker of script objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/core/asset_lookup.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/value.h"
#include "runner/object/object.h"
#include "runner/run/entry.h"
#include "runner/run/run_services.h"

namespace {

char* Copy(const char* text) {
    char* c = static_cast<char*>(QB_ALLOC(std::strlen(text) + 1, false));
    std::strcpy(c, text);
    return c;
}

TEST(RunnerHooks, ReportsNameTheObjectAndTheAssetSearchFindsObjects) {
    ErrorReport_Hooks() = ErrorReportHooks();
    ScriptObject_Hooks() = ScriptObjectHooks();
    Runner_InstallHooks();
    EXPECT_EQ(ErrorReport_Hooks().clearInput, &IO_Clear);
    EXPECT_NE(ScriptObject_Hooks().newEmpty, nullptr);

    Object_Init();
    for (int index : {0, 1}) {
        CObject* o = new CObject(index);
        o->m_name = Copy(index == 0 ? "obj_first" : "obj_named");
        Object_Insert(o);
    }
    Console_SetHeadless(true);
    g_ErrorContext = ErrorContext();
    g_ErrorContext.objectIndex = 1;
    Error_ReportScript("something broke", false);
    const std::string report = ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    EXPECT_NE(report.find("for object obj_named:"), std::string::npos) << report;
    g_ErrorContext.objectIndex = 7;
    Error_ReportScript("again", false);
    EXPECT_NE(std::string(ErrorReport_LastError()->m_thing).find("for object <unknown>:"), std::string::npos);
    g_ErrorContext = ErrorContext();
    Console_SetHeadless(false);

    RValue found{};
    EXPECT_TRUE(Asset_FindIndexByName("obj_named", &found));
    EXPECT_EQ(found.val, 1.0);
    EXPECT_FALSE(Asset_FindIndexByName("obj_missing", &found));
    Object_FreeAll();
}

}  // namespace
