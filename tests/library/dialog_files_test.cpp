// File choices through the scripted dialog backend: a chosen file joins the
// sandbox's read or save list, so that it can then be opened; the runner's
// question for a game file; the error dialog.
#include <gtest/gtest.h>

#include "library/sandbox_fixture.h"
#include "platform/dialog/dialog.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/library/dialogs.h"

namespace libtest {
namespace {

// Runs the sandbox with scripted dialogs. Answers are queued before the call that opens a dialog,
// and DialogScript_Asked keeps a text line for each request. The script starts after the sandbox
// is up and stops before it is torn down.
class FileDialogs : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        DialogScript_Start();
    }
    void TearDown() override {
        DialogScript_Stop();
        Sandbox::TearDown();
    }
};

TEST_F(FileDialogs, AChosenFileCanThenBeReadOrWritten) {
    const std::string outside = m_dir.file("outside/notes.txt");
    Put(outside, "hello");
    int32_t size = 0;
    // The same read succeeds further down, so this null result shows that the choice, not the
    // file's existence, makes the difference.
    EXPECT_EQ(LoadSave_ReadFileByReadName(outside.c_str(), &size), nullptr) << "outside the sandbox before the choice";

    DialogScript_AnswerFile(outside);
    std::string path;
    ASSERT_TRUE(Dialog_GetOpenFileName("Text|*.txt", "notes.txt", "/start", "Pick one", &path));
    EXPECT_EQ(path, outside);
    // The bytes belong to the caller and go back through MemoryManager::Free. The size is needed
    // because the text is built from a pointer and a length.
    unsigned char* bytes = LoadSave_ReadFileByReadName(path.c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(size)), "hello");
    MemoryManager::Free(bytes);
    // The line holds kind, caption, filter, name and folder, in another order than the arguments.
    // The filter has a bar of its own, so Text|*.txt is one field.
    EXPECT_EQ(DialogScript_Asked().back(), "open|Pick one|Text|*.txt|notes.txt|/start");
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_SAVE_LIST, outside)) << "an open choice allows reading only";

    const std::string target = m_dir.file("outside/saved.txt");
    DialogScript_AnswerFile(target);
    ASSERT_TRUE(Dialog_GetSaveFileName("", "", "", "", &path));
    EXPECT_TRUE(LoadSave_WriteWholeFile(path.c_str(), "written", 7));
    EXPECT_EQ(qbtest::ReadFile(target), "written");
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_SAVE_LIST, m_dir.file("outside/other.txt"))) << "only that file";
}

TEST_F(FileDialogs, ACancelledChoiceAllowsNothing) {
    // An empty answer stands for cancel. The call returns false, leaves the caller's path alone
    // and adds no empty entry to the read list.
    DialogScript_AnswerFile("");
    std::string path = "before";
    EXPECT_FALSE(Dialog_GetOpenFileName("", "", "", "", &path));
    EXPECT_EQ(path, "before");
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, ""));
}

TEST_F(FileDialogs, TheDefaultNameIsCutTo259Bytes) {
    const std::string name(300, 'n');
    std::string path;
    // No answer is queued and the result is ignored; the request is logged even so, and the log is
    // what shows the cut.
    Dialog_GetSaveFileName("", name.c_str(), "", "", &path);
    EXPECT_EQ(DialogScript_Asked().back(), "save|||" + std::string(259, 'n') + "|");
}

TEST_F(FileDialogs, TheRunnerAsksForAGameFileWithEveryFile) {
    DialogScript_AnswerFile("/games/thing.win");
    // The returned string is the caller's to free. The one queued answer is used up here, so the
    // second call below finds none and returns null.
    char* chosen = Runner_AskForGameFile();
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/games/thing.win");
    MemoryManager::Free(chosen);
    EXPECT_EQ(DialogScript_Asked().back(), "open||All Files (*.*)|*||");
    EXPECT_EQ(Runner_AskForGameFile(), nullptr) << "cancelled";
}

TEST_F(FileDialogs, TheErrorDialogShowsTheReportFormAndGivesTheChoice) {
    // The hooks are shared by the whole process, so a copy is kept and put back at the end. The
    // checks between are EXPECTs, which do not leave the test early.
    ErrorReportHooks saved = ErrorReport_Hooks();
    ErrorReport_Hooks().showErrorDialog = [](const char*, bool) { return Dialog_ShowErrorCode(); };
    // Answers are taken in the order they were queued: 1 makes the first dialog return true, 0
    // makes the second return false.
    DialogScript_AnswerError(1);
    DialogScript_AnswerError(0);
    EXPECT_TRUE(Error_ShowDialog("it broke", true));
    EXPECT_EQ(DialogScript_Asked().back(), "error|Code Error|" + ErrorReport_FormText());
    EXPECT_NE(ErrorReport_FormText().find("it broke"), std::string::npos);
    EXPECT_FALSE(Error_ShowDialog("again", true));
    ErrorReport_Hooks() = saved;
}

}  // namespace
}  // namespace libtest
