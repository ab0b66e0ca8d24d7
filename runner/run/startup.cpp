/*
 * Takes the runner from its first set-up to the main loop, and back down at the end.
 * InitSubsystems fills tables, hooks and globals; Runner_Initialise loads the data file, makes the
 * window and the device, and hands over to LoadAndStart, which loads and prepares the game and
 * starts its first room. A step that reports failure returns false up the chain, and the steps
 * after it do not run. The shut-down functions release the subsystems, then the tables, then the
 * globals. Both ends pass through ResetRunState, so g_Run holds the same defaults before and after
 * a game.
 */
#include "runner/run/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialog/dialog.h"
#include "runner/audio/audio_services.h"
#include "runner/audio/sound_open.h"
#include "runner/audio/sound_start.h"
#include "runner/core/console.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/object/instance.h"
#include "runner/object/script_table.h"
#include "runner/room/room_table.h"
#include "runner/services/extensions.h"
#include "runner/run/event_stages.h"
#include "runner/core/core_services.h"
#include "runner/vm/interpreter.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/data_file/asset_tables.h"
#include "runner/sprite/font_table.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/library_services.h"
#include "runner/object/event_lists.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/physics/physics_services.h"
#include "runner/room/path_table.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/graphics/surface.h"
#include "runner/room/room_services.h"
#include "runner/room/saved_game.h"
#include "runner/room/views.h"
#include "runner/run/command_line.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/object/script_run.h"
#include "runner/object/time_line.h"
#include "runner/run/run_services.h"
#include "runner/run/window_input.h"
#include "runner/room/room_draw.h"
#include "runner/graphics/read_back.h"
#include "runner/services/os_builtins.h"
#include "runner/services/os_builtins.h"
#include "runner/services/platform_events.h"
#include "runner/services/debugger_link.h"
#include "runner/services/debugger_watch.h"
#include "runner/services/platform_services.h"
#include "runner/sprite/sprite_services.h"

namespace {

bool g_checks = true;
bool g_scoreFormMade = false;
bool g_errorFormMade = false;

// The captions are not touched here: Run_InitGlobals gives them their texts and Run_FreeGlobals
// empties them, each around its own call of this reset.
void ResetRunState() {
    g_Run.running = 0;
    g_Run.debuggerPaused = 0;
    g_Run.roomTransitionKind = 0;
    g_Run.score = 0;
    g_Run.showScore = true;
    g_Run.lives = -1;
    g_Run.showLives = false;
    g_Run.health = 100.0;
    g_Run.showHealth = false;
    g_Run.cursorSprite = -1;
    g_Run.drawEvents = true;
    g_Run.gameId = 0;
    // Assigning a newly constructed state drops every setting of the application surface at once,
    // including fields added to the type later.
    g_AppSurface = GR_AppSurfaceState();
}

// The error dialog shows the report's form, which the report has just filled.
int ShowErrorDialog(const char*, bool) { return Dialog_ShowErrorCode(); }

// The error report and the dialogs reach the window layer through their hooks.
void InstallErrorHooks() {
    // The hooks are held by reference, so these assignments take effect at once.
    ErrorReportHooks& hooks = ErrorReport_Hooks();
    hooks.exitFullscreen = GR_Display_ExitFullscreen;
    hooks.showErrorDialog = ShowErrorDialog;
    hooks.timeLineName = TimeLine_Name;
    Dialog_Hooks().exitFullscreen = GR_Display_ExitFullscreen;
    Dialog_Hooks().caption = Platform_DialogCaption;
    // The launch option is read at this moment, so the command line has to be handled before
    // InitSubsystems runs.
    Dialog_SetHeadless(g_Launch.headless);
}


void Platform_InitControlsAndGdiPlus() {
    std::memset(g_WindowPointers, 0, sizeof g_WindowPointers);
    std::memset(g_FramePointers, 0, sizeof g_FramePointers);
}

// The imaging library the start-up would begin has no counterpart here.
void Platform_ShutdownGdiPlus() {}

// The display mode chosen by the data file's full-screen option record.
bool Runner_InitGraphics() {
    const FullScreenOptions& fs = DataFile_FullScreenOptions();
    // The record has to be both present and enabled; otherwise the display mode is not touched.
    if (fs.present && fs.enabled) {
        static const int kDepth[] = {-1, 16, 32};
        static const int kWidth[] = {-1, 320, 640, 800, 1024, 1280, 1600};
        static const int kHeight[] = {-1, 240, 480, 600, 768, 1024, 1200};
        static const int kFrequency[] = {-1, 60, 70, 85, 100, 120};
        // Each option is an index into its table, and one outside the table's range becomes -1.
        // Depth 2, resolution 3 and frequency 2 ask for 800 by 600 at 32 bits and 70 Hz.
        const int depth = (fs.colourDepth >= 1 && fs.colourDepth <= 2) ? kDepth[fs.colourDepth] : -1;
        // One test serves width and height, so they are either both taken from the tables or both
        // -1.
        const bool res = fs.resolution >= 1 && fs.resolution <= 6;
        const int freq = (fs.frequency >= 1 && fs.frequency <= 5) ? kFrequency[fs.frequency] : -1;
        GR_Display_ChangeMode(res ? kWidth[fs.resolution] : -1, res ? kHeight[fs.resolution] : -1, freq, depth);
    }
    // The texture settings are filled before the device and the texture steps below, so those
    // steps run with the game's own choices.
    g_TextureSettings.onDemand = g_OptionsFile.createTexturesOnDemand;
    g_TextureSettings.compress = g_Launch.compressTextures;
    rel_csol->Output("GR_D3D_Init()\n");
    // Without a device none of the texture steps run; the caller sets the exit code.
    if (!GR_D3D_Init(DataFile_WindowWidth(), DataFile_WindowHeight(), g_HeaderWindowFlags)) return false;
    rel_csol->Output("Background_InitTextures()\n");
    Background_InitTextures();
    rel_csol->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    rel_csol->Output("Font_InitTextures()\n");
    Font_InitTextures();
    GR_PostInit();
    return true;
}

}  // namespace

// The mouse and view stages test instances through the collision subsystem
// and see the mouse, and the views' rectangles, in room units.
void Run_InstallEventStageServices() {
    EventStageServices& stages = EventStage_Services();
    stages.collisionPoint = [](CInstance* i, float x, float y, bool precise) { return i->Collision_Point(x, y, precise); };
    stages.computeBoundingBox = [](CInstance* i) { i->Compute_BoundingBox(true); };
    stages.windowVisible = [] { return GR_Window_GetVisible(); };
    stages.mouseRoomPosition = GR_Mouse_MapToRoom;
    OS_Hooks().mouseRoomX = GR_Mouse_GetRoomX;
    OS_Hooks().mouseRoomY = GR_Mouse_GetRoomY;
    // draw_getpixel reads the room through the view being drawn.
    g_ReadBackRoomToWindow = [](float x, float y, int* ox, int* oy) { GR_View_RoomToWindow(g_ViewCurrent, x, y, ox, oy); };
    // When the camera is not found, m keeps its old contents and the false result tells the caller
    // not to use it. Otherwise m must have room for the whole matrix.
    stages.cameraInverseViewProjection = [](int camera, float* m) {
        const CCamera* c = g_CameraManager.GetCamera(camera);
        if (c) std::memcpy(m, c->invViewProjMat, sizeof c->invViewProjMat);
        return c != nullptr;
    };
}

bool InitSubsystems() {
    GR_BuiltinTex_SetTable();
    DataFile_SetTexturePageCreator(GR_Texture_LoadDataFilePage);
    Timing_Init();
    // The frame's wait spins pumping the window's messages: a quit that
    // arrives in it ends the frame right after it.
    Timing_SetPump(ProcessMessages);
    CRC32_InitTable();
    Platform_InitControlsAndGdiPlus();
    // Installed early, so that an error reported by a later step can already leave full screen and
    // show its dialog.
    InstallErrorHooks();
    Run_InstallEventStageServices();
    Path_InstallServices();
    File_InitTempDirectory();
    GR_Draw_InitCirclePrecision();
    Code_Constant_RegisterBuiltins();
    OS_RegisterConstants();
    GR_ViewMapping_Reset();
    Particle_Init();
    Run_InitGlobals();
    GR_Graphics_InitHook();
    Variable_BuiltIn_Init();
    Path_FreeAll();
    Score_Reset();
    Run_ClearChangeLists();
    Function_RegisterAtStartUp(GR_Camera_RegisterBuiltins);
    ProcessMessages();
    return true;
}

// The caption texts are set here because ResetRunState, called at the end, covers only the values
// and the show flags.
void Run_InitGlobals() {
    g_Run.captionScore = "Score: '";
    g_Run.captionLives = "Lives: ";
    g_Run.captionHealth = "Health: ";
    // Only the health caption starts set; score and lives captions stay unset.
    g_Run.captionScoreSet = false;
    g_Run.captionLivesSet = false;
    g_Run.captionHealthSet = true;
    ResetRunState();
}

// Makes the window, attaches its input, then makes the device. Either failure sets exit code 1 and
// returns false, but only a missing window shows a message from here.
bool Runner_CreateWindow() {
    rel_csol->Output("Create Window\n");
    if (!GR_Window_Create(DataFile_WindowWidth(), DataFile_WindowHeight())) {
        const std::string text = std::string("Unable to create the game window: ") + GR_Window_LastError();
        Platform_ShowMessage(text.c_str());
        Runner_SetExitCode(1);
        return false;
    }
    // Input is attached between the two, once the window exists and before the graphics start can
    // take time or fail.
    Run_InstallWindowInput();
    rel_csol->Output("Init Graphics\n");
    if (Runner_InitGraphics()) return true;
    // Without a device the start ends here, before any game code runs, and
    // the run says it failed, as without a window.
    Runner_SetExitCode(1);
    return false;
}

bool Runner_Initialise() {
    rel_csol->Output(
        "\n***************************************\n*     ZoltWorks Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 999, 32908);
    // The slot's value belongs to one thread, so 1 is stored for the calling thread alone. The
    // memory manager learns of the slot only after it is filled.
    const int slot = Tls_Alloc();
    Tls_SetValue(slot, 1);
    MemoryManager::SetContextSlot(slot);

    // The audio device opens beside the data file's load and the window's
    // creation; the sound systems' start takes it.
    SND_BeginOpen();
    RunnerLoadGame();
    Variable_InitProgramDirectory();
    // Both conditions are needed: a missing file alone does not stop the start, nor does a request
    // of -100 with a file loaded.
    if (!DataFile_Loaded() && g_RoomRequest == -100) return false;  // a chained run without a file ends

    rel_csol->Output("Get Resolution\n");
    Code_Load(DataFile_Buffer(), DataFile_Size());
    if (!Runner_CreateWindow()) return false;
    rel_csol->Output("IO Init\n");
    IO_Init();
    rel_csol->Output("Process Messages\n");
    ProcessMessages();
    rel_csol->Output("Splash!\n");
    rel_csol->Output("Start Frame\n");
    Start_Frame();
    rel_csol->Output("Part Create Textures\n");
    // Needs the device, so it has to stay after Runner_CreateWindow.
    Particle_InitShapeTextures();
    rel_csol->Output("Debug Init Remote Interface\n");
    Debug_InitStub();
    Run_StartDebugger();
    rel_csol->Output("VM Init\n");
    VM_Init();
    rel_csol->Output("Create Score Form\n");
    g_scoreFormMade = true;
    Dialog_Init();
    rel_csol->Output("Create Load Form\n");
    rel_csol->Output("Create Error Form\n");
    g_errorFormMade = true;
    rel_csol->Output("Do The Work\n");
    return LoadAndStart();
}

bool LoadAndStart() {
    // A fixed seed makes the C library's rand give the same sequence in each run until something
    // seeds it again.
    std::srand(2101988);
    if (!LoadGameData()) {
        rel_csol->Output("Failed to load the game\n");
        return false;
    }
    Variable_InitFlags();
    rel_csol->Output("PrepareGame()\n");
    // PrepareGame has already shown its own message on failure, so nothing more is reported here.
    if (!PrepareGame()) return false;
    rel_csol->Output("Run_Start\n");
    // Run_Start has no result. If there is no first room, this still returns true, and the failure
    // travels in the exit code and in a room request of -100 instead.
    Run_Start();
    return true;
}

bool PrepareGame() {
    struct Step {
        const char* log;
        bool (*work)();
        const char* failure;
    };
    // The steps run in the order listed. The InitGraphics entry only writes its log line, as the
    // device was made with the window; it cannot fail, so its null message is never shown.
    static const Step kSteps[] = {
        {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
        {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
        {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
        {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
        {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
        {"Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
        {"Sound_Prepare() \n", Sound_Start, "Failed to prepare the sounds."},
        {"InitGraphics() \n", [] { return true; }, nullptr},
    };
    for (const Step& step : kSteps) {
        // Logged before the work, so the last step named in the log is the one that failed or did
        // not return.
        rel_csol->Output("%s", step.log);
        if (!step.work()) {
            Platform_ShowMessage(step.failure);
            return false;
        }
    }
    rel_csol->Output("Finished PrepareGame() \n");
    return true;
}

// Starts the first room on the first call only; a call while running is nonzero skips that and
// just resets the timing and the profiler choice.
void Run_Start() {
    if (g_Run.running == 0) {
        // Set before the first room starts, so events run by that room already see the game as
        // running.
        g_Run.running = 1;
        StartFirstRoom();
    }
    // Set again, so the value is 1 whatever the first room's code left there.
    g_Run.running = 1;
    g_Run.debuggerPaused = 0;
    Run_EnterMainLoop();
    // StartFirstRoom asks the same question and returns without starting the room while a debugger
    // holds the start. The pause flag set here records that wait.
    if (Debug_WaitForDebugger()) {
        g_Run.debuggerPaused = 1;
        Profiler_Start(nullptr, 0);
        rel_csol->Output("...Waiting for debugger to connect...\n");
    } else if (Debug_InUse()) {
        // The debugger collects the profile: capture mode, off until it asks.
        Profiler_Start(nullptr, 0);
    } else if (!g_Launch.profileDumpFile.empty()) {
        // A profile goes to a file only when no debugger is waited for or in use; in those cases
        // the profiler starts without a file name.
        Profiler_Start(g_Launch.profileDumpFile.c_str(), g_Launch.profileDumpInterval);
    }
}

void Run_EnterMainLoop() {
    // Loading and the first room's start may take long, so the frame timing begins afresh here and
    // does not count them as frame time.
    Frame_ResetTiming(Timing_Now());
    ProcessMessages();
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Entering main loop.\n");
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Current Memory Stats\n");
    MemoryManager::DumpTotals();
    MemoryManager::DumpStats();
    // The clock is read again, so the time spent on messages and memory statistics above does not
    // count towards the first update.
    Frame_SetUpdateStamp(Timing_Now());
}

void ShutdownSubsystems() {
    IO_Shutdown();
    SND_Quit();
    Debug_Shutdown();
    Debug_FreeWatchInstance();
    // The dump has to come before FreeSubsystems, which frees the profiler.
    Profiler_DumpIfRequested();
}

void FreeSubsystems() {
    Zolt_Shutdown();
    Network_DestroyAllSockets();
    Steam_Shutdown();
    Score_Save();
    Code_Constant_Free();
    Function_Free();
    Code_Main_Free();
    Code_Variable_Free();
    MPGrid_DeleteAll();
    // Rooms and instances go before Object_FreeAll: an instance points to its object and is taken
    // off that object's lists through it, so the objects must outlive them.
    Room_FreeAll();
    Instance_DeleteAll();
    Room_ResetLive(0);
    EventLists_Free();
    Object_FreeAll();
    Particle_Free();
    Sprite_FreeTable();
    File_DeleteTempDirectory();
    VertexFormat_DeleteAll();
    GR_Debug_DumpFPSStats();
    Background_FreeTable();
    GR_Texture_Shutdown();
    Script_FreeTable();
    Variable_BuiltIn_Free();
    Font_FreeAll();
    GR_Text_Free();
    VertexFormat_FreeAll();
    File_CloseAll();
    TimeLine_FreeAll();
    Runner_FreeGameData();
    Sound_Free();
    VertexFormat_Init();
    Profiler_Free();
    // The device is released before the window it was made for is destroyed, and after the texture
    // shut-down above.
    GR_D3D_Release();
    GR_Window_Destroy();
    Platform_ShutdownGdiPlus();
    g_scoreFormMade = false;
    g_errorFormMade = false;
}

void Run_FreeGlobals() {
    g_Run.captionScore.clear();
    g_Run.captionLives.clear();
    g_Run.captionHealth.clear();
    // All three flags end false, unlike after Run_InitGlobals, where the health caption counts as
    // set.
    g_Run.captionScoreSet = g_Run.captionLivesSet = g_Run.captionHealthSet = false;
    // A load queued as the run ended belongs to this game, not to the next.
    Game_ClearLoadQueue();
    g_DataFilePath.clear();
    Platform_ForgetGameDirectory();
    Variable_ResetProgramDirectory();
    // Clears score, lives, health and the running flag, so a next game does not inherit them;
    // running at 0 is also what lets Run_Start start a first room.
    ResetRunState();
    g_Header.gameId = 0;
    std::memset(g_Header.identifier, 0, sizeof g_Header.identifier);
    // The global object is freed before the pool, and its pointer is nulled, since StartRoom tests
    // that pointer before running room code on it.
    if (g_pGlobal) ZZObjectBase::Free(g_pGlobal);
    g_pGlobal = nullptr;
    ZZObjectBase::FreePool();
}

// One value drives the flag, the grid accessors and the vertex writers, so change the mode through
// this function and not through g_checks alone, or they would disagree.
void Run_SetReleaseMode(bool checks) {
    g_checks = checks;
    DS_SelectGridAccessors(checks);
    Vertex_SelectWriters(checks);
}
bool Run_ChecksEnabled() { return g_checks; }
